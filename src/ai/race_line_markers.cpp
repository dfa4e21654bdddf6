/*
 * Draws nothing: the call returns at once for either view.
 */
#include "ai/race_line_markers.h"

void DrawRaceLineMarkers(bool /*firstView*/) {}
