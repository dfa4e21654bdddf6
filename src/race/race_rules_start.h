#pragma once

#include <cstdint>

// Start values of the parts of the race rules that the race start calls:
// the cars' rule values and their countdowns.

// Every racing car 4 s from its start at the race start; the race state
// machine counts them down from its first step on.
constexpr float kStartCountdownSeconds = 4.0f;
void ResetStartCountdowns();

// The Speed race's minimum speed in km/h, the one value its start speed and
// its too-slow rule read: the mission goal's own value when the goal is set
// (the limit made of it is in mph with the miles option), else the limit as
// it stands.
int32_t MinimumSpeedKmh();
