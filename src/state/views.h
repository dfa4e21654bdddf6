#pragma once

#include <cstdint>

#include "state/view_record.h"

// The camera views of the race: view 0 is the whole screen, views 1 to 4 the
// split-screen views (in single-view play view 1 is the rear-view mirror).
// The renderer gives view 0 its viewport and default camera at start-up;
// SetupViews lays the others out at race load.
constexpr int kViewSlots = 5;
extern ViewRecord Views[kViewSlots];
// The view of the overview frame (the map screen over the paused race); its
// HUD is MapScreenHUD and it always shows it.
extern ViewRecord OverviewView;
extern HUDList& MapScreenHUD;
// The view being processed (the shadow and environment passes point it at
// temporary records for their duration).
extern ViewRecord* CurrentView;
// Number of split-screen views in use: 1 in a single view, 2 to 4 in split
// screen.
extern int32_t ViewCount;

// The screen's safe rectangle in pixels (left, top, right, bottom): the back
// buffer inset by 4 pixels on every side, set by the renderer.
extern int32_t SafeRect[4];

// Per player (index 0..4): the camera mode the player chose and the mode used
// in the previous frame (-1 after SetupViews).
constexpr int kPlayerSlots = 5;
extern int32_t CameraViewMode[kPlayerSlots];
extern int32_t PrevCameraMode[kPlayerSlots];

// Race-wide camera switches, read by the cameras, the car drawing and the
// race frame.
// The demo camera runs (the pause menu starts it after 5 s); the seconds
// until it picks another car.
extern uint8_t DemoCamera;
extern float DemoTimer;
// The free camera replaces the car cameras while the simulation stands.
extern uint8_t ReplayOrbitCamera;
// The cockpit camera's last pitch (the developer overlay prints it).
extern float CockpitPitch;

// The switches above back to their program-start values.
void ResetCameraSwitches();
