/*
 * Defines DrawRadar with an empty body, so a call draws nothing.
 */
#include "hud/radar.h"

void DrawRadar() {}
