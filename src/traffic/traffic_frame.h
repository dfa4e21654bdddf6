#pragma once

#include <cstdint>

// What the race frame asks of the traffic, the trains and the helicopters
// each frame. No traffic runs yet: there is nothing to shade, light or
// label.
void UpdateTrafficShading();
void UpdateTrainShading();
void UpdateHeliShading();
// The lamp flags of every active traffic car whose lamp byte is set.
void UpdateTrafficLampFlags();
// Once per frame from the race sound, after the cars: the voices of the
// traffic cars, the trains and the helicopters (their sounds are not part of
// this build yet).
void UpdateTrafficSounds();
void UpdateTrainSounds();
void UpdateHeliSounds();
// The player's horn went on or off: the traffic manager's horn notification
// (the traffic ahead gives way).
void SetTrafficPlayerHorn(bool on);
// The traffic debug switch and its labels (the traffic manager's: the agent
// index and three values of its last step at every active traffic car).
extern uint8_t TrafficDebugLabels;
void DrawTrafficDebugLabels();
