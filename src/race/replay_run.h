#pragma once

#include <cstdint>

// The replay frame: what the engine frame runs instead of the race frame
// while ReplayMode is on. The simulation does not run: the viewer's replay
// controls move the replay clock, the world is posed for the clock, the
// replay camera placed, the scene of view 0 drawn with the recorded sounds
// and the replay overlays, and at the end the world is handed back to the
// race as it stood when the rewind began.

// The clock's rate: 1, 0.2, -0.2, 5, -5, -1 or a shuttle value.
extern float ReplaySpeed;
// The selected button of the control bar: 0 to start, 1 back, 2 play or
// pause, 3 forward, 4 to end.
extern int32_t ReplayButton;
// Highlight per button (2 when it acts; the bar drawing fades them).
constexpr int32_t kReplayFlashSlots = 8;
extern float ReplayButtonFlash[kReplayFlashSlots];
// A controller's shuttle axis is held, and the speed to return to.
extern uint8_t ReplayShuttle;
extern float ReplayShuttleSpeed;

// The keys and buttons the frame reads, gathered from the frame's messages
// and the players' input records.
struct ReplayInput {
  char Char;         // last character of the frame, 0 none
  int32_t Key;       // last virtual key pressed, 0 none
  bool KeyMessage;   // a key message came
  uint32_t Actions;  // action bits pressed this frame, any player
  float Shuttle;     // the first non-zero shuttle axis, else 0
  bool Continue;     // a player asked to go back to the race
};
ReplayInput GatherReplayInput();

// Writes the next picture of the movie capture ("Cut<take>_<frame>.tga" in
// the data folder's ScreenShots).
void SaveMovieFrame();
// The clock's bounds (camera 14 without the orbit camera: the flight's).
void ReplayClockBounds(float* lower, float* upper);
// The control steps of one frame: the replay keys (once the viewer has
// taken control), the controller actions, the control bar and the free
// camera keys.
void ApplyReplayInput(const ReplayInput& in);
// Advances the clock by `dt` x ReplaySpeed within its bounds; at the upper
// bound it holds (viewer in control), plays the last 0.75 s again with the
// race camera, or — that done — returns true: hand back now.
bool AdvanceReplayClock(float dt);

// The 2D overlays' fade of this frame (OverlayFade, and OverlayAlpha as the
// alpha byte of black): full, or while the replay plays its last 0.75 s
// again, down to 0 at its end. The frame resets both to 0 when it returns.
void FadeReplayOverlays();
// Hands the world back to the race at the moment the rewind began.
void HandBackReplay();
// The frame; the engine frame calls it while ReplayMode is on.
void RunReplayFrame();
// The teardown the engine frame uses instead of the unload when a load fails
// while a replay plays: the ordinary unload frees the whole race; afterwards
// no replay plays and no race is loaded.
void TearDownReplay();
