/*
 * The race's mouse-cursor switch, off when the program starts.
 */
#include "race/race_keys.h"

bool MouseCursorMode = false;
