/*
 * Derives a view's matrices, window size, culling normals and 2D clip area from its ViewRecord.
 * BuildViewProjection stores the window size that BuildViewFrustumPlanes later reads, so it has to
 * run first when the viewport or WindowParam changes. The two plane builders work on CurrentView
 * and do nothing without one, while the other builders take the view as an argument.
 */
#include "render/view_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/camera.h"
#include "state/view_record.h"
#include "state/views.h"

ViewRecord* BuildViewMatrix(ViewRecord* view) {
  // The result goes to the shared ViewMatrix, so a call for another view replaces it. A shadow
  // pass changes only the position; the rotation is the same field in both cases.
  MakeViewMatrix(view->CamRot, view->ShadowPass ? view->CamAltPos : view->CamPos, ViewMatrix);
  return view;
}

ViewRecord* BuildViewProjection(ViewRecord* view, float* matrix, bool squarePixels) {
  const float w = view->ViewportRect[2], h = view->ViewportRect[3];
  // An empty viewport keeps the window size of the last call. Otherwise, for 1600 x 900 pixels and
  // a WindowParam of 4, square pixels give a 4 x 2.25 window at 400 pixels per unit, and the other
  // branch gives 5.33 x 3 at 300.
  if (w > 0.0f && h > 0.0f) {
    if (squarePixels) {
      view->WindowW = view->WindowParam;
      view->WindowH = view->WindowParam * h / w;
    } else {
      view->WindowH = 0.75f * view->WindowParam;
      view->WindowW = view->WindowH * w / h;
    }
  }
  view->PixelsPerUnitX = view->WindowW != 0.0f ? w / view->WindowW : 0.0f;
  view->PixelsPerUnitY = view->WindowH != 0.0f ? h / view->WindowH : 0.0f;
  if (matrix) BuildWindowPerspective(view->ProjDist, view->WindowW, view->WindowH, matrix);
  return view;
}

namespace {

// `out` must not be `a` or `b`: its first elements are written while the inputs are still being
// read.
void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// normalize(a x b) into out; a zero vector stays zero.
void PlaneFrom(const float* a, const float* b, float* out) {
  Cross(a, b, out);
  const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  const float k = len > 0.0f ? 1.0f / len : 0.0f;
  for (int i = 0; i < 3; ++i) out[i] *= k;
}

// The axes are the columns of CamRot: right is elements 0, 3 and 6, up 1, 4 and 7, forward 2, 5
// and 8.
void Axes(const ViewRecord* v, float* r, float* u, float* f) {
  for (int i = 0; i < 3; ++i) {
    r[i] = v->CamRot[i * 3 + 0];
    u[i] = v->CamRot[i * 3 + 1];
    f[i] = v->CamRot[i * 3 + 2];
  }
}

}  // namespace

void BuildViewFrustumPlanes() {
  ViewRecord* v = CurrentView;
  if (!v) return;
  float r[3], u[3], f[3];
  Axes(v, r, u, f);
  std::memcpy(v->ViewForward, f, sizeof v->ViewForward);
  // A mirror view's rotation carries the reflected right axis: negating the
  // window's half width and the side vector keeps the normals inward.
  const float n = v->ProjDist;
  const float a = v->Mirror ? -0.5f * v->WindowW : 0.5f * v->WindowW;
  const float b = 0.5f * v->WindowH;
  const float sign = v->Mirror ? 1.0f : -1.0f;
  float s[3], nfMinusAr[3], nfPlusAr[3], nfPlusBu[3], nfMinusBu[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = sign * r[i];
    nfMinusAr[i] = n * f[i] - a * r[i];
    nfPlusAr[i] = n * f[i] + a * r[i];
    nfPlusBu[i] = n * f[i] + b * u[i];
    nfMinusBu[i] = n * f[i] - b * u[i];
  }
  // Each side plane runs through the eye and one window edge, so the cross product of the edge's
  // direction and a vector to that edge is its normal. With right, up and forward as x, y and z, a
  // ProjDist of 1 and a half width of 1, the left normal is (1, 0, 1) scaled to length 1. Swapping
  // the operands would turn it outward.
  PlaneFrom(u, nfMinusAr, v->SidePlanes[0]);  // left edge
  PlaneFrom(nfPlusAr, u, v->SidePlanes[1]);   // right edge
  PlaneFrom(nfPlusBu, s, v->SidePlanes[2]);   // top edge
  PlaneFrom(s, nfMinusBu, v->SidePlanes[3]);  // bottom edge
}

void SetShadowFrustumPlanes() {
  ViewRecord* v = CurrentView;
  if (!v) return;
  float r[3], u[3], f[3];
  Axes(v, r, u, f);
  std::memcpy(v->ViewForward, f, sizeof v->ViewForward);
  // In a parallel projection the side normals do not depend on the window or ProjDist, so the axes
  // are copied as stored.
  for (int i = 0; i < 3; ++i) {
    v->SidePlanes[0][i] = -r[i];
    v->SidePlanes[1][i] = r[i];
    v->SidePlanes[2][i] = u[i];
    v->SidePlanes[3][i] = -u[i];
  }
}

void SetViewClipRect(ViewRecord* view, const int32_t* rect) {
  const float x = view->ViewportRect[0], y = view->ViewportRect[1];
  const float w = view->ViewportRect[2], h = view->ViewportRect[3];
  int32_t* clip = view->ClipRect;
  clip[0] = std::max(int32_t(x) + 4, rect[0]);
  clip[1] = std::max(int32_t(y) + 4, rect[1]);
  clip[2] = std::min(int32_t(x + w) - 4, rect[2]);
  clip[3] = std::min(int32_t(y + h) - 4, rect[3]);

  HUDList& hud = view->ViewHud;
  hud.ViewportWidth = w;
  hud.ViewportHeight = h;
  const float sw = view->ScreenW, sh = view->ScreenH;
  // The clip rectangle and viewport size are already written here; the unit metrics and safe
  // rectangle keep their former values.
  if (!(sw > 0.0f && sh > 0.0f)) return;  // no screen yet: no virtual metrics
  // The virtual screen: 600 units high from 4:3 on, else 800 units wide.
  float unitsW, unitsH;
  // A 1920 x 1080 screen becomes 1066.67 x 600 units at 1.8 pixels each; 1280 x 1024 becomes 800 x
  // 640 at 1.6.
  if (sw / sh >= 4.0f / 3.0f) {
    unitsH = 600.0f;
    unitsW = 600.0f * (sw / sh);
  } else {
    unitsW = 800.0f;
    unitsH = 800.0f * sh / sw;
  }
  hud.UnitsWidth = w / sw * unitsW;
  hud.UnitsHeight = h / sh * unitsH;
  hud.PixelsPerUnitX = sw / unitsW;
  hud.PixelsPerUnitY = sh / unitsH;
  // ClipRect is in screen pixels and the safe rectangle is relative to the viewport: a clip edge
  // at 964 in a viewport starting at 960 gives 4.
  const float origin[4] = {x, y, x, y};
  const float scale[4] = {unitsW / sw, unitsH / sh, unitsW / sw, unitsH / sh};
  for (int i = 0; i < 4; ++i) {
    hud.SafeRectPixels[i] = float(clip[i]) - origin[i];
    hud.SafeRectUnits[i] = hud.SafeRectPixels[i] * scale[i];
  }
}

float GetDisplayAspect() {
  const ViewRecord& v = Views[0];
  return v.ScreenH > 0.0f ? v.ScreenW / v.ScreenH : 1.0f;
}
