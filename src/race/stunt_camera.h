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

// A key of a camera flight. A key may give any of its values (flags); the
// track builder fills the others in. Quaternions are x, y, z, w.
enum : uint32_t {
  kKeyPosition = 0x1,
  kKeyOrientation = 0x2,
  kKeyStop = 0x4,
  kKeyRelPosition = 0x8,
  kKeyRelOrientation = 0x10,
  kKeyRelBlend = 0x20,
  kKeyRelCar = 0x40,
  kKeyLookBlend = 0x80,
  kKeyLookCar = 0x100,
  kKeyZoom = 0x200,
  kKeyTimeFactor = 0x400,
};
struct StuntCameraKey {
  float Position[3] = {};
  float PositionTangent[3] = {};
  float Orientation[4] = {0, 0, 0, 1};
  float OrientationIn[4] = {0, 0, 0, 1};
  float OrientationOut[4] = {0, 0, 0, 1};
  float RelPosition[3] = {0, 15, -50};
  float RelPositionTangent[3] = {};
  float RelOrientation[4] = {0, 0, 0, 1};
  float RelOrientationIn[4] = {0, 0, 0, 1};
  float RelOrientationOut[4] = {0, 0, 0, 1};
  float RelBlend = 1.0f;
  int32_t RelCar = 0;
  float LookBlend = 0.0f;
  int32_t LookCar = 0;
  float Zoom = 1.0f;
  float TimeFactor = 1.0f;
  float Time = 0.0f;  // seconds from the flight's start
  uint32_t Flags = 0;
};

// A track of keys in ascending time; its array grows in steps of 32 keys.
struct StuntCameraTrack {
  StuntCameraKey* Keys = nullptr;
  int32_t Count = 0;
  int32_t Capacity = 0;
  float FirstTime = 0.0f;
  float EndTime = 0.0f;
};
// The track of the running flight (also the automatic rewind's crash
// flight, which the replay cameras show without it becoming a flight).
extern StuntCameraTrack StuntCamTrack;
// Makes room for `n` keys: the capacity becomes the next multiple of 32 at
// or above n and the array is made anew (its keys are not kept); false, with
// count and capacity 0, when that fails.
bool ReserveStuntCameraKeys(StuntCameraTrack* track, int32_t n);
void FreeStuntCameraKeys();
// Prepares the keys: those without any value dropped, the first and end
// times set. (Filling in what a key leaves out follows with the stunt
// camera.)
void BuildStuntCameraTrack(StuntCameraTrack* track);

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
