#pragma once

#include <cstdint>

#include "state/track_pos.h"

// Rewinds: a request (the player's rewind key, the style scoring, the wear
// and the crash detection make them) and the start of a rewind replay from
// the frame ring; the automatic rewind after crashes.
//
// The request lives in RewindDelay (-1, or 0 without RewindNow: none; 0 with
// RewindNow: start at once; above 0: seconds until it starts), RewindNow,
// RewindFromTime, RewindCamera and TimeSinceRewind (state/race_rules.h has
// the three the cars read). The crash detection (once per simulation step)
// is the only place a requested rewind starts.

extern int32_t RewindCamera;  // replay camera kind of the rewind, 1..14 at the start
extern float RewindFromTime;  // recording time to play from; 0 or less: "Rewind" seconds back
// The player asked for the requested rewind (it then starts even with the
// automatic rewind switched off).
extern uint8_t RewindByPlayer;
// Switch to the orbit camera at the next rewind start.
extern uint8_t RewindOrbitRequest;
// The least impact strength of a traffic-car hit begun by the contact
// handling that is shown again (the debug tuning list keeps it at 10 or
// more).
extern int32_t ReplayCrashPoints;

// Records a request; false when it is ignored: while a script's on-cancel
// handler is pending, a delayed one within 3 s of the last rewind, any while
// a delayed request is pending.
bool RequestRewind(int32_t camera, float delay, float fromTime);
// The player's rewind key: a request that also marks the rewind as asked
// for by the player.
void RequestRewindByControls(int32_t camera, float delay, bool byPlayer);
// The wear's automatic rewind after a sudden jump: camera 2, `back` seconds
// before now, after `delay`; only while no movie is captured, at least 3 s
// of frames are recorded and no other rewind is pending.
void RequestAutoRewind(float back, float delay);
// Drops a pending request.
void ClearRewindRequest();
// The prop code's count of the props a car knocked: the series grows (its
// start time noted at its first prop) and waits a second for the next.
struct AutoStruct;
void GrowPropHitSeries(AutoStruct* car, int32_t props);

// Starts the replay of the requested stretch (the request is consumed even
// when it cannot start: split screen, a pending on-cancel handler, fewer
// than 10 or 45000 frames).
void StartRewind();

// Once per simulation step near its end: counts down a delayed request and
// starts a due one after a written frame; watches the player car's prop
// series and its crashes, builds the crash camera flight and requests the
// rewind that shows it.
void DetectCrashForRewind();

// The replay's range and playback state that a rewind start sets up (the
// replay frame moves on from here).
extern uint8_t ReplayFromRing;  // the replay plays from the frame ring
extern float ReplayStartTime, ReplayEndTime;
extern int32_t ReplayFrameNumber;
extern uint8_t ReplayUserControl, ReplayEnding, ReplayManualCamera;
struct ReplayPlaybackRecord {
  int32_t EndFrame, FirstFrame, StartFrame;
  float EarliestTime;
  int32_t CloudLimit;  // cloud records recorded before the rewind began
  int32_t FrameSize;   // bytes per ring slot
  int32_t TrackPoints[2];
  float Fade;
  uint8_t Moving;
  int32_t CloudCursor;
  // The control bar.
  uint8_t BarShown;
  float BarFade;
  int32_t SelectedButton;
  // The orbit camera.
  float OrbitCentre[3];
  int32_t OrbitMode;
  float OrbitAngle;
};
extern ReplayPlaybackRecord ReplayPlayback;

// The live state a rewind start saves, for the race to go on from it.
struct RewindSaveRecord {
  struct Car {
    float Pos[3];
    float Rot[9];
    uint32_t Flags;
    TrackPos Track;
  } Cars[8];
  struct Trailer {
    float Pos[3];        // body units
    float Rot[9];        // the body's rows
    float Wheels[8][2];  // suspension length, spin angle
  } Trailers[64];
  struct Wagon {
    float Path[2];
  } Wagons[64];
  struct Heli {
    float Motion[4];
  } Helis[64];
  float CamPos[3];
  float CamRot[9];
};
extern RewindSaveRecord RewindSave;
