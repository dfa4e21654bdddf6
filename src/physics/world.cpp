/*
 * Keeps the bodies of the simulation in numbered slots and builds and tears down the race's world.
 * A slot goes from the free list to the active list, then to the released list, and returns to use
 * only after a broadphase flush. Each body also owns two end points per axis. While endPointCount
 * is 0, new ones go straight into the sorted arrays; later ones wait in the pending arrays, so
 * adding, removing and growing all test that count. Joints and explosions hang in linked lists
 * whose nodes belong to the world. The world is created first, then reset, which puts the level
 * and walls in.
 */
#include "physics/world.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "physics/index_lists.h"
#include "physics/phys_memory.h"
#include "physics/shapes.h"
#include "physics/solver_internal.h"

PhysicsWorld* CurrentPhysicsWorld = nullptr;
RigidBody* PhysLevelBody = nullptr;
TriMesh* PhysLevelMesh = nullptr;
RigidBody* PhysWallBodies[4] = {nullptr, nullptr, nullptr, nullptr};
Plane* PhysWallPlanes[4] = {nullptr, nullptr, nullptr, nullptr};

namespace {

// 1024 the first time, then the old capacity plus the largest power of two not
// above half of it: 1024, 1536, 2048, 3072, 4096, 6144, ...
int32_t NextCapacity(int32_t old, int32_t first) {
  if (old == 0) return first;
  int32_t half = old / 2;
  // Starting at 1 makes the result larger than `old` even when half of it is 0.
  int32_t p = 1;
  while (p * 2 <= half) p *= 2;
  return old + p;
}

}  // namespace

PhysicsWorld::PhysicsWorld() {
  // -1 ends a bucket, so this makes each one empty; the array has no initializer of its own.
  for (int32_t& b : pairHash) b = -1;
}

PhysicsWorld::~PhysicsWorld() {
  // The solver's work arrays outlive Clear, so they are freed here.
  PhysFree(solverBodies);
  FreeSolverWork(solverWork);
  PhysFree(contacts);
  contacts = nullptr;
  contactCount = contactCapacity = 0;
  Clear();
}

void PhysicsWorld::Clear() {
  // Taken before the count is zeroed: a world that held 200 contacts leaves a hint of 264.
  contactCapacityHint = contactCount + 64;
  PhysFree(contacts);
  contacts = nullptr;
  contactCount = 0;
  contactCapacity = 0;

  // Writes to each body still in the world, so those bodies must be alive when this runs. The
  // slots are freed only after the walk, which follows their links.
  for (int32_t s = firstActiveSlot; s >= 0; s = slots[s].next) {
    RigidBody* b = slots[s].body;
    b->FreeShapeInstances();
    b->worldSlot = -1;
  }
  PhysFree(slots);
  slots = nullptr;

  // Only the list nodes are freed; the joints and explosions they point to are left alone.
  while (jointHead) {
    PhysJointNode* n = jointHead;
    jointHead = n->next;
    PhysFree(n);
  }
  jointTail = nullptr;
  while (explosionHead) {
    PhysExplosionNode* n = explosionHead;
    explosionHead = n->next;
    PhysFree(n);
  }
  explosionTail = nullptr;

  bodyCount = 0;
  slotCapacity = 0;
  firstActiveSlot = firstFreeSlot = firstReleasedSlot = -1;
  islandCount = 0;
  PhysFree(islandMembers);
  islandMembers = nullptr;
  PhysFree(islands);
  islands = nullptr;
  PhysFree(scratch);
  scratch = nullptr;
  PhysFree(linkedSlots);
  linkedSlots = nullptr;
  linkedSlotCount = 0;
  PhysFree(seedSlots);
  seedSlots = nullptr;
  seedSlotCount = 0;
  seedSlotsValid = false;
  PhysFree(liveSlots);
  liveSlots = nullptr;
  liveCount = 0;
  PhysFree(pendingBlock);
  // All three point into the one block just freed, as do the sorted arrays below.
  pendingBlock = pendingX = pendingZ = nullptr;
  PhysFree(endPointBlock);
  endPointBlock = sortedX = sortedZ = nullptr;
  PhysFree(pairPool);
  pairPool = nullptr;
  for (int32_t& b : pairHash) b = -1;
  firstUsedPair = firstFreePair = -1;
  endPointCount = removedEndPointCount = pendingCapacity = newEndPointCount = 0;
  pairCount = pairPoolCapacity = 0;
}

bool PhysicsWorld::GrowSlots() {
  // All eight arrays are allocated before any member changes, so a failure leaves the world as it
  // was. Bodies and end points refer to slots by number, which is why moving the arrays does not
  // disturb them.
  int32_t cap = NextCapacity(slotCapacity, 1024);
  auto* newSlots = static_cast<BodySlot*>(PhysMalloc(sizeof(BodySlot) * size_t(cap)));
  auto* newMembers = static_cast<int32_t*>(PhysMalloc(sizeof(int32_t) * size_t(cap) * 2));
  auto* newIslands = static_cast<PhysIsland*>(PhysMalloc(sizeof(PhysIsland) * size_t(cap)));
  // Two ends on each of two axes, in one block: with 1024 slots x takes entries 0 to 2047 and z
  // starts at 2048. At 1536 slots z starts at 3072, so the two halves must be copied separately.
  auto* newEnds = static_cast<SapEndPoint*>(PhysMalloc(sizeof(SapEndPoint) * size_t(cap) * 4));
  auto* newScratch = static_cast<int32_t*>(PhysMalloc(sizeof(int32_t) * size_t(cap)));
  auto* newLive = static_cast<int32_t*>(PhysMalloc(sizeof(int32_t) * size_t(cap)));
  auto* newLinked = static_cast<int32_t*>(PhysMalloc(sizeof(int32_t) * size_t(cap)));
  auto* newSeeds = static_cast<int32_t*>(PhysMalloc(sizeof(int32_t) * size_t(cap)));
  if (!newSlots || !newMembers || !newIslands || !newEnds || !newScratch || !newLive || !newLinked ||
      !newSeeds) {
    PhysFree(newSeeds);
    PhysFree(newLinked);
    PhysFree(newLive);
    PhysFree(newSlots);
    PhysFree(newMembers);
    PhysFree(newIslands);
    PhysFree(newEnds);
    PhysFree(newScratch);
    return false;
  }
  if (slotCapacity > 0) {
    std::memcpy(newSlots, slots, sizeof(BodySlot) * size_t(slotCapacity));
    std::memcpy(newMembers, islandMembers, sizeof(int32_t) * size_t(slotCapacity) * 2);
    std::memcpy(newIslands, islands, sizeof(PhysIsland) * size_t(islandCount));
    // Counts include ends marked removed; AddBody flushes before it grows.
    int32_t live = endPointCount > 0 ? endPointCount : newEndPointCount;
    std::memcpy(newEnds, sortedX, sizeof(SapEndPoint) * size_t(live));
    std::memcpy(newEnds + size_t(cap) * 2, sortedZ, sizeof(SapEndPoint) * size_t(live));
    std::memcpy(newLive, liveSlots, sizeof(int32_t) * size_t(liveCount));
    std::memcpy(newLinked, linkedSlots, sizeof(int32_t) * size_t(linkedSlotCount));
  }
  for (int32_t s = slotCapacity; s < cap; ++s) {
    BodySlot& slot = newSlots[s];
    slot.body = nullptr;
    // Chained in ascending order, so that AddBody takes the lowest slot first.
    slot.next = s + 1 < cap ? s + 1 : -1;
    slot.firstContactLower = slot.firstContactHigher = -1;
    slot.island = -1;
    slot.endPoint[0] = slot.endPoint[1] = slot.endPoint[2] = slot.endPoint[3] = 0;
    slot.stepFlags = 0;
  }
  // Grown only when no slot is free: the new ones become the free list.
  firstFreeSlot = slotCapacity;
  PhysFree(slots);
  PhysFree(islandMembers);
  PhysFree(islands);
  PhysFree(endPointBlock);
  PhysFree(scratch);
  PhysFree(liveSlots);
  PhysFree(linkedSlots);
  PhysFree(seedSlots);
  liveSlots = newLive;
  linkedSlots = newLinked;
  seedSlots = newSeeds;
  // The seeds are not copied; marking them invalid keeps the empty list from being taken for a
  // complete one.
  seedSlotCount = 0;
  seedSlotsValid = false;
  slots = newSlots;
  islandMembers = newMembers;
  islands = newIslands;
  endPointBlock = newEnds;
  sortedX = newEnds;
  sortedZ = newEnds + size_t(cap) * 2;
  scratch = newScratch;
  slotCapacity = cap;
  return true;
}

bool PhysicsWorld::GrowPending() {
  int32_t cap = NextCapacity(pendingCapacity, 256);
  auto* block = static_cast<SapEndPoint*>(PhysMalloc(sizeof(SapEndPoint) * size_t(cap) * 2));
  if (!block) return false;
  // With endPointCount at 0 the new ends are in the sorted arrays, and there is nothing pending to
  // carry over.
  if (newEndPointCount > 0 && endPointCount > 0) {
    std::memcpy(block, pendingX, sizeof(SapEndPoint) * size_t(newEndPointCount));
    std::memcpy(block + cap, pendingZ, sizeof(SapEndPoint) * size_t(newEndPointCount));
  }
  PhysFree(pendingBlock);
  pendingBlock = block;
  pendingX = block;
  pendingZ = block + cap;
  pendingCapacity = cap;
  return true;
}

RigidBody* PhysicsWorld::AddBody(RigidBody* body) {
  if (!body) return nullptr;
  // A body already in this world is returned untouched. The slot must also point back at the body,
  // since a slot number alone does not prove membership.
  if (body->worldSlot >= 0 && body->worldSlot < slotCapacity && slots[body->worldSlot].body == body)
    return body;
  FlushBroadphase();
  if (firstFreeSlot < 0 && !GrowSlots()) return nullptr;
  // Room is secured before the body is linked anywhere, so running out of memory leaves it out
  // entirely. Growing the slots first does no harm: they just stay free.
  if (endPointCount > 0 && newEndPointCount + 2 > pendingCapacity && !GrowPending()) return nullptr;

  int32_t s = firstFreeSlot;
  // Taken only after GrowSlots, which replaces the slot array and would leave an earlier reference
  // dangling.
  BodySlot& slot = slots[s];
  firstFreeSlot = slot.next;
  // Into the active list at its sorted place: every lower slot is active,
  // because free slots are taken lowest first and released ones were flushed.
  int32_t prev = s - 1;
  while (prev >= 0 && !slots[prev].body) --prev;
  if (prev < 0) {
    slot.next = firstActiveSlot;
    firstActiveSlot = s;
  } else {
    slot.next = slots[prev].next;
    slots[prev].next = s;
  }
  slot.body = body;
  slot.island = -1;
  seedSlotsValid = false;
  slot.firstContactLower = slot.firstContactHigher = -1;
  body->worldSlot = s;
  body->sleepState = kSleepAwake;
  ++bodyCount;
  // A body added during a step (by the contact callback) is integrated with it.
  slot.stepFlags = 0;
  // The flags had to be cleared first: a live bit left in the slot would make MarkLive return
  // without listing it.
  if (stepping) MarkLive(s);

  // Two end points per axis; their keys are written at the next step.
  const SapEndPoint mn{uint32_t(s), 0}, mx{uint32_t(s) | kEndPointMaxBit, 0};
  // Both axes append at the same position, so one index serves x and z until sorting separates
  // them.
  int32_t i = newEndPointCount;
  if (endPointCount == 0) {
    sortedX[i] = mn;
    sortedX[i + 1] = mx;
    sortedZ[i] = mn;
    sortedZ[i + 1] = mx;
    slot.endPoint[kEndXMin] = slot.endPoint[kEndZMin] = i;
    slot.endPoint[kEndXMax] = slot.endPoint[kEndZMax] = i + 1;
  } else {
    pendingX[i] = mn;
    pendingX[i + 1] = mx;
    pendingZ[i] = mn;
    pendingZ[i + 1] = mx;
    // The complement marks an index as pending and keeps 0 distinct: pending entries 0 and 1 are
    // stored as -1 and -2, entries 4 and 5 as -5 and -6.
    slot.endPoint[kEndXMin] = slot.endPoint[kEndZMin] = ~i;
    slot.endPoint[kEndXMax] = slot.endPoint[kEndZMax] = ~(i + 1);
  }
  newEndPointCount += 2;
  return body;
}

// A slot goes on the list when its first contact is linked: both lists are
// empty until the next collision phase empties them again.
void PhysicsWorld::NoteLinkedSlot(int32_t s) {
  // Must run before the contact is linked; afterwards one of the heads is set and the slot would
  // not be listed.
  const BodySlot& slot = slots[s];
  if (slot.firstContactLower < 0 && slot.firstContactHigher < 0 && linkedSlotCount < slotCapacity)
    linkedSlots[linkedSlotCount++] = s;
}

void PhysicsWorld::MarkLive(int32_t s) {
  // The flag shows that the slot is already listed, so a repeated call adds nothing; liveSlots has
  // room for one entry per slot.
  if (slots[s].stepFlags & kSlotLive) return;
  slots[s].stepFlags |= kSlotLive;
  liveSlots[liveCount++] = s;
}

void PhysicsWorld::WriteEndPointIndex(const SapEndPoint& e, int axis, int32_t index) {
  // The top bit is stripped to get the slot and then picks the end: axis 1 with the bit set gives
  // 2 + 1, which is kEndZMax. Callers pass `index` already complemented for a pending end.
  int32_t s = int32_t(e.slot & ~kEndPointMaxBit);
  slots[s].endPoint[axis * 2 + ((e.slot & kEndPointMaxBit) ? 1 : 0)] = index;
}

// Cuts a body's not yet merged end points out of their arrays (the sorted ones
// while those are still empty, else the pending ones).
void PhysicsWorld::CutOutNewEndPoints(int32_t s) {
  const bool pending = endPointCount > 0;
  SapEndPoint* arrays[2] = {pending ? pendingX : sortedX, pending ? pendingZ : sortedZ};
  int32_t ends[4];
  // Undoes the complement, so that the code below works on plain array positions in both cases.
  for (int k = 0; k < 4; ++k) ends[k] = pending ? ~slots[s].endPoint[k] : slots[s].endPoint[k];
  for (int axis = 0; axis < 2; ++axis) {
    SapEndPoint* arr = arrays[axis];
    int32_t a = ends[axis * 2], b = ends[axis * 2 + 1];
    if (a > b) std::swap(a, b);
    // Closes the two gaps in one pass and tells each moved end's body its new position. With 8
    // ends and 2 and 3 cut out, entries 4 to 7 move to 2 to 5.
    int32_t w = a;
    for (int32_t r = a; r < newEndPointCount; ++r) {
      if (r == a || r == b) continue;
      arr[w] = arr[r];
      WriteEndPointIndex(arr[w], axis, pending ? ~w : w);
      ++w;
    }
  }
  // The count is per axis, so it drops by 2 and not 4, once both axes are done.
  newEndPointCount -= 2;
}

void PhysicsWorld::RemoveBody(RigidBody* body) {
  if (!body) return;
  int32_t s = body->worldSlot;
  if (s < 0 || s >= slotCapacity || slots[s].body != body) return;
  BodySlot& slot = slots[s];

  body->FreeShapeInstances();
  body->worldSlot = -1;

  // The nearest lower slot with a body is the predecessor, because the active list is in slot
  // order.
  int32_t prev = s - 1;
  while (prev >= 0 && !slots[prev].body) --prev;
  if (prev < 0)
    firstActiveSlot = slot.next;
  else
    slots[prev].next = slot.next;

  // Later members move down one place, which keeps their order and leaves no gap in the island's
  // range. The other islands' ranges stay put.
  int32_t isl = slot.island;
  if (isl >= 0 && isl < islandCount) {
    PhysIsland& island = islands[isl];
    int32_t* m = islandMembers + island.firstMember;
    for (int32_t k = 0; k < island.memberCount; ++k) {
      if (m[k] != s) continue;
      for (int32_t j = k + 1; j < island.memberCount; ++j) m[j - 1] = m[j];
      --island.memberCount;
      break;
    }
  }
  slot.island = -1;
  seedSlotsValid = false;

  // An index of 0 or more does not prove a merged end, since unmerged ends in the sorted arrays
  // have one too; hence the second test. Merged ends are only marked, so the positions other
  // bodies store stay valid.
  if (slot.endPoint[kEndXMin] >= 0 && endPointCount > 0) {
    // Marked; the next flush drops them and the body's pairs.
    sortedX[slot.endPoint[kEndXMin]].key = INT32_MAX;
    sortedX[slot.endPoint[kEndXMax]].key = INT32_MAX;
    sortedZ[slot.endPoint[kEndZMin]].key = INT32_MAX;
    sortedZ[slot.endPoint[kEndZMax]].key = INT32_MAX;
    removedEndPointCount += 2;
  } else {
    CutOutNewEndPoints(s);
  }
  slot.body = nullptr;

  // From here `next` links the released list, so the active list had to be unlinked before. The
  // slot is kept off the free list because marked end points may still carry its number.
  InsertAscending(firstReleasedSlot, s, [this](int32_t i) -> int32_t& { return slots[i].next; });
  --bodyCount;
}

// Stores only the pointer, so the explosion must stay alive until it is removed. Queuing it twice
// makes two nodes. Without memory for a node it is not queued and `activate` is left as it was.
void PhysicsWorld::AddExplosion(PhysExplosion* explosion) {
  if (!explosion) return;
  auto* node = static_cast<PhysExplosionNode*>(PhysMalloc(sizeof(PhysExplosionNode)));
  if (!node) return;
  node->explosion = explosion;
  AppendNode(explosionHead, explosionTail, node);
  explosion->activate = 1;
}

void PhysicsWorld::RemoveExplosion(PhysExplosion* explosion) {
  for (PhysExplosionNode* n = explosionHead; n;) {
    // Read before the node is freed; the loop goes on because the same explosion may be queued
    // more than once.
    PhysExplosionNode* next = n->next;
    if (n->explosion == explosion) {
      (n->prev ? n->prev->next : explosionHead) = next;
      (next ? next->prev : explosionTail) = n->prev;
      PhysFree(n);
    }
    n = next;
  }
}

bool PhysicsWorld::AddJoint(PhysJoint* joint) {
  auto* node = static_cast<PhysJointNode*>(PhysMalloc(sizeof(PhysJointNode)));
  if (!node) return false;
  node->joint = joint;
  AppendNode(jointHead, jointTail, node);
  return true;
}

// `node` is changed through the reference, so a loop that calls this must not advance again in
// that round. It becomes null when the last node is unlinked.
void PhysicsWorld::UnlinkJoint(PhysJointNode*& node) {
  PhysJointNode* n = node;
  if (n->prev)
    n->prev->next = n->next;
  else
    jointHead = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    jointTail = n->prev;
  node = n->next;
  PhysFree(n);
}

void PhysicsWorld::RemoveJointOf(PhysJoint* joint) {
  for (PhysJointNode* n = jointHead; n; n = n->next) {
    if (n->joint == joint) {
      UnlinkJoint(n);
      // Only the first matching node goes. Leaving at once is required: `n` has already moved on
      // and may be null, which the loop's own step would dereference.
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// The world of the race

namespace {

// Also copes with a partly built set, since missing pieces are null. Each body lets go of its
// shape instances before it and its shape are deleted, and the nulled pointers make a second call
// do nothing.
void FreeLevelAndWalls() {
  for (int i = 0; i < 4; ++i) {
    if (PhysWallBodies[i]) PhysWallBodies[i]->FreeShapeInstances();
    delete PhysWallBodies[i];
    delete PhysWallPlanes[i];
    PhysWallBodies[i] = nullptr;
    PhysWallPlanes[i] = nullptr;
  }
  if (PhysLevelBody) PhysLevelBody->FreeShapeInstances();
  delete PhysLevelBody;
  delete PhysLevelMesh;
  PhysLevelBody = nullptr;
  PhysLevelMesh = nullptr;
}

}  // namespace

bool CreatePhysicsWorld(ContactCallback callback) {
  if (CurrentPhysicsWorld) return true;
  auto* world = new (std::nothrow) PhysicsWorld;
  PhysLevelBody = new (std::nothrow) RigidBody;
  PhysLevelMesh = new (std::nothrow) TriMesh;
  bool ok = world && PhysLevelBody && PhysLevelMesh;
  for (int i = 0; i < 4 && ok; ++i) {
    PhysWallBodies[i] = new (std::nothrow) RigidBody;
    PhysWallPlanes[i] = new (std::nothrow) Plane;
    ok = PhysWallBodies[i] && PhysWallPlanes[i];
  }
  // CurrentPhysicsWorld has not been set yet, so after this cleanup a later call can try again
  // from the start.
  if (!ok) {
    delete world;
    FreeLevelAndWalls();
    return false;
  }
  world->contactCallback = callback;
  // Half the processor's threads, at most 4, for the solver's islands.
  const unsigned hardware = std::thread::hardware_concurrency();
  // 16 threads give 4, 6 give 3 and 4 give 2. Fewer than 4 give 1, as does 0, which the library
  // returns when the number is unknown.
  world->solverThreads = hardware >= 8 ? 4 : (hardware >= 4 ? int32_t(hardware / 2) : 1);

  PhysLevelBody->Init();
  PhysLevelBody->shapes = PhysLevelMesh;

  // The walls face -x, +x, -z and +z; the race loader places them on the
  // edges of the level grid.
  const float kHalfPi = 1.5707963f;
  // Quarter turns, about z for the first two walls and about x for the other two.
  const Vec3 turns[4] = {{0, 0, -kHalfPi}, {0, 0, kHalfPi}, {kHalfPi, 0, 0}, {-kHalfPi, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    RigidBody* wall = PhysWallBodies[i];
    wall->Init();
    wall->ownerKind = kOwnerLevel;
    wall->groupBits = 4;
    wall->collisionMask = 127;
    wall->wheelHits = 0;
    wall->shapes = PhysWallPlanes[i];
    wall->orientation = QuatFromRotationVector(turns[i]);
    wall->UpdateMatrices();
  }
  // Set only once everything is built; the level and walls are not in the world until
  // ResetPhysicsWorld adds them.
  CurrentPhysicsWorld = world;
  return true;
}

void ResetPhysicsWorld() {
  PhysicsWorld* world = CurrentPhysicsWorld;
  if (!world) return;
  // Resets the bodies' world slots to -1 and drops all slots, so the adds below start afresh at
  // slot 0: the level body takes it and the walls follow in order.
  world->Clear();
  PhysLevelBody->ownerKind = kOwnerLevel;
  PhysLevelBody->groupBits = 4;
  PhysLevelBody->collisionMask = 127;
  world->AddBody(PhysLevelBody);
  for (RigidBody* wall : PhysWallBodies) world->AddBody(wall);
}

void DestroyPhysicsWorld() {
  PhysicsWorld* world = CurrentPhysicsWorld;
  // The level body and walls may still be in the active list, so the world has to let go of them
  // before they are deleted below. The destructor's own Clear then finds nothing left.
  if (world) world->Clear();
  delete world;
  CurrentPhysicsWorld = nullptr;
  FreeLevelAndWalls();
}
