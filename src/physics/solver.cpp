// The contact solver: one contact point at a time with the full 3x3 point
// impulse matrix of the two bodies, Coulomb friction by projection onto the
// friction cone, a restitution stage and relaxed resting-contact passes.
//
// The passes run on compact copies held in SSE registers' layout: the
// velocities and inverse masses of the bodies involved and the solver's view
// of each contact with what stays the same for the whole step. The bodies get
// their velocities back and the contacts their impulses at the end. The main
// passes are in solver_passes.cpp.

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <new>

#include "frame/sort.h"
#include "physics/collision/contact.h"
#include "physics/joint.h"
#include "physics/phys_memory.h"
#include "physics/solver.h"
#include "physics/solver_internal.h"
#include "physics/wheel.h"
#include "physics/world.h"

namespace {

constexpr int kMaxPasses = kMaxSolverPasses;

inline F4 Load3(const Vec3& v) {
  return _mm_set_ps(0.0f, v.z, v.y, v.x);
}
inline Vec3 Store3(F4 a) {
  alignas(16) float f[4];
  _mm_store_ps(f, a);
  return {f[0], f[1], f[2]};
}
inline F4 LoadCols(const Mat3& m, F4* cols) {
  cols[0] = _mm_set_ps(0.0f, m.m[6], m.m[3], m.m[0]);
  cols[1] = _mm_set_ps(0.0f, m.m[7], m.m[4], m.m[1]);
  cols[2] = _mm_set_ps(0.0f, m.m[8], m.m[5], m.m[2]);
  return cols[0];
}

inline bool IsDynamic(const RigidBody* b) {
  return IsDynamicBody(b);
}
inline bool Moves(const RigidBody* b) {
  const Vec3& v = b->linearVelocity;
  const Vec3& w = b->angularVelocity;
  return v.x != 0 || v.y != 0 || v.z != 0 || w.x != 0 || w.y != 0 || w.z != 0;
}
inline Vec3 PointVelocity(const RigidBody* b, const Vec3& r) {
  return b->linearVelocity + ::Cross(r, b->angularVelocity);
}

// The linear velocity after this step's force and the air drag.
Vec3 ForcedVelocity(const RigidBody* b, Vec3 v, float dt) {
  v += b->force * (dt * b->invMass);
  float speed = Length(v);
  if (speed > 0.001f) {
    float drag = b->airDrag * speed * speed * 0.6f * b->invMass * dt;
    if (drag > speed) drag = speed;
    v -= v * (drag / speed);
  }
  return v;
}

}  // namespace

// With the cross-product matrix written out, only its non-zero elements enter.
void AddPointMatrix(const RigidBody* b, const Vec3& r, Mat3* k) {
  if (b->invMass == 0) return;
  const float* a = b->invWorldInertia.m;
  // t = invI * [r]x, [r]x = (0 -z y; z 0 -x; -y x 0)
  float t[9];
  for (int i = 0; i < 3; ++i) {
    const float a0 = a[i * 3], a1 = a[i * 3 + 1], a2 = a[i * 3 + 2];
    t[i * 3 + 0] = a1 * r.z - a2 * r.y;
    t[i * 3 + 1] = a2 * r.x - a0 * r.z;
    t[i * 3 + 2] = a0 * r.y - a1 * r.x;
  }
  // k -= [r]x * t
  for (int j = 0; j < 3; ++j) {
    k->m[0 * 3 + j] -= r.y * t[6 + j] - r.z * t[3 + j];
    k->m[1 * 3 + j] -= r.z * t[0 + j] - r.x * t[6 + j];
    k->m[2 * 3 + j] -= r.x * t[3 + j] - r.y * t[0 + j];
  }
  k->m[0] += b->invMass;
  k->m[4] += b->invMass;
  k->m[8] += b->invMass;
}

namespace {

// Contact preparation of the contacts from `first` to `end`; returns the
// number of wheel contacts among them. Each contact writes only its own
// records and its wheel.
int32_t PrepareContactRange(PhysicsWorld* world, int32_t first, int32_t end) {
  SolverWork& work = *world->solverWork;
  int32_t* scratch = world->scratch;
  auto indexOf = [scratch](const RigidBody* b) { return b && b->worldSlot >= 0 ? scratch[b->worldSlot] : 0; };
  int32_t wheels = 0;
  for (int32_t i = first; i < end; ++i) {
    PhysContact& c = world->contacts[i];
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
    c.approachVelocity = (b ? PointVelocity(b, c.offsetB) : Vec3{0, 0, 0}) - PointVelocity(a, c.offsetA);
    c.accumulatedImpulse = Vec3{0, 0, 0};
    c.pointMatrix = Mat3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    AddPointMatrix(a, c.offsetA, &c.pointMatrix);
    if (b) AddPointMatrix(b, c.offsetB, &c.pointMatrix);
    InvertMatrix3(c.pointMatrix.m, c.invPointMatrix.m);
    c.wheelFlag = ((c.flags >> 24) & 0x0F) == kFeatureWheel ? 1 : 0;
    c.wheelIndex = int32_t(c.flags & 0xFFFF);
    if (c.wheelFlag) {
      PrepareWheelContact(world, &c);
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
    SolverContact& sc = work.contacts[i];
    sc.a = indexOf(a);
    sc.b = indexOf(b);
    work.bodyPairs[2 * i] = sc.a;
    work.bodyPairs[2 * i + 1] = sc.b;
    sc.normal = Load3(c.normal);
    sc.depth = c.depth;
    sc.offsetA = Load3(c.offsetA);
    sc.offsetB = Load3(c.offsetB);
    sc.friction = c.friction;
    sc.restitution = c.restitution;
    sc.kn = Load3(MulCol(c.pointMatrix, c.normal));
    sc.normalKn = Dot3(sc.normal, sc.kn);
    LoadCols(c.invPointMatrix, sc.invK);
    sc.impulse = _mm_setzero_ps();
    sc.index = i;
    sc.wheel = c.wheelFlag;
    wheels += c.wheelFlag;
  }
  return wheels;
}

// Parts of a loop over many items for the workers: at least `fewest` items
// each, at most the world's threads.
int32_t PartsFor(const PhysicsWorld* world, int32_t items, int32_t fewest) {
  int32_t parts = items / fewest;
  if (parts > world->solverThreads) parts = world->solverThreads;
  if (parts > kMaxSolverThreads) parts = kMaxSolverThreads;
  return parts < 1 ? 1 : parts;
}

int32_t PrepareContacts(PhysicsWorld* world) {
  struct Job {
    PhysicsWorld* world;
    int32_t parts;
    int32_t wheels[kMaxSolverThreads];
    static void Run(void* context, int part) {
      Job& job = *static_cast<Job*>(context);
      const int32_t n = job.world->contactCount;
      job.wheels[part] = PrepareContactRange(job.world, int32_t(int64_t(n) * part / job.parts),
                                             int32_t(int64_t(n) * (part + 1) / job.parts));
    }
  } job{world, PartsFor(world, world->contactCount, 256), {}};
  RunOnWorkers(job.parts, Job::Run, &job);
  int32_t wheels = 0;
  for (int32_t part = 0; part < job.parts; ++part) wheels += job.wheels[part];
  return wheels;
}

}  // namespace

int32_t PhysicsWorld::SolverIndexOf(const RigidBody* b) const {
  if (!solving || !b || b->motionType != kMotionDynamic || b->worldSlot < 0) return -1;
  return scratch[b->worldSlot];
}

Vec3 PhysicsWorld::SolverPointVelocity(const RigidBody* b, const Vec3& r) const {
  if (!b) return Vec3{0, 0, 0};
  int32_t i = SolverIndexOf(b);
  return i > 0 ? Store3(PointVelocity(solverBodies[i], Load3(r))) : PointVelocity(b, r);
}

void PhysicsWorld::SolverApplyImpulse(RigidBody* b, const Vec3& p, const Vec3& r) {
  if (!b) return;
  int32_t i = SolverIndexOf(b);
  if (i > 0) {
    ApplyImpulse(solverBodies[i], solverWork->masses[i], Load3(p), Load3(r));
  } else {
    b->linearVelocity += p * b->invMass;
    b->angularVelocity += MulCol(b->invWorldInertia, Cross(p, r));
  }
}

void PhysicsWorld::SolverScaleVelocity(RigidBody* b, float factor) {
  if (!IsDynamic(b)) return;
  int32_t i = SolverIndexOf(b);
  if (i > 0) {
    solverBodies[i].v = Mul(solverBodies[i].v, Splat(factor));
    solverBodies[i].w = Mul(solverBodies[i].w, Splat(factor));
  } else {
    b->linearVelocity *= factor;
    b->angularVelocity *= factor;
  }
}

void PhysicsWorld::DropContacts() {
  contactCount = 0;
  for (int32_t i = 0; i < liveCount; ++i) {
    RigidBody* b = slots[liveSlots[i]].body;
    if (!b) continue;
    for (int32_t w = 0; w < b->wheelCount; ++w) {
      b->wheels[w].contactIndex = -1;
      b->wheels[w].onGround = 0;
    }
  }
}

void PhysicsWorld::ApplyForcesWithoutSolve(float dtStep) {
  for (int32_t i = 0; i < liveCount; ++i) {
    RigidBody* b = slots[liveSlots[i]].body;
    if (!b || !b->enabled || b->sleepState >= kSleepAsleep || b->motionType != kMotionDynamic) continue;
    b->linearVelocity = ForcedVelocity(b, b->linearVelocity, dtStep);
    b->angularVelocity += MulCol(b->invWorldInertia, b->torque * dtStep);
  }
}

bool PhysicsWorld::ReserveWork(int32_t contactsNeeded, int32_t bodiesNeeded) {
  if (!solverWork) {
    void* block = PhysMalloc(sizeof(SolverWork));
    if (!block) return false;
    solverWork = new (block) SolverWork;
  }
  SolverWork& w = *solverWork;
  w.passes = ChooseBatchPasses(solverLanes);
  // Worst case one batch per contact; aligned for the widest vectors.
  const int32_t batchesNeeded = contactsNeeded + kMaxSolverThreads;
  const int64_t batchBytes = w.passes ? int64_t(batchesNeeded) * w.passes->batchBytes + 32 : 0;
  if (batchBytes > w.batchBytes) {
    void* block = PhysMalloc(size_t(batchBytes));
    if (!block) return false;
    PhysFree(w.batchBlock);
    w.batchBlock = block;
    w.batches = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(block) + 31) & ~uintptr_t(31));
    w.batchBytes = batchBytes;
  }
  return ReserveSolverArray(w.contacts, w.contactCapacity, contactsNeeded) &&
         ReserveSolverArray(w.bodyPairs, w.bodyPairCapacity, 2 * contactsNeeded) &&
         ReserveSolverArray(w.layout, w.layoutCapacity, contactsNeeded) &&
         ReserveSolverArray(w.shareLists, w.shareListCapacity, contactsNeeded) &&
         ReserveSolverArray(w.order, w.orderCapacity, contactsNeeded) &&
         ReserveSolverArray(w.orderScratch, w.orderScratchCapacity, 2 * contactsNeeded) &&
         ReserveSolverArray(w.keys, w.keyCapacity, 4 * contactsNeeded) &&
         ReserveSolverArray(w.heapLayout, w.heapLayoutCapacity, contactsNeeded) &&
         ReserveSolverArray(w.fullBatches, w.fullBatchCapacity,
                            contactsNeeded / 64 + 2 * kMaxSolverThreads) &&
         ReserveSolverArray(w.lastBatch, w.bodyCapacity, bodiesNeeded) &&
         ReserveSolverArray(w.owner, w.ownerCapacity, bodiesNeeded) &&
         ReserveSolverArray(w.bodyCopy, w.bodyCopyCapacity, bodiesNeeded) &&
         ReserveSolverArray(w.massCopy, w.massCopyCapacity, bodiesNeeded) &&
         ReserveSolverArray(w.contactShare, w.contactShareCapacity, contactsNeeded) &&
         ReserveSolverArray(w.islands, w.islandCapacity, contactsNeeded);
}

void FreeSolverWork(SolverWork* work) {
  if (!work) return;
  PhysFree(work->contacts);
  PhysFree(work->bodyPairs);
  PhysFree(work->layout);
  PhysFree(work->shareLists);
  PhysFree(work->order);
  PhysFree(work->orderScratch);
  PhysFree(work->keys);
  PhysFree(work->heapLayout);
  PhysFree(work->batchBlock);
  PhysFree(work->fullBatches);
  PhysFree(work->lastBatch);
  PhysFree(work->owner);
  PhysFree(work->bodyCopy);
  PhysFree(work->masses);
  PhysFree(work->massCopy);
  PhysFree(work->contactShare);
  PhysFree(work->islands);
  work->~SolverWork();
  PhysFree(work);
}

void PhysicsWorld::Solve(float dtStep) {
  // The dynamic bodies the passes work on: every moving body of the step and
  // every dynamic body of a contact. Index 0 is the static world at rest.
  for (int32_t s = 0; s < slotCapacity; ++s) scratch[s] = 0;
  int32_t solverBodyCount = 1;
  auto forEachSolverBody = [this](auto&& fn) {
    auto visit = [&fn](RigidBody* b) {
      if (IsDynamic(b) && b->worldSlot >= 0) fn(b);
    };
    for (int32_t i = 0; i < liveCount; ++i) visit(slots[liveSlots[i]].body);
    for (int32_t i = 0; i < contactCount; ++i) {
      visit(contacts[i].bodyA);
      visit(contacts[i].bodyB);
    }
  };
  forEachSolverBody([&](RigidBody* b) {
    int32_t& index = scratch[b->worldSlot];
    if (index == 0) index = solverBodyCount++;
  });
  // A body that is not dynamic but moves (moved by code: trains, helicopters,
  // named objects) takes part with its velocity and no inverse mass, so the
  // contacts see it move and their impulses leave it as it is.
  auto forEachMovingNonDynamic = [this](auto&& fn) {
    for (int32_t i = 0; i < contactCount; ++i) {
      RigidBody* b = contacts[i].bodyB;
      if (b && !IsDynamic(b) && b->worldSlot >= 0 && Moves(b)) fn(b);
    }
  };
  forEachMovingNonDynamic([&](RigidBody* b) {
    int32_t& index = scratch[b->worldSlot];
    if (index == 0) index = solverBodyCount++;
  });
  if (!ReserveWork(contactCount, solverBodyCount + kMaxSolverThreads))
    DropContacts();  // out of memory: the step goes on without its contacts
  if (!solverWork ||
      !ReserveSolverArray(solverBodies, solverBodyCapacity, solverBodyCount + kMaxSolverThreads) ||
      !ReserveSolverArray(solverWork->masses, solverWork->massCapacity,
                          solverBodyCount + kMaxSolverThreads)) {
    DropContacts();
    ApplyForcesWithoutSolve(dtStep);
    return;
  }
  SolverWork& work = *solverWork;
  work.bodyCount = solverBodyCount;
  SolverMass* masses = work.masses;  // until OrderSolverBodies
  // The spare bodies (one per worker) stand in for a missing body B in the
  // batches; they stay at rest.
  std::memset(static_cast<void*>(&solverBodies[solverBodyCount]), 0, sizeof(SolverBody) * kMaxSolverThreads);
  std::memset(static_cast<void*>(&masses[solverBodyCount]), 0, sizeof(SolverMass) * kMaxSolverThreads);
  std::memset(static_cast<void*>(&solverBodies[0]), 0, sizeof(SolverBody));
  std::memset(static_cast<void*>(&masses[0]), 0, sizeof(SolverMass));
  forEachSolverBody([&](RigidBody* b) {
    SolverBody& sb = solverBodies[scratch[b->worldSlot]];
    SolverMass& sm = masses[scratch[b->worldSlot]];
    sb.v = Load3(b->linearVelocity);
    sb.w = Load3(b->angularVelocity);
    sm.invMass = Splat(b->invMass);
    LoadCols(b->invWorldInertia, sm.invI);
  });
  forEachMovingNonDynamic([&](RigidBody* b) {
    SolverBody& sb = solverBodies[scratch[b->worldSlot]];
    std::memset(static_cast<void*>(&masses[scratch[b->worldSlot]]), 0, sizeof(SolverMass));
    sb.v = Load3(b->linearVelocity);
    sb.w = Load3(b->angularVelocity);
  });
  solving = true;
  SolverBody* bodies = solverBodies;  // until OrderSolverBodies
  auto indexOf = [&](const RigidBody* b) { return b && b->worldSlot >= 0 ? scratch[b->worldSlot] : 0; };

  // 1. Contact preparation: each contact on its own, so in parts on the
  // workers when there are many.
  SolverContact* solverContacts = work.contacts;
  work.wheelCount = PrepareContacts(this);
  const bool anyWheelContact = work.wheelCount > 0;

  // 2. Joints.
  PrepareJoints(this, dtStep);

  // 3. Collision passes: restitution until nothing approaches.
  collisionPasses = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    ++collisionPasses;
    bool applied = false;
    for (int32_t i = 0; i < contactCount; ++i) {
      SolverContact& c = solverContacts[i];
      if (c.wheel || c.restitution == 0) continue;
      F4 d = RelativeVelocity(bodies, c);
      float bn = Dot3(d, c.normal);
      if (bn > -0.05f) continue;
      const float e = c.restitution;
      F4 p = MulCols(c.invK, Add(d, Mul(c.normal, Splat(e * bn))));
      if (OutsideCone(c, p)) p = ConeImpulse(c, Sub(d, Mul(c.normal, Splat(bn))), (1.0f + e) * bn);
      ApplyContactImpulse(bodies, masses, c, p);  // B moves only when dynamic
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

  // 6. Main passes. The first four sort the contacts; the batches follow
  // the order of each sort.
  for (int32_t k = 0; k < contactCount; ++k) work.layout[k] = k;
  work.heapLayoutSort = -1;
  SetUpShares(this);
  contactPasses = 0;
  for (int pass = 0;; ++pass) {
    ++contactPasses;
    if (pass == 0) {
      for (int32_t i = 0; i < liveCount; ++i) {
        RigidBody* b = slots[liveSlots[i]].body;
        if (!b || !b->enabled || b->sleepState >= kSleepAsleep || b->motionType != kMotionDynamic) continue;
        const int32_t index = indexOf(b);
        SolverBody& sb = bodies[index];
        sb.v = Load3(ForcedVelocity(b, Store3(sb.v), dtStep));
        sb.w = Add(sb.w, MulCols(masses[index].invI, Load3(b->torque * dtStep)));
      }
    }
    if (pass <= 3) {
      if (contactCount > 1) SortContactsForPass(this, pass);
      work.batched = work.passes && BuildShares(this);
      // The last sort: the order of every pass from here on.
      if (pass == 3 && work.batched) {
        OrderSolverBodies(this);
        bodies = solverBodies;
        masses = work.masses;
      }
    } else if (work.batched && work.shareCount > 1 && !jointHead) {
      // Nothing left that needs every contact: the shares go on alone.
      contactPasses = RunRemainingPassesOnWorkers(this, pass, dtStep) + 1;
      break;
    }
    bool applied = false;
    if (work.batched && work.shareCount > 1) {
      applied = RunSharesOnWorkers(this, pass, dtStep);
    } else if (work.batched) {
      applied = RunShare(this, &work.shares[0], pass, dtStep);
    } else {
      applied = RunPassInOrder(this, pass, dtStep);
    }
    bool joints = JointPass(this, dtStep);
    if (!(joints || applied || pass <= 3) || pass + 1 >= kMaxPasses) break;
  }
  FlushBatches(this);

  // Results back to the bodies and contacts.
  for (int32_t k = 0; k < contactCount; ++k)
    contacts[k].accumulatedImpulse += Store3(solverContacts[k].impulse);
  forEachSolverBody([&](RigidBody* b) {
    const SolverBody& sb = bodies[scratch[b->worldSlot]];
    b->linearVelocity = Store3(sb.v);
    b->angularVelocity = Store3(sb.w);
  });
  solving = false;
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
      Vec3 now =
          (c.bodyB ? PointVelocity(c.bodyB, c.offsetB) : Vec3{0, 0, 0}) - PointVelocity(c.bodyA, c.offsetA);
      report.point += c.point;
      report.impulse += c.accumulatedImpulse;
      normalSum += c.normal;
      report.velocityChange += c.approachVelocity - now;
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
