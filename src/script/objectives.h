#pragma once

#include <cstdint>

// The mission's current objective as the race frame marks it: its marker's
// position and kind. False while no objective is current or it has no
// marker. The objectives follow with the mission goals.
bool CurrentObjectiveMarker(float* position, int32_t* kind);
