#pragma once

#include <cstdint>

struct AutoStruct;

// The mission script's part in a race that waits for its own subsystems.
// (The race globals: script/race_info_class.h; the objectives and goals:
// script/objectives.h; the map points: script/map_points.h.)

// Calls "OnSirenChanged" with the car, its siren sound and its lamps.
void FireOnSirenChanged(AutoStruct* car);
