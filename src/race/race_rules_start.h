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
