// The contact solver: one contact point at a time with the full 3x3 point
// impulse matrix of the two bodies, Coulomb friction by projection onto the
// friction cone, a restitution stage and relaxed resting-contact passes.

#include <cmath>

#include "frame/sort.h"
#include "physics/collision/contact.h"
#include "physics/joint.h"
#include "physics/phys_memory.h"
#include "physics/wheel.h"
#include "physics/world.h"

namespace {

constexpr int kMaxPasses = 30;
constexpr float kContactStiffness = 9.81f * 0.6666f;

inline bool IsDynamic(const RigidBody* b) {
  return b && b->motionType == kMotionDynamic;
}

inline Vec3 CentreOfMass(const RigidBody* b) {
  return b->position + b->worldComOffset;
}

// Velocity of the body point at offset r from the centre of mass: v + r x w.
inline Vec3 PointVelocity(const RigidBody* b, const Vec3& r) {
  return b->linearVelocity + Cross(r, b->angularVelocity);
}

inline Vec3 RelativeVelocity(const PhysContact& c) {
  Vec3 va = PointVelocity(c.bodyA, c.offsetA);
  return c.bodyB ? PointVelocity(c.bodyB, c.offsetB) - va : -va;
}

inline void ApplyImpulse(RigidBody* b, const Vec3& p, const Vec3& r) {
  b->linearVelocity += p * b->invMass;
  b->angularVelocity += MulCol(b->invWorldInertia, Cross(p, r));
}

// K = invMass * E - [r]x * invI * [r]x; zero for a body that does not move.
void AddPointMatrix(const RigidBody* b, const Vec3& r, Mat3* k) {
  if (b->invMass == 0) return;
  const float cr[9] = {0, -r.z, r.y, r.z, 0, -r.x, -r.y, r.x, 0};
  Mat3 t;  // invI * [r]x
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      t.m[i * 3 + j] = b->invWorldInertia.m[i * 3] * cr[j] + b->invWorldInertia.m[i * 3 + 1] * cr[3 + j] +
                       b->invWorldInertia.m[i * 3 + 2] * cr[6 + j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      k->m[i * 3 + j] -= cr[i * 3] * t.m[j] + cr[i * 3 + 1] * t.m[3 + j] + cr[i * 3 + 2] * t.m[6 + j];
  k->m[0] += b->invMass;
  k->m[4] += b->invMass;
  k->m[8] += b->invMass;
}

// The impulse on the friction cone's surface that gives the normal target c
// (scaled by f) along q = n - mu * (tangent direction).
inline Vec3 ConeImpulse(const PhysContact& c, const Vec3& tangent, float scaledTarget) {
  Vec3 q = c.normal - NormalizeSafe(tangent) * c.friction;
  return q * (scaledTarget / Dot(c.normal, MulCol(c.pointMatrix, q)));
}

inline bool OutsideCone(const PhysContact& c, const Vec3& p) {
  float pn = Dot(p, c.normal);
  float mu = c.friction * pn;
  return LengthSq(p - c.normal * pn) > mu * mu;
}

inline void ApplyContactImpulse(PhysContact& c, const Vec3& p, bool bOnlyIfDynamic) {
  ApplyImpulse(c.bodyA, p, c.offsetA);
  if (c.bodyB && (!bOnlyIfDynamic || IsDynamic(c.bodyB))) ApplyImpulse(c.bodyB, -p, c.offsetB);
  c.accumulatedImpulse += p;
}

}  // namespace

void PhysicsWorld::Solve(float dtStep) {
  // 1. Contact preparation.
  bool anyWheelContact = false;
  for (int32_t i = 0; i < contactCount; ++i) {
    PhysContact& c = contacts[i];
    RigidBody* a = c.bodyA;
    RigidBody* b = c.bodyB;
    if (b && (a->pairCentring || b->pairCentring) && a->wheelsOnGround > 0 && b->wheelsOnGround > 0) {
      Vec3 e = (CentreOfMass(a) + CentreOfMass(b)) * 0.5f - c.point;
      if (LengthSq(e) > 0.25f) e = NormalizeSafe(e) * 0.5f;
      c.point += (e - c.normal * Dot(e, c.normal)) * 0.5f;
    }
    c.friction = b ? (a->friction < b->friction ? a->friction : b->friction) : a->friction;
    c.restitution = b ? (a->restitution + b->restitution) * 0.5f : a->restitution;
    c.offsetA = c.point - CentreOfMass(a);
    c.offsetB = b ? c.point - CentreOfMass(b) : Vec3{0, 0, 0};
    c.approachVelocity = RelativeVelocity(c);
    c.accumulatedImpulse = Vec3{0, 0, 0};
    c.pointMatrix = Mat3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    AddPointMatrix(a, c.offsetA, &c.pointMatrix);
    if (b) AddPointMatrix(b, c.offsetB, &c.pointMatrix);
    InvertMatrix3(c.pointMatrix.m, c.invPointMatrix.m);
    c.wheelFlag = ((c.flags >> 24) & 0x0F) == kFeatureWheel ? 1 : 0;
    c.wheelIndex = int32_t(c.flags & 0xFFFF);
    if (c.wheelFlag) {
      anyWheelContact = true;
      PrepareWheelContact(this, &c);
    } else {
      c.depth += 0.005f;
      // A light wheel-less body wedged between a vehicle and something else
      // slides along the vehicle.
      if (b) {
        if (a->wheelCount > 0 && b->wheelCount == 0 && b->touchingPairs > 1 && b->mass < 100 && IsDynamic(b))
          c.friction = 0;
        else if (b->wheelCount > 0 && a->wheelCount == 0 && a->touchingPairs > 1 && a->mass < 100 &&
                 IsDynamic(a))
          c.friction = 0;
      }
    }
  }

  // 2. Joints.
  PrepareJoints(this, dtStep);

  // 3. Collision passes: restitution until nothing approaches.
  collisionPasses = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    ++collisionPasses;
    bool applied = false;
    for (int32_t i = 0; i < contactCount; ++i) {
      PhysContact& c = contacts[i];
      if (c.wheelFlag || c.restitution == 0) continue;
      Vec3 d = RelativeVelocity(c);
      float bn = Dot(d, c.normal);
      if (bn > -0.05f) continue;
      const float e = c.restitution;
      Vec3 p = MulCol(c.invPointMatrix, d + c.normal * (e * bn));
      if (OutsideCone(c, p)) p = ConeImpulse(c, d - c.normal * bn, (1.0f + e) * bn);
      ApplyContactImpulse(c, p, true);
      applied = true;
    }
    if (!applied) break;
    JointPass(this, dtStep);
  }

  // 4, 5. Tyres and wheel spin (every wheeled body is on the live list).
  if (anyWheelContact) PrepareTyres(this);
  for (int32_t i = 0; i < liveCount; ++i) {
    RigidBody* b = slots[liveSlots[i]].body;
    if (!b || !b->enabled || b->wheelCount == 0) continue;
    for (int32_t w = 0; w < b->wheelCount; ++w) {
      PhysWheel& wheel = b->wheels[w];
      if (b->sleepState != kSleepAsleep)
        AdvanceWheelSpin(&wheel, dtStep);
      else if (std::fabs(wheel.driveTorque) > 1.0f)
        b->sleepState = kSleepAsleepDriven;
    }
  }

  // 6. Main passes.
  SortFloatPair* order = nullptr;
  if (contactCount > 0) {
    order = static_cast<SortFloatPair*>(PhysMalloc(sizeof(SortFloatPair) * size_t(contactCount)));
    if (order)
      for (int32_t i = 0; i < contactCount; ++i) order[i] = SortFloatPair{0, i};
  }
  contactPasses = 0;
  for (int pass = 0;; ++pass) {
    ++contactPasses;
    if (pass == 0) {
      for (int32_t i = 0; i < liveCount; ++i) {
        RigidBody* b = slots[liveSlots[i]].body;
        if (!b || !b->enabled || b->sleepState >= kSleepAsleep || b->motionType != kMotionDynamic) continue;
        b->linearVelocity += b->force * (dtStep * b->invMass);
        b->angularVelocity += MulCol(b->invWorldInertia, b->torque * dtStep);
        float speed = Length(b->linearVelocity);
        if (speed > 0.001f) {
          float drag = b->airDrag * speed * speed * 0.6f * b->invMass * dtStep;
          if (drag > speed) drag = speed;
          b->linearVelocity -= b->linearVelocity * (drag / speed);
        }
      }
    }

    float relax = -float(29 - pass) / 30.0f;
    if (relax > -0.66f) relax = -0.66f;
    const float f = 1.0f + relax;

    if (order && pass <= 3) {
      for (int32_t k = 0; k < contactCount; ++k) {
        const PhysContact& c = contacts[order[k].value];
        order[k].key =
            c.wheelFlag ? -1000.0f + float(order[k].value) : c.depth + Dot(c.normal, RelativeVelocity(c));
      }
      HeapSortKeyPairs(order, contactCount);
    }

    bool applied = false;
    for (int32_t k = 0; k < contactCount; ++k) {
      PhysContact& c = contacts[order ? order[k].value : k];
      if (c.wheelFlag) {
        applied |= TyreStep(this, &c, f, pass, dtStep);
        continue;
      }
      Vec3 d = RelativeVelocity(c);
      float predicted = Dot(c.normal, d) * dtStep + c.depth;
      Vec3 t = d + c.normal * (predicted * kContactStiffness);
      float target = Dot(t, c.normal);
      if (target > -0.001f) continue;
      t += c.normal * (target * relax);
      Vec3 p = MulCol(c.invPointMatrix, t);
      if (OutsideCone(c, p)) {
        float tn = Dot(t, c.normal);
        p = ConeImpulse(c, t - c.normal * tn, f * tn);
      }
      ApplyContactImpulse(c, p, false);
      applied = true;
    }
    bool joints = JointPass(this, dtStep);
    if (!(joints || applied || pass <= 3) || pass + 1 >= kMaxPasses) break;
  }
  PhysFree(order);
}

void PhysicsWorld::ReportContacts() {
  if (!contactCallback) return;
  int32_t i = 0;
  while (i < contactCount) {
    int32_t end = i + 1;
    while (end < contactCount && contacts[end].bodyA == contacts[i].bodyA &&
           contacts[end].bodyB == contacts[i].bodyB)
      ++end;
    ContactReport report{};
    report.bodyA = contacts[i].bodyA;
    report.bodyB = contacts[i].bodyB;
    int32_t n = 0;
    Vec3 normalSum{0, 0, 0};
    for (int32_t k = i; k < end; ++k) {
      const PhysContact& c = contacts[k];
      if (c.wheelFlag) continue;
      report.point += c.point;
      report.impulse += c.accumulatedImpulse;
      normalSum += c.normal;
      report.velocityChange += c.approachVelocity - RelativeVelocity(c);
      report.approachVelocity -= c.approachVelocity;
      ++n;
    }
    if (n > 0) {
      float inv = 1.0f / float(n);
      report.point *= inv;
      report.velocityChange *= inv;
      report.approachVelocity *= inv;
      report.normal = NormalizeSafe(normalSum);
      contactCallback(&report);
    }
    i = end;
  }
}
