#pragma once

#include <cstdint>

// The world's steps of a race load that the race loader calls beside the
// effects' and the props' own: the blinking lights are not part of this
// build yet; this is their entry point.

// Collects the flashing lights of the scenario and the vehicles.
void CollectBlinkLights();
