#pragma once

#include "state/track_pos.h"

// Brings `pos` up to date for the world position (x, y, z): the nearest
// race-line point behind it, the fraction toward the next point, the
// lateral offset, the line point and its axes and the course edges there.
// Nothing while no race line is loaded.
void UpdateTrackPos(TrackPos& pos, float x, float y, float z);
