// Wheels: suspension, anti-roll coupling, tyre model with a friction circle,
// drive and brake torques and wheel spin.

#include "physics/wheel.h"

#include <cmath>

#include "physics/collision/contact.h"
#include "physics/rigid_body.h"
#include "physics/solver.h"
#include "physics/world.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// The wheel of a wheel contact (body A's), or null for a bad wheel number.
PhysWheel* WheelOf(const PhysContact* c) {
  const RigidBody* a = c->bodyA;
  if (!a || c->wheelIndex < 0 || c->wheelIndex >= a->wheelCount || !a->wheels) return nullptr;
  return &a->wheels[c->wheelIndex];
}

// The contact normal turned to point along the suspension axis, away from the
// ground.
Vec3 WheelNormal(const PhysContact* c, const Vec3& axis) {
  return Dot(c->normal, axis) < 0 ? -c->normal : c->normal;
}

inline float InverseInertia(const PhysWheel& w) {
  return w.inertia > 0 ? 1.0f / w.inertia : 0.0f;
}

// Applies p to A and -p to B when B is dynamic.
void ApplyPair(PhysicsWorld* world, PhysContact* c, const Vec3& p) {
  world->SolverApplyImpulse(c->bodyA, p, c->offsetA);
  if (IsDynamicBody(c->bodyB)) world->SolverApplyImpulse(c->bodyB, -p, c->offsetB);
}

// Removes the part of the force g along `axis` beyond `limit` from g and the
// matching impulse from i.
void ClampAlong(const Vec3& axis, float limit, float dt, Vec3* g, Vec3* i) {
  float b = Dot(axis, *g);
  if (std::fabs(b) <= limit) return;
  float h = limit > 0.001f ? b * (1.0f - limit / std::fabs(b)) : b;
  *g -= axis * h;
  *i -= axis * (h * dt);
}

}  // namespace

void UpdatePhysWheel(PhysWheel* wheel, RigidBody* body, float dt) {
  PhysWheel& w = *wheel;
  w.spinAngle = std::fmod(w.spinAngle + w.spinRate * dt, kTwoPi);
  if (w.spinAngle < 0) w.spinAngle += kTwoPi;
  if (!(w.spinAngle < kTwoPi)) w.spinAngle = 0;  // a NaN spin or the rounding of a tiny negative angle

  if (body->sleepState < kSleepAsleep) {
    if (!w.onGround) {
      w.suspensionLength = w.extendedLength;
      w.load = 0;
      w.suspensionForce = 0;
    }
    w.unclampedLength = w.suspensionLength;
    if (w.suspensionLength > w.compressedLength) w.suspensionLength = w.compressedLength;
  }
  w.worldCentre =
      MulRow(w.mountPoint + w.suspensionAxis * w.suspensionLength, body->rotation) + body->position;

  const Quat spin = QuatFromRotationVector(Vec3{-w.spinAngle, 0, 0});
  const Quat steer = QuatFromRotationVector(Vec3{0, w.axleDirection.z, -w.axleDirection.y});
  Quat q = QuatMulNormalized(w.baseOrientation, spin);
  q = QuatMulNormalized(q, steer);
  w.worldOrientation = QuatMulNormalized(q, body->orientation);
  w.worldRotation = RotationFromQuat(w.worldOrientation);
}

void PrepareWheelContact(PhysicsWorld* /*world*/, PhysContact* c) {
  PhysWheel* wheel = WheelOf(c);
  if (!wheel) return;
  const RigidBody* a = c->bodyA;
  const Vec3 axis = MulRow(wheel->suspensionAxis, a->rotation);

  float length = wheel->suspensionLength;
  const float lo = wheel->extendedLength - 0.5f, hi = wheel->compressedLength + 0.5f;
  float clamped = length < lo ? lo : (length > hi ? hi : length);
  if (clamped != length) {
    c->point += axis * (clamped - length);
    c->offsetA = c->point - CentreOfMass(a);
    if (c->bodyB) c->offsetB = c->point - CentreOfMass(c->bodyB);
    wheel->suspensionLength = clamped;
  }
  const Vec3 n = WheelNormal(c, axis);
  wheel->axisVelocity = Dot(axis, c->approachVelocity);
  wheel->normalVelocity = Dot(n, c->approachVelocity);
  wheel->contactPoint = c->point;
}

void PrepareTyres(PhysicsWorld* world) {
  const float dt = world->dt;
  for (int32_t i = 0; i < world->contactCount; ++i) {
    PhysContact* c = &world->contacts[i];
    if (!c->wheelFlag) continue;
    PhysWheel* wheel = WheelOf(c);
    if (!wheel) continue;
    PhysWheel& w = *wheel;
    RigidBody* a = c->bodyA;
    RigidBody* b = c->bodyB;
    const bool bDynamic = IsDynamicBody(b);

    const Vec3 axis = MulRow(w.suspensionAxis, a->rotation);
    const Vec3 axle = MulRow(w.axleDirection, a->rotation);
    const Vec3 n = WheelNormal(c, axis);
    const float cosine = Dot(axis, n);
    const float springCosine = cosine < 0.2f ? 0.2f : cosine;

    w.bottomedOut = w.suspensionLength > w.compressedLength ? 1 : 0;
    w.bumpStopImpulse = 0;

    // Spring compression with the anti-roll coupling of the axle partner.
    const float travel = w.compressedLength - w.extendedLength;
    const float invTravel = travel != 0 ? 1.0f / travel : 0.0f;
    float k = (w.suspensionLength - w.springRestLength) * invTravel;
    k = k < 0 ? 0 : (k > 1 ? 1 : k);
    const int32_t partnerIndex = c->wheelIndex ^ 1;
    const PhysWheel& partner = partnerIndex < a->wheelCount ? a->wheels[partnerIndex] : w;
    const float q =
        2 * k * k + (w.suspensionLength - partner.suspensionLength) * invTravel * w.antiRollRate * 0.25f;
    c->depth = q;

    float force = w.damperRate * w.normalVelocity + w.springRate * q / springCosine;
    if (force < 0) force = 0;
    if (bDynamic && b->touchingPairs <= 1) {
      // A light body alone under the wheel is not pushed away faster than the
      // spring's energy allows.
      float limit = std::sqrt(q * q * w.springRate * 0.5f * b->invMass * 2.0f) * b->mass / dt;
      if (force > limit) force = limit;
    }
    w.tyreForce = Vec3{0, 0, 0};
    w.suspensionForce = force;
    w.load = (w.load + force) * 0.5f;
    if (w.load < 0) w.load = 0;

    ApplyPair(world, c, n * (force * dt));
    w.onGround = 1;
    w.contactNormal = n;
    w.contactPoint = c->point;

    // Tyre frame: the lateral axis lies in the ground plane.
    const float axleUp = Dot(axle, n);
    Vec3 lateral = std::fabs(axleUp) > std::fabs(cosine) ? axis - n * cosine : axle - n * axleUp;
    lateral = NormalizeSafe(lateral);
    w.lateralAxis = lateral;
    w.forwardAxis = Cross(lateral, n);

    if (w.rollingResistance > 0) {
      Vec3 g = c->approachVelocity - n * Dot(n, c->approachVelocity);
      float speed = Length(g);
      if (speed > 0.001f) {
        float slow = 0.1f * speed;
        if (slow > 1) slow = 1;
        world->SolverApplyImpulse(a, g * (slow * w.rollingResistance * w.load * dt / speed), c->offsetA);
      }
    }

    const Mat3& kab = c->pointMatrix;
    w.lateralMass = 1.0f / PointMatrixQuadratic(kab, w.lateralAxis);
    w.normalMass = 1.0f / PointMatrixQuadratic(kab, n);
    w.forwardMass = 1.0f / PointMatrixQuadratic(kab, w.forwardAxis);
    float groundTerm = 0;
    if (bDynamic) {
      Mat3 kb{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
      AddPointMatrix(b, c->offsetB, &kb);
      groundTerm = PointMatrixQuadratic(kb, w.forwardAxis);
    }
    const float spinTerm = InverseInertia(w) + groundTerm;
    w.spinMass = w.inertia > 0 && spinTerm > 0 ? 1.0f / spinTerm : 0.0f;
  }
}

void AdvanceWheelSpin(PhysWheel* wheel, float dt) {
  PhysWheel& w = *wheel;
  const float invInertia = InverseInertia(w);
  w.brakeBudget = w.brakeTorque * dt;
  w.spinRate += w.driveTorque * invInertia * dt;
  // The brake takes angular momentum up to its budget.
  float t = w.spinRate * w.inertia;
  if (std::fabs(t) > w.brakeBudget) t = std::copysign(w.brakeBudget, t);
  w.brakeBudget -= std::fabs(t);
  w.spinRate -= t * invInertia;
}

bool TyreStep(PhysicsWorld* world, PhysContact* c, float f, int pass, float dt) {
  PhysWheel* wheel = WheelOf(c);
  if (!wheel) return false;
  PhysWheel& w = *wheel;
  RigidBody* a = c->bodyA;
  RigidBody* b = c->bodyB;
  const Vec3 n = c->normal;  // from A into the ground
  const Vec3 up = w.contactNormal;

  const Vec3 r = world->SolverPointVelocity(b, c->offsetB) - world->SolverPointVelocity(a, c->offsetA);
  w.contactVelocity = r;

  // Bump stop: a bottomed-out suspension stops the approach like a contact.
  const float closing = Dot(n, r);
  if (w.bottomedOut && closing < 0) {
    const float j = f * w.normalMass * closing;
    w.bumpStopImpulse += j;
    ApplyPair(world, c, n * j);
  }

  // Lateral skid from the side speed against the rolling speed.
  const float side = Dot(w.lateralAxis, r);
  const float roll = w.radius * w.spinRate;
  const float sigma =
      (std::fabs(side) + 0.0001f) / (std::sqrt(roll * roll + side * side) + 0.0001f) * w.skidFactor * 2.0f;
  w.lateralSkidSq = sigma;
  w.lateralSkid = std::sqrt(sigma);

  if (pass == 0) {
    float e = sigma > 1 ? 2.0f - sigma * sigma : std::sqrt(sigma);
    if (e < 0) e = 0;
    if (roll * side < 0) e = -e;
    ApplyPair(world, c, up * (w.load * w.skidLiftFactor * e * w.grip * dt * 0.09f));
  }

  const float along = Dot(w.forwardAxis, r);
  const float lambda =
      (std::fabs(roll + along) + 0.0001f) / (std::fabs(along) + 0.0001f) * w.skidFactor * 2.0f;
  w.longitudinalSkid = lambda;

  const float sqrtSigma = std::sqrt(sigma), sqrtLambda = std::sqrt(lambda);
  const float lateralLimit = (sqrtSigma < 1 ? sqrtSigma : 1.0f) * w.grip * w.load;
  const float longitudinalLimit = (sqrtLambda < 1 ? sqrtLambda : 1.0f) * w.grip * w.load;
  const float totalLimit = w.grip * w.load;
  const float m = w.lateralMass < w.forwardMass ? w.lateralMass : w.forwardMass;

  // Brake: the forward impulse it can hold against the rolling one.
  float brake = w.brakeBudget / w.radius;
  float rolling = m * (roll + along);
  if (totalLimit * dt > brake) {
    brake = std::copysign(brake, rolling);
    if (std::fabs(brake) < std::fabs(rolling)) rolling = w.spinMass / m * (rolling - brake) + brake;
  }

  Vec3 impulse = w.lateralAxis * (f * m * side) + w.forwardAxis * (f * rolling);
  Vec3 force = w.tyreForce + impulse * (1.0f / dt);
  ClampAlong(w.lateralAxis, lateralLimit, dt, &force, &impulse);
  ClampAlong(w.forwardAxis, longitudinalLimit, dt, &force, &impulse);
  const float g2 = LengthSq(force);
  if (g2 > totalLimit * totalLimit) {
    const float h = totalLimit > 0.001f ? 1.0f - totalLimit / std::sqrt(g2) : 1.0f;
    impulse -= force * (h * dt);
    force -= force * h;
  }
  w.tyreForce = force;
  ApplyPair(world, c, impulse);

  // What the brake does not hold turns the wheel.
  float driven = Dot(w.forwardAxis, impulse);
  if (std::fabs(brake) < std::fabs(driven)) {
    w.spinRate -= w.radius * InverseInertia(w) * (driven - brake);
    driven = brake;
  }
  w.brakeBudget -= std::fabs(driven) * w.radius;
  if (w.brakeBudget < 0) w.brakeBudget = 0;
  return true;
}
