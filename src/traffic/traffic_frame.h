#pragma once

#include <cstdint>

// What the race frame asks of the traffic, the trains and the helicopters
// each frame.
// The shade of every traffic car in use, eased toward the shadow map.
void UpdateTrafficShading();
void UpdateTrainShading();
void UpdateHeliShading();
// Per view, after the traffic and the trailers: every train wagon and every
// shown helicopter.
void QueueRailAndAirModels();
// The lamp flags of every traffic car in use.
void UpdateTrafficLampFlags();
// Once per frame from the race sound, after the cars: the voices of the
// traffic cars (the eight nearest the listener), the trains and the
// helicopters.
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
