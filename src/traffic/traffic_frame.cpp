#include "traffic/traffic_frame.h"

#include "traffic/traffic_main.h"

uint8_t TrafficDebugLabels = 0;

void UpdateTrafficShading() {}
void UpdateTrainShading() {}
void UpdateHeliShading() {}
void UpdateTrafficLampFlags() {}
void UpdateTrafficSounds() {}
void UpdateTrainSounds() {}
void UpdateHeliSounds() {}

void SetTrafficPlayerHorn(bool on) {
  if (TrafficInterface) TrafficInterface->SetPlayerHorn(on ? 1 : 0);
}

void DrawTrafficDebugLabels() {
  if (TrafficInterface) TrafficInterface->DrawDebugLabels();
}
