#pragma once

#include <cstdint>

// The stunt camera: timed camera keys, the tracks that hold them, and the
// flight that plays a track through the car cameras (mode 7). Mission
// scripts make and play flights ("Engine.StuntCamera", script/), the race
// start flies the start flight (race/start_flight.h) and the automatic
// rewind builds its crash flight into the same track.

// Which values a key gives; the track builder fills in the others.
enum : uint32_t {
  kKeyPosition = 0x1,
  kKeyOrientation = 0x2,
  kKeyStop = 0x4,  // the camera rests at the key (zero velocity)
  kKeyRelPosition = 0x8,
  kKeyRelOrientation = 0x10,
  kKeyRelBlend = 0x20,
  kKeyRelCar = 0x40,
  kKeyLookBlend = 0x80,
  kKeyLookCar = 0x100,
  kKeyZoom = 0x200,
  kKeyTimeFactor = 0x400,
};

// A camera key. Quaternions are x, y, z, w; positions world units; the
// defaults are what a key has before a script gives anything.
struct StuntCameraKey {
  float Position[3] = {};
  float PositionTangent[3] = {};  // units per second (computed)
  float Orientation[4] = {0, 0, 0, 1};
  float OrientationIn[4] = {0, 0, 0, 1};  // squad control points (computed)
  float OrientationOut[4] = {0, 0, 0, 1};
  float RelPosition[3] = {0, 15, -50};  // in the frame of car RelCar
  float RelPositionTangent[3] = {};
  float RelOrientation[4] = {0, 0, 0, 1};
  float RelOrientationIn[4] = {0, 0, 0, 1};
  float RelOrientationOut[4] = {0, 0, 0, 1};
  float RelBlend = 1.0f;   // 0 the absolute pose, 1 the pose relative to the car
  int32_t RelCar = 0;      // index into CarArray
  float LookBlend = 0.0f;  // 0 keep the orientation, 1 look at car LookCar
  int32_t LookCar = 0;
  float Zoom = 1.0f;        // projection distance = zoom x 2
  float TimeFactor = 1.0f;  // the game's time scale while the key is active
  float Time = 0.0f;        // seconds from the flight's start
  uint32_t Flags = 0;
};

// Keys in ascending time; the array grows in steps of 32 keys.
struct StuntCameraTrack {
  StuntCameraKey* Keys = nullptr;
  int32_t Count = 0;
  int32_t Capacity = 0;
  float FirstTime = 0.0f;
  float EndTime = 0.0f;  // the last key's time
};
// The running flight's keys (also the automatic rewind's crash flight, which
// the replay cameras show without it becoming a flight) and the track that
// Engine.StuntCamera.Create builds in. Both arrays live until program exit.
extern StuntCameraTrack StuntCamTrack;
extern StuntCameraTrack StuntCamBuildTrack;

// Makes room for `n` keys: when the capacity is smaller it becomes the next
// multiple of 32 at or above n and the array is made anew (count 0, the old
// keys gone); false, with count and capacity 0, when that fails.
bool ReserveStuntCameraKeys(StuntCameraTrack* track, int32_t n);
// The capacity that makes room for `n` keys: the next multiple of 32.
constexpr int64_t StuntCameraKeyCapacity(int64_t n) {
  return (n + 31) / 32 * 32;
}
// Program exit.
void FreeStuntCameraKeys();
void FreeStuntCameraBuildKeys();

// Prepares the keys in place: keys that give nothing are dropped, every
// other key gets every value (Hermite positions, squad orientations, linear
// blends, zoom and time factor, the nearer key's cars), and the first and
// end times are set. A span between keys of no length counts as none.
void BuildStuntCameraTrack(StuntCameraTrack* track);
// The key at time `t` of a built track (the default key, relative position
// (0, 10, -30), for an empty one).
void EvaluateStuntCameraTrack(StuntCameraKey* result, const StuntCameraTrack* track, float t);
// The camera pose of an evaluated key: its pose blended toward the pose
// relative to its car, then turned toward its look-at car. A car index that
// is no car of the race counts as car 0.
void ApplyStuntCameraKeyRelative(const StuntCameraKey& key, float* position, float* orientation);

// The flight (StuntCamActive is in state/race_state.h, its cut-off countdown
// StuntCamCountdown in state/race_rules.h).
// ReplayRecordClock when the flight started; the flight time is the clock
// minus it.
extern float StuntCamStart;
// No flight follows this one: its end fades to black and back.
extern uint8_t StuntCamNoSuccessor;
// The registry reference of the flight's StuntCamera object in the mission
// state, kNoStuntCamRef when none.
constexpr int32_t kNoStuntCamRef = -2;
extern int32_t StuntCamRef;

// Ends the running flight. With `withEvent` the script's "OnStuntCameraDone"
// hears of it and may start the next flight at once (which then runs on
// without a cut-off countdown); without, the countdown is dropped and a
// running fade jumps to its fade-in half.
void EndStuntCameraFlight(bool withEvent);
// The player's skip: a running flight ends without the event and both race
// state timers move on by the flight time that was left.
void SkipStuntCameraFlight();
// Once per race frame: a flight with keys and a cut-off countdown counts it
// down by the frame time and ends without the event when it runs out.
void StepStuntCameraCountdown();

// What the flights ask of the mission scripts, installed at start-up. Each
// does nothing without a mission state.
struct StuntCameraHooks {
  // Releases the registry reference of a flight's object.
  void (*releaseFlight)(int32_t ref) = nullptr;
  // Makes "OnStuntCameraDone" with the flight's object ready to call and
  // releases the reference (in either case); true when the script has the
  // function.
  bool (*prepareDoneEvent)(int32_t ref) = nullptr;
  // Calls the prepared event (errors are dropped).
  void (*callDoneEvent)() = nullptr;
};
extern StuntCameraHooks g_StuntCameraHooks;
