#pragma once

struct AutoStruct;

// The cockpit of the watched car in the cockpit camera: the interior, the
// steering wheel with the driver's arms and, for the open-wheel car named
// by kCockpitWheelsModel, its two front wheels, drawn after the scene.

// The model folder of the one car whose front wheels are seen from its
// seat (compared without regard to case).
extern const char* const kCockpitWheelsModel;

// Per view, right after the level: the cockpit of the view's watched car
// when its player looks through the cockpit camera (mode 3), the car is
// not finished and not looking back, the view is no mirror and neither
// the demo camera nor the free camera runs. The time it takes goes to the
// frame's cockpit counter (LevelDrawCounters.CockpitMs).
void DrawInCarCockpit();
// The car's cockpit parts; nothing for a car without a cockpit model.
void DrawCockpit(AutoStruct* car);
