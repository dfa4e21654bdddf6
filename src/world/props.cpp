// Props: the pool of loose scenery bodies, making and recycling them, the
// per-step conversion of touched objects and the hiding log.

#include "world/props.h"

#include <cmath>
#include <cstring>
#include <new>

#include "audio/mixer.h"
#include "physics/collision/level_mesh.h"
#include "physics/collision/narrowphase.h"
#include "physics/joint.h"
#include "physics/shapes.h"
#include "physics/water.h"
#include "physics/world.h"
#include "render/models/instance_queue.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/dyn_props.h"
#include "state/engine_frame.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/track_objects.h"
#include "state/views.h"
#include "world/world_hooks.h"

// Swaps touched static scenery for bodies from a fixed pool. UpdateProps drains the queue of
// touches, tests each object again with a scratch body, spawns one prop or one for each part, sets
// the object's in-use mark, and then reads the simulated bodies back into the records. When the
// pool is full the oldest prop is recycled, and its object stays hidden until ReleaseTouchedProps
// finds the camera far away. Hidings and showings are logged with their time, so that
// ResetTouchedProps can rebuild the marks for a moment of a replay. Records use world units,
// bodies a tenth of them.
Convex* PropUnitBox = nullptr;
PropPoolRecord PropPool;
HiddenStaticObjectList HiddenStaticObjects;
PropEventLogRecord PropEventLog;
int32_t PropImpactSampleHigh = -1;
int32_t PropImpactSampleLow = -1;
int32_t PropBoxImpactSample = -1;

namespace {

// The profile slot counting the scenery objects a player knocked loose.
constexpr int kKnockedObjectsStat = 39;
// Hidden objects come back once every camera is this far (world units).
constexpr float kShowDistanceSq = 2000.0f * 2000.0f;
// Props beyond this are not drawn.
constexpr float kDrawDistanceSq = 4000.0f * 4000.0f;
// Log entries older than this are pruned.
constexpr float kLogWindow = 30.0f;

// A prop for the box computations of objects that are not props: the
// collision code's tests and the world boxes.
SinglePylon& ScratchProp() {
  static SinglePylon prop;
  return prop;
}

// The model a prop of the slot shows: the kickable variant when loaded.
MoxModel* PropModel(int32_t slot) {
  if (slot < 0 || slot >= kModelTableSize) return nullptr;
  return AltModelTable[slot] ? AltModelTable[slot] : ModelTable[slot];
}

// Removes the prop's joint, body and own shape from the world.
void ReleasePropBody(SinglePylon& p) {
  PhysicsWorld* world = CurrentPhysicsWorld;
  // The joint has to leave the world before it is deleted, and the body before its own shape is.
  // Shapes borrowed from a model's collision file are only unlinked here; just ownedShape is
  // deleted.
  if (p.joint) {
    if (world) world->RemoveJointOf(p.joint);
    delete p.joint;
    p.joint = nullptr;
  }
  if (world) world->RemoveBody(&p.body);
  p.body.FreeShapeInstances();
  p.body.shapes = nullptr;
  delete p.ownedShape;
  p.ownedShape = nullptr;
}

void LogPropEvent(uint32_t id) {
  PropEventLogRecord& log = PropEventLog;
  if (log.count >= kPropEventLogSlots) return;  // full: a replay misses it
  // PruneLog and ResetTouchedProps stop at the first entry that is too late for them, so entries
  // must stay in order of time.
  log.entries[log.count++] = PropEvent{ReplayRecordClock, id};
}

void SetInUse(int32_t list, int32_t index, int16_t value) {
  StaticObjectRef o;
  if (GetStaticObject(list, index, &o)) *o.inUse = value;
}

// Hides the object of a recycled prop until no camera is near; when the
// list is full it is shown at once rather than lost.
void HideStaticObject(uint32_t id) {
  if (HiddenStaticObjects.count >= kHiddenStaticObjectSlots) {
    SetInUse(StaticObjectList(id), StaticObjectIndex(id), 0);
    return;
  }
  // The in-use mark set when the object was converted is left standing; it is cleared when
  // ReleaseTouchedProps or a reset brings the object back.
  HiddenStaticObjects.ids[HiddenStaticObjects.count++] = id;
  LogPropEvent(id | kPropEventHidden);
}

SinglePylon* TakeRecord() {
  SinglePylon* p = nullptr;
  for (SinglePylon& r : PropPool.records)
    if (!r.inUse) {
      p = &r;
      break;
    }
  if (p) {
    // Only a free record raises the count. Recycling takes one prop out and puts one in, so the
    // number stays the same.
    ++PropPool.inUseCount;
  } else {
    // All in use: the oldest goes.
    for (SinglePylon& r : PropPool.records)
      if (!p || r.spawnSerial < p->spawnSerial) p = &r;
    ReleasePropBody(*p);
    // A whole prop has part -1 and a broken object has parts from 0 up, so this test lets one
    // record speak for the object. An object in five parts is hidden and logged once, not five
    // times. Props without a static origin have nothing to hide.
    if (p->originKind <= kStaticDynamicProp && p->partIndex <= 0)
      HideStaticObject(StaticObjectId(p->originKind, p->originIndex));
  }
  static_cast<PropFields&>(*p) = PropFields{};
  p->body.Init();
  p->body.Prop = p;
  p->body.friction = 0.66f;
  p->body.restitution = 0.33f;
  // The serial grows with each record taken, so the lowest one marks the oldest prop.
  // GetObstacleState returns it too, which means a reused record reports a new value.
  p->spawnSerial = ++PropPool.spawnSerial;
  p->inUse = 1;
  p->waterHeight = kNoWaterHeight;
  return p;
}

// Gives the record back to the pool after a failed set-up.
void DropRecord(SinglePylon* p) {
  // Undoes TakeRecord, which already counted the record. A prop that was recycled to make room
  // does not come back.
  ReleasePropBody(*p);
  p->inUse = 0;
  --PropPool.inUseCount;
}

void AddBodyToWorld(SinglePylon* p) {
  PhysicsWorld* world = CurrentPhysicsWorld;
  if (!world) return;
  world->AddBody(&p->body);
  if (p->joint) world->AddJoint(p->joint);
}

// The collision chain of a model slot's collision file for the whole model
// (part < 0) or for a part's named group; null when there is none.
CollBase* CollisionFileShape(int32_t slot, int32_t part, const MoxModel* model) {
  if (slot < 0 || slot >= kModelTableSize) return nullptr;
  CollBase* chain = ModelHullTable[slot];
  if (!chain || part < 0) return chain;
  if (!model || part >= model->NodeCount || !chain->subGroups) return nullptr;
  const int32_t group = model->Nodes[part].CollisionGroup;
  if (group < 0) return nullptr;
  // The group list ends with a null, so it is walked rather than indexed: a group number past the
  // end finds nothing instead of reading beyond the list.
  for (int32_t g = 0; chain->subGroups[g]; ++g)
    if (g == group) return chain->subGroups[g];
  return nullptr;
}

// The model (or part) box of a prop in model units, and its radius.
bool ModelBox(const SinglePylon& p, Vec3* lo, Vec3* hi, float* radius) {
  const MoxModel* m = PropModel(p.modelSlot);
  if (!m) return false;
  // A part index outside the model falls back to the box of the whole model.
  if (p.partIndex >= 0 && p.partIndex < m->NodeCount && m->Nodes) {
    const MoxNode& n = m->Nodes[p.partIndex];
    *lo = Vec3{n.BoxMin[0], n.BoxMin[1], n.BoxMin[2]};
    *hi = Vec3{n.BoxMax[0], n.BoxMax[1], n.BoxMax[2]};
    *radius = NodeRadius(n);
  } else {
    *lo = Vec3{m->BoxMin[0], m->BoxMin[1], m->BoxMin[2]};
    *hi = Vec3{m->BoxMax[0], m->BoxMax[1], m->BoxMax[2]};
    *radius = m->Radius;
  }
  return true;
}

bool IsPlayerCar(int32_t car) {
  return car >= 0 && car < CarCount && car < kCarSlots && (CarArray[car].Flags & CF_Computer) == 0;
}

void CountKnockedObject(int32_t car) {
  if (IsPlayerCar(car) && !RaceInfo.SplitScreen && CurrentProfile)
    ++CurrentProfile->slots[kKnockedObjectsStat];
}

void AwardPoints(int32_t car, int32_t points) {
  if (car >= 0 && car < CarCount && g_WorldHooks.addCarPoints) g_WorldHooks.addCarPoints(car, points);
}

void GrowHitCombo(int32_t car, int32_t hits) {
  if (car < 0 || car >= CarCount || car >= kCarSlots || !g_WorldHooks.growHitCombo) return;
  g_WorldHooks.growHitCombo(car, hits);
}

// The car a touching body answers for.
int32_t ResponsibleCarOf(const RigidBody* toucher) {
  if (!toucher) return -1;
  switch (toucher->ownerKind) {
    case kOwnerCar: {
      const AutoStruct* car = static_cast<const CarPhysic*>(toucher)->Car;
      return car ? car->SlotIndex : -1;
    }
    case kOwnerTrafficCar:
      return g_WorldHooks.trafficResponsibleCar ? g_WorldHooks.trafficResponsibleCar(toucher) : -1;
    // A prop passes on the car that knocked it, so a chain of hits is still credited to that car
    // until UpdateProps clears the link when the prop comes to rest.
    case kOwnerProp:
      if (const SinglePylon* p = PropOfBody(toucher)) return p->responsibleCar;
      return -1;
    default:
      return -1;
  }
}

// A prop's mass while its joint holds.
float JointHeldMass(float m) {
  // The mass is raised 25 times, but to no more than 2000 unless five times the mass is higher. A
  // mass of 50 gives 1250, 100 gives 2000 instead of 2500, and 500 gives 2500 because the lower
  // limit is applied last.
  float held = 25.0f * m;
  if (held > 2000.0f) held = 2000.0f;
  if (held < 5.0f * m) held = 5.0f * m;
  return held;
}

// The prop takes over the object: origin, pose, points.
void TakeOver(SinglePylon* p, int32_t list, int32_t index, const StaticObjectRef& o, int32_t car) {
  p->originIndex = index;
  p->originKind = int16_t(list);
  p->responsibleCar = car;
  p->shadow = o.shadow;
  p->shadowValue = float(o.shadow);
}

// The model's part hierarchy at the object's scaled pose.
void PlaceObjectModel(MoxModel* model, const StaticObjectRef& o) {
  const Mat3 r = RotationFromQuat(o.orientation);
  // Rows hold the scaled rotation and the last row the position. The placed matrices are written
  // into the nodes of the shared model, so a caller must read them before another object with the
  // same model is placed.
  float parent[16] = {};
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) parent[row * 4 + c] = r.m[row * 3 + c] * o.scale;
  parent[12] = o.position.x;
  parent[13] = o.position.y;
  parent[14] = o.position.z;
  parent[15] = 1.0f;
  TransformNodeHierarchy(model, parent, 0, nullptr);
}

// A placed part's orientation as a prop keeps it (the scale divided out).
Mat3 PlacedPartOrientation(const MoxNode& node, float scale) {
  // A scale of zero is treated as 1 to avoid a division by zero.
  const float inverseScale = scale != 0.0f ? 1.0f / scale : 1.0f;
  Mat3 rows;
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) rows.m[row * 3 + c] = node.World[row * 4 + c] * inverseScale;
  Mat3 orientation;
  // Props keep their orientation as the transpose of the rotation rows, the same form as the
  // body's rotationT.
  TransposeMatrix3(rows.m, orientation.m);
  return orientation;
}

// Re-anchors a joint at the prop's body and makes the prop heavy while it holds.
void HoldByJoint(SinglePylon* p) {
  if (!p->joint) return;
  p->body.SetMass(JointHeldMass(p->body.mass));
  PhysJoint& j = *p->joint;
  const RigidBody* a = j.bodyA;
  if (a && j.bodyB == &p->body) {
    // The anchor on the carrier where the prop's body sits now.
    j.anchorA = MulRow(p->body.position - a->position, a->rotationT);
    j.anchorB = Vec3{0, 0, 0};
  }
}

}  // namespace

// ---- Static objects ----------------------------------------------------------------

bool GetStaticObject(int32_t list, int32_t index, StaticObjectRef* out) {
  // The result carries a pointer to the record's own in-use mark, so writing through it changes
  // the object itself. It holds only as long as the list stays allocated. When the function
  // returns false, the output has not been written.
  if (index < 0) return false;
  switch (list) {
    case kStaticTrackObject: {
      if (!TrackObjects || index >= TrackObjectCount) return false;
      TrackObject& t = TrackObjects[index];
      *out = StaticObjectRef{
          t.Type, t.Pos, t.Orient, t.Scale, int16_t(t.InShadow), reinterpret_cast<int16_t*>(&t.Touched)};
      return true;
    }
    case kStaticPlacedObject: {
      if (!PlacedObjects || index >= PlacedObjectCount) return false;
      PlacedObject& p = PlacedObjects[index];
      *out = StaticObjectRef{p.objectType, p.position, p.orientation, p.scale, p.shadow, &p.inUse};
      return true;
    }
    case kStaticDynamicProp: {
      if (!DynProps || index >= DynPropCapacity) return false;
      DynProp& d = DynProps[index];
      *out = StaticObjectRef{d.objectType, d.position, d.orientation, d.scale, d.shadow, &d.inUse};
      return true;
    }
    default:
      return false;
  }
}

bool StaticObjectRestPose(int32_t list, int32_t index, int32_t node, Vec3* position, Mat3* orientation,
                          float* shadow) {
  StaticObjectRef o;
  if (!GetStaticObject(list, index, &o)) return false;
  *shadow = float(o.shadow);
  if (node < 0) {
    *position = o.position;
    const float q[4] = {o.orientation.x, o.orientation.y, o.orientation.z, o.orientation.w};
    QuatToMatrix3(orientation->m, q);
    return true;
  }
  // A part's pose exists only after the whole hierarchy has been placed, which overwrites the node
  // matrices of the shared model. The shadow has already been written by then, even if the part
  // turns out not to exist.
  const ObjectType* type = ObjectTypeAt(o.type);
  MoxModel* model = type ? PropModel(type->modelSlot) : nullptr;
  if (!model || node >= model->NodeCount || !model->Nodes) return false;
  PlaceObjectModel(model, o);
  const MoxNode& n = model->Nodes[node];
  *position = Vec3{n.WorldPosition[0], n.WorldPosition[1], n.WorldPosition[2]};
  *orientation = PlacedPartOrientation(n, o.scale);
  return true;
}

// ---- The shared box ------------------------------------------------------------------

bool CreatePropUnitBox() {
  // A repeated call replaces the box instead of leaking it. If the allocation fails, the
  // shared-box path of BuildPropBody fails for models that have no collision shape.
  DeletePropUnitBox();
  PropUnitBox = new (std::nothrow) Convex();
  if (!PropUnitBox) return false;
  PropUnitBox->MakeBox(2.0f, 2.0f, 2.0f);  // edge lengths
  return true;
}

void DeletePropUnitBox() {
  delete PropUnitBox;
  PropUnitBox = nullptr;
}

// ---- The record ----------------------------------------------------------------------

SinglePylon::SinglePylon() {
  body.Init();
  body.Prop = this;
}

SinglePylon::~SinglePylon() {
  body.FreeShapeInstances();
  delete ownedShape;
  delete joint;
}

int SinglePylon::GetObstacleType() const {
  return kObstacleProp;
}
Vec3 SinglePylon::GetPosition() const {
  return RigidBodyObstacle::GetPosition(body);
}
Vec3 SinglePylon::GetVelocity() const {
  return RigidBodyObstacle::GetVelocity(body);
}
const Mat3* SinglePylon::GetOrientation() const {
  return RigidBodyObstacle::GetOrientation(body);
}
float SinglePylon::GetMass() const {
  return RigidBodyObstacle::GetMass(body);
}
void SinglePylon::GetLocalBounds(float* bounds) const {
  const MoxModel* m = PropModel(modelSlot);
  std::memset(bounds, 0, 6 * sizeof(float));
  if (!m) return;
  // A whole prop reports the box of node 0. The six floats, minimum first, stay zero when there is
  // no model or no such node.
  const int part = partIndex < 0 ? 0 : partIndex;
  if (m->Nodes && part < m->NodeCount) {
    std::memcpy(bounds, m->Nodes[part].BoxMin, 3 * sizeof(float));
    std::memcpy(bounds + 3, m->Nodes[part].BoxMax, 3 * sizeof(float));
  }
}
int SinglePylon::GetObstacleState() const {
  return int(spawnSerial);
}

SinglePylon* PropOfBody(const RigidBody* body) {
  if (!body || body->ownerKind != kOwnerProp) return nullptr;
  // The cast below is valid only for bodies inside the pool's array, so a body that claims to be a
  // prop but lives elsewhere gives null. The record found may be free; callers that care must test
  // inUse.
  const auto* first = &PropPool.records[0].body;
  const auto* last = &PropPool.records[kPropPoolSize - 1].body;
  if (body < static_cast<const RigidBody*>(first) || body > static_cast<const RigidBody*>(last))
    return nullptr;
  return static_cast<const PropBody*>(body)->Prop;
}

// ---- The body --------------------------------------------------------------------------

bool BuildPropBody(SinglePylon* p, float s, bool sharedBox) {
  p->body.shapes = nullptr;
  const MoxModel* model = PropModel(p->modelSlot);
  if (!model) return false;

  // 1. The collision file's shape.
  if (CollBase* shape = CollisionFileShape(p->modelSlot, p->partIndex, model)) {
    p->body.shapes = shape;
    // The centre goes from body units to model units. This path computes no mass, inertia, radius
    // or corners, so those fields keep the values they had.
    p->localCentre = shape->chainCom * 10.0f;
    return true;
  }
  // Written this way, the test also refuses a scale that is not a number, and it has to come
  // before the division by s.
  if (!(s > 0.0f)) return false;

  // 2. The model (or part) box, each axis at least 1/s.
  Vec3 lo, hi;
  float radius = 0;
  if (!ModelBox(*p, &lo, &hi, &radius)) return false;
  // The limit makes each side at least one world unit long after scaling. At scale 2 the least
  // side is 0.5, so a side of 0.1 is widened by (1 - 0.2) * 0.5 * 0.5 = 0.2 at each end and
  // becomes 0.5.
  const float least = 1.0f / s;
  for (int k = 0; k < 3; ++k) {
    float& a = (&lo.x)[k];
    float& b = (&hi.x)[k];
    const float extent = b - a;
    if (extent < least) {
      const float widen = (1.0f - extent * s) * least * 0.5f;
      a -= widen;
      b += widen;
    }
  }
  // 3. Kick class 4 stands on a raised bottom.
  if (p->kickClass == 4) {
    // The bottom rises by a tenth of the height, at most 2 world units after scaling, and leaves
    // at least 0.75 of the height. At scale 1 a height of 30 gives 2 instead of 3; a height of 0.8
    // gives 0.05 instead of 0.08.
    const float height = hi.y - lo.y;
    float h = 0.1f * height;
    if (h > 2.0f / s) h = 2.0f / s;
    if (h > height - 0.75f) h = height - 0.75f;
    lo.y += h;
  }
  // 4. Mass, inertia, centre, radius and corners.
  const Vec3 extent = hi - lo;
  float d[3];
  for (int k = 0; k < 3; ++k) {
    d[k] = (&extent.x)[k] * s * 0.1f;
    if (d[k] < 0.1f) d[k] = 0.1f;
  }
  // The mass grows with the square root of the volume, not with the volume. A box of 10 by 10 by
  // 10 at scale 1 has sides of 1 in body units, which gives sqrt(50) * 8, about 56.6, and an
  // inertia of about 9.4 about each axis.
  const float m = std::sqrt(d[0] * d[1] * d[2] * 50.0f) * 8.0f;
  p->mass = m;
  p->boxInertia = Vec3{(d[1] * d[1] + d[2] * d[2]) * m / 12.0f, (d[0] * d[0] + d[2] * d[2]) * m / 12.0f,
                       (d[0] * d[0] + d[1] * d[1]) * m / 12.0f};
  p->localCentre = (lo + hi) * 0.5f;
  p->radius = radius * s;
  // This replaces the sample that SpawnPylon sets before the call; a sample slot of the object's
  // type is applied afterwards and wins.
  p->impactSample1 = PropBoxImpactSample;
  // The bits of the corner's number choose the side: bit 0 for x, bit 1 for y, bit 2 for z. Corner
  // 5 is therefore (hi.x, lo.y, hi.z).
  for (int c = 0; c < 8; ++c)
    p->corners[c] = Vec3{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z};

  // 5. The shape.
  Convex* box = nullptr;
  // The shared box gets new corners on each such call, so a body built this way is good only until
  // the next one. A prop that enters the world needs a box of its own.
  if (sharedBox) {
    box = PropUnitBox;
  } else {
    delete p->ownedShape;
    p->ownedShape = box = new (std::nothrow) Convex();
  }
  if (!box) return false;
  box->SetBoxCorners(lo * 0.1f, hi * 0.1f);
  p->body.shapes = box;
  return true;
}

void PropStateToBody(SinglePylon* p) {
  RigidBody& b = p->body;
  b.position = p->position * 0.1f;
  b.scale = p->scale;
  b.linearVelocity = p->linearVelocity;
  TransposeMatrix3(p->orientation.m, b.rotation.m);
  b.rotationT = p->orientation;
  const Vec3& a = p->angularVelocity;
  // The record keeps the spin about the object's axes turned the other way for x and y.
  // PropStateFromBody applies the same signs on the way back, so the two must be changed together.
  b.angularVelocity = MulCol(b.rotationT, Vec3{-a.x, -a.y, a.z});
  b.localCom = p->localCentre * (p->scale * 0.1f);
  float q[4];
  QuatFromMatrix3(q, b.rotation.m);
  b.orientation = Quat{q[0], q[1], q[2], q[3]};
  b.ownerKind = kOwnerProp;
  b.groupBits = 8;
  b.collisionMask = 0x7F;
  b.airDrag = p->airDrag;
  b.SetMassFromShapes(100.0f, 0.5f);
  Vec3 lo, hi;
  float radius;
  bool wheelHits = false;
  // The mass is known only after SetMassFromShapes, so this test has to follow it. Wheels react
  // only to heavy props whose thinnest scaled side is at least 1 world unit: a thinnest side of
  // 0.6 at scale 1.5 gives 0.9 and leaves the flag off.
  if (b.mass >= 40.0f && ModelBox(*p, &lo, &hi, &radius)) {
    const Vec3 e = hi - lo;
    float smallest = e.x < e.y ? e.x : e.y;
    if (e.z < smallest) smallest = e.z;
    wheelHits = smallest * p->scale >= 1.0f;
  }
  b.wheelHits = wheelHits ? 1 : 0;
  b.UpdateMatrices();
}

void PropStateFromBody(SinglePylon* p) {
  const RigidBody& b = p->body;
  p->prevPosition = p->position;
  p->position = b.position * 10.0f;
  p->orientation = b.rotationT;
  p->linearVelocity = b.linearVelocity;
  const Vec3 a = MulCol(b.rotation, b.angularVelocity);
  p->angularVelocity = Vec3{-a.x, -a.y, a.z};
}

// ---- Spawning -------------------------------------------------------------------------

SinglePylon* SpawnPylon(int32_t type, int32_t modelSlot, int32_t part, float x, float y, float z,
                        const Mat3& orientation, float scale) {
  // Checked before a record is taken, because TakeRecord may throw out the oldest prop to make
  // room.
  if (!PropModel(modelSlot)) return nullptr;
  SinglePylon* p = TakeRecord();
  p->kickClass = 2;
  p->originKind = kOriginNone;
  p->modelSlot = int16_t(modelSlot);
  p->partIndex = int16_t(part);
  p->scale = scale;
  p->airDrag = 1.5f;
  p->impactSample1 = PropImpactSampleHigh;
  p->impactSample2 = PropImpactSampleLow;
  if (!BuildPropBody(p, scale, false)) {
    DropRecord(p);
    return nullptr;
  }
  p->position = p->prevPosition = Vec3{x, y, z};
  p->orientation = orientation;
  p->responsibleCar = -1;
  if (const ObjectType* t = ObjectTypeAt(type)) {
    if (t->sampleSlot1 >= 0) p->impactSample1 = t->sampleSlot1;
    if (t->sampleSlot2 >= 0) p->impactSample2 = t->sampleSlot2;
  }
  // The pose is still only in the record when the body joins the world. The caller has to run
  // PropStateToBody to carry it over.
  AddBodyToWorld(p);
  return p;
}

SinglePylon* SpawnPropOfType(int32_t type, float scale) {
  const ObjectType* t = ObjectTypeAt(type);
  if (!t || t->KickClass < 0 || !PropModel(t->modelSlot)) return nullptr;
  SinglePylon* p = TakeRecord();
  p->kickClass = t->KickClass;
  p->modelSlot = t->modelSlot;
  p->partIndex = -1;
  p->scale = scale;
  p->airDrag = 1.5f;
  if (!BuildPropBody(p, scale, false)) {
    DropRecord(p);
    return nullptr;
  }
  // A type can set the mass itself. The inertia is scaled by the same ratio, so a box mass of 50
  // and a parameter of 200 multiply it by 4; the guard avoids dividing by a mass that was never
  // computed.
  if (t->parameter > 0) {
    const float m = float(t->parameter);
    if (p->mass > 0) p->boxInertia *= m / p->mass;
    p->mass = m;
  }
  p->impactSample1 = t->sampleSlot1;
  p->impactSample2 = t->sampleSlot2;
  p->responsibleCar = -1;
  AddBodyToWorld(p);
  return p;
}

// ---- The step ---------------------------------------------------------------------------

namespace {

// The impact strength of a touch (0.5 for an explosion), or a negative value
// when the body does not really reach the object.
float ImpactStrength(RigidBody* toucher, const StaticObjectRef& o, SinglePylon& box) {
  if (!toucher) return 0.5f;
  const MoxModel* m = PropModel(box.modelSlot);
  // A cheap distance test in world units comes before the exact one. A model radius of 15 at scale
  // 2 gives 30, a toucher of radius 2 in body units adds 20, and wheels add 10, so centres 60 or
  // more apart are rejected.
  float reach = (m ? m->Radius : 0.0f) * o.scale;
  if (toucher->shapes) reach += toucher->shapes->GetScaledRadius(toucher->scale) * 10.0f;
  if (toucher->wheelCount > 0) reach += 10.0f;
  const Vec3 d = toucher->position * 10.0f - o.position;
  if (!(LengthSq(d) < reach * reach)) return -1.0f;
  // The scratch body takes the object's pose so that the real shapes can be compared. Its matrices
  // are brought up to date before the shape instances are.
  RigidBody& b = box.body;
  b.position = o.position * 0.1f;
  b.orientation = o.orientation;
  b.scale = o.scale;
  b.localCom = box.localCentre * (o.scale * 0.1f);
  b.UpdateMatrices();
  if (!b.UpdateShapeInstances() || !ConvexBodiesOverlap(toucher, &b)) return -1.0f;
  // The strength follows mass times speed and is capped at 1. A mass of 1200 at speed 20 gives
  // 24000 * 0.000018 = 0.432.
  float strength = toucher->mass * Length(toucher->linearVelocity) * 0.000018f;
  return strength > 1.0f ? 1.0f : strength;
}

// One queue entry: the object becomes one prop or breaks into its parts.
void ConvertTouchedObject(const PropTouch& touch) {
  const int32_t car = ResponsibleCarOf(touch.toucher);
  StaticObjectRef o;
  // Several touches of one object can be queued in the same step. The first that converts it sets
  // the mark, and the rest end here.
  if (!GetStaticObject(touch.list, touch.index, &o) || *o.inUse) return;
  const ObjectType* type = ObjectTypeAt(o.type);
  if (!type || type->modelSlot < 0) return;

  SinglePylon& box = ScratchProp();
  static_cast<PropFields&>(box) = PropFields{};
  box.modelSlot = type->modelSlot;
  box.partIndex = -1;
  box.kickClass = type->KickClass;
  if (!BuildPropBody(&box, o.scale, true)) return;
  const float strength = ImpactStrength(touch.toucher, o, box);
  // The shape was only borrowed, so the scratch prop lets go of it whether or not the touch
  // counts.
  box.body.shapes = nullptr;
  if (strength < 0) return;

  MoxModel* model = PropModel(type->modelSlot);
  if (!model) return;
  // A model with fewer than two nodes has nothing to break into, and kick class 4 stays in one
  // piece whatever its model.
  if (model->NodeCount < 2 || type->KickClass == 4) {
    CountKnockedObject(car);
    SinglePylon* p = SpawnPropOfType(o.type, o.scale);
    if (!p) return;
    *o.inUse = 1;
    TakeOver(p, touch.list, touch.index, o, car);
    p->position = p->prevPosition = o.position;
    const float q[4] = {o.orientation.x, o.orientation.y, o.orientation.z, o.orientation.w};
    QuatToMatrix3(p->orientation.m, q);
    p->points = model->ObjValue;
    // The harder the hit, the more is paid at once. With 100 points and a strength of 0.432, 56
    // remain on the prop and 44 go to the car.
    p->remainingPoints = int32_t(std::floor((1.0f - strength) * float(p->points)));
    if (p->points > 0 && car >= 0) AwardPoints(car, p->points - p->remainingPoints);
    PropStateToBody(p);
    // The free mass must be stored before HoldByJoint raises it, because UpdateProps restores it
    // when the joint is no longer active.
    p->baseMass = p->body.mass;
    HoldByJoint(p);
    GrowHitCombo(car, 1);
    return;
  }

  // Breaks into its parts, each where the object's pose puts it.
  CountKnockedObject(car);
  PlaceObjectModel(model, o);
  int32_t made = 0, remaining = 0;
  for (int32_t n = 0; n < model->NodeCount; ++n) {
    const MoxNode& node = model->Nodes[n];
    const Mat3 orientation = PlacedPartOrientation(node, o.scale);
    SinglePylon* p = SpawnPylon(o.type, type->modelSlot, n, node.WorldPosition[0], node.WorldPosition[1],
                                node.WorldPosition[2], orientation, o.scale);
    if (!p) continue;
    ++made;
    TakeOver(p, touch.list, touch.index, o, car);
    p->points = node.ValueShare;
    p->remainingPoints = int32_t(std::floor((1.0f - strength) * float(p->points)));
    remaining += p->remainingPoints;
    PropStateToBody(p);
    p->baseMass = p->body.mass;
  }
  // If no part could be made, the object keeps its place and can be touched again.
  if (made == 0) return;
  *o.inUse = 1;
  GrowHitCombo(car, made < 3 ? made : 3);
  // The parts are paid for in one sum. Parts worth 60 and 40 hit with a strength of 0.25 still
  // hold 45 and 30, so 100 - 75 = 25 points are awarded.
  if (model->ObjValue > 0 && car >= 0) AwardPoints(car, model->ObjValue - remaining);
}

// The entries older than the window go: each showing together with the
// latest earlier hiding of its object; hidings still in force stay.
void PruneLog(PropEventLogRecord& log, float now) {
  static bool removed[kPropEventLogSlots];
  for (int32_t i = 0; i < log.count; ++i) removed[i] = false;
  // At time 100 the limit is 70. A hiding at 50 and a showing at 60 are dropped together; with the
  // showing at 80 both stay, since removing the hiding alone would leave a showing without its
  // start.
  for (int32_t i = 0; i < log.count && log.entries[i].time <= now - kLogWindow; ++i) {
    if (removed[i] || (log.entries[i].id & kPropEventHidden)) continue;
    removed[i] = true;
    for (int32_t j = i - 1; j >= 0; --j)
      if (!removed[j] && log.entries[j].id == (log.entries[i].id | kPropEventHidden)) {
        removed[j] = true;
        break;
      }
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < log.count; ++i)
    if (!removed[i]) log.entries[kept++] = log.entries[i];
  log.count = kept;
}

}  // namespace

void UpdateProps() {
  PropTouchQueueRecord& q = PropTouchQueue;
  // 1. Touches by props that are gone meanwhile.
  for (int k = 0; k < kPropTouchQueues; ++k) {
    int32_t kept = 0;
    for (int32_t i = 0; i < q.count[k]; ++i) {
      const PropTouch& t = q.entries[k][i];
      // The record may have been freed since the touch was queued. Touches without a toucher are
      // kept, as ImpactStrength has a fixed value for them.
      if (t.toucher && t.toucher->ownerKind == kOwnerProp) {
        const SinglePylon* p = PropOfBody(t.toucher);
        if (!p || !p->inUse) continue;
      }
      q.entries[k][kept++] = t;
    }
    q.count[k] = kept;
  }
  // 2. to 5. The touched objects, queue by queue.
  for (int k = 0; k < kPropTouchQueues; ++k)
    for (int32_t i = 0; i < q.count[k]; ++i) ConvertTouchedObject(q.entries[k][i]);
  // 6.
  for (int k = 0; k < kPropTouchQueues; ++k) q.count[k] = 0;

  // 7. Every prop reads its body back.
  PropPool.awakeCount = 0;
  for (SinglePylon& p : PropPool.records) {
    if (!p.inUse) continue;
    // A body that slept through the step has not moved: the record already
    // holds its state.
    if (p.asleep && p.body.sleepState >= kSleepAsleep && !p.joint) {
      p.prevPosition = p.position;
      // A prop at rest no longer answers for the car that knocked it, so whatever it hits later is
      // credited to nobody.
      p.responsibleCar = -1;
      continue;
    }
    PropStateFromBody(&p);
    // The joint has given way, so the prop gets its free mass back. The flag makes this happen
    // once, not in each later step.
    if (p.joint && !p.joint->active && !p.jointReleased) {
      p.body.SetMass(p.baseMass);
      p.jointReleased = 1;
    }
    // Set only after the state was copied, so the step in which a body falls asleep still records
    // its final pose. The shortcut above applies from the next step on.
    p.asleep = p.body.sleepState >= kSleepAsleep ? 1 : 0;
    if (p.body.sleepState == kSleepAwake)
      ++PropPool.awakeCount;
    else
      p.responsibleCar = -1;
  }
}

void ReleaseTouchedProps(bool all) {
  // 1. Entries older than the window go, a showing together with the hiding
  // it ended.
  PropEventLogRecord& log = PropEventLog;
  const float now = ReplayRecordClock;
  // Entries are in order of time, so a look at the first one tells whether there is anything to
  // prune.
  if (log.count > 0 && log.entries[0].time <= now - kLogWindow) PruneLog(log, now);

  // 2. and 3. Hidden objects come back.
  HiddenStaticObjectList& hidden = HiddenStaticObjects;
  const ViewRecord* view = CurrentView ? CurrentView : &Views[0];
  int32_t kept = 0;
  for (int32_t i = 0; i < hidden.count; ++i) {
    const uint32_t id = hidden.ids[i];
    StaticObjectRef o;
    const bool exists = GetStaticObject(StaticObjectList(id), StaticObjectIndex(id), &o);
    // An entry whose object no longer exists is dropped from the list as well, or it would hold a
    // slot for good.
    bool show = all || !exists;
    if (!show) {
      const float dx = (o.position.x - view->CamPos[0]) * 0.1f, dy = (o.position.y - view->CamPos[1]) * 0.1f,
                  dz = (o.position.z - view->CamPos[2]) * 0.1f;
      // The differences were taken in tenths of a world unit, so the squared limit shrinks by a
      // hundred: 2000 units become 200, and 40000 is the value compared.
      show = dx * dx + dy * dy + dz * dz > kShowDistanceSq * 0.01f;
    }
    if (!show) {
      hidden.ids[kept++] = id;
      continue;
    }
    if (exists) *o.inUse = 0;
    LogPropEvent(id);
  }
  hidden.count = kept;
}

void ResetTouchedProps() {
  if (!ReplayMode) {
    ReleaseTouchedProps(true);
  } else {
    const PropEventLogRecord& log = PropEventLog;
    // First each object named in the log is shown, including those whose entries lie after the
    // replay time; the next loop then hides what should be hidden.
    for (int32_t i = 0; i < log.count; ++i) {
      const uint32_t id = log.entries[i].id & ~kPropEventHidden;
      SetInUse(StaticObjectList(id), StaticObjectIndex(id), 0);
    }
    // Entries are applied in order and the last one wins. With a hiding at 10 and a showing at 25,
    // a replay time of 20 leaves the object hidden.
    for (int32_t i = 0; i < log.count && log.entries[i].time <= ReplayTime; ++i) {
      const uint32_t id = log.entries[i].id;
      SetInUse(StaticObjectList(id & ~kPropEventHidden), StaticObjectIndex(id),
               (id & kPropEventHidden) ? 1 : 0);
    }
  }
  for (SinglePylon& p : PropPool.records) {
    if (!p.inUse) continue;
    // As in TakeRecord, the whole prop or part 0 speaks for the object, so its mark is cleared
    // once.
    if (p.partIndex <= 0 && p.originKind <= kStaticDynamicProp) SetInUse(p.originKind, p.originIndex, 0);
    ReleasePropBody(p);
    p.inUse = 0;
  }
  PropPool.inUseCount = 0;
  PropPool.awakeCount = 0;
  PropPool.spawnSerial = 0;
}

void PoseReplayProp(int32_t slot, int32_t kind, int32_t object, int32_t node, const float* pos, float shadow,
                    const float* rot) {
  if (slot < 0 || slot >= kPropPoolSize) return;
  SinglePylon& p = PropPool.records[slot];
  const bool was = p.inUse != 0;
  // A kind outside the known range means that the slot is empty at this moment of the replay.
  if (kind < 0 || kind > kOriginNone) {
    p.inUse = 0;
  } else {
    p.inUse = 1;
    p.asleep = 1;
    p.originKind = int16_t(kind);
    p.partIndex = int16_t(node);
    p.position = p.prevPosition = Vec3{pos[0], pos[1], pos[2]};
    p.shadowValue = shadow;
    std::memcpy(p.orientation.m, rot, sizeof p.orientation.m);
    p.scale = 1.0f;
    // These are the values for an object that cannot be found: the record stays in use but names
    // no model.
    p.modelSlot = -1;
    p.originIndex = 0;
    StaticObjectRef o;
    if (kind <= kStaticDynamicProp) {
      p.originIndex = object;
      if (GetStaticObject(kind, object, &o)) {
        // Node -1 is the whole object and 0 its first part, so one record of a broken object sets
        // the mark.
        if (node < 1) *o.inUse = 1;
        p.scale = o.scale;
        if (const ObjectType* t = ObjectTypeAt(o.type)) p.modelSlot = t->modelSlot;
      }
    } else {
      // Without a static origin the object number is the model slot itself, not an index into a
      // list.
      p.modelSlot = int16_t(object);
    }
  }
  const bool is = p.inUse != 0;
  // The count moves only when the slot changes state, so posing the same slot again and again does
  // not make it drift.
  if (is != was) PropPool.inUseCount += is ? 1 : -1;
}

void ResetPropPool() {
  // Must come before the lists are emptied, because it reads them to find the objects to bring
  // back.
  ResetTouchedProps();
  HiddenStaticObjects.count = 0;
  PropEventLog.count = 0;
}

void RelinkPropBodies() {
  PhysicsWorld* world = CurrentPhysicsWorld;
  int32_t count = 0;
  for (SinglePylon& p : PropPool.records) {
    if (!p.inUse) continue;
    ++count;
    // A body still in the world keeps its shape and joint node: adding them
    // again would put its joint twice into the solver's list.
    if (p.ownedShape || p.body.worldSlot >= 0) continue;
    // The shape has to be rebuilt before the body is added, and the joint follows only if the
    // world accepted the body.
    BuildPropBody(&p, p.scale, false);
    if (world && world->AddBody(&p.body) && p.joint) world->AddJoint(p.joint);
  }
  // The count is taken afresh from the records instead of being adjusted, so an outdated value is
  // corrected here.
  PropPool.inUseCount = count;
}

void QueuePropsForDraw() {
  const ViewRecord* view = CurrentView ? CurrentView : &Views[0];
  for (const SinglePylon& p : PropPool.records) {
    if (!p.inUse) continue;
    const float dx = p.position.x - view->CamPos[0], dy = p.position.y - view->CamPos[1],
                dz = p.position.z - view->CamPos[2];
    // Squared distances are compared, which saves a root, and the negated test also skips a prop
    // whose position is not a number.
    if (!(dx * dx + dy * dy + dz * dz < kDrawDistanceSq)) continue;
    QueueModelInstance(p.position.x, p.position.y, p.position.z, p.scale, p.shadowValue, 0.0f, p.modelSlot,
                       p.orientation.m, nullptr, nullptr, p.partIndex, 4, false);
  }
}

// Each prop keeps its own water height and splash clock between calls, and they are handed over by
// address to be updated.
void ApplyPropWaterForces(float dt) {
  // Sleeping bodies take no water forces.
  for (SinglePylon& p : PropPool.records)
    if (p.inUse && p.body.sleepState < kSleepAsleep)
      ApplyWaterForces(&p.body, &p.waterHeight, &p.splashClock, dt);
}

float* PropWaterHeight(RigidBody* body) {
  SinglePylon* p = PropOfBody(body);
  // The pointer leads into the pool record, so it should not be kept after the prop has been
  // recycled.
  return p && p->inUse ? &p->waterHeight : nullptr;
}

// Cuts the links to the dynamic prop list, so that its indices can be given to other objects.
// Loose props made from that list stay in the world without an origin, and later recycling or a
// reset will not touch the list through them.
void ForgetDynamicPropOrigins() {
  for (SinglePylon& p : PropPool.records)
    if (p.inUse && p.originKind == kStaticDynamicProp) p.originKind = kOriginNone;
  int32_t kept = 0;
  for (int32_t i = 0; i < HiddenStaticObjects.count; ++i)
    if (StaticObjectList(HiddenStaticObjects.ids[i]) != kStaticDynamicProp)
      HiddenStaticObjects.ids[kept++] = HiddenStaticObjects.ids[i];
  HiddenStaticObjects.count = kept;
  // The log is packed in place and keeps its order, which the searches by time depend on.
  kept = 0;
  for (int32_t i = 0; i < PropEventLog.count; ++i)
    if (StaticObjectList(PropEventLog.entries[i].id) != kStaticDynamicProp)
      PropEventLog.entries[kept++] = PropEventLog.entries[i];
  PropEventLog.count = kept;
}
