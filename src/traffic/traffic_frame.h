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
// The traffic debug switch and its labels (the traffic manager's: the agent
// index and three values of its last step at every active traffic car).
extern uint8_t TrafficDebugLabels;
void DrawTrafficDebugLabels();
