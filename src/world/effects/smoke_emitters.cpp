/*
 * Builds one flat list of smoke emitters, then spawns particles from the entries whose time has
 * come. Collecting copies each emitter's parameters in its owner's frame, along with the owner's
 * kind and index. Updating uses that pair to look the owner up again, takes its present pose and
 * carries the copied position and direction into the world. Light emitters skip the lookup,
 * because their copy is already in world space.
 */
#include "world/effects/smoke_emitters.h"

#include <cstring>

#include "frame/math3d.h"
#include "frame/random.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/dyn_props.h"
#include "state/engine_frame.h"
#include "state/scenario_records.h"
#include "state/track_objects.h"
#include "world/draw/path_objects.h"
#include "world/effects/particles.h"
#include "world/world_hooks.h"

SmokeEmitterListRecord SmokeEmitterList;

namespace {

constexpr uint32_t kSmokeEmitterKind = 32;

bool ListFull() {
  return SmokeEmitterList.Count >= kMaxSmokeEmitters;
}

// The next time of 0 is only a placeholder: CollectSmokeEmitters draws the real one once the whole
// list stands.
void Add(int32_t kind, int32_t index, const SmokeEmitterRecord& record) {
  if (ListFull()) return;
  SmokeEmitterList.Entries[SmokeEmitterList.Count++] = SmokeEmitter{kind, index, 0.0f, record};
}

// An emitter record from the third and fourth rows of a placement matrix.
SmokeEmitterRecord RecordOf(const float* params, uint32_t colour, const float* matrix) {
  SmokeEmitterRecord r;
  r.PuffSize = params[0];
  r.Interval = params[1];
  r.PuffLife = params[2];
  r.Colour = colour;
  // The row is copied at whatever length it has, and Puff derives the speed from it, so a longer
  // row gives faster smoke.
  std::memcpy(r.Direction, matrix + 8, sizeof r.Direction);
  std::memcpy(r.Position, matrix + 12, sizeof r.Position);
  return r;
}

// The kind-32 markers of the model in `slot`, in their order.
void AddModelEmitters(int32_t kind, int32_t index, int32_t slot) {
  const MoxModel* model = ModelAt(slot);
  if (!model || !model->Markers) return;
  for (int32_t m = 0; m < model->MarkerCount && !ListFull(); ++m) {
    const MoxMarker& marker = model->Markers[m];
    if (marker.Kind != kSmokeEmitterKind) continue;
    // For this marker kind these three fields carry puff size, interval and puff life, in the
    // order RecordOf reads them.
    const float params[3] = {marker.Size, marker.Phase, marker.Duty};
    Add(kind, index, RecordOf(params, marker.Colour, marker.Matrix));
  }
}

// The model of an object type, -1 for a type index outside the table and
// for trees and impostor trees, whose slots are of the vegetation's tables.
int32_t TypeModel(int32_t type) {
  if (type < 0 || type >= ObjectTypeCount) return -1;
  const ObjectType& t = ObjectTypes[type];
  return t.kind == 16 || t.kind == 17 ? -1 : t.modelSlot;
}

// Where an owner stands and whether its emitters puff now: rotation (rows;
// world = rotation * local), position and scale.
struct OwnerPose {
  float rotation[9];
  float position[3];
  float scale;
};

void PlaceWith(const Quat& q, const Vec3& position, float scale, OwnerPose* pose) {
  QuatToMatrix3(pose->rotation, &q.x);
  pose->position[0] = position.x;
  pose->position[1] = position.y;
  pose->position[2] = position.z;
  pose->scale = scale;
}

// For owners whose pose is a ready matrix; no scale is taken from them, so it is 1.
void PlaceWith(const float* rotation, const float* position, OwnerPose* pose) {
  std::memcpy(pose->rotation, rotation, sizeof pose->rotation);
  std::memcpy(pose->position, position, sizeof pose->position);
  pose->scale = 1.0f;
}

// The list outlives owners that vanish during the race (a script may clear
// the dynamic props): an owner no longer in its array is inactive.
bool ActivePose(const SmokeEmitter& e, OwnerPose* pose) {
  // Fills the pose from the owner's present state and returns whether it may puff. The pose can be
  // filled even when the result is false, or left unset, so callers must test the result first.
  const int32_t i = e.OwnerIndex;
  auto within = [i](const void* array, int32_t count) { return array && i >= 0 && i < count; };
  switch (e.OwnerKind) {
    case kSmokeOwnerPlaced: {
      if (!within(PlacedObjects, PlacedObjectCount)) return false;
      const PlacedObject& o = PlacedObjects[i];
      PlaceWith(o.orientation, o.position, o.scale, pose);
      return o.inUse == 0;
    }
    case kSmokeOwnerTrack: {
      if (!within(TrackObjects, TrackObjectCount)) return false;
      const TrackObject& o = TrackObjects[i];
      PlaceWith(o.Orient, o.Pos, o.Scale, pose);
      return o.Touched == 0;
    }
    case kSmokeOwnerDynProp: {
      if (!within(DynProps, DynPropCount)) return false;
      const DynProp& o = DynProps[i];
      PlaceWith(o.orientation, o.position, o.scale, pose);
      return o.inUse == 0;
    }
    case kSmokeOwnerPath: {
      if (!within(PathObjects, PathObjectCount)) return false;
      const PathObject& o = PathObjects[i];
      PlaceWith(o.orientation.m, &o.position.x, pose);
      return true;
    }
    case kSmokeOwnerCar: {
      if (!within(CarArray, CarCount < kCarSlots ? CarCount : kCarSlots)) return false;
      const AutoStruct& car = CarArray[i];
      PlaceWith(car.Rot, car.Pos, pose);
      // A car smokes only as an enemy drone with at least half throttle.
      return car.Drone.EnemyDrone && car.Throttle >= 0.5f;
    }
    default:
      // The hook supplies only rotation and position, so the scale is set here. Without a hook the
      // owner counts as inactive.
      pose->scale = 1.0f;
      return g_WorldHooks.ownerPose && g_WorldHooks.ownerPose(e.OwnerKind, i, pose->rotation, pose->position);
  }
}

// The output must not overlap the input vector, whose components are all read again for each row.
void Rotate(const float* m, const float* v, float* out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r * 3] * v[0] + m[r * 3 + 1] * v[1] + m[r * 3 + 2] * v[2];
}

// One puff of an emitter: its base position and direction jittered, a size,
// a colour and a life around the emitter's.
void Puff(const SmokeEmitterRecord& r, const float* base, const float* direction, float s) {
  float p[3], v[3];
  for (int k = 0; k < 3; ++k) p[k] = base[k] + (RandomFloat() - 0.5f) * s * 0.1f;
  // The owner's scale also sets the speed: direction (0, 1, 0) at scale 2 gives about 1 upward,
  // with a jitter of up to 0.05 on each axis.
  for (int k = 0; k < 3; ++k) v[k] = s * 0.5f * (direction[k] + (RandomFloat() - 0.5f) * 0.1f);
  const float size = (0.85f + 0.3f * RandomFloat()) * r.PuffSize * s;
  uint32_t colour = 0;
  for (int shift : {16, 8, 0}) {
    int32_t c = int32_t((r.Colour >> shift) & 0xFF) + RandomInt() % 16 - 8;
    // Clamped before the shift, since a value outside 0 to 255 would spill into the neighbouring
    // channels: 250 + 7 becomes 255. Each channel has its own draw, so the hue varies as well as
    // the brightness.
    c = c < 0 ? 0 : c > 255 ? 255 : c;
    colour |= uint32_t(c) << shift;
  }
  const float life = (0.85f + 0.3f * RandomFloat()) * r.PuffLife;
  SpawnParticle(p, v, size, 7.0f, life, colour, kParticleEmitterSmoke);
}

}  // namespace

void CollectSmokeEmitters() {
  SmokeEmitterList.Count = 0;
  for (int32_t i = 0; i < LightObjectCount && !ListFull(); ++i) {
    const LightObject& o = LightObjects[i];
    if (o.kind == int32_t(kSmokeEmitterKind))
      Add(kSmokeOwnerLight, i, RecordOf(o.params, o.colour, o.transform));
  }
  for (int32_t i = 0; i < PlacedObjectCount && !ListFull(); ++i)
    AddModelEmitters(kSmokeOwnerPlaced, i, TypeModel(PlacedObjects[i].objectType));
  for (int32_t i = 0; i < TrackObjectCount && !ListFull(); ++i)
    AddModelEmitters(kSmokeOwnerTrack, i, TypeModel(TrackObjects[i].Type));
  for (int32_t i = 0; i < DynPropCount && !ListFull(); ++i)
    AddModelEmitters(kSmokeOwnerDynProp, i, TypeModel(DynProps[i].objectType));
  for (int32_t i = 0; i < PathObjectCount && !ListFull(); ++i)
    AddModelEmitters(kSmokeOwnerPath, i, PathObjects[i].model);
  for (int32_t i = 0; i < CarCount && i < kCarSlots && !ListFull(); ++i)
    AddModelEmitters(kSmokeOwnerCar, i, CarArray[i].Models.BodyModel);
  // The remaining kinds are reached only through the world hooks; unless both are set, none of
  // their emitters are collected.
  for (int32_t kind = kSmokeOwnerTraffic; kind < kSmokeOwnerKinds; ++kind) {
    if (!g_WorldHooks.ownerCount || !g_WorldHooks.ownerModel) break;
    const int32_t count = g_WorldHooks.ownerCount(kind);
    for (int32_t i = 0; i < count && !ListFull(); ++i)
      AddModelEmitters(kind, i, g_WorldHooks.ownerModel(kind, i));
  }
  for (int32_t i = 0; i < SmokeEmitterList.Count; ++i) {
    SmokeEmitter& e = SmokeEmitterList.Entries[i];
    // A random start keeps emitters with equal intervals from puffing in step. The time counts
    // from clock zero: interval 2 and a draw of 0.25 give 0.5.
    e.NextTime = RandomFloat() * e.Emitter.Interval;
  }
}

void UpdateSmokeEmitters() {
  const float now = ReplayRecordClock;
  for (int32_t i = 0; i < SmokeEmitterList.Count; ++i) {
    SmokeEmitter& e = SmokeEmitterList.Entries[i];
    if (e.NextTime > now) continue;
    // Set before the owner is checked, so an inactive emitter keeps its rhythm and is not tried
    // again every step. Counting from now rather than from the old time means that missed puffs
    // are not made up: one call gives at most one puff per emitter.
    e.NextTime = now + (0.85f + 0.3f * RandomFloat()) * e.Emitter.Interval;
    const SmokeEmitterRecord& r = e.Emitter;
    if (e.OwnerKind == kSmokeOwnerLight) {
      Puff(r, r.Position, r.Direction, 1.0f);
      continue;
    }
    OwnerPose pose;
    if (!ActivePose(e, &pose)) continue;
    float base[3], direction[3];
    Rotate(pose.rotation, r.Position, base);
    // Scale comes before the translation, as the copied position is in the owner's unscaled frame.
    // The direction is only rotated, because Puff applies the scale to the velocity itself.
    for (int k = 0; k < 3; ++k) base[k] = base[k] * pose.scale + pose.position[k];
    Rotate(pose.rotation, r.Direction, direction);
    Puff(r, base, direction, pose.scale);
  }
}
