#pragma once

#include <cstdint>

#include "frame/math3d.h"

struct RigidBody;

// Named scenario objects: placed objects (and track objects and dynamic prop
// placements) that mission scripts move, turn and spin. Each has a motion
// record `MovedObject` and a kinematic body in the parallel `MovedObjectBody`
// array; their names live in one shared block. Both arrays grow together in
// steps of 64 records.

struct MoveHistoryNode {
  float time;
  Vec3 start;
  Vec3 target;
  Vec3 startVelocity;
  float maxSpeed;
  float acceleration;
  MoveHistoryNode* next;
};

struct RotationHistoryNode {
  float time;
  Quat start;
  Quat target;
  Vec3 angularVelocity;
  float maxAngularSpeed;
  float angularAcceleration;
  uint8_t continuous;
  RotationHistoryNode* next;
};

enum : int16_t { kMovedNone = -1, kMovedPlacedObject = 0, kMovedTrackObject = 1, kMovedDynamicProp = 2 };

struct MovedObject {
  int16_t kind;          // kMovedPlacedObject, kMovedTrackObject or kMovedDynamicProp
  uint16_t objectIndex;  // in the list of the kind
  int32_t nameOffset;    // into NamedObjectNames
  int16_t moveState;     // 0 idle, -2 waiting for planning, 1 running
  int16_t rotationState;
  int32_t changed;
  Vec3 referencePosition;
  Quat referenceOrientation;
  Vec3 startPosition;
  Quat startOrientation;
  Vec3 targetPosition;
  Quat targetOrientation;  // a continuous spin keeps its axis in x, y, z
  Vec3 startVelocity;
  Vec3 lastAngularVelocity;
  Vec3 velocity;
  Vec3 angularVelocity;
  float maxSpeed, maxAngularSpeed;
  float acceleration, angularAcceleration;
  uint8_t continuousSpin;
  float moveT1, moveT2, moveT3, moveElapsed;
  float rotT1, rotT2, rotT3, rotElapsed;
  MoveHistoryNode* moveHistoryHead;
  MoveHistoryNode* moveHistoryTail;
  RotationHistoryNode* rotationHistoryHead;
  RotationHistoryNode* rotationHistoryTail;
};

constexpr int32_t kNamedObjectGrowth = 64;
// Placed objects name their MovedObject with a 16-bit index.
constexpr int32_t kMaxNamedObjects = 32767;

extern MovedObject* MovedObjects;
extern int32_t MovedObjectCount;
extern int32_t MovedObjectCapacity;

// The bodies, one per MovedObject. Kept in blocks of 64 that never move, so a
// body's address stays valid while the array grows (bodies join the physics
// world by pointer).
class MovedObjectBodyArray {
 public:
  RigidBody& operator[](int32_t index) const;
  // Makes room for `capacity` bodies; new bodies are initialised. False when
  // memory runs out (what was there stays).
  bool Reserve(int32_t capacity);
  void Free();

 private:
  static constexpr int32_t kBlocks = (kMaxNamedObjects + kNamedObjectGrowth) / kNamedObjectGrowth;
  RigidBody* blocks_[kBlocks] = {};
  int32_t blockCount_ = 0;
};
extern MovedObjectBodyArray MovedObjectBody;

// The names of the named objects, zero-terminated, back to back.
struct NamedObjectNameBlock {
  char* data;
  int32_t used;
  int32_t capacity;
};
extern NamedObjectNameBlock NamedObjectNames;

// Makes room for `count` more named objects (records and bodies, rounded up
// to steps of 64). False when memory runs out or the table would pass
// kMaxNamedObjects; nothing changes then.
bool ReserveNamedObjects(int32_t count);
// Appends `size` bytes of names (a terminator is added after them) and
// returns the offset of the first byte, or -1 when memory runs out.
int32_t AppendNamedObjectNames(const char* names, int32_t size);
// Appends one named object of `kind` for the object `index` with its name at
// `nameOffset`, a cleared motion state and a freshly initialised body.
// Needs room (ReserveNamedObjects); returns the new index.
int32_t AppendNamedObject(int16_t kind, uint16_t index, int32_t nameOffset);
// The body of the script-moved object that scenery object `index` of list
// `list` (kSceneryTrackObject, ... of the level collision) belongs to, or
// null: the level collision uses it in place of a proxy body.
RigidBody* MovedObjectBodyOf(int32_t list, int32_t index);

// The name of a named object ("" for an offset outside the block).
const char* NamedObjectName(int32_t index);
// Frees the history lists (nodes are allocated with new), the bodies' shape instances, both arrays and the
// name block; count and capacity 0.
void FreeNamedObjects();

// ---- Motion -----------------------------------------------------------------------
// A move runs along a profile that accelerates, cruises and decelerates:
// t1 ends the acceleration, t2 starts the deceleration, t3 ends the move
// (seconds from its start). Rotations turn along the same kind of profile
// about the axis from the start to the target orientation; a continuous spin
// accelerates and then turns for ever. Positions in world units.

// Plans every part of the record that a script call set up (state -2) and
// sets it running (1).
void PlanObjectMotion(MovedObject& m);

// One step of a running move, rotation or spin: the elapsed time grows by
// dt and the changed flag is set. A move writes the position (unless it is
// shorter than 0.001) and the velocity along the path; a rotation and a spin
// write the orientation and the angular velocity. Before t1 = t2 < 0.0001
// or a zero-length move nothing is written and the part jumps to its end.
void StepObjectMove(MovedObject& m, float dt, Vec3* position, Vec3* velocity);
void StepObjectRotation(MovedObject& m, float dt, Quat* orientation, Vec3* angularVelocity);
void StepObjectSpin(MovedObject& m, float dt, Quat* orientation, Vec3* angularVelocity);

// Once per simulation step, before the physics step: prunes the histories to
// 30 s, steps every running part and writes the poses into the objects.
void UpdateMovedObjects(float dt);
// Once per simulation step, after the physics step: the bodies of the objects
// that moved follow them, and their world boxes are recomputed.
void SyncMovedObjectBodies();
// The poses at replay time `time`, rebuilt from the histories.
void ReplayMovedObjects(float time);

// The rotation vector (axis times angle) of a quaternion.
Vec3 QuatToRotVector(const Quat& q);
// Zeroes the velocities, limits, continuous flag and profile times.
void ClearNamedObjState(MovedObject& m);

// The object's pose as its record holds it; false when the record names no
// object (nothing written).
bool ReadMovedObjectPose(const MovedObject& m, Vec3* position, Quat* orientation);

// The world's part of publishing a named object at race load and restart:
// the motion record goes idle at the object's pose (reference, start and
// target), its body becomes a kinematic copy of the object with the type's
// collision shape. Nothing for an index out of range.
void ResetNamedObject(int32_t index);
// The restart puts every named object back to its reference pose, with its
// shadow value and world box, and frees its history.
void RestoreNamedObjectsToReference();

// The script operations on a named object (script units: metres, degrees;
// times 10 and to radians here). A limit below 0 counts as 0 and a zero
// limit makes the call do nothing. MoveTo and Orient are relative to the
// object's pose at race load. They return false, doing nothing, when the
// object's type is kickable (scripts must not move those) or the index is
// out of range.
bool NamedObjMoveToPos(int32_t index, float x, float y, float z, float maxSpeed, float maxAccel);
bool NamedObjMoveToOrient(int32_t index, float xa, float ya, float za, float maxAngSpeed, float maxAngAccel);
bool NamedObjRotate(int32_t index, float x, float y, float z, float maxAngSpeed, float maxAngAccel);
// An explosion at the object (scale 5, the medium template unless `small`).
void NamedObjExplode(int32_t index, float delay, bool small);
// True when the object's type is kickable (scripts must not move those).
bool IsNamedObjectKickable(int32_t index);
// The named object of `name` (any case), or -1.
int32_t FindNamedObject(const char* name);

// Dynamic placements are about to be freed: named objects that move one stop
// and forget it.
void ForgetMovedDynamicProps();
