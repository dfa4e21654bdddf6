#include "traffic/traffic_frame.h"

uint8_t TrafficDebugLabels = 0;

void UpdateTrafficShading() {}
void UpdateTrainShading() {}
void UpdateHeliShading() {}
void UpdateTrafficLampFlags() {}
void UpdateTrafficSounds() {}
void UpdateTrainSounds() {}
void UpdateHeliSounds() {}
void SetTrafficPlayerHorn(bool) {}
void DrawTrafficDebugLabels() {}
