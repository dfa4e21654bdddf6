#include "render/view_setup.h"

#include <cmath>

#include "render/camera.h"
#include "state/view_record.h"
#include "state/views.h"

ViewRecord* BuildViewMatrix(ViewRecord* view) {
  MakeViewMatrix(view->CamRot, view->ShadowPass ? view->CamAltPos : view->CamPos, ViewMatrix);
  return view;
}

namespace {
// n = normalize(forward * t + side * s).
void PlaneNormal(const float* forward, float t, const float* side, float s, float* out) {
  float v[3], len = 0.0f;
  for (int i = 0; i < 3; ++i) {
    v[i] = forward[i] * t + side[i] * s;
    len += v[i] * v[i];
  }
  len = len > 0.0f ? 1.0f / std::sqrt(len) : 0.0f;
  for (int i = 0; i < 3; ++i) out[i] = v[i] * len;
}
}  // namespace

void BuildViewFrustumPlanes() {
  ViewRecord* v = CurrentView;
  if (!v) return;
  float right[3], up[3], forward[3];
  for (int i = 0; i < 3; ++i) {
    right[i] = v->CamRot[i * 3 + 0];
    up[i] = v->CamRot[i * 3 + 1];
    forward[i] = v->CamRot[i * 3 + 2];
    v->ViewForward[i] = forward[i];
  }
  const float tx = ProjMatrix[0] != 0.0f ? 1.0f / ProjMatrix[0] : 1.0f;
  const float ty = ProjMatrix[5] != 0.0f ? 1.0f / ProjMatrix[5] : 1.0f;
  // A point on the right edge, right * tx + forward, lies on the right plane.
  PlaneNormal(forward, tx, right, 1.0f, v->SidePlanes[0]);   // left plane
  PlaneNormal(forward, tx, right, -1.0f, v->SidePlanes[1]);  // right plane
  PlaneNormal(forward, ty, up, 1.0f, v->SidePlanes[2]);      // bottom plane
  PlaneNormal(forward, ty, up, -1.0f, v->SidePlanes[3]);     // top plane
}
