/*
 * Defines the siren event as a function that does nothing.
 */
#include "script/race_script.h"

void FireOnSirenChanged(AutoStruct*) {}
