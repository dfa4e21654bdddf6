#pragma once

#include <cstdint>

#include "frame/math3d.h"
#include "physics/rigid_body.h"

class CollBase;
class Convex;
struct PhysJoint;
struct SinglePylon;

// Props: static scenery objects (track objects, placed objects, dynamic
// prop placements) that a car, a traffic car, another prop or an explosion
// touches turn into loose rigid bodies, one SinglePylon each, from a fixed
// pool of 128. Models of several parts break apart into one prop per part.
// The cars and the traffic make props directly for their debris.
//
// The collision code queues the touched objects (PropTouchQueue); once per
// step UpdateProps turns them into props and reads the bodies back. While a
// prop stands in for an object, the object's in-use mark is set: it is not
// drawn and does not collide. A recycled prop's object stays hidden until
// the camera is far away; every hiding and showing is logged on the replay
// clock, so a replay can rebuild which objects were there.
//
// Units: world units for the record's position; body units (x 0.1) inside
// the body; velocities in body units per second.

// The scenario's shared box: one Convex box that a temporary prop reshapes
// to an object's box instead of making a shape of its own.
extern Convex* PropUnitBox;
// Creates the shared box (the old one is deleted first); false when memory
// runs out.
bool CreatePropUnitBox();
void DeletePropUnitBox();

// ---- Static object ids ----------------------------------------------------------

// The lists of the static scenery objects (the same numbers as the props'
// origin kinds and the collision code's lists).
enum : int32_t {
  kStaticTrackObject = 0,
  kStaticPlacedObject = 1,
  kStaticDynamicProp = 2,
  kOriginNone = 3,  // debris
};
inline uint32_t StaticObjectId(int32_t list, int32_t index) {
  return uint32_t(list) << 24 | (uint32_t(index) & 0xFFFFFF);
}
inline int32_t StaticObjectList(uint32_t id) {
  return int32_t((id >> 24) & 0x7F);
}
inline int32_t StaticObjectIndex(uint32_t id) {
  return int32_t(id & 0xFFFFFF);
}
// The log's bit for a hiding.
constexpr uint32_t kPropEventHidden = 0x80000000u;

// What the prop code reads of one static object, whatever its list.
struct StaticObjectRef {
  int32_t type;   // ObjectType index
  Vec3 position;  // world units
  Quat orientation;
  float scale;
  int16_t shadow;
  int16_t* inUse;  // its in-use mark
};
// Fills `out` for object `index` of `list`; false for an index outside the
// list (nothing written).
bool GetStaticObject(int32_t list, int32_t index, StaticObjectRef* out);

// Where a prop of object `index` of `list` rests: the whole object's pose
// (node < 0), or its model part `node` placed at the object's pose, with the
// orientation as a prop keeps it; and the object's shadow value. False for an
// object or part that does not exist.
bool StaticObjectRestPose(int32_t list, int32_t index, int32_t node, Vec3* position, Mat3* orientation,
                          float* shadow);

// ---- The prop record --------------------------------------------------------------

// A prop's body knows its prop.
struct PropBody : RigidBody {
  SinglePylon* Prop = nullptr;
};

// The record's plain fields (cleared as a whole when a record is taken).
struct PropFields {
  int16_t inUse = 0;
  int16_t asleep = 0;      // the body's sleep state is 2 or more
  int16_t kickClass = 0;   // the object type's, 2 for debris
  int16_t originKind = 0;  // kStaticTrackObject .. kOriginNone
  int16_t shadow = 0;      // the origin's shadow value (1 in the static shadow)
  float shadowValue = 0;   // the same, handed to the model queue
  float scale = 0;
  PhysJoint* joint = nullptr;  // owned, or none
  float baseMass = 0;
  uint8_t jointReleased = 0;
  Vec3 position{0, 0, 0};  // world units
  Vec3 prevPosition{0, 0, 0};
  Vec3 linearVelocity{0, 0, 0};       // body units per second
  Vec3 angularVelocity{0, 0, 0};      // in the prop's frame, x and y negated
  Mat3 orientation = IdentityMat3();  // the transpose of the body's rotation
  Vec3 localCentre{0, 0, 0};          // of the collision box, model units
  float mass = 0;
  Vec3 boxInertia{0, 0, 0};
  float airDrag = 0;
  // The water surface under the body (world units, -5000 none) and the time
  // up to which it has thrown splashes; kept for the water forces.
  float waterHeight = 0;
  float splashClock = 0;
  float radius = 0;              // model (or part) radius times the scale
  Vec3 corners[8] = {};          // of the collision box, model units
  Convex* ownedShape = nullptr;  // a box made for this prop, or none
  int32_t originIndex = 0;
  int16_t modelSlot = -1;
  int16_t partIndex = -1;  // -1: the whole model
  uint32_t spawnSerial = 0;
  int32_t impactSample1 = -1;
  int32_t impactSample2 = -1;
  int32_t responsibleCar = -1;  // the car that set it moving, for scoring
  int32_t points = 0;
  int32_t remainingPoints = 0;
};

struct SinglePylon final : IObstacleBase, PropFields {
  SinglePylon();
  ~SinglePylon();
  SinglePylon(const SinglePylon&) = delete;
  SinglePylon& operator=(const SinglePylon&) = delete;

  int GetObstacleType() const override;
  Vec3 GetPosition() const override;
  Vec3 GetVelocity() const override;
  const Mat3* GetOrientation() const override;
  float GetMass() const override;
  void GetLocalBounds(float* bounds) const override;
  int GetObstacleState() const override;

  PropBody body;
};

constexpr int kPropPoolSize = 128;

struct PropPoolRecord {
  SinglePylon records[kPropPoolSize];
  int32_t inUseCount = 0;
  int32_t awakeCount = 0;
  uint32_t spawnSerial = 0;  // PropSpawnSerial: the last serial given
};
extern PropPoolRecord PropPool;

// The prop of a body (owner kind 4), or null.
SinglePylon* PropOfBody(const RigidBody* body);

// Objects hidden because their prop was recycled.
constexpr int kHiddenStaticObjectSlots = 1024;
struct HiddenStaticObjectList {
  uint32_t ids[kHiddenStaticObjectSlots];
  int32_t count = 0;
};
extern HiddenStaticObjectList HiddenStaticObjects;

// Hidings (id | kPropEventHidden) and showings (id) on the replay clock,
// oldest first.
struct PropEvent {
  float time;
  uint32_t id;
};
constexpr int kPropEventLogSlots = 4096;
struct PropEventLogRecord {
  PropEvent entries[kPropEventLogSlots];
  int32_t count = 0;
};
extern PropEventLogRecord PropEventLog;

// The default impact samples of props, -1 until race control's sound loading
// hands over its handles: "Sounds\ko_carterr_1_h.wav",
// "Sounds\ko_carterr_1_l.wav" and, for props with a generated box,
// "Sounds\ko_carcar_1_l.wav".
extern int32_t PropImpactSampleHigh;
extern int32_t PropImpactSampleLow;
extern int32_t PropBoxImpactSample;

// ---- Making props ---------------------------------------------------------------

// A debris prop of a model part (`part` -1 for the whole model) at a pose
// (orientation as the prop keeps it: the transpose of a body rotation); the
// caller sets the velocities and calls PropStateToBody. Null when the model
// slot holds nothing. `type` is the origin's object type or -1.
SinglePylon* SpawnPylon(int32_t type, int32_t modelSlot, int32_t part, float x, float y, float z,
                        const Mat3& orientation, float scale);
// A kickable prop of an object type; null when the type's kick class is
// negative or it has no model. The caller sets the pose.
SinglePylon* SpawnPropOfType(int32_t type, float scale);

// The prop's collision body: the model's collision shape when it has one,
// else a box from the model's (or part's) bounds; with `sharedBox` the
// scenario's shared box is reshaped to it, else the prop gets a box of its
// own (false when none can be made).
bool BuildPropBody(SinglePylon* prop, float scale, bool sharedBox);

// Copy the state between the record and its body.
void PropStateToBody(SinglePylon* prop);
void PropStateFromBody(SinglePylon* prop);

// ---- The step ---------------------------------------------------------------------

// After the physics step: the touched objects become props, the props read
// their bodies back.
void UpdateProps();
// Just before UpdateProps: prunes the log; `all` false shows the hidden
// objects that no camera is near (2000 units), true shows every one.
void ReleaseTouchedProps(bool all);
// Every prop back to its object (race unload, restart, reset, replay
// playback); while a replay plays the objects' marks are rebuilt from the log.
void ResetTouchedProps();
// The replay's prop record `slot` (0..127) as a replay frame has it: a prop
// of static object `object` of list `kind` (0..2; the object is hidden while
// its prop stands for the whole of it, node below 1) or debris of model
// slot `object` (kind 3); freed for a negative kind. Run after
// ResetTouchedProps; the pool's in-use count follows.
void PoseReplayProp(int32_t slot, int32_t kind, int32_t object, int32_t node, const float* pos, float shadow,
                    const float* rot);
// A fresh race: every prop back (as above) and no hidden object or log
// entry left from the race before.
void ResetPropPool();
// Puts the bodies of the props without a shape of their own back into the
// world (race unload, the replay handing back to the race).
void RelinkPropBodies();
// Once per view and frame, before the model queue is drawn.
void QueuePropsForDraw();
// The water pass of the props (installed as the water forces' prop pass).
void ApplyPropWaterForces(float dt);
// Where a prop body keeps its water height (installed for the level query).
float* PropWaterHeight(RigidBody* body);

// Before the dynamic placements are freed: props, hidden objects and the
// log forget them (a prop of one stays loose, as debris).
void ForgetDynamicPropOrigins();

// ---- World boxes of static objects ------------------------------------------------

// The world box (body units) of an object of `type` at `position` (body
// units), turned by `orientation` and scaled.
void ObjectTypeWorldBounds(int32_t type, const Vec3& position, const Quat& orientation, float scale,
                           Vec3* minOut, Vec3* maxOut);
struct PlacedObject;
struct TrackObject;
struct DynProp;
void PlacedObjectBounds(PlacedObject& object);
void TrackObjectBounds(TrackObject& object);
void DynPropBounds(DynProp& object);
// The race load: the boxes of every placed object and track object.
void ComputeStaticObjectBounds();
