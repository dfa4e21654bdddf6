#pragma once

#include <cstdint>

// The replay cameras: view 0 during a replay, placed by the recorded race
// camera (0), television cameras beside the race line (1 to 4), cameras at
// the watched car's race-line position (5, 6), a circling camera (7), the
// crash flight (14), the mouse-driven orbit camera or the free camera.

// The automatic camera changes: four {count, mode} pairs; the mode unseen
// for longest comes first. Kept for the whole run.
struct ReplayCameraPick {
  int32_t Count, Mode;
};
extern ReplayCameraPick ReplayCameraCountdown[4];
// The table as at program start.
void ResetReplayCameraCountdown();
// The next automatic camera (draws the global random generator).
int32_t PickNextReplayCamera();
// The same with the draw given (0..4).
int32_t PickReplayCameraForDraw(int32_t draw);

// The orbit camera's state besides its centre and mode (ReplayPlayback's
// OrbitCentre and OrbitMode: 0 free centre, 1 offset held in the car's
// frame, 2 centre follows the car); ReplayOrbitCamera switches it on.
struct ReplayOrbitRecord {
  float Offset[3];
  float Distance;  // 0: take the current one
};
extern ReplayOrbitRecord ReplayOrbit;
// With the orbit camera on, the free camera runs instead of the orbit.
extern uint8_t ReplayFreeCamera;

// The developer camera mode: on while the race's developer keys are
// enabled (Config.ini [Debug] "KeyEnabled"). The orbit camera may then go
// below its centre and look upwards, and the replay's developer keys work.
bool ReplayDeveloperCamera();
// The developer zoom mode (key I): + and - scale view 0's projection
// distance.
extern uint8_t ReplayZoomMode;

// Orbit mode 0 or 2 (2 centres the orbit on the watched car).
void SetReplayOrbitMode(int32_t mode);
void UpdateReplayOrbitCamera();

// The camera step of the replay frame, after the world is posed.
void UpdateReplayCamera();
// The mode the camera step used last frame (-1 orbit or free camera).
extern int32_t ReplayPrevCameraMode;
