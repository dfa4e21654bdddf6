// Scenery objects near a body: static ones become proxy bodies of the level,
// kickable ones are queued for the prop code.

#include <cmath>

#include "physics/collision/level_mesh.h"
#include "physics/collision/scenery_collision.h"
#include "physics/physics_hooks.h"
#include "physics/shapes.h"
#include "physics/world.h"
#include "state/dyn_props.h"
#include "state/scenario_records.h"
#include "state/track_objects.h"
#include "state/views.h"

PropTouchQueueRecord PropTouchQueue;

namespace {

// The region in front of a camera in which a body may wake kickable objects
// (body units).
struct ViewRegion {
  float behind;         // how far behind the camera
  float halfWidthNear;  // half width (and height) at the camera
  float ahead;          // how far ahead
  float halfWidthFar;   // half width at that distance
};

constexpr ViewRegion kCarRegion{40, 40, 200, 160};
constexpr ViewRegion kTrafficRegion{40, 40, 150, 130};
constexpr ViewRegion kPropRegion{30, 30, 100, 90};
constexpr float kPropSeenMass = 25.0f;  // lighter props wake nothing

// One scenery object, whatever its list.
struct SceneryObject {
  int32_t list;
  int32_t index;
  int32_t type;
  int16_t inUse;
  Vec3 position;  // world units
  Quat orientation;
  float scale;
  Vec3 boxMin, boxMax;  // body units
};

// Calls fn(object) for the objects of the Quad cells from lo to hi (body
// units, x and z), rows outer, columns inner; per cell its placed objects,
// then its track objects, then its dynamic props. fn returns false to stop.
template <class Fn>
void ForEachSceneryObject(const Vec3& lo, const Vec3& hi, Fn fn) {
  const QuadGridRecord& grid = QuadGrid;
  if (!grid.cells || grid.width <= 0 || grid.height <= 0) return;
  auto range = [](float a, float b, int32_t count, int32_t* first, int32_t* last) {
    if (!(a <= b) || !std::isfinite(a) || !std::isfinite(b)) return false;
    const double half = double(count / 2);
    const double x0 = std::floor(double(a) * 10.0 / kQuadCellSize) + half;
    const double x1 = std::floor(double(b) * 10.0 / kQuadCellSize) + half;
    if (x1 < 0 || x0 >= count) return false;
    *first = x0 < 0 ? 0 : int32_t(x0);
    *last = x1 >= count ? count - 1 : int32_t(x1);
    return true;
  };
  int32_t c0, c1, r0, r1;
  if (!range(lo.x, hi.x, grid.width, &c0, &c1) || !range(lo.z, hi.z, grid.height, &r0, &r1)) return;
  for (int32_t row = r0; row <= r1; ++row) {
    for (int32_t column = c0; column <= c1; ++column) {
      const Quad& q = grid.cells[row * grid.width + column];
      for (int32_t i = q.firstPlacedObject; i < q.firstPlacedObject + q.placedObjectCount; ++i) {
        if (i >= PlacedObjectCount) break;
        const PlacedObject& o = PlacedObjects[i];
        if (!fn(SceneryObject{kSceneryPlacedObject, i, o.objectType, o.inUse, o.position, o.orientation,
                              o.scale, o.boxMin, o.boxMax}))
          return;
      }
      for (int32_t i = q.firstTrackObject; i < q.firstTrackObject + q.trackObjectCount; ++i) {
        if (i >= TrackObjectCount) break;
        const TrackObject& o = TrackObjects[i];
        if (!fn(SceneryObject{kSceneryTrackObject, i, o.Type, int16_t(o.Touched), o.Pos, o.Orient, o.Scale,
                              o.BoundsMin, o.BoundsMax}))
          return;
      }
      // The cell's list ends at -1; a list longer than the table is cut.
      int32_t steps = 0;
      for (int32_t i = q.dynHead; DynProps && i >= 0 && i < DynPropCapacity && steps < DynPropCapacity;
           i = DynProps[i].next) {
        ++steps;
        const DynProp& o = DynProps[i];
        if (!fn(SceneryObject{kSceneryDynamicProp, i, o.objectType, o.inUse, o.position, o.orientation,
                              o.scale, o.boxMin, o.boxMax}))
          return;
      }
    }
  }
}

const ObjectType* TypeOf(const SceneryObject& o) {
  if (o.type < 0 || o.type >= ObjectTypeCount || !ObjectTypes) return nullptr;
  const ObjectType* t = &ObjectTypes[o.type];
  return t->modelSlot >= 0 ? t : nullptr;
}

inline bool BoxesOverlap(const Vec3& aMin, const Vec3& aMax, const Vec3& bMin, const Vec3& bMax) {
  return aMin.x < bMax.x && bMin.x < aMax.x && aMin.y < bMax.y && bMin.y < aMax.y && aMin.z < bMax.z &&
         bMin.z < aMax.z;
}

bool QueueTouch(int32_t queue, RigidBody* toucher, const SceneryObject& o) {
  int32_t& count = PropTouchQueue.count[queue];
  if (count >= kPropTouchQueueSize) return false;  // full: dropped, the next step tries again
  PropTouchQueue.entries[queue][count++] = PropTouch{toucher, o.list, o.index};
  return true;
}

// The body of the script-moved object that an object belongs to, or null.
RigidBody* MovedBodyOf(const SceneryObject& o) {
  return g_PhysicsHooks.movedObjectBody ? g_PhysicsHooks.movedObjectBody(o.list, o.index) : nullptr;
}

// Whether the body lies in the region of a view in front of its camera.
bool SeenByAView(const RigidBody* body, const ViewRegion& region) {
  const int32_t n = ViewCount < 1 ? 1 : (ViewCount > 4 ? 4 : ViewCount);
  const float f = 7.0f / 6.0f - float(n) / 6.0f;
  const float behind = f * region.behind, ahead = f * region.ahead;
  const float nearWidth = f * region.halfWidthNear, farWidth = f * region.halfWidthFar;
  const int32_t first = n == 1 ? 0 : 1, last = n == 1 ? 0 : n;
  for (int32_t v = first; v <= last; ++v) {
    const ViewRecord& view = Views[v];
    const Vec3 d = body->position - Vec3{view.CamPos[0], view.CamPos[1], view.CamPos[2]} * 0.1f;
    const float* m = view.CamRot;  // columns: right, up, forward
    const float right = d.x * m[0] + d.y * m[3] + d.z * m[6];
    const float up = d.x * m[1] + d.y * m[4] + d.z * m[7];
    const float forward = d.x * m[2] + d.y * m[5] + d.z * m[8];
    if (!(forward >= -behind && forward < ahead)) continue;
    const float w = nearWidth + forward / ahead * (farWidth - nearWidth);
    if (std::fabs(right) < w && std::fabs(up) < w) return true;
  }
  return false;
}

}  // namespace

void TriMesh::ActivateProxies(RigidBody* body, float radius) {
  proxyCount = 0;
  const ViewRegion* region = nullptr;
  int32_t queue = 0;
  bool mayBeSeen = true;
  switch (body->ownerKind) {
    case kOwnerCar:
      region = &kCarRegion;
      queue = kTouchQueueCars;
      break;
    case kOwnerTrafficCar:
      region = &kTrafficRegion;
      queue = kTouchQueueTraffic;
      break;
    case kOwnerTrailer:
      region = &kTrafficRegion;
      queue = kTouchQueueTrailers;
      break;
    case kOwnerProp:
      region = &kPropRegion;
      queue = kTouchQueueProps;
      mayBeSeen = body->mass > kPropSeenMass;
      break;
    default:
      return;
  }
  const bool seen = mayBeSeen && SeenByAView(body, *region);

  const Vec3 reach{radius + 25, radius + 25, radius + 25};
  ForEachSceneryObject(body->position - reach, body->position + reach, [&](const SceneryObject& o) {
    const ObjectType* type = TypeOf(o);
    if (!type || type->KickClass == -2 || o.inUse != 0) return true;
    const bool kickable = type->KickClass >= 0;
    if (kickable && !seen) return true;
    if (!BoxesOverlap(o.boxMin, o.boxMax, body->boundsMin, body->boundsMax)) return true;
    if (kickable) {
      if (KickableObjectHasShape(o.type)) QueueTouch(queue, body, o);
      return true;
    }
    CollBase* shape = StaticObjectShape(o.type);
    if (!shape) return true;
    RigidBody* proxy = MovedBodyOf(o);
    if (!proxy) {
      proxy = &proxyBodies[proxyCount];
      proxy->shapes = shape;
      proxy->position = o.position * 0.1f;
      proxy->orientation = o.orientation;
      proxy->scale = o.scale;
      proxy->ownerKind = kOwnerLevel;
      proxy->groupBits = 4;
      proxy->collisionMask = 0x7F;
      proxy->wheelHits = 1;
      proxy->actsAsStatic = 1;
      proxy->UpdateMatrices();
      proxy->UpdateShapeInstances();
    }
    proxies[proxyCount++] = proxy;
    return proxyCount < kMeshMaxProxies;
  });
}

void ActivatePropsNearExplosion(const Vec3& p, float r) {
  const Vec3 reach{r + 25, r + 25, r + 25};
  const Vec3 cubeMin = p - Vec3{r, r, r}, cubeMax = p + Vec3{r, r, r};
  ForEachSceneryObject(p - reach, p + reach, [&](const SceneryObject& o) {
    const ObjectType* type = TypeOf(o);
    if (!type || type->KickClass < 0 || o.inUse != 0) return true;
    if (!BoxesOverlap(o.boxMin, o.boxMax, cubeMin, cubeMax)) return true;
    if (KickableObjectHasShape(o.type)) QueueTouch(kTouchQueueExplosions, nullptr, o);
    return true;
  });
}
