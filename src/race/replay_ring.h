#pragma once

#include <cstdint>

struct CarTrail;
struct PartStateBlock;

// The in-memory replay of the last stretch of the race. Every race frame the
// recorder captures every mover (cars, traffic cars, trailers, train wagons,
// helicopters, the camera) into a snapshot, and on a fixed 25 Hz grid (frame
// k at k x 0.04 s of the recording clock ReplayRecordClock) writes frames
// interpolated between the last two snapshots into a ring of fixed-size
// slots (replay_frame.h packs them). The props go to the event ring
// (replay_events.h). Playback decodes frames back into snapshots and blends
// them with the same interpolation.
//
// Main thread only, except InitReplayRecording, which the race loader runs
// on its thread while the main thread leaves the race alone.

constexpr int32_t kReplayFrameLimit = 45000;  // frame numbers 0..44999
constexpr float kReplayFrameStep = 0.04f;     // 25 Hz
constexpr int kReplayCarEntries = 8;
constexpr int kReplayTrafficEntries = 250;
constexpr int kReplayTrailerEntries = 100;
constexpr int kReplayWagonEntries = 64;
constexpr int kReplayHeliEntries = 64;
constexpr int kReplayDamageParts = 32;
constexpr int kReplayCarWheels = 6;
constexpr int kReplayTrailerWheels = 8;
constexpr int kReplayPropItems = 128;
// The ring holds 20 s to 30 min ("Config.ini" [Replay] "RewMax").
constexpr int32_t kReplayMinSeconds = 20;
constexpr int32_t kReplayMaxSeconds = 1800;

// The breakable parts of a vehicle body that the replay carries: indices of
// its draw groups of kinds 1, 3 and 6, in order, at most 32.
struct DamagePartList {
  uint8_t Parts[kReplayDamageParts];
  int32_t Count;
};

// One wheel of a snapshot. SpinValue is the wheel's spin rate (radians per
// second) in a captured snapshot and the whole number of turns since the
// frame before in an interpolated or decoded one.
struct ReplayWheel {
  float Travel;
  float SpinAngle;
  float SpinValue;
  float Quat[4];  // x, y, z, w
  uint8_t Contact;
};

// A wheel slot a vehicle does not have: zero, the identity quaternion.
inline void EmptyReplayWheel(ReplayWheel* w) {
  *w = ReplayWheel{};
  w->Quat[3] = 1.0f;
}

// The damage parts of a vehicle: each part's state byte (negative once it
// came off) and its offset (the part's node angles).
struct ReplayDamageParts {
  uint16_t Count;
  int8_t States[kReplayDamageParts];
  float Offsets[kReplayDamageParts][3];
};

// A car or a traffic car.
struct ReplayCarEntry {
  uint8_t Continuity;  // traffic cars: set while they move on smoothly
  float EngineLoad, Throttle, Steering, Rpm;
  float Pos[3];
  float Rot[9];  // row-major, columns right, up, forward
  ReplayWheel Wheels[kReplayCarWheels];
  uint16_t Flags;
  uint16_t TrackPoint;
  uint32_t SoundLevels;  // three 10-bit levels in bits 20-29, 10-19, 0-9
  float Dirt;
  float HeadSway[3];
  uint16_t Signal;
  float Blink;
  ReplayDamageParts Damage;
};

// Car flag bits of a ReplayCarEntry (bits 0-3 are the wheel contacts).
constexpr uint16_t kReplaySirenTone = 0x10;
constexpr uint16_t kReplaySirenOn = 0x20;
constexpr uint16_t kReplayLift = 0x40;
// Traffic cars: bit n for wheel n, and three state bytes.
constexpr uint16_t kReplayTrafficState0 = 0x1000;
constexpr uint16_t kReplayTrafficActive = 0x4000;
constexpr uint16_t kReplayTrafficState2 = 0x8000;

struct ReplayTrailerEntry {
  float Pos[3];  // world units
  float Rot[9];
  ReplayWheel Wheels[kReplayTrailerWheels];
  float Supports[4];  // 0..1
  float Dirt;
  ReplayDamageParts Damage;
};

struct ReplayWagonEntry {
  float Path[2];
};

struct ReplayHeliEntry {
  float Path;
  float Motion[3];
};

struct ReplaySnapshot {
  int32_t FrameNumber;  // of the frame decoded into it last, -1 none
  int32_t Cockpit;      // the recorded camera sat in its car
  float CamPos[3];
  float Fov;  // the view's projection distance
  float CamRot[9];
  ReplayCarEntry Cars[kReplayCarEntries];
  ReplayCarEntry Traffic[kReplayTrafficEntries];
  ReplayTrailerEntry Trailers[kReplayTrailerEntries];
  ReplayWagonEntry Wagons[kReplayWagonEntries];
  ReplayHeliEntry Helis[kReplayHeliEntries];
};

// Prop states: 0 inactive, 1 moving, 2 at rest.
struct PropSnapshotItem {
  uint16_t State;
  uint16_t SourceObject;
  int16_t SourceNode;  // negative: the whole object
  uint16_t SourceKind;
  float Pos[3];
  float Spin;  // the prop's shadow value
  float Rot[9];
};

struct PropSnapshot {
  int32_t FrameNumber;  // -1 none
  PropSnapshotItem Items[kReplayPropItems];
};

// What a race records, fixed by InitReplayRecording: how many of each mover
// the frames hold and the damage part lists, which both the writer and the
// reader of a frame take from here.
struct ReplayLayoutRecord {
  int32_t Cars;
  int32_t Traffic;
  int32_t Trailers;  // trailer slots 0..Trailers-1 (free ones included)
  int32_t Wagons;
  int32_t Helis;
  DamagePartList CarParts[kReplayCarEntries];
  DamagePartList TrafficParts[kReplayTrafficEntries];
  DamagePartList TrailerParts[kReplayTrailerEntries];
};
extern ReplayLayoutRecord ReplayLayout;

// The recording state.
extern int32_t ReplayFrameCount;  // frames recorded; the number of the next one
extern int32_t ReplayRingFrames;  // ring capacity in frames
extern int32_t ReplayFrameSize;   // bytes per slot
extern uint8_t* ReplayRing;       // ReplayRingFrames x ReplayFrameSize bytes
extern int32_t ReplayRingWrite;   // slot of the next frame
extern float ReplayLastFrameTime;
// A frame was written in the last RecordReplayFrames (the automatic rewind
// starts a rewind only then).
extern uint8_t ReplayFrameWritten;
// The race records nothing (nothing in the game sets it; a race type that
// must not be recorded would).
extern uint8_t ReplayOffFlag;

// The snapshot buffers: the capture pair with their times, the interpolated
// one the encoder packs, the same three for the props, and the two decode
// slots of playback with their prop slots.
struct ReplaySnapshotsRecord {
  ReplaySnapshot* Older;
  ReplaySnapshot* Newer;
  float OlderTime, NewerTime;
  ReplaySnapshot* Interp;
  PropSnapshot* OlderProps;
  PropSnapshot* NewerProps;
  PropSnapshot* InterpProps;
  ReplaySnapshot* PlayA;
  ReplaySnapshot* PlayB;
  PropSnapshot* PlayPropsA;
  PropSnapshot* PlayPropsB;
};
extern ReplaySnapshotsRecord ReplaySnapshots;

// Prepares the recording of a race (the end of a full load, every restart in
// place): frees the ring of the race before, builds the damage part lists
// and the layout, sizes the ring from "Config.ini" [Replay] ("Rewind" at
// least 20 s is the default of "RewMax", which is kept within 20..1800 s)
// and empties the event and cloud rings. A ring that cannot be allocated
// leaves the recording off with a log line.
void InitReplayRecording();
// Once per race frame after the sound: the recording clock advances by the
// frame time (not while a replay plays), the histories are trimmed to the
// replay window, a snapshot is captured and the frames due on the 25 Hz
// grid are written (up to five for a long frame).
void RecordReplayFrames();
// Frees the ring and stops the recording (the race unload, the restart).
void FreeReplayRing();

// The slot size for the layout: 28 + 92 per car + 84 per traffic car + 88
// per trailer slot + 8 per wagon + 12 per helicopter + 2 x (each damage
// list's length rounded up to even).
int32_t ComputeReplayFrameSize(const ReplayLayoutRecord& layout);
// The ring's capacity: "RewMax" seconds held within 20..1800, x 25.
int32_t ReplayRingFramesFor(int32_t rewMax);
// Section "Replay" of a settings file: "Rewind" (default 10, raised to at
// least 20) is the default of "RewMax"; the ring's capacity for it (a value
// outside 20..1800 s is logged).
int32_t ReadReplayRingFrames(const char* configFile);
// The breakable parts of kinds 1, 3 and 6 of a block (none without one).
void BuildDamagePartList(const PartStateBlock* block, DamagePartList* out);

// Capture into the newer snapshots.
void CaptureReplaySnapshot();
void CapturePropSnapshot();
// out = older blended toward newer by f (0 older, 1 newer); `playback`
// selects the wheel-angle rule of decoded snapshots.
void InterpolateReplaySnapshot(const ReplaySnapshot& older, const ReplaySnapshot& newer, ReplaySnapshot* out,
                               float f, bool playback);
// Updates `older` where a prop started to move (it gets the rest pose).
void InterpolatePropSnapshot(PropSnapshot* out, const PropSnapshot& newer, PropSnapshot* older, float f);
// The item's pose at rest in its source object (kinds 0 to 2).
void ComputePropRestPose(PropSnapshotItem* item);
// Newer into older, entry by entry.
void CopyReplaySnapshot(const ReplaySnapshot& newer, ReplaySnapshot* older);

// The spherical blend of two quaternions: q at t = 0, p at t = 1 (no sign
// flip toward the shorter arc); q when they are less than 1e-6 apart.
void SlerpQuat(const float* p, const float* q, float t, float* out);
// A trail's position at time t: the first or last sample outside their
// span, else the blend of the two samples around t; (0, 0, 0) when empty.
void SampleCarTrail(const CarTrail& trail, float t, float* out);
