// World boxes of the static scenery objects, in body units: what the
// collision code tests bodies and explosions against.

#include <cmath>

#include "physics/shapes.h"
#include "render/models/mox_model.h"
#include "render/models/tree_table.h"
#include "state/dyn_props.h"
#include "state/scenario_records.h"
#include "state/track_objects.h"
#include "world/props.h"

namespace {

// Turns an object's type and pose into a min/max box. The type yields a chain of collision shapes,
// each shape gets a box about the object's origin, and the merged box is scaled and moved to the
// object's position. Callers hold positions in world units, so StoreBounds brings them to body
// units first. Types that can come loose build their shape in one static scratch prop, which makes
// this code unfit for use from two threads at once. Models and types must be loaded before the
// boxes are computed.
constexpr float kPlaneReach = 100000000.0f;
constexpr float kMeshReach = 1000000.0f;

// The collision shapes a static object of the type collides with, or null.
CollBase* TypeShapes(const ObjectType& t, SinglePylon& scratch) {
  if (t.modelSlot < 0) return nullptr;
  if (t.kind == 16)
    return t.modelSlot < kTreeModelTableSize && TreeModelTable[t.modelSlot]
               ? TreeModelTable[t.modelSlot]->Collision
               : nullptr;
  if (t.kind == 17)
    return t.modelSlot < kTreeImpostorTableSize && TreeImpostorTable[t.modelSlot]
               ? TreeImpostorTable[t.modelSlot]->Collision
               : nullptr;
  // A negative kick class takes the model's hull chain as it is; other types get a body built like
  // a loose prop's. It is built at scale 1 because ObjectTypeWorldBounds multiplies the finished
  // box by the object's scale.
  if (t.KickClass < 0) return t.modelSlot < kModelTableSize ? ModelHullTable[t.modelSlot] : nullptr;
  static_cast<PropFields&>(scratch) = PropFields{};
  scratch.modelSlot = t.modelSlot;
  scratch.partIndex = -1;
  scratch.kickClass = t.KickClass;
  return BuildPropBody(&scratch, 1.0f, true) ? scratch.body.shapes : nullptr;
}

// One shape's box about the object's origin (unscaled).
void ShapeBox(const CollBase* s, const Mat3& r, Vec3* lo, Vec3* hi) {
  const Vec3 centre = MulRow(s->localPosition, r);
  Mat3 turn;
  MulMatrix3(r.m, turn.m, s->localRotation.m);  // local rotation, then the object's
  switch (s->type) {
    case kShapeBall: {
      const float radius = static_cast<const Ball*>(s)->radius;
      *lo = centre - Vec3{radius, radius, radius};
      *hi = centre + Vec3{radius, radius, radius};
      return;
    }
    case kShapePlane: {
      *lo = centre - Vec3{kPlaneReach, kPlaneReach, kPlaneReach};
      *hi = centre + Vec3{kPlaneReach, kPlaneReach, kPlaneReach};
      // Only a plane facing almost exactly along an axis can be cut off. Unturned, the normal is
      // (0, 1, 0), so the top of the box drops to centre.y and the box covers what lies below; a
      // tilted plane keeps the full reach on each side.
      const Vec3 n = Row(turn, 1);  // the side the plane faces is free
      for (int k = 0; k < 3; ++k) {
        const float c = (&n.x)[k];
        if (c > 0.9999f) (&hi->x)[k] = (&centre.x)[k];
        if (c < -0.9999f) (&lo->x)[k] = (&centre.x)[k];
      }
      return;
    }
    case kShapeConvex: {
      const Convex* hull = static_cast<const Convex*>(s);
      *lo = *hi = centre;
      // The box starts as a point at the shape's centre, so it contains that centre even if the
      // vertices lie to one side, and a hull without vertices stays a point.
      for (int32_t i = 0; i < hull->vertexCount; ++i) {
        const Vec3 p = centre + MulRow(hull->vertices[i], turn);
        *lo = MinVec(*lo, p);
        *hi = MaxVec(*hi, p);
      }
      return;
    }
    case kShapeTriMesh:
      *lo = centre - Vec3{kMeshReach, kMeshReach, kMeshReach};
      *hi = centre + Vec3{kMeshReach, kMeshReach, kMeshReach};
      return;
    default:
      *lo = *hi = centre;
  }
}

SinglePylon& BoundsScratch() {
  static SinglePylon prop;
  return prop;
}

}  // namespace

void ObjectTypeWorldBounds(int32_t type, const Vec3& position, const Quat& orientation, float scale,
                           Vec3* minOut, Vec3* maxOut) {
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  if (ObjectTypes && type >= 0 && type < ObjectTypeCount) {
    SinglePylon& scratch = BoundsScratch();
    const Mat3 r = RotationFromQuat(orientation);
    // The first shape replaces the zero box instead of being merged with it; otherwise the
    // object's origin would be drawn into the box. Without shapes both corners end up at the
    // position.
    bool first = true;
    for (const CollBase* s = TypeShapes(ObjectTypes[type], scratch); s; s = s->next) {
      Vec3 a, b;
      ShapeBox(s, r, &a, &b);
      lo = first ? a : MinVec(lo, a);
      hi = first ? b : MaxVec(hi, b);
      first = false;
    }
    // The shapes belong to the shared box or to the model, so the static scratch prop must not
    // keep pointing at them.
    scratch.body.shapes = nullptr;
  }
  *minOut = position + lo * scale;
  *maxOut = position + hi * scale;
}

namespace {

// The box of an object of `type` at `position` (world units); a placement
// without a type has its position as both corners.
void StoreBounds(int32_t type, const Vec3& position, const Quat& orientation, float scale, Vec3* lo,
                 Vec3* hi) {
  const Vec3 at = position * 0.1f;
  if (!ObjectTypes || type < 0 || type >= ObjectTypeCount) {
    *lo = *hi = at;
    return;
  }
  ObjectTypeWorldBounds(type, at, orientation, scale, lo, hi);
}

}  // namespace

void PlacedObjectBounds(PlacedObject& o) {
  StoreBounds(o.objectType, o.position, o.orientation, o.scale, &o.boxMin, &o.boxMax);
}

void TrackObjectBounds(TrackObject& o) {
  StoreBounds(o.Type, o.Pos, o.Orient, o.Scale, &o.BoundsMin, &o.BoundsMax);
}

void DynPropBounds(DynProp& o) {
  StoreBounds(o.objectType, o.position, o.orientation, o.scale, &o.boxMin, &o.boxMax);
}

void ComputeStaticObjectBounds() {
  for (int32_t i = 0; i < PlacedObjectCount && PlacedObjects; ++i) {
    PlacedObject& o = PlacedObjects[i];
    // Placed objects whose type has no model are skipped and keep the box they had, whereas track
    // objects get at least a point.
    if (const ObjectType* t = ObjectTypeAt(o.objectType); t && t->modelSlot >= 0) PlacedObjectBounds(o);
  }
  for (int32_t i = 0; i < TrackObjectCount && TrackObjects; ++i) TrackObjectBounds(TrackObjects[i]);
}
