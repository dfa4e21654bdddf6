#pragma once

// The engine frame: what runs each frame of a race, in which order. Written
// down once, here.
void RunEngineFrame();

// The simulation step of the race frame (unless paused), once per frame.
void SimulationStep();

struct AutoStruct;
struct TrackPos;
// A launched drone's action: the mission script's "OnDroneAction" with the
// drone's car.
void CallOnDroneAction(AutoStruct* car);
// The watched car's race-line position as the last step left it (the
// developer overlay shows it).
extern TrackPos WatchedTrackCopy;
