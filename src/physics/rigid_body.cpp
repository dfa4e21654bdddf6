/*
 * Derives a body's mass, matrices, world-space shape instances and bounding box from its shape
 * chain, orientation and position. After a move the order matters: UpdateMatrices turns the
 * orientation into rotation and inertia, UpdateShapeInstances places the shapes with that
 * rotation, and UpdateBounds encloses those instances and the wheels. Skipping a step leaves the
 * later ones working on old placements. The instance array belongs to the body and is released by
 * FreeShapeInstances, while the shape chain is only referenced here.
 */
#include "physics/rigid_body.h"

#include <algorithm>
#include <cmath>

#include "physics/phys_memory.h"
#include "physics/shapes.h"
#include "physics/wheel.h"

RigidBody::~RigidBody() = default;

// Overwrites the instance pointer without freeing it, so a body that already holds instances must
// go through FreeShapeInstances first.
void RigidBody::Init() {
  ownerKind = 0;
  enabled = 1;
  worldSlot = -1;
  boundsMin = boundsMax = Vec3{0, 0, 0};
  position = Vec3{0, 0, 0};
  orientation = IdentityQuat();
  rotation = IdentityMat3();
  rotationT = IdentityMat3();
  linearVelocity = angularVelocity = Vec3{0, 0, 0};
  motionType = kMotionStatic;
  actsAsStatic = 0;
  localCom = Vec3{0, 0, 0};
  mass = 0;
  invMass = 0;
  bodyInertia = IdentityMat3();
  invWorldInertia = IdentityMat3();
  worldInertia = IdentityMat3();
  friction = 1.0f;
  airDrag = 0;
  restitution = 0;
  force = torque = Vec3{0, 0, 0};
  sleepLinearSum = sleepAngularSum = Vec3{0, 0, 0};
  sleepTimer = 0;
  sleepState = kSleepAwake;
  wheelHits = 1;
  pairCentring = 0;
  triggerFlag = 0;
  touched = 0;
  triggerMask = 0;
  scale = 1.0f;
  shapes = nullptr;
  compoundId = 0;
  groupBits = 1;
  collisionMask = 0xFFFFFFFFu;
  wheelCount = 0;
  wheelsOnGround = 0;
  wheelsAttached = 0;
  wheels = nullptr;
  probeCount = 0;
  probes = nullptr;
  explosionImpulseSum = 0;
  touchingPairs = 0;
  shapeInstanceCount = 0;
  shapeInstances = nullptr;
}

// Only the first shape is asked for mass. With no shapes, or a shape that reports zero mass, the
// body becomes static. The world inertia follows at the next UpdateMatrices.
void RigidBody::SetMassFromShapes(float density, float inertiaFactor) {
  float m = 0;
  if (shapes) shapes->GetMassProperties(&bodyInertia, &m, scale, density, inertiaFactor);
  if (m > 0) {
    mass = m;
    invMass = 1.0f / m;
    motionType = kMotionDynamic;
  } else {
    mass = 0;
    invMass = 0;
    bodyInertia = IdentityMat3();
    motionType = kMotionStatic;
  }
}

void RigidBody::SetMass(float m) {
  if (motionType != kMotionDynamic) return;
  // The factor is new mass over old, so going from 1000 to 1500 scales the inertia by 1.5 too. m
  // must not be zero.
  float factor = invMass * m;
  invMass = 1.0f / m;
  mass *= factor;
  for (float& e : bodyInertia.m) e *= factor;
}

// Expects a unit quaternion, since nothing here normalises it. For z = w = 0.7071 the first row is
// (0, -1, 0), so the body's x axis points along world -y.
Mat3 RotationFromQuat(const Quat& q) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  return Mat3{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),  //
               2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),  //
               2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
}

void RigidBody::UpdateMatrices() {
  // The orientation is the source: a rotation written directly is lost here, and the lines below
  // depend on the new one.
  rotation = RotationFromQuat(orientation);
  TransposeMatrix3(rotation.m, rotationT.m);
  worldComOffset = MulRow(localCom, rotation);
  if (motionType == kMotionDynamic) {
    // Rt * I * R
    Mat3 ir;
    MulMatrix3(rotation.m, ir.m, bodyInertia.m);    // I * R
    MulMatrix3(ir.m, worldInertia.m, rotationT.m);  // Rt * (I * R)
    InvertMatrix3(worldInertia.m, invWorldInertia.m);
  } else {
    worldInertia = IdentityMat3();
    // A zero inverse means that torque cannot turn a body that is not dynamic.
    invWorldInertia = Mat3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  }
}

void RigidBody::FreeShapeInstances() {
  PhysFree(shapeInstances);
  shapeInstances = nullptr;
  shapeInstanceCount = 0;
}

bool RigidBody::UpdateShapeInstances() {
  int count = 0;
  for (CollBase* s = shapes; s; s = s->next) ++count;
  // The array is reallocated only when the chain length changes. After a failed allocation the
  // count is 0, so UpdateBounds sees no instances.
  if (count != shapeInstanceCount) {
    FreeShapeInstances();
    if (count > 0) {
      shapeInstances = static_cast<ShapeInstance*>(PhysMalloc(sizeof(ShapeInstance) * size_t(count)));
      if (!shapeInstances) return false;
      shapeInstanceCount = count;
    }
  }
  ShapeInstance* inst = shapeInstances;
  for (CollBase* s = shapes; s; s = s->next, ++inst) FillShapeInstance(inst, s, this);
  return true;
}

void FillShapeInstance(ShapeInstance* inst, CollBase* s, RigidBody* body) {
  MulMatrix3(body->rotation.m, inst->rotation.m, s->localRotation.m);  // local * body
  TransposeMatrix3(inst->rotation.m, inst->rotationT.m);
  // Scale, then rotate, then translate: local (1, 0, 0) at scale 2, unrotated, on a body at (5, 0,
  // 0) gives (7, 0, 0).
  inst->centre = MulRow(s->localPosition * body->scale, body->rotation) + body->position;
  inst->scratch = Vec3{0, 0, 0};
  inst->shape = s;
  // UpdateBounds multiplies a unit cube by this for a ball and unscaled hull bounds for a convex,
  // so both take the same path.
  inst->radiusOrScale = s->type == kShapeBall ? s->GetScaledRadius(body->scale) : body->scale;
  inst->body = body;
}

void RigidBody::UpdateBounds() {
  bool any = false;
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  auto unite = [&](const Vec3& a, const Vec3& b) {
    // The first box replaces the zeros; merging with them would stretch the bounds to the world
    // origin.
    if (!any) {
      lo = a;
      hi = b;
      any = true;
      return;
    }
    lo = MinVec(lo, a);
    hi = MaxVec(hi, b);
  };
  for (int i = 0; i < shapeInstanceCount; ++i) {
    const ShapeInstance& inst = shapeInstances[i];
    Vec3 a, b;
    switch (inst.shape->type) {
      case kShapeBall:
        a = Vec3{-1, -1, -1};
        b = Vec3{1, 1, 1};
        break;
      case kShapeConvex:
        // The maximum is passed before the minimum.
        GetConvexWorldBounds(&inst, &b, &a, static_cast<const Convex*>(inst.shape));
        break;
      case kShapeTriMesh:
        a = Vec3{-1e6f, -1e6f, -1e6f};
        b = Vec3{1e6f, 1e6f, 1e6f};
        break;
      case kShapePlane: {
        a = Vec3{-1e8f, -1e8f, -1e8f};
        b = Vec3{1e8f, 1e8f, 1e8f};
        // Keep the half space behind the plane when it faces along an axis.
        Vec3 n = Row(inst.rotation, 1);
        // Ordered x, z, y to match comp, so index k means the same axis in all three arrays.
        float* amin[3] = {&a.x, &a.z, &a.y};
        float* amax[3] = {&b.x, &b.z, &b.y};
        const float comp[3] = {n.x, n.z, n.y};
        // For a normal of (0, 1, 0), k = 2 sets b.y to 0: the box ends at the plane's height and
        // extends far below. A tilted plane keeps the full box.
        for (int k = 0; k < 3; ++k) {
          if (comp[k] < -0.9999f) {
            *amin[k] = 0;
            break;
          }
          if (comp[k] > 0.9999f) {
            *amax[k] = 0;
            break;
          }
        }
        break;
      }
      default:
        // Skips the merge below, because a and b were not set.
        continue;
    }
    unite(a * inst.radiusOrScale + inst.centre, b * inst.radiusOrScale + inst.centre);
  }
  // Without shapes the box starts as a point at the body.
  if (!any) lo = hi = position;
  // Every wheel reaches down to the bottom of its tyre at full extension, as
  // far as its ray looks for ground: a body resting on its wheels on top of
  // another body keeps meeting it there.
  for (int i = 0; i < wheelCount; ++i) {
    const PhysWheel& w = wheels[i];
    Vec3 bottom =
        MulRow(w.mountPoint + w.suspensionAxis * (w.extendedLength - w.radius), rotation) + position;
    lo = MinVec(lo, bottom);
    hi = MaxVec(hi, bottom);
  }
  boundsMin = lo;
  boundsMax = hi;
}
