/*
 * Reads a view's camera axes from the columns of its row-stored matrix, negating the right axis
 * when the view is mirrored.
 */
#include "world/effects/sprite_vertex.h"

#include "state/view_record.h"

void EffectCameraOf(const ViewRecord& view, EffectCamera* out) {
  const float* r = view.CamRot;
  const float mirror = view.Mirror ? -1.0f : 1.0f;
  for (int i = 0; i < 3; ++i) {
    out->Position[i] = view.CamPos[i];
    out->Right[i] = r[i * 3] * mirror;
    out->Up[i] = r[i * 3 + 1];
    out->Forward[i] = r[i * 3 + 2];
  }
  out->Near = view.ProjDist;
}
