// The world step, the integration of one body, islands and sleeping.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "physics/collision/level_mesh.h"
#include "physics/phys_memory.h"
#include "physics/shapes.h"
#include "physics/solver_internal.h"
#include "physics/wheel.h"
#include "physics/world.h"
#include "platform/clock.h"

namespace {

constexpr float kSleepLinearLimit = 0.15f;   // squared motion sum
constexpr float kSleepAngularLimit = 0.01f;  // squared rotation sum
constexpr float kSleepyAfter = 1.5f;         // seconds of low motion
constexpr float kIslandSleepAfter = 0.5f;    // seconds of a whole sleepy island
constexpr float kFallenOutY = -2048.0f;
constexpr int32_t kIslandAsleepTouched = 3;  // only between island building and the wake check

// Integer key that orders like the float: negative values get their low 31
// bits inverted.
inline int32_t SapKey(float f) {
  int32_t k = std::bit_cast<int32_t>(f);
  return k < 0 ? k ^ 0x7FFFFFFF : k;
}

// The fields of a body the step's first pass reads, spread over its record:
// fetched a few slots ahead, since the owners' records lie far apart and the
// walk would otherwise wait on every body in turn.
inline void PrefetchStepFields(const RigidBody* b) {
  __builtin_prefetch(&b->boundsMin);
  __builtin_prefetch(&b->motionType);
  __builtin_prefetch(&b->sleepState);
  __builtin_prefetch(&b->touchingPairs);
}
constexpr int kPrefetchAhead = 6;

inline void Refresh(RigidBody* b) {
  b->UpdateMatrices();
  b->UpdateShapeInstances();
  b->UpdateBounds();
}

}  // namespace

void RigidBody::Integrate(float dtStep) {
  if (!enabled) {
    linearVelocity = angularVelocity = Vec3{0, 0, 0};
    Refresh(this);
    return;
  }
  if (motionType != kMotionDynamic) {
    Refresh(this);
    return;
  }
  if (sleepState < kSleepAsleep) {
    position += linearVelocity * dtStep;
    Mat3 oldRotation = rotation;
    orientation = QuatMulNormalized(orientation, QuatFromRotationVector(angularVelocity * dtStep));
    UpdateMatrices();
    // Turn about the centre of mass, not the reference point.
    position += MulRow(localCom, oldRotation) - MulRow(localCom, rotation);
    UpdateShapeInstances();
    UpdateBounds();

    if (wheelCount == 0) {
      sleepLinearSum += linearVelocity * dtStep;
      sleepAngularSum += angularVelocity * dtStep;
      if ((LengthSq(sleepLinearSum) < kSleepLinearLimit && LengthSq(sleepAngularSum) < kSleepAngularLimit) ||
          position.y < kFallenOutY) {
        sleepTimer += dtStep;
        if (sleepTimer > kSleepyAfter) sleepState = kSleepSleepy;
      } else {
        sleepTimer = 0;
        sleepLinearSum = sleepAngularSum = Vec3{0, 0, 0};
        sleepState = kSleepAwake;
      }
    }
  }

  wheelsOnGround = 0;
  wheelsAttached = 0;
  for (int32_t i = 0; i < wheelCount; ++i) {
    UpdatePhysWheel(&wheels[i], this, dtStep);
    if (!wheels[i].lost) ++wheelsAttached;
    if (wheels[i].onGround) ++wheelsOnGround;
  }
}

void PhysicsWorld::BeginContacts() {
  // The contact array stays from step to step; it only grows.
  contactCapacityHint = contactCount + 64;
  contactCount = 0;
  // Sleeping bodies are off the live list; their wheels and probes keep their
  // state. The explosion sums, touching-pair counts and touched flags of every
  // body were cleared by the step's first pass.
  for (int32_t i = 0; i < liveCount; ++i) {
    RigidBody* b = slots[liveSlots[i]].body;
    if (!b || b->sleepState >= kSleepAsleep) continue;
    for (int32_t w = 0; w < b->wheelCount; ++w) {
      b->wheels[w].onGround = 0;
      b->wheels[w].bottomedOut = 0;
      b->wheels[w].contactIndex = -1;
    }
    if (b->sleepState == kSleepAwake)
      for (int32_t p = 0; p < b->probeCount; ++p) b->probes[p].hit = 0;
  }
  // Only the noted slots have contacts in their lists.
  for (int32_t i = 0; i < linkedSlotCount; ++i) {
    BodySlot& slot = slots[linkedSlots[i]];
    slot.firstContactLower = slot.firstContactHigher = -1;
  }
  linkedSlotCount = 0;
  KeepSleepingIslands();
}

void PhysicsWorld::KeepSleepingIslands() {
  // Sleeping islands already packed at the start stay where they are; their
  // members keep their island index.
  int32_t kept = 0;
  int32_t offset = 0;
  for (; kept < islandCount; ++kept) {
    const PhysIsland& isl = islands[kept];
    if (isl.state < 2 || isl.memberCount <= 0 || isl.firstMember != offset) break;
    offset += isl.memberCount;
  }
  // Nothing else to do when every island sleeps where it was (only members
  // of islands past `kept` have an index that high).
  if (kept == islandCount) {
    touchedIslandCount = 0;
    return;
  }
  // Every other slot leaves its island...
  seedSlotsValid = false;
  for (int32_t s = 0; s < slotCapacity; ++s)
    if (slots[s].island >= kept) slots[s].island = -1;
  // ...and later sleeping islands move down; all others are dropped.
  for (int32_t i = kept; i < islandCount; ++i) {
    PhysIsland isl = islands[i];
    if (isl.state != 2 || isl.memberCount <= 0) continue;
    for (int32_t k = 0; k < isl.memberCount; ++k) {
      int32_t s = islandMembers[isl.firstMember + k];
      islandMembers[offset + k] = s;
      slots[s].island = kept;
    }
    islands[kept] = PhysIsland{offset, isl.memberCount, isl.state};
    offset += isl.memberCount;
    ++kept;
  }
  islandCount = kept;
  touchedIslandCount = 0;
}

void PhysicsWorld::BuildIslands() {
  if (bodyCount == 0) return;
  const int32_t kept = islandCount;
  int32_t write = kept > 0 ? islands[kept - 1].firstMember + islands[kept - 1].memberCount : 0;

  // Seeds in slot order: from the first pass's list of slots without an
  // island when no slot has left one since (members of sleeping islands
  // are then never seeds), else from the whole active list.
  const bool fromList = seedSlotsValid;
  seedSlotsValid = false;
  int32_t nextSeed = 0;
  for (int32_t seed = fromList ? (seedSlotCount > 0 ? seedSlots[0] : -1) : firstActiveSlot; seed >= 0;
       seed = fromList ? (++nextSeed < seedSlotCount ? seedSlots[nextSeed] : -1) : slots[seed].next) {
    if (slots[seed].island != -1 || slots[seed].body->motionType != kMotionDynamic) continue;
    const int32_t n = islandCount++;
    const int32_t first = write;
    slots[seed].island = n;
    islandMembers[write++] = seed;
    // Breadth first over the per-slot contact lists (dynamic pairs only).
    auto join = [&](int32_t partner) {
      if (slots[partner].island >= kept) return;
      NoteTouchedIsland(slots[partner].island);
      slots[partner].island = n;
      islandMembers[write++] = partner;
    };
    for (int32_t q = first; q < write; ++q) {
      const int32_t s = islandMembers[q];
      for (int32_t c = slots[s].firstContactLower; c >= 0; c = contacts[c].nextLower)
        join(contacts[c].higherSlot);
      for (int32_t c = slots[s].firstContactHigher; c >= 0; c = contacts[c].nextHigher)
        join(contacts[c].lowerSlot);
    }
    const int32_t count = write - first;
    // Members ascending by slot (all different: any sort gives the heap
    // sort's order).
    std::sort(islandMembers + first, islandMembers + first + count);
    islands[n] = PhysIsland{first, count, 0};
  }
}

// A kept sleeping island whose member the island building pulled into an
// awake island is noted here (in the scratch array, free after the sweeps).
void PhysicsWorld::NoteTouchedIsland(int32_t island) {
  if (island < 0 || islands[island].state != 2) return;
  islands[island].state = kIslandAsleepTouched;  // noted once; 2 again at the wake check
  scratch[touchedIslandCount++] = island;
}

// Sleeping islands that lost a member to an awake island wake up whole; only
// the noted islands can have lost one. So do islands with a member that was
// woken on its own (by its owner or an explosion): left asleep, the rest of
// the island would stay where it is whatever that member does, and the member
// itself could never fall asleep again.
void PhysicsWorld::WakeTouchedIslands() {
  auto wake = [this](PhysIsland& isl) {
    for (int32_t k = 0; k < isl.memberCount; ++k) {
      int32_t s = islandMembers[isl.firstMember + k];
      slots[s].body->sleepState = kSleepAwake;
      MarkLive(s);
    }
    isl.memberCount = 0;
  };
  for (int32_t t = 0; t < touchedIslandCount; ++t) {
    const int32_t i = scratch[t];
    PhysIsland& isl = islands[i];
    isl.state = 2;
    bool lost = false;
    for (int32_t k = 0; k < isl.memberCount && !lost; ++k)
      lost = slots[islandMembers[isl.firstMember + k]].island != i;
    if (lost) wake(isl);
  }
  touchedIslandCount = 0;
  if (!awakeInSleepingIsland) return;
  awakeInSleepingIsland = false;
  for (int32_t i = 0; i < islandCount; ++i) {
    PhysIsland& isl = islands[i];
    if (isl.state != 2) continue;
    bool awake = false;
    for (int32_t k = 0; k < isl.memberCount && !awake; ++k)
      awake = slots[islandMembers[isl.firstMember + k]].body->sleepState < kSleepAsleep;
    if (awake) wake(isl);
  }
}

void PhysicsWorld::DecideSleep() {
  for (int32_t i = 0; i < islandCount; ++i) {
    PhysIsland& isl = islands[i];
    if (isl.state == 2) continue;
    const int32_t* m = islandMembers + isl.firstMember;
    bool allSleepy = true;
    float smallest = 3600.0f;
    for (int32_t k = 0; k < isl.memberCount; ++k) {
      const RigidBody* b = slots[m[k]].body;
      if (b->sleepState != kSleepSleepy) {
        allSleepy = false;
        break;
      }
      if (b->islandTimer < smallest) smallest = b->islandTimer;
    }
    if (!allSleepy) {
      for (int32_t k = 0; k < isl.memberCount; ++k) slots[m[k]].body->islandTimer = 0;
      continue;
    }
    float t = dt + smallest;
    if (t < kIslandSleepAfter) {
      for (int32_t k = 0; k < isl.memberCount; ++k) slots[m[k]].body->islandTimer = t;
      continue;
    }
    for (int32_t k = 0; k < isl.memberCount; ++k) {
      RigidBody* b = slots[m[k]].body;
      b->linearVelocity = b->angularVelocity = Vec3{0, 0, 0};
      b->sleepTimer = 0;
      b->islandTimer = 0;
      b->sleepState = kSleepAsleep;
    }
    isl.state = 2;
  }
}

void PhysicsWorld::ApplyGravity() {
  for (int32_t i = 0; i < liveCount; ++i) {
    RigidBody* b = slots[liveSlots[i]].body;
    if (!b || b->sleepState >= kSleepAsleep) continue;
    b->force = gravity * b->mass;
    b->torque = Vec3{0, 0, 0};
    if (b->wheelCount > 0 && b->touchingPairs == 0) {
      // In the air: up to double gravity while it is not yet falling fast.
      float f = 0.25f * b->linearVelocity.y + 3.5f;
      if (f < 0) f = 0;
      if (f > 1) f = 1;
      b->force *= 1.0f + (airborneGravityFactor - 1.0f) * f;
    }
  }
}

void PhysicsWorld::ApplyExplosions() {
  for (PhysExplosionNode* node = explosionHead; node;) {
    PhysExplosion* ex = node->explosion;
    if (ex->activate) {
      ActivatePropsNearExplosion(ex->position, ex->radius);
      ex->activate = 0;
    }
    ex->remainingTime -= dt;
    if (!(ex->remainingTime > 0)) {
      PhysExplosionNode* next = node->next;
      if (node->prev)
        node->prev->next = next;
      else
        explosionHead = next;
      if (next)
        next->prev = node->prev;
      else
        explosionTail = node->prev;
      PhysFree(node);
      node = next;
      continue;
    }
    for (int32_t s = firstActiveSlot; s >= 0; s = slots[s].next) {
      RigidBody* b = slots[s].body;
      if (!b->enabled || b->motionType != kMotionDynamic || !b->shapes) continue;
      Vec3 d = b->position - ex->position;
      if (LengthSq(d) > 2500.0f) continue;
      b->sleepState = kSleepAwake;
      MarkLive(s);
      const float r = b->shapes->GetScaledRadius(b->scale) * 0.5f;
      const float k = float(std::pow(double(b->mass), 0.6666) * 0.75);
      for (int sample = 0; sample < 9; ++sample) {
        Vec3 offset{0, 0, 0};
        if (sample < 8) {
          int row = sample % 4;
          Vec3 axis = row < 3 ? Row(b->rotation, row) : Row(b->rotationT, 0);
          offset = axis * (sample < 4 ? r : -r);
        }
        Vec3 e = b->position + offset - ex->position;
        float e2 = LengthSq(e);
        if (Dot(e, d) < 0.001f || e2 <= 1e-8f) continue;
        float dist = std::sqrt(e2);
        Vec3 n = e * (1.0f / dist);
        if (std::fabs(ex->radius) > 0.001f) dist /= ex->radius;
        if (dist < 1.0f) dist = 1.0f;
        float magnitude = ex->strength * k / (dist * dist);
        Vec3 push = n * magnitude;
        b->force += push;
        b->torque += Cross(push, offset - b->worldComOffset);
        b->explosionImpulseSum += magnitude;
      }
    }
    node = node->next;
  }
}

void PhysicsWorld::Step(float frameTime) {
  float stepDt = frameTime > kMaxStepTime ? kMaxStepTime : frameTime;
  dt = stepDt;
  invDt = stepDt > 0 ? 1.0f / stepDt : 0.0f;
  const bool advance = stepDt > 0;

  // One pass over every body: refresh the poses written by the owners, write
  // the sweep-and-prune keys, clear the per-step results and build the live
  // list.
  liveCount = 0;
  seedSlotCount = 0;
  int32_t ahead = firstActiveSlot;
  for (int k = 0; k < kPrefetchAhead && ahead >= 0; ++k, ahead = slots[ahead].next)
    PrefetchStepFields(slots[ahead].body);
  for (int32_t s = firstActiveSlot; s >= 0; s = slots[s].next) {
    if (ahead >= 0) {
      PrefetchStepFields(slots[ahead].body);
      ahead = slots[ahead].next;
    }
    RigidBody* b = slots[s].body;
    BodySlot& slot = slots[s];
    const bool dynamic = b->motionType == kMotionDynamic;
    if (dynamic && b->position.x == 0.0f && b->position.y == 0.0f && b->position.z == 0.0f) b->enabled = 0;
    const bool asleep = b->sleepState >= kSleepAsleep;
    const bool frozen = dynamic && b->enabled && asleep;
    // Between steps only sleeping islands keep members.
    if (!asleep && slot.island >= 0) awakeInSleepingIsland = true;
    if (slot.island < 0) seedSlots[seedSlotCount++] = s;
    // Integrating a frozen body without wheels changes nothing.
    if (!frozen || b->wheelCount > 0) b->Integrate(0.0f);
    if (!advance) continue;
    slot.stepFlags = uint8_t((asleep ? kSlotAsleep : 0) | (b->motionType == kMotionStatic ? kSlotStatic : 0));
    if (!frozen || b->wheelCount > 0 || b->probeCount > 0) MarkLive(s);
    const int32_t keys[4] = {SapKey(b->boundsMin.x), SapKey(b->boundsMax.x), SapKey(b->boundsMin.z),
                             SapKey(b->boundsMax.z)};
    for (int k = 0; k < 4; ++k) {
      const int32_t e = slot.endPoint[k];
      SapEndPoint* arr = k < 2 ? (e >= 0 ? sortedX : pendingX) : (e >= 0 ? sortedZ : pendingZ);
      arr[e >= 0 ? e : ~e].key = keys[k];
    }
    if (b->explosionImpulseSum != 0.0f) b->explosionImpulseSum = 0;
    if (b->touchingPairs != 0) b->touchingPairs = 0;
    if (b->touched) b->touched = 0;
  }
  // Without time nothing moves; the solver and the tyre model need dt > 0.
  if (!advance) return;
  seedSlotsValid = true;
  stepping = true;

  const int64_t t0 = platform::QueryPerformanceCounter();
  Collide();
  const int64_t t1 = platform::QueryPerformanceCounter();

  WakeTouchedIslands();
  DecideSleep();
  ApplyGravity();
  ApplyExplosions();
  Solve(stepDt);
  ReportContacts();

  // Bodies off the live list neither move nor have wheels: integrating them
  // would change nothing. Each body on its own, so in parts on the workers
  // when there are many, unless a body's shape instances are to be made
  // anew (that allocates).
  struct Integration {
    PhysicsWorld* world;
    float dt;
    int32_t parts;
    static void Run(void* context, int part) {
      const Integration& job = *static_cast<const Integration*>(context);
      const PhysicsWorld& w = *job.world;
      const int32_t first = int32_t(int64_t(w.liveCount) * part / job.parts);
      const int32_t end = int32_t(int64_t(w.liveCount) * (part + 1) / job.parts);
      for (int32_t i = first; i < end; ++i) {
        RigidBody* b = w.slots[w.liveSlots[i]].body;
        if (!b) continue;
        for (int32_t k = 0; k < b->wheelCount; ++k) UpdatePhysWheel(&b->wheels[k], b, 0.0f);
        b->Integrate(job.dt);
      }
    }
  };
  Integration integration{this, stepDt, 1};
  constexpr int32_t kFewestBodies = 128;
  if (solverThreads > 1 && liveCount >= 2 * kFewestBodies) {
    bool instancesKept = true;
    for (int32_t i = 0; i < liveCount && instancesKept; ++i) {
      const RigidBody* b = slots[liveSlots[i]].body;
      if (!b) continue;
      int32_t shapes = 0;
      for (const CollBase* c = b->shapes; c; c = c->next) ++shapes;
      instancesKept = shapes == b->shapeInstanceCount;
    }
    if (instancesKept) {
      integration.parts = liveCount / kFewestBodies;
      if (integration.parts > solverThreads) integration.parts = solverThreads;
      if (integration.parts > kMaxSolverThreads) integration.parts = kMaxSolverThreads;
    }
  }
  RunOnWorkers(integration.parts, Integration::Run, &integration);
  KeepSleepingIslands();
  stepping = false;

  const int64_t t2 = platform::QueryPerformanceCounter();
  const double freq = double(platform::QueryPerformanceFrequency());
  if (freq > 0) {
    collisionTime = float(double(t1 - t0) * 1000.0 / freq);
    solverTime = float(double(t2 - t1) * 1000.0 / freq);
  }
}
