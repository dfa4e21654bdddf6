#pragma once

#include <cstdint>

// The free camera (the mouse camera of a stopped race and of the replay)
// and the map screen's overview camera. Both work on CurrentView.

// The free camera's state. Its attach mode is the replay's orbit mode
// (ReplayPlayback.OrbitMode: 0 free, 1 orbit in the watched car's frame, 2
// free but carried along with the watched car).
extern float FreeCamCentre[3];       // the point looked at (modes 0 and 2)
extern float FreeCamLocalCentre[3];  // mode 1: the point looked at, car's damped frame
extern float FreeCamLocalPos[3];     // mode 1 the camera, mode 2 the carried point
extern float FreeCamLocalRot[9];     // mode 1: the camera in the car's damped frame
extern float FreeCamDistance;        // 5..20000
extern float FreeCamRoll;            // radians
extern float FreeCamAltHold;         // seconds Alt has been held
constexpr float kFreeCamMinDistance = 5.0f;
constexpr float kFreeCamMaxDistance = 20000.0f;
// Everything back to its program-start value (identity rotation, distance 5).
void ResetFreeCamera();

// One frame of the free camera on the viewed car (CarArray[ViewedCarIndex])
// from the frame's mouse motion and buttons: Alt with the mouse rolls (a
// tap of Alt, 0.25 s or less, levels it again); without the cursor shown
// and without Alt, no button orbits, left zooms, right pans, left and right
// turn in place, middle dollies. Writes CamPos and CamRot of CurrentView.
void UpdateFreeCamera();

// The fly-to of the overview camera: seconds left and the car flown to (set
// by the map screen's input).
extern float OverviewFlyTime;
extern int32_t OverviewFlyCar;

// The map screen opens: the overview view looks straight down (world +z up
// the screen) from 3000 units above the player's car, its height kept
// between the overview's limits (above the highest terrain by the near
// plane and 1, below the lowest terrain by the far plane less 1); the
// fly-to is cleared; the information panel of the map screen learns
// whether the career is complete.
void EnterOverview();
// Each overview frame: the height kept within the limits, the projection
// of the start field of view ("StartProj") with a 2.0 window, the camera
// kept over the terrain grid, the fly-to toward its car (the horizontal
// distance falls to 1% per second; at 0.1 or less the camera stands on the
// car's x and z and the fly-to ends), and the camera's previous position.
void UpdateOverviewCamera();
