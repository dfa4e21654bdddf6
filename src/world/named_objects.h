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

enum : int16_t { kMovedPlacedObject = 0, kMovedTrackObject = 1, kMovedDynamicProp = 2 };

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
