#pragma once

#include <cstdint>

// The scripted stunt camera's flight: keys evaluated over the flight time
// (the recording clock minus the start time) until the track's end time.
// The keys, their tracks and the script interface follow with the stunt
// camera; so far no flight has keys, so none runs.
struct StuntCameraFlightRecord {
  uint8_t Running = 0;
  int32_t KeyCount = 0;
  float StartTime = 0;  // ReplayRecordClock at the start
  float EndTime = 0;    // the track's end time
  float EndTimer = -1;  // the countdown that ends the flight, -1 none
  int32_t Car = -1;     // the car the keys are relative to
};
extern StuntCameraFlightRecord StuntFlight;

// A camera key of the flight at `time`, applied relative to its car:
// position, rotation (row-major 3x3), zoom and time factor. False when the
// flight has no key.
struct StuntCameraPose {
  float Position[3];
  float Rotation[9];
  float Zoom;
  float TimeFactor;
};
bool EvaluateStuntCameraPose(float time, StuntCameraPose* pose);

// Ends the running flight; with `fireEvent` the script hears of it (and may
// start the next flight at once).
void EndStuntCameraFlight(bool fireEvent);
// The script has a flight lined up to follow the running one.
bool StuntCameraHasSuccessor();
