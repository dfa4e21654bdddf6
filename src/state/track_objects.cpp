/*
 * Defines the track object table, empty until the track loader fills it.
 */
#include "state/track_objects.h"

TrackObject* TrackObjects = nullptr;
int32_t TrackObjectCount = 0;
