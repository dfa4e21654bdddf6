#pragma once

// Start values of the parts of the race rules that the race start calls:
// the cars' rule values and their countdowns.

// Every racing car 4 s from its start at the race start; the race state
// machine counts them down from its first step on.
constexpr float kStartCountdownSeconds = 4.0f;
void ResetStartCountdowns();
