// Water forces on the hull vertices under the surface, and splashes.

#include "physics/water.h"

#include <cmath>

#include "frame/random.h"
#include "physics/physics_hooks.h"
#include "physics/rigid_body.h"
#include "physics/shapes.h"
#include "state/engine_frame.h"

WaterOwnerPass WaterOwnerPasses[kWaterOwnerKinds] = {nullptr, nullptr, nullptr, nullptr};
WaterHeightOf WaterHeightOfOwner[kWaterOwnerKinds] = {nullptr, nullptr, nullptr, nullptr};

namespace {

constexpr uint32_t kSplashColour = 0xE0F0FF;

// Splashes around the body while it moves fast enough through the surface.
void ThrowSplashes(const RigidBody* b, float waterHeight, float* splashClock, float dt) {
  const Vec3& v = b->linearVelocity;
  const float speed = Length(v);
  float interval = 1.0f / (speed * b->mass * 0.01f + 0.001f);
  if (interval < 0.001f) interval = 0.001f;
  const float now = ReplayRecordClock;
  float clock = *splashClock;
  if (clock < now - dt) clock = now - dt;
  if (clock > now + interval) clock = now + interval;
  *splashClock = clock;
  if (!(interval < 0.05f && speed > 2.0f && now > *splashClock)) return;

  const float rise = std::sqrt(std::fabs(v.y));
  auto around = [&](float* p) {
    p[0] = b->position.x * 10.0f + RandomFloat() - 0.5f;
    p[1] = waterHeight;
    p[2] = b->position.z * 10.0f + RandomFloat() - 0.5f;
  };
  // Every draw in its own statement: the order of the draws is part of the
  // replay's determinism.
  auto spread = [rise] { return (2 * RandomFloat() - 1) * rise; };
  do {
    float p[3], vel[3];
    around(p);
    vel[0] = v.x + spread();
    vel[1] = 0;
    vel[2] = v.z + spread();
    const float ringLife = 0.25f + 0.5f * RandomFloat();
    if (g_PhysicsHooks.splashParticle)
      g_PhysicsHooks.splashParticle(p, vel, 3, 2, ringLife, kSplashColour, false);
    for (int k = 0; k < 2; ++k) {
      around(p);
      const float fx = 0.2f + 0.8f * RandomFloat();
      vel[0] = fx * v.x;
      vel[0] += spread();
      vel[1] = 2 + 4 * RandomFloat();
      const float fz = 0.2f + 0.8f * RandomFloat();
      vel[2] = fz * v.z;
      vel[2] += spread();
      const float columnLife = 0.5f * (1 + RandomFloat());
      if (g_PhysicsHooks.splashParticle)
        g_PhysicsHooks.splashParticle(p, vel, 3, 2, columnLife, kSplashColour, true);
    }
    *splashClock += interval;
  } while (!(*splashClock > now));
}

}  // namespace

bool ApplyWaterForces(RigidBody* b, float* waterHeight, float* splashClock, float dt) {
  if (!b->enabled || b->sleepState >= kSleepAsleep) return false;
  if (*waterHeight <= kNoWaterHeight) return false;

  int32_t total = 0;
  for (const CollBase* s = b->shapes; s; s = s->next)
    if (s->type == kShapeConvex) total += static_cast<const Convex*>(s)->vertexCount;

  const bool heavy = b->mass >= 500.0f;
  const float k = total > 0 ? b->mass * dt / float(total) * (heavy ? 1.3333334f : 1.0f) : 0.0f;
  const float surface = *waterHeight * 0.1f - b->position.y;  // relative to the body
  const float lift = heavy ? 2.0f : -(1.5f - 0.002f * b->mass);

  int32_t under = 0, nearSurface = 0;
  for (const CollBase* s = b->shapes; s; s = s->next) {
    if (s->type != kShapeConvex) continue;
    const Convex* hull = static_cast<const Convex*>(s);
    const Vec3 origin = MulRow(s->localPosition, b->rotation);
    // No vertex lies farther than the hull's own radius from its origin. (The
    // chain's bounding radius is only worked out for collision files: a box
    // made in place would float only once the water reached its middle.)
    if (!(surface > origin.y - hull->hullRadius)) continue;
    Mat3 toWorld;
    MulMatrix3(b->rotation.m, toWorld.m, s->localRotation.m);  // local rotation * body rotation
    for (int32_t i = 0; i < hull->vertexCount; ++i) {
      const Vec3 offset = origin + MulRow(hull->vertices[i], toWorld);
      if (!(surface > offset.y)) continue;
      float immersion = 2.0f * (surface - offset.y);
      if (immersion > 1) immersion = 1;
      const Vec3 r = offset - b->worldComOffset;
      const Vec3 q = b->linearVelocity + Cross(r, b->angularVelocity);
      // Drag grows with the distance from the body's reference point.
      const float d = Length(offset);
      float j = d > 2.2f ? 1.0f + 0.02f * (d - 2.2f) : (d > 0.2f ? 0.5f * d - 0.1f : 0.0f);
      j *= -1.5f;
      const float sk = immersion * k;
      const Vec3 p{q.x * j * sk, (12.0f + q.y * j + lift) * sk, q.z * j * sk};
      b->linearVelocity += p * b->invMass;
      b->angularVelocity += MulCol(b->invWorldInertia, Cross(p, r));
      ++under;
      if (offset.y > surface - 0.3f) ++nearSurface;
    }
  }
  if (under == 0) {
    *waterHeight = kNoWaterHeight;
    *splashClock = 0;
    return false;
  }
  if (under < total || nearSurface > 0) ThrowSplashes(b, *waterHeight, splashClock, dt);
  return true;
}

void ApplyWaterForcesToAll() {
  const float dt = FrameTime;
  for (WaterOwnerPass pass : WaterOwnerPasses)
    if (pass) pass(dt);
}
