#pragma once

// Start values of the parts of the race rules that the race start calls:
// the cars' rule values, their countdowns and the start flight.

// The start flight over the grid before the countdown, and its keys.
void CreateStartFlightPath();
void BuildStartFlightKeys();

// Every racing car 4 s from its start at the race start; the race state
// machine counts them down from its first step on.
constexpr float kStartCountdownSeconds = 4.0f;
void ResetStartCountdowns();
