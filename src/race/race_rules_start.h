#pragma once

struct AutoStruct;

// Start values of the parts of the race rules that the race start calls:
// style scoring, the cars' reset points and the start flight. The rules,
// the scoring and the start flight follow with the race state machine; so
// far these set what the start grid hands them.

// The style-event ring of every car empty.
void ResetStyleEvents();
// Keeps the car's reset point up to date (where it is put back after an
// accident).
void TrackCarResetPoint(AutoStruct* car);
// The camera flight over the grid before the countdown, and its keys.
void CreateStartFlightPath();
void BuildStartFlightKeys();

// The start countdown, until the race state machine runs it: every racing
// car 4 s from its start at the race start; each step of the running race
// lowers the countdowns of the cars still waiting, and once every one has
// reached 0 the race runs (state 1) and the cars are let go.
constexpr float kStartCountdownSeconds = 4.0f;
void ResetStartCountdowns();
void StepStartCountdown(float seconds);
