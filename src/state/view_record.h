#pragma once

#include <cstdint>

#include "state/hud_list.h"

// A camera view of the race: camera pose, projection window, viewport,
// frustum side planes, camera velocity history, watched car and pass flags.
// Positions are world units. Each view embeds its HUD list.
struct ViewRecord {
  float CamPos[3] = {0, 0, 0};
  // Camera position at the end of the previous camera update; the level
  // renderer also culls its terrain cells from here (it copies CamPos in,
  // except in a shadow view, whose pass sets it to the light camera).
  float CamPrevPos[3] = {0, 0, 0};
  float CamAltPos[3] = {0, 0, 0};  // eye of the shadow pass
  // Row-major; columns are the camera's right, up and forward axes in world space.
  float CamRot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Projection distance: the near plane and the distance of the view window
  // from the eye. The window's width and height there follow from
  // WindowParam, the width a 4:3 viewport would have (render/camera.h); the
  // pixel scales are the viewport's size over the window's.
  float ProjDist = 0;
  float WindowW = 0;
  float WindowParam = 0;
  float WindowH = 0;
  float PixelsPerUnitX = 0;
  float PixelsPerUnitY = 0;
  float ViewportRect[4] = {0, 0, 0, 0};
  // Orthographic (shadow) views: the extents of the view box across and up,
  // and the factor of the size culling (a model of radius r is dropped
  // beyond factor * r * 100, at most 15360 units away).
  float OrthoWidth = 0, OrthoHeight = 0;
  float SizeCullFactor = 0;
  float ScreenW = 0, ScreenH = 0;
  float ViewForward[3] = {0, 0, 1};  // copy of the forward axis
  // Unit normals of the four frustum side planes through the eye, pointing
  // into the frustum of an ordinary view: 0 and 1 at the left and right edges
  // of the window, 2 and 3 at its top and bottom edges (a mirror view swaps
  // left and right). ViewForward faces forward.
  float SidePlanes[4][3] = {};
  float MeanCamVel[3] = {0, 0, 0};
  float CamVelSamples[3][3] = {};
  int32_t BlurKind = 0;
  uint8_t CameraCut = 0;
  struct {
    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0, MaxZ = 1;
  } Viewport;
  int32_t WatchedCar = -1;
  uint8_t Mirror = 0;
  uint8_t EnvPass = 0;
  uint8_t OverviewFlag = 0;
  uint8_t ShadowPass = 0;
  // The view's HUD ignores the pause and camera-flight hiding (the map
  // screen's view only).
  uint8_t AlwaysShowHUD = 0;
  int32_t ClipRect[4] = {0, 0, 0, 0};
  // What the level renderer keeps per view (kLevelDraw... below): the
  // track-object window on the race line (start and end point, fractional)
  // and the two fade bands of the object list (start and end distance each).
  float LevelDrawState[8] = {};
  HUDList ViewHud;
};

// The places in ViewRecord::LevelDrawState.
enum : int {
  kLevelDrawTrackWindowStart = 0,
  kLevelDrawTrackWindowEnd = 1,
  kLevelDrawFadeBands = 2,  // band b: start at 2 + 2b, end at 3 + 2b
};
