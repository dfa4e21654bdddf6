#pragma once

#include <cstdint>

struct ViewRecord;

// Writes the renderer's view matrix for the view: rows 0 to 2 are the view's
// rotation as stored, row 3 is (-e * R, 1) with e the camera position, or
// CamAltPos while ShadowPass is set. Returns the view.
ViewRecord* BuildViewMatrix(ViewRecord* view);

// The view's window from WindowParam and its viewport (w x h pixels):
// WindowH = 0.75 * WindowParam and WindowW = WindowH * w / h, so WindowParam
// is the width a 4:3 viewport would have; with `squarePixels` WindowW =
// WindowParam and WindowH = WindowParam * h / w. Then the pixel scales
// (viewport size / window size). With a matrix, fills it with the view's
// perspective projection (near plane ProjDist, far plane 16384, Direct3D
// depth 0..1). Returns the view.
ViewRecord* BuildViewProjection(ViewRecord* view, float* matrix, bool squarePixels);

// The current view's frustum side planes from its own rotation, window and
// ProjDist, so they follow the projection the view is drawn with: ViewForward
// is the forward axis, SidePlanes the inward unit normals at the left, right,
// top and bottom edges of the window (a mirror view looks out of the other
// side: left and right swap).
void BuildViewFrustumPlanes();
// The same for an orthographic (shadow) view: the side normals are -right,
// +right, +up and -up.
void SetShadowFrustumPlanes();

// The view's 2D clip rectangle: its viewport inset by 4 pixels on every side
// and clipped to `rect` (left, top, right, bottom), and the virtual-screen
// metrics of its HUD list: the screen is 600 units high (800 wide when it is
// narrower than 4:3), the view covers its share of it.
void SetViewClipRect(ViewRecord* view, const int32_t* rect);

// ScreenW / ScreenH of view 0 (1 when the screen height is still 0).
float GetDisplayAspect();
