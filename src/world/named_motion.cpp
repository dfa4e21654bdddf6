// Script-moved named objects: motion profiles, the per-step moves, the
// bodies that follow them and the 30-second histories a replay rebuilds
// the poses from.

#include <strings.h>

#include <cmath>

#include "physics/collision/scenery_collision.h"
#include "physics/rigid_body.h"
#include "state/dyn_props.h"
#include "state/engine_frame.h"
#include "state/scenario_records.h"
#include "state/track_objects.h"
#include "world/dyn_objects.h"
#include "world/effects/explosions.h"
#include "world/named_objects.h"
#include "world/props.h"
#include "world/shadow_queries.h"

namespace {

constexpr float kHistoryWindow = 30.0f;
constexpr float kDegrees = 0.0174533f;

// Rounding can push the w of a unit quaternion slightly past 1, for which acos would return NaN.
float Acos(float w) {
  if (w > 1.0f) w = 1.0f;
  if (w < -1.0f) w = -1.0f;
  return std::acos(w);
}

// A vector shorter than 1e-8 comes back as it is, so a zero vector stays zero instead of causing a
// division by zero.
Vec3 UnitOr1(const Vec3& v) {
  float l = Length(v);
  if (l < 1e-8f) l = 1.0f;
  return v * (1.0f / l);
}

// Start speed along the path, acceleration and profile times of a move from
// `start` to `target`; `adjust` lets a start speed along the path raise the
// limits (planning a script request; the histories hold adjusted limits).
void PlanMove(const Vec3& start, const Vec3& target, const Vec3& velocity, float* maxSpeed, float* accel,
              bool adjust, float* t1, float* t2, float* t3) {
  const Vec3 d = target - start;
  const float length = Length(d);
  // Only the part of the velocity along the path counts here, and it is negative when the object
  // is moving away from the target. StepObjectMove deals with the sideways part.
  float vs = length > 0.000001f ? Dot(velocity, d) / length : 0.0f;
  float vmax = *maxSpeed, a = *accel;
  if (adjust && vs > 0) {
    if (vs > vmax) vmax = vs;
    // The braking distance vs^2 / 2a must fit into the path; otherwise the acceleration is raised
    // until the object stops exactly on the target.
    if (0.5f * vs * vs / a > length) a = 0.5f * vs * vs / length;
  }
  // Long path: speed up until t1, cruise until t2, brake until t3. For length 100, limits 10 and 5
  // and a start at rest, speeding up and braking take 10 each; t1 is 2, t2 is 10 and t3 is 12.
  if (length > ((vmax + vs) * (vmax - vs) + vmax * vmax) / a * 0.5f) {
    *t1 = (vmax - vs) / a;
    *t2 = (length - (*t1 * (vmax + vs) + vmax * vmax / a) * 0.5f) / vmax + *t1;
    *t3 = vmax / a + *t2;
  } else {
    // Short path: the top speed is not reached and t1 equals t2. An object moving away first needs
    // `brake` seconds to stop, and the distance lost meanwhile is added to `rest`. With length 5,
    // acceleration 5 and a start at rest, r is 1, so t1 is 1 and t3 is 2.
    float brake = 0, rest;
    if (vs < 0) {
      brake = -vs / a;
      rest = length + vs * vs / (2 * a);
      vs = 0;
    } else {
      rest = length - vs * vs / (2 * a);
    }
    const float b = 2 * vs / a;
    // r solves r^2 + b r = rest / a, the time spent gaining speed beyond vs; braking then takes r
    // plus the vs / a needed to shed the start speed.
    const float r = std::sqrt(b * b / 4 + rest / a) - b / 2;
    *t1 = *t2 = brake + r;
    *t3 = *t1 + vs / a + r;
  }
  *maxSpeed = vmax;
  *accel = a;
}

void PlanRotation(const Quat& start, const Quat& target, bool spin, float w, float c, float* t1, float* t2,
                  float* t3) {
  // A spin speeds up and then never brakes: t2 lies out of reach and t3 is left unwritten, so
  // callers must not test a spin against t3.
  if (spin) {
    *t1 = w / c;
    *t2 = *t1 + 1e12f;
    return;
  }
  const Quat q = QuatRotationBetween(start, target);
  const float angle = 2 * Acos(q.w);
  // Same two shapes as PlanMove, but from rest. Angle 3 with limits 1 and 2 exceeds 0.5, so t1 is
  // 0.5, t2 is 3 and t3 is 3.5; angle 0.5 gives 0.5, 0.5 and 1.
  if (angle > w * w / c) {
    *t1 = w / c;
    *t2 = (angle - *t1 * w) / w + *t1;
    *t3 = *t2 + *t1;
  } else {
    *t1 = *t2 = std::sqrt(angle / c);
    *t3 = 2 * *t1;
  }
}

// The moved object's own record through the static-object view of the
// props (whose lists are numbered the other way round).
bool StaticRefOf(const MovedObject& m, StaticObjectRef* o) {
  // The kind is the index into this list, so its order must match the moved-object kinds; the
  // range test keeps other kinds from indexing it.
  static constexpr int32_t kList[] = {kStaticPlacedObject, kStaticTrackObject, kStaticDynamicProp};
  return m.kind >= 0 && m.kind <= kMovedDynamicProp && GetStaticObject(kList[m.kind], m.objectIndex, o);
}

bool ValidObject(const MovedObject& m) {
  StaticObjectRef o;
  return StaticRefOf(m, &o);
}

// Writes the pose and nothing else; bounds and body follow in SyncMovedObjectBodies. The index is
// used unchecked, so callers first make sure of the object with ReadMovedObjectPose or
// ValidObject.
void WritePose(const MovedObject& m, const Vec3& position, const Quat& orientation) {
  switch (m.kind) {
    case kMovedPlacedObject:
      PlacedObjects[m.objectIndex].position = position;
      PlacedObjects[m.objectIndex].orientation = orientation;
      break;
    case kMovedTrackObject: {
      TrackObject& t = TrackObjects[m.objectIndex];
      t.Pos = position;
      t.Orient = orientation;
      // Axes repeats the orientation as a matrix and must be rewritten along with it.
      QuatToColumnRotation3(t.Axes.m, orientation);  // columns: right, up, forward
      break;
    }
    case kMovedDynamicProp:
      DynProps[m.objectIndex].orientation = orientation;
      MovePropCell(m.objectIndex, position);
      break;
    default:
      break;
  }
}

void RecomputeBounds(const MovedObject& m) {
  switch (m.kind) {
    case kMovedPlacedObject:
      PlacedObjectBounds(PlacedObjects[m.objectIndex]);
      break;
    case kMovedTrackObject:
      TrackObjectBounds(TrackObjects[m.objectIndex]);
      break;
    case kMovedDynamicProp:
      DynPropBounds(DynProps[m.objectIndex]);
      break;
    default:
      break;
  }
}

int32_t ObjectTypeOf(const MovedObject& m) {
  StaticObjectRef o;
  return StaticRefOf(m, &o) ? o.type : -1;
}

float ObjectScaleOf(const MovedObject& m) {
  StaticObjectRef o;
  return StaticRefOf(m, &o) ? o.scale : 1.0f;
}

// Drops the head only while its successor also started by `limit`, so the node in force at that
// moment survives. With nodes at 0, 10 and 50 and a limit of 20, the one at 0 goes and the one at
// 10 stays.
template <class Node>
void PruneHistory(Node*& head, Node*& tail, float limit) {
  while (head && head->next && head->next->time <= limit) {
    Node* old = head;
    head = head->next;
    delete old;
  }
  if (!head) tail = nullptr;
}

template <class Node>
void FreeHistory(Node*& head, Node*& tail) {
  while (Node* n = head) {
    head = n->next;
    delete n;
  }
  tail = nullptr;
}

// Stores a copy that the list owns; PruneHistory and FreeHistory delete it. Nodes must arrive in
// order of time, because pruning and replay stop at the first node that is too late.
template <class Node>
void AppendHistory(Node*& head, Node*& tail, const Node& value) {
  Node* n = new (std::nothrow) Node(value);
  if (!n) return;  // the replay misses this motion
  n->next = nullptr;
  if (tail)
    tail->next = n;
  else
    head = n;
  tail = n;
}

bool Kickable(const MovedObject& m) {
  const ObjectType* t = ObjectTypeAt(ObjectTypeOf(m));
  return t && t->KickClass >= 0;
}

// The gate for script moves: null for an index out of range, an object that no longer resolves, or
// one that can be kicked.
MovedObject* ScriptTarget(int32_t index) {
  if (index < 0 || index >= MovedObjectCount) return nullptr;
  MovedObject& m = MovedObjects[index];
  return ValidObject(m) && !Kickable(m) ? &m : nullptr;
}

// Limits below 0 count as 0; false when either is 0.
bool Limits(float* a, float* b) {
  // Written as a negated comparison so that NaN becomes 0 as well.
  if (!(*a > 0)) *a = 0;
  if (!(*b > 0)) *b = 0;
  return *a > 0 && *b > 0;
}

// The motion in force from `time` on, as the record holds it, into its
// history.
void RecordMove(MovedObject& m, float time) {
  // Call it after planning: PlanMove may have raised the limits, and the replay uses the stored
  // ones without adjusting them again. A node with acceleration 0 stands for an object at rest on
  // `start`.
  MoveHistoryNode n{};
  n.time = time;
  n.start = m.startPosition;
  n.target = m.targetPosition;
  n.startVelocity = m.startVelocity;
  n.maxSpeed = m.maxSpeed;
  n.acceleration = m.acceleration;
  AppendHistory(m.moveHistoryHead, m.moveHistoryTail, n);
}

void RecordRotation(MovedObject& m, float time) {
  RotationHistoryNode n{};
  n.time = time;
  n.start = m.startOrientation;
  n.target = m.targetOrientation;
  n.angularVelocity = m.lastAngularVelocity;
  n.maxAngularSpeed = m.maxAngularSpeed;
  n.angularAcceleration = m.angularAcceleration;
  n.continuous = m.continuousSpin;
  AppendHistory(m.rotationHistoryHead, m.rotationHistoryTail, n);
}

// A script's turn (or spin) request: limits in degrees; the target from the
// record. False when the object is not for scripts to move; a zero limit
// does nothing.
template <class TargetFn>
bool RequestRotation(int32_t index, float speed, float accel, bool spin, TargetFn targetOf) {
  MovedObject* m = ScriptTarget(index);
  if (!m) return false;
  speed *= kDegrees;
  accel *= kDegrees;
  // A limit of 0 would end up as a divisor in the planning; the request is accepted but leaves the
  // object and any running turn as they are.
  if (!Limits(&speed, &accel)) return true;
  Vec3 position;
  // The turn starts from the pose the object has now, written straight into the start orientation.
  // The position is read only because the call returns both.
  ReadMovedObjectPose(*m, &position, &m->startOrientation);
  m->targetOrientation = targetOf(*m);
  m->lastAngularVelocity = m->angularVelocity;
  m->maxAngularSpeed = speed;
  m->angularAcceleration = accel;
  m->continuousSpin = spin ? 1 : 0;
  // States of a move or turn: -2 requested, 1 running, 0 at rest. PlanObjectMotion takes -2 to 1
  // at once.
  m->rotationState = -2;
  PlanObjectMotion(*m);
  RecordRotation(*m, ReplayRecordClock + FrameTime);
  return true;
}

}  // namespace

// ---- Planning and stepping ----------------------------------------------------------

void PlanObjectMotion(MovedObject& m) {
  // Works out the times of whatever is marked -2 and starts it from elapsed time 0. Move and
  // rotation are independent, so a new turn does not restart a move already under way.
  if (m.moveState == -2) {
    PlanMove(m.startPosition, m.targetPosition, m.startVelocity, &m.maxSpeed, &m.acceleration, true,
             &m.moveT1, &m.moveT2, &m.moveT3);
    m.moveElapsed = 0;
    m.moveState = 1;
  }
  if (m.rotationState == -2) {
    PlanRotation(m.startOrientation, m.targetOrientation, m.continuousSpin != 0, m.maxAngularSpeed,
                 m.angularAcceleration, &m.rotT1, &m.rotT2, &m.rotT3);
    m.rotElapsed = 0;
    m.rotationState = 1;
  }
}

// Computes the position from the start of the move and the total elapsed time rather than from the
// last position, so rounding does not build up and a replay can jump to any time with a single
// call.
void StepObjectMove(MovedObject& m, float dt, Vec3* position, Vec3* velocity) {
  const Vec3 d = m.targetPosition - m.startPosition;
  const float length = Length(d);
  m.changed = 1;
  if (length < 0.001f) {
    // Too short to have a direction: marks the move as finished and leaves position and velocity
    // alone; the caller then sets the target.
    m.moveElapsed = m.moveT3;
    return;
  }
  const float t1 = m.moveT1, t2 = m.moveT2, t3 = m.moveT3;
  const float u = Dot(m.startVelocity, d) / length;
  // The sideways speed fades evenly to 0 by t3 and so carries the object cross x t3 / 2 off the
  // line. With d (100, 0, 0), velocity (0, 0, 4) and t3 12 that is 24, so the main motion aims at
  // (100, 0, -24) and both together end on the target.
  const Vec3 cross = m.startVelocity - d * (u / length);  // across the path
  // The path corrected for the sideways drift, which dies away by t3.
  const Vec3 path = d - cross * (t3 * 0.5f);
  const float pathLength = Length(path);
  const float s = pathLength / length;
  // Speed and acceleration are scaled by the same factor as the path, so the planned times still
  // hold for its corrected length.
  const float a = m.acceleration * s, us = u * s;
  const Vec3 e = pathLength > 0 ? path * (1.0f / pathLength) : Vec3{0, 0, 0};
  const float t = m.moveElapsed + dt;
  m.moveElapsed = t;
  // Time spent so far in each phase: m1 speeding up, m2 - t1 cruising, m3 braking. With
  // acceleration 5 and times 2, 10 and 12, t = 11 gives 10 + 80 + 7.5 = 97.5 of 100.
  const float m1 = t < t1 ? t : t1, m2 = t < t2 ? t : t2;
  const float m3 = std::fmax((t < t3 ? t : t3) - t2, 0.0f);
  const float peak = t1 * a + us;
  const float x = (m1 * a / 2 + us) * m1 + std::fmax(m2 - t1, 0.0f) * peak + (peak - m3 * a / 2) * m3;
  const float done = t < t3 ? t : t3;
  *position = m.startPosition + e * x + cross * ((1.0f - done / t3 * 0.5f) * t);
  // Past t3 the velocity is not written; the caller sets it to zero together with the final
  // position.
  if (t < t3) {
    const float along = t < t1 ? t * a + us : t < t2 ? peak : peak - (t - t2) * a;
    *velocity = e * along + cross * (1.0f - t / t3);
  }
}

void StepObjectRotation(MovedObject& m, float dt, Quat* orientation, Vec3* angularVelocity) {
  const Quat q = QuatRotationBetween(m.startOrientation, m.targetOrientation);
  const Vec3 axis = UnitOr1(QuatToRotVector(q));
  const float angle = 2 * Acos(q.w);
  m.changed = 1;
  const float t1 = m.rotT1, t2 = m.rotT2, t3 = m.rotT3;
  // Next to no angle to turn: reports the end at once, which also avoids dividing by t1 x t2
  // below.
  if (t2 < 0.0001f) {
    m.rotElapsed = t3;
    return;
  }
  // Recovers the acceleration from the planned times, since the area under the speed curve is c x
  // t1 x t2. Angle 3 with t1 0.5 and t2 3 gives back 2.
  const float c = angle / (t1 * t2);
  const float peak = t1 * c;
  const float t = m.rotElapsed + dt;
  m.rotElapsed = t;
  const float m1 = t < t1 ? t : t1;
  const float m3 = std::fmax((t < t3 ? t : t3) - t2, 0.0f);
  const float turned =
      m1 * m1 * c / 2 + std::fmax((t < t2 ? t : t2) - t1, 0.0f) * peak + (peak - m3 * c / 2) * m3;
  *orientation = QuatMulNormalized(QuatFromRotationVector(axis * turned), m.startOrientation);
  if (t < t3) *angularVelocity = axis * (t < t1 ? t * c : t < t2 ? peak : peak - (t - t2) * c);
}

// Turns about the axis kept in x, y and z of the target, which is no orientation here. With top
// speed 2, acceleration 1 and t1 2, the angle at t = 5 is 2 + 3 x 2 = 8 radians. There is no end
// to reach, so rotElapsed just grows.
void StepObjectSpin(MovedObject& m, float dt, Quat* orientation, Vec3* angularVelocity) {
  const float t = m.rotElapsed + dt;
  m.rotElapsed = t;
  const float w = m.maxAngularSpeed, c = m.angularAcceleration, t1 = m.rotT1;
  const float m1 = t < t1 ? t : t1;
  const float turned = m1 * m1 * c / 2 + std::fmax(t - t1, 0.0f) * w;
  const Vec3 axis{m.targetOrientation.x, m.targetOrientation.y, m.targetOrientation.z};
  *orientation = QuatMulNormalized(QuatFromRotationVector(axis * turned), m.startOrientation);
  *angularVelocity = axis * (t >= t1 ? w : t * c);
  m.changed = 1;
}

// Gives the axis times the angle in radians: a quarter turn about y, (0, 0.7071, 0, 0.7071),
// becomes (0, 1.5708, 0). No rotation gives the zero vector, since both axis part and angle
// vanish.
Vec3 QuatToRotVector(const Quat& q) {
  float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (l < 1e-8f) l = 1.0f;
  const float angle = 2 * Acos(q.w / l);
  return UnitOr1(Vec3{q.x, q.y, q.z} * (1.0f / l)) * angle;
}

// Clears speeds, limits and times only. Poses, the two states and the histories are left for the
// caller to handle.
void ClearNamedObjState(MovedObject& m) {
  m.startVelocity = m.lastAngularVelocity = m.velocity = m.angularVelocity = Vec3{0, 0, 0};
  m.maxSpeed = m.maxAngularSpeed = m.acceleration = m.angularAcceleration = 0;
  m.continuousSpin = 0;
  m.moveT1 = m.moveT2 = m.moveT3 = m.moveElapsed = 0;
  m.rotT1 = m.rotT2 = m.rotT3 = m.rotElapsed = 0;
}

// Reads the pose from the object's own record, which is the one place it is kept. On false both
// outputs are untouched.
bool ReadMovedObjectPose(const MovedObject& m, Vec3* position, Quat* orientation) {
  StaticObjectRef o;
  if (!StaticRefOf(m, &o)) return false;
  *position = o.position;
  *orientation = o.orientation;
  return true;
}

// ---- The step ------------------------------------------------------------------------

void UpdateMovedObjects(float dt) {
  const float now = ReplayRecordClock;
  for (int32_t i = 0; i < MovedObjectCount; ++i) {
    MovedObject& m = MovedObjects[i];
    // 1. The node in force 30 s ago stays.
    PruneHistory(m.moveHistoryHead, m.moveHistoryTail, now + dt - kHistoryWindow);
    PruneHistory(m.rotationHistoryHead, m.rotationHistoryTail, now + dt - kHistoryWindow);
    // 2.
    RigidBody& body = MovedObjectBody[i];
    // Zeroed before the skip below, so the body of an object that has stopped does not keep the
    // speed of its last step.
    body.linearVelocity = body.angularVelocity = Vec3{0, 0, 0};
    if (m.moveState != 1 && m.rotationState != 1) continue;
    // 3.
    Vec3 position;
    Quat orientation;
    if (!ReadMovedObjectPose(m, &position, &orientation)) continue;
    // 4. The move.
    if (m.moveState == 1) {
      const Vec3 old = position;
      StepObjectMove(m, dt, &position, &m.velocity);
      if (m.moveElapsed >= m.moveT3) {
        // The moment within the step at which t3 was reached. At clock 100 with dt 0.02, elapsed
        // 5.01 and t3 5.00, the move ended at 100.01. Needs moveElapsed and moveT3 before they are
        // cleared.
        const float end = now + dt - m.moveElapsed + m.moveT3;
        m.moveState = 0;
        m.startPosition = position = m.targetPosition;
        m.startVelocity = m.velocity = Vec3{0, 0, 0};
        // Must come before RecordMove: the zero acceleration marks the node as one of rest.
        m.maxSpeed = m.acceleration = 0;
        RecordMove(m, end);  // at rest on the target
        m.moveT1 = m.moveT2 = m.moveT3 = m.moveElapsed = 0;
      }
      // Taken from the distance really covered, so it is also right in the step that ends on the
      // target. Bodies use a tenth of the world units: 0.5 units in 0.02 s become 2.5.
      if (dt > 0.000001f) body.linearVelocity = (position - old) * (0.1f / dt);
    }
    // 5. The rotation.
    if (m.rotationState == 1) {
      if (m.continuousSpin) {
        StepObjectSpin(m, dt, &orientation, &m.angularVelocity);
      } else {
        StepObjectRotation(m, dt, &orientation, &m.angularVelocity);
        if (m.rotElapsed >= m.rotT3) {
          const float end = now + dt - m.rotElapsed + m.rotT3;
          m.rotationState = 0;
          m.startOrientation = orientation = m.targetOrientation;
          m.angularVelocity = m.lastAngularVelocity = Vec3{0, 0, 0};
          m.maxAngularSpeed = m.angularAcceleration = 0;
          m.continuousSpin = 0;
          RecordRotation(m, end);  // at rest on the target
          m.rotT1 = m.rotT2 = m.rotT3 = m.rotElapsed = 0;
        }
      }
      // Angles need no change of units. After the final step this is zero, as the end branch has
      // just cleared it.
      body.angularVelocity = m.angularVelocity;
    }
    // 6.
    WritePose(m, position, orientation);
  }
}

// Carries poses changed by a step or a replay over to bounds and bodies. The flag is taken back
// here, so objects that did not move cost nothing.
void SyncMovedObjectBodies() {
  for (int32_t i = 0; i < MovedObjectCount; ++i) {
    MovedObject& m = MovedObjects[i];
    if (!m.changed) continue;
    m.changed = 0;
    Vec3 position;
    Quat orientation;
    if (!ReadMovedObjectPose(m, &position, &orientation)) continue;
    RigidBody& body = MovedObjectBody[i];
    // The pose must be in the body before UpdateMatrices and UpdateShapeInstances run, and in body
    // units, a tenth of the world's.
    body.position = position * 0.1f;
    body.orientation = orientation;
    RecomputeBounds(m);
    body.UpdateMatrices();
    body.UpdateShapeInstances();
  }
}

// Rebuilds each pose at `time` from the histories alone, without touching the running motion in
// the record. An object with no history is given back the pose it has.
void ReplayMovedObjects(float time) {
  for (int32_t i = 0; i < MovedObjectCount; ++i) {
    MovedObject& m = MovedObjects[i];
    Vec3 position;
    Quat orientation;
    if (!ReadMovedObjectPose(m, &position, &orientation)) continue;

    if (const MoveHistoryNode* n = m.moveHistoryHead) {
      // Finds the last node that began by `time`. If even the head is later, the head stays chosen
      // and its start pose is used, since the test below then fails.
      for (const MoveHistoryNode* k = n->next; k && k->time <= time; k = k->next) n = k;
      position = n->start;
      if (n->acceleration > 0 && n->time < time) {
        // A scratch object, so that the step functions advance its elapsed time and not that of
        // the live record.
        MovedObject plan{};
        plan.startPosition = n->start;
        plan.targetPosition = n->target;
        plan.startVelocity = n->startVelocity;
        plan.maxSpeed = n->maxSpeed;
        plan.acceleration = n->acceleration;
        PlanMove(n->start, n->target, n->startVelocity, &plan.maxSpeed, &plan.acceleration, false,
                 &plan.moveT1, &plan.moveT2, &plan.moveT3);
        Vec3 velocity;
        StepObjectMove(plan, time - n->time, &position, &velocity);
        if (plan.moveElapsed >= plan.moveT3) position = n->target;
      }
    }
    if (const RotationHistoryNode* n = m.rotationHistoryHead) {
      for (const RotationHistoryNode* k = n->next; k && k->time <= time; k = k->next) n = k;
      orientation = n->start;
      if (n->angularAcceleration > 0 && n->time < time) {
        MovedObject plan{};
        plan.startOrientation = n->start;
        plan.targetOrientation = n->target;
        plan.maxAngularSpeed = n->maxAngularSpeed;
        plan.angularAcceleration = n->angularAcceleration;
        plan.continuousSpin = n->continuous;
        PlanRotation(n->start, n->target, n->continuous != 0, n->maxAngularSpeed, n->angularAcceleration,
                     &plan.rotT1, &plan.rotT2, &plan.rotT3);
        Vec3 w;
        if (n->continuous)
          StepObjectSpin(plan, time - n->time, &orientation, &w);
        else if (plan.rotT1 >= 0.0001f)
          StepObjectRotation(plan, time - n->time, &orientation, &w);
        if (!n->continuous && plan.rotT1 >= 0.0001f && plan.rotElapsed >= plan.rotT3) orientation = n->target;
      }
    }
    WritePose(m, position, orientation);
    // Lets SyncMovedObjectBodies bring bounds and body to the replayed pose.
    m.changed = 1;
  }
}

// ---- Publishing and script operations ------------------------------------------------

void ResetNamedObject(int32_t index) {
  // Makes the present pose the reference from which later script targets are measured, so it has
  // to run while the object stands where it belongs. The histories are not touched here.
  if (index < 0 || index >= MovedObjectCount) return;
  MovedObject& m = MovedObjects[index];
  Vec3 position;
  Quat orientation;
  if (!ReadMovedObjectPose(m, &position, &orientation)) return;
  m.moveState = m.rotationState = 0;
  m.changed = 0;
  ClearNamedObjState(m);
  m.referencePosition = m.startPosition = m.targetPosition = position;
  m.referenceOrientation = m.startOrientation = m.targetOrientation = orientation;

  RigidBody& body = MovedObjectBody[index];
  // The old shape instances go before the body is set up anew; the last call builds new ones, once
  // pose, scale and shapes are in place.
  body.FreeShapeInstances();
  body.Init();
  body.position = position * 0.1f;
  body.orientation = orientation;
  body.ownerKind = kOwnerMovedObject;
  body.groupBits = 64;
  body.collisionMask = 127;
  body.motionType = kMotionKinematic;
  body.scale = ObjectScaleOf(m);
  body.shapes = StaticObjectShape(ObjectTypeOf(m));
  body.UpdateMatrices();
  body.UpdateShapeInstances();
}

void RestoreNamedObjectsToReference() {
  for (int32_t i = 0; i < MovedObjectCount; ++i) {
    MovedObject& m = MovedObjects[i];
    // Freed before the validity test, so entries whose object is gone lose their nodes too.
    FreeHistory(m.moveHistoryHead, m.moveHistoryTail);
    FreeHistory(m.rotationHistoryHead, m.rotationHistoryTail);
    if (!ValidObject(m)) continue;
    WritePose(m, m.referencePosition, m.referenceOrientation);
    // Tested 6 units above the reference position, not at the point itself.
    const int16_t shadow =
        IsPointInShadow(m.referencePosition.x, m.referencePosition.y + 6.0f, m.referencePosition.z) ? 1 : 0;
    switch (m.kind) {
      case kMovedPlacedObject:
        PlacedObjects[m.objectIndex].shadow = shadow;
        break;
      case kMovedTrackObject:
        TrackObjects[m.objectIndex].InShadow = uint16_t(shadow);
        break;
      // ValidObject has let only the three known kinds through, so what remains is a dynamic prop.
      default:
        DynProps[m.objectIndex].shadow = shadow;
    }
    RecomputeBounds(m);
  }
}

bool NamedObjMoveToPos(int32_t index, float x, float y, float z, float maxSpeed, float maxAccel) {
  MovedObject* m = ScriptTarget(index);
  if (!m) return false;
  // Scripts use units ten times as large as the world's: a speed of 2 becomes 20 here, and the
  // offset below is scaled alike.
  maxSpeed *= 10.0f;
  maxAccel *= 10.0f;
  if (!Limits(&maxSpeed, &maxAccel)) return true;
  Vec3 position;
  Quat orientation;
  ReadMovedObjectPose(*m, &position, &orientation);
  // The offset in the object's frame at race load.
  const Vec3 offset{x * 10.0f, y * 10.0f, z * 10.0f};
  // Measured from the reference pose and not from where the object is now, so repeating a call
  // with the same offset leads to the same place.
  m->targetPosition = m->referencePosition + MulRow(offset, RotationFromQuat(m->referenceOrientation));
  m->startPosition = position;
  // Taking over the current velocity lets a new target bend a running move instead of stopping it
  // first.
  m->startVelocity = m->velocity;
  m->maxSpeed = maxSpeed;
  m->acceleration = maxAccel;
  m->moveState = -2;
  PlanObjectMotion(*m);
  RecordMove(*m, ReplayRecordClock + FrameTime);
  return true;
}

// The three angles form one rotation vector, not three turns in sequence: (0, 90, 0) is a quarter
// turn about y, while (90, 90, 0) is a single turn of about 127 degrees about the diagonal.
bool NamedObjMoveToOrient(int32_t index, float xa, float ya, float za, float maxAngSpeed, float maxAngAccel) {
  // The angles turn the object's orientation at race load.
  const Quat turn = QuatFromRotationVector(Vec3{xa, ya, za} * kDegrees);
  return RequestRotation(index, maxAngSpeed, maxAngAccel, false, [&](const MovedObject& m) {
    return QuatMulNormalized(turn, m.referenceOrientation);
  });
}

bool NamedObjRotate(int32_t index, float x, float y, float z, float maxAngSpeed, float maxAngAccel) {
  Vec3 axis{x, y, z};
  // Scaled to length 1 so that the speed limit alone sets the pace. An axis close to zero is left
  // as it is.
  if (LengthSq(axis) > 1e-6f) axis = axis * (1.0f / Length(axis));
  // A spin keeps its axis in the target.
  return RequestRotation(index, maxAngSpeed, maxAngAccel, true, [&](const MovedObject&) {
    return Quat{axis.x, axis.y, axis.z, 0};
  });
}

// Does not go through ScriptTarget, so kickable objects can explode too. An index or object that
// does not resolve is passed over silently.
void NamedObjExplode(int32_t index, float delay, bool small) {
  if (index < 0 || index >= MovedObjectCount) return;
  Vec3 position;
  Quat orientation;
  if (!ReadMovedObjectPose(MovedObjects[index], &position, &orientation)) return;
  const float q[4] = {orientation.x, orientation.y, orientation.z, orientation.w};
  float rows[9];
  QuatToMatrix3(rows, q);
  const float at[3] = {position.x, position.y, position.z};
  AddExplosion(small ? ExplosionTemplateSmall : ExplosionTemplateMedium, at, rows, 5.0f, delay);
}

// True for the very objects that ScriptTarget keeps from being moved by scripts.
bool IsNamedObjectKickable(int32_t index) {
  return index >= 0 && index < MovedObjectCount && ValidObject(MovedObjects[index]) &&
         Kickable(MovedObjects[index]);
}

// Upper and lower case count as equal, and among equal names the lowest index wins; -1 when
// nothing matches.
int32_t FindNamedObject(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < MovedObjectCount; ++i)
    if (strcasecmp(NamedObjectName(i), name) == 0) return i;
  return -1;
}

void ForgetMovedDynamicProps() {
  for (int32_t i = 0; i < MovedObjectCount; ++i) {
    MovedObject& m = MovedObjects[i];
    if (m.kind != kMovedDynamicProp) continue;
    // The entry stays in the array, so the indices of the other named objects do not shift;
    // clearing the states keeps UpdateMovedObjects from stepping it.
    m.kind = kMovedNone;
    m.moveState = m.rotationState = 0;
  }
}
