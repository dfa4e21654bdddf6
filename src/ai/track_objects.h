#pragma once

#include "state/track_objects.h"

// The track loader's part of the track objects (state/track_objects.h).
// Loads the ".tob" file into TrackObjects sorted by cell and gives every
// grid cell its run (clearing the previous objects first). A missing file or
// one with a bad header loads none and is no error; objects outside the
// grid count to its nearest edge cell and a type the scenario lacks reads
// as none (both logged with the file's name).
void LoadTrackObjects(const char* path);
// Frees the track objects and clears every cell's track-object run.
void FreeTrackObjects();
// Links every direction-arrow sign to the race-line point it faces within
// 200 units (the first stage of the corner analysis).
void LinkDirectionArrows();
