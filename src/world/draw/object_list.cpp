#include "world/draw/object_list.h"

#include <cmath>
#include <cstring>

#include "frame/math3d.h"
#include "render/models/instance_queue.h"
#include "render/models/model_draw.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/object_types.h"

SortPair ObjectDrawList[kObjectDrawListSize];
int32_t ObjectDrawCount = 0;

namespace {

// Queue entries collected in pass 0: the queue is empty by then, its
// entries stay in place for pass 1.
int32_t g_CollectedInstances = 0;

constexpr int kCellItemLimit = 3000;
constexpr int kEnvFaceItemLimit = 400;
constexpr float kEnvFaceFarLimit = 1000.0f;

float DistanceSq(const float* a, const Vec3& b) {
  const float dx = b.x - a[0], dy = b.y - a[1], dz = b.z - a[2];
  return dx * dx + dy * dy + dz * dz;
}

void Append(int32_t key, int32_t value) {
  if (ObjectDrawCount >= kObjectDrawListSize) return;
  ObjectDrawList[ObjectDrawCount++] = SortPair{key, value};
}

void CollectPlacedObjects(const ViewRecord& view) {
  if (!PlacedObjects || !ObjectTypes) return;
  const int limit = view.EnvPass ? kEnvFaceItemLimit : kCellItemLimit;
  for (int32_t i = 0; i < VisibleQuadCount && ObjectDrawCount < limit; ++i) {
    const uint32_t slot = uint32_t(VisibleQuads[i].value) >> 16,
                   cell = uint32_t(VisibleQuads[i].value) & 0xFFFF;
    if (cell >= uint32_t(QuadGrid.cellCount)) continue;
    // An edge cell standing in for a cell outside the grid repeats its
    // ground, not its objects: they stand where they are, once.
    if (QuadWrapOffset[slot].x != 0.0f || QuadWrapOffset[slot].z != 0.0f) continue;
    const Quad& q = QuadGrid.cells[cell];
    for (int k = 0; k < q.placedObjectCount && ObjectDrawCount < limit; ++k) {
      const int32_t index = q.firstPlacedObject + k;
      const PlacedObject& p = PlacedObjects[index];
      if (p.objectType < 0 || p.objectType >= ObjectTypeCount) continue;
      const ObjectType& type = ObjectTypes[p.objectType];
      // Road-side objects are drawn merged, trees by the vegetation.
      if (type.modelSlot < 0 || type.kind == 3 || type.kind == 16 || type.kind == 17) continue;
      const float reach = (view.ShadowPass ? type.secondDistance : type.viewDistance) * p.scale;
      const float d2 = DistanceSq(view.CamPos, p.position);
      if (d2 > reach * reach) continue;
      const float d = std::sqrt(d2);
      if (view.EnvPass && d > kEnvFaceFarLimit) continue;
      Append(int32_t(d), kDrawPlacedObject | index);
    }
  }
}

void DrawPlaced(int32_t index, bool firstView, const ViewRecord& view) {
  const PlacedObject& p = PlacedObjects[index];
  const ObjectType& type = ObjectTypes[p.objectType];
  // The placement's quaternion turns row vectors; the drawing takes the
  // rotation of column vectors.
  const float q[4] = {p.orientation.x, p.orientation.y, p.orientation.z, p.orientation.w};
  float rows[9], rotation[9];
  QuatToMatrix3(rows, q);
  TransposeMatrix3(rows, rotation);
  const int lampMode = firstView && !view.ShadowPass ? 3 : -1;
  DrawModel(type.modelSlot, rotation, p.position.x, p.position.y, p.position.z, p.scale, 0.0f, nullptr,
            nullptr, -1, lampMode, true, 1.0f, false, false);
}

void DrawInstance(int32_t index, bool firstView) {
  const ModelInstance& m = ModelInstanceQueue.Entries[index];
  if (m.Slot < 0) return;
  const bool lit =
      m.Light.Colour != 0 || m.Light.Position[0] != 0 || m.Light.Position[1] != 0 || m.Light.Position[2] != 0;
  const int lampMode = firstView && m.Level > 2 ? 3 : -1;
  DrawModel(m.Slot, m.Rotation, m.Position[0], m.Position[1], m.Position[2], m.Scale, m.PoseBlend,
            lit ? &m.Light : nullptr, m.Controls, m.StartNode, lampMode, false, 1.0f,
            m.GlassBroken || m.StartNode >= 0, m.Level == 4);
}

}  // namespace

void CollectLevelObjects(bool /*firstView*/) {
  ViewRecord* view = CurrentView;
  ObjectDrawCount = 0;
  if (!view) return;
  CollectPlacedObjects(*view);
  g_CollectedInstances = ModelInstanceQueue.Count;
  for (int32_t i = 0; i < g_CollectedInstances; ++i)
    Append(ModelInstanceQueue.Entries[i].CameraDistance, kDrawModelInstance | i);
  ModelInstanceQueue.Count = 0;
  HeapSortPairs(ObjectDrawList, ObjectDrawCount);
  if (ObjectDrawCount > 0) {
    for (int band = 0; band < 2; ++band) {
      view->LevelDrawState[kLevelDrawFadeBands + 2 * band] = 15350.0f;
      view->LevelDrawState[kLevelDrawFadeBands + 2 * band + 1] = 15360.0f;
    }
    for (int32_t i = 0; i < ObjectDrawCount; ++i) ObjectDrawList[i].key = 0;
  }
  LevelDrawCounters.ObjectListLength += uint32_t(ObjectDrawCount);
}

void DrawLevelObjects(int /*pass*/, bool firstView) {
  const ViewRecord* view = CurrentView;
  if (!view) return;
  // From the farthest to the nearest; the model drawing picks the opaque or
  // the transparent groups by the pass.
  for (int32_t i = ObjectDrawCount - 1; i >= 0; --i) {
    const int32_t value = ObjectDrawList[i].value;
    const int32_t index = value & 0xFFFF;
    switch (value & ~0xFFFF) {
      case kDrawPlacedObject:
        if (index < PlacedObjectCount) DrawPlaced(index, firstView, *view);
        break;
      case kDrawModelInstance:
        if (index < g_CollectedInstances) DrawInstance(index, firstView);
        break;
      default:
        break;
    }
  }
}
