#pragma once

#include <cstdint>

struct AutoStruct;

// The car cameras: UpdateChaseCamera places the camera of CurrentView for
// the car the view watches, once per view and frame. It picks the mode from
// the player's choice and the car's situation (water, wreck, finish, drone,
// stunt flight), computes position, rotation and projection distance, and
// widens the view with speed and nitro as "Config.ini" [Projection] says.

// Camera modes of a player (CameraViewMode).
enum : int32_t {
  kCameraHood = 0,
  kCameraChase = 1,
  kCameraFarChase = 2,
  kCameraCockpit = 3,
  kCameraMounted = 4,
  kCameraRear = 5,
  kCameraStunt = 7,
};

void UpdateChaseCamera();

// The pieces of the chase camera with their own rules, for the race frame's
// tests and the replay cameras.

// The widening target of the speed zoom for a car at `speed` (m/s) with its
// nitro zoom in `mode` (the mounted camera has its own settings): the
// divisor of the projection distance, 1 = no widening.
float SpeedZoomTarget(float speed, float nitroZoom, int32_t mode);
// The chase framing's projection distance when the chase camera starts
// afresh.
float ChaseStartProjection(float speed, float nitroZoom);
// How fast (units per second) a frozen chase camera `height` units above
// its car rises.
float FrozenCameraRise(float height);
// The yaw the chase camera aims at while the car tows a trailer: `side` and
// `forward` the camera frame's side and forward axes, `bodyForward` the
// car's, `trailerAxis` the trailer's, `distance` the camera distance and
// `hitchZ` the hitch's z in body units.
float TrailerTargetYaw(const float* side, const float* bodyForward, const float* trailerAxis, float distance,
                       float hitchZ);
// Fraction of the car's body box below its water level (negative above).
float SubmergedFraction(const AutoStruct& car);
