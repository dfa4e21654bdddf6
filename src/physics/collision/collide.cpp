// The collision phase of a world step and the contact records.

#include "physics/collision/level_mesh.h"
#include "physics/collision/narrowphase.h"
#include "physics/collision/rays.h"
#include "physics/phys_memory.h"
#include "physics/shapes.h"
#include "physics/wheel.h"
#include "physics/world.h"
#include "platform/clock.h"

namespace {

// Runs the collision phase of a world step. Collide refreshes the broadphase, walks the pair pool,
// filters out pairs that cannot interact and hands the rest to CollidePair, which runs the wheel
// and shape tests. Contacts go through AddContact into one shared growing array, with the dynamic
// body placed first; pairs of dynamic bodies are also linked into sorted per-slot lists. Trigger
// pairs use the same tests, but only their touch marks survive, because their contacts are cut off
// again. Islands are built after the last pair.
inline bool TriggerMatches(const RigidBody* trigger, const RigidBody* other) {
  return trigger->triggerFlag && (trigger->triggerMask & other->groupBits) != 0;
}

inline bool AnyTriggerMatch(const RigidBody* a, const RigidBody* b) {
  return TriggerMatches(a, b) || TriggerMatches(b, a);
}

inline bool IsDynamic(const RigidBody* b) {
  return b->motionType == kMotionDynamic;
}

// Links contact `c` into a per-slot list sorted by partner slot, at most one
// contact per partner. `nextOf` selects the list's link field.
template <class NextOf, class PartnerOf>
void LinkSorted(PhysContact* contacts, int32_t& head, int32_t c, int32_t partner, NextOf nextOf,
                PartnerOf partnerOf) {
  int32_t prev = -1;
  int32_t cur = head;
  // Stepping past equal partners leaves prev on an existing link for this pair, if there is one.
  // With partners 2, 5, 9, inserting 7 lands between 5 and 9, while inserting 5 stops with prev on
  // 5 and links nothing.
  while (cur >= 0 && partnerOf(contacts[cur]) <= partner) {
    prev = cur;
    cur = nextOf(contacts[cur]);
  }
  if (prev >= 0 && partnerOf(contacts[prev]) == partner) return;  // pair already linked
  nextOf(contacts[c]) = cur;
  if (prev < 0)
    head = c;
  else
    nextOf(contacts[prev]) = c;
}

}  // namespace

// Returns false only when the array cannot grow. If a is not dynamic, the bodies are exchanged, so
// a dynamic body of the pair ends up as bodyA.
bool PhysicsWorld::AddContact(uint32_t flags, RigidBody* a, RigidBody* b, const Vec3& point,
                              const Vec3& normal, float depth) {
  if (contactCount >= contactCapacity) {
    // Grows by half plus 128, so even an empty array gets room: 0 becomes 128, then 320, unless
    // the hint asks for more.
    int32_t cap = contactCapacity + contactCapacity / 2 + 128;
    if (cap < contactCapacityHint) cap = contactCapacityHint;
    auto* grown = static_cast<PhysContact*>(PhysRealloc(contacts, sizeof(PhysContact) * size_t(cap)));
    // When the array cannot grow the old one stays: wheel contact indices and
    // the per-slot lists still point into it. This contact is dropped.
    if (!grown) return false;
    // The block may have moved, so contacts are referred to by index, and the reference c below is
    // taken only after this point.
    contacts = grown;
    contactCapacity = cap;
  }
  if (depth < -1.0f) depth = -1.0f;
  if (depth > 0.0f) depth = 0.0f;
  // Must precede the IsDynamic tests: a body acting as static is recorded as null, just like the
  // static world.
  if (a && a->actsAsStatic) a = nullptr;
  if (b && b->actsAsStatic) b = nullptr;

  PhysContact& c = contacts[contactCount];
  c.nextLower = c.nextHigher = -1;
  c.lowerSlot = c.higherSlot = -1;
  c.point = point;
  c.depth = depth;
  if (a && IsDynamic(a)) {
    c.bodyA = a;
    c.bodyB = b;
    c.normal = normal;
    c.flags = flags;
    // Trigger pairs stay out of the lists because Collide later truncates their contacts, which
    // would leave list heads pointing at reused entries.
    if (b && IsDynamic(b) && !AnyTriggerMatch(a, b)) {
      int32_t lo = a->worldSlot < b->worldSlot ? a->worldSlot : b->worldSlot;
      int32_t hi = a->worldSlot < b->worldSlot ? b->worldSlot : a->worldSlot;
      if (lo >= 0 && hi >= 0) {
        // Both slots must be stored before linking, since later insertions sort by them. For slots
        // 3 and 7 the contact enters slot 3's lower list under 7 and slot 7's higher list under 3.
        c.lowerSlot = lo;
        c.higherSlot = hi;
        NoteLinkedSlot(lo);
        if (hi != lo) NoteLinkedSlot(hi);
        LinkSorted(
            contacts, slots[lo].firstContactLower, contactCount, hi,
            [](PhysContact& x) -> int32_t& { return x.nextLower; },
            [](const PhysContact& x) { return x.higherSlot; });
        LinkSorted(
            contacts, slots[hi].firstContactHigher, contactCount, lo,
            [](PhysContact& x) -> int32_t& { return x.nextHigher; },
            [](const PhysContact& x) { return x.lowerSlot; });
      }
    }
  } else {
    c.bodyA = b;
    c.bodyB = a;
    // With the bodies exchanged, the normal is negated so that it still points from A to B, and
    // the feature kinds swap too: top byte 0x26 becomes 0x62.
    c.normal = -normal;
    c.flags = SwapFeatureNibbles(flags);
  }
  ++contactCount;
  return true;
}

// Keeps at most one contact per wheel: the first hit allocates it and later hits overwrite the
// same record.
bool PhysicsWorld::AddWheelContact(RigidBody* wheeled, RigidBody* other, const Vec3& point,
                                   const Vec3& normal, float suspensionLength, uint32_t flags, float u,
                                   float v, int32_t surfaceId) {
  // The low 16 bits of the flags carry the wheel number, so the index cannot be negative and only
  // the upper bound needs a test.
  int32_t index = int32_t(flags & 0xFFFF);
  if (!wheeled || index >= wheeled->wheelCount) return false;
  PhysWheel& wheel = wheeled->wheels[index];
  if (wheel.contactIndex < 0) {
    // On failure contactIndex stays negative, so a later hit of this wheel tries to allocate
    // again.
    if (!AddContact(flags, wheeled, other, point, normal, 0.0f)) return false;
    wheel.contactIndex = contactCount - 1;
  } else if (wheel.suspensionLength > suspensionLength) {
    // The greater suspension length wins and ties go to the newer hit: with 0.30 stored, 0.25 is
    // refused and 0.35 replaces it.
    return false;
  }
  wheel.suspensionLength = suspensionLength;
  wheel.hitU = u;
  wheel.hitV = v;
  wheel.surfaceId = surfaceId;

  RigidBody* a = wheeled->actsAsStatic ? nullptr : wheeled;
  RigidBody* b = other && other->actsAsStatic ? nullptr : other;
  PhysContact& c = contacts[wheel.contactIndex];
  if (a) {
    c.bodyA = a;
    c.bodyB = b;
    c.normal = normal;
    c.flags = flags;
  } else {
    c.bodyA = b;
    c.bodyB = nullptr;
    c.normal = -normal;
    c.flags = SwapFeatureNibbles(flags);
  }
  c.point = point;
  c.depth = 0.0f;
  return true;
}

void PhysicsWorld::Collide() {
  const int64_t t0 = platform::QueryPerformanceCounter();
  UpdateBroadphase();
  const int64_t t1 = platform::QueryPerformanceCounter();
  const int64_t freq = platform::QueryPerformanceFrequency();
  // In milliseconds: 30000 ticks at 10 MHz give 3.0.
  broadphaseTime = freq > 0 ? float(double(t1 - t0) / double(freq) * 1000.0) : 0.0f;

  BeginContacts();

  for (int32_t e = firstUsedPair; e >= 0; e = pairPool[e].nextInPool) {
    const BodyPair& pair = pairPool[e];
    // Sleeping bodies pair only with awake dynamic ones: decided from the
    // step cache without reading the bodies.
    const uint8_t f1 = slots[pair.lowerSlot].stepFlags, f2 = slots[pair.higherSlot].stepFlags;
    if ((f1 & kSlotAsleep) && (f2 & (kSlotAsleep | kSlotStatic))) continue;
    if ((f2 & kSlotAsleep) && (f1 & kSlotStatic)) continue;
    RigidBody* b1 = slots[pair.lowerSlot].body;
    RigidBody* b2 = slots[pair.higherSlot].body;
    if (!b1 || !b2) continue;
    if (!b1->enabled || !b2->enabled || !b1->shapes || !b2->shapes) continue;
    // Id 0 means no compound, so two bodies that both have 0 still collide.
    if (b1->compoundId != 0 && b1->compoundId == b2->compoundId) continue;
    const bool dyn1 = IsDynamic(b1), dyn2 = IsDynamic(b2);
    if (!dyn1 && !dyn2) continue;
    const bool asleep1 = b1->sleepState >= kSleepAsleep, asleep2 = b2->sleepState >= kSleepAsleep;
    if (asleep1 && asleep2) continue;
    if ((b1->motionType == kMotionStatic && asleep2) || (b2->motionType == kMotionStatic && asleep1))
      continue;
    // Both sides must accept each other; one mask lacking the other body's group drops the pair.
    if ((b1->groupBits & b2->collisionMask) == 0 || (b2->groupBits & b1->collisionMask) == 0) continue;
    // The strict comparison skips boxes that merely touch: heights 0 to 1 against 1 to 2 fail on 1
    // < 1.
    if (!(b1->boundsMin.y < b2->boundsMax.y && b2->boundsMin.y < b1->boundsMax.y)) continue;

    const int32_t before = contactCount;
    CollidePair(b1, b2);
    if (contactCount > before) {
      ++b1->touchingPairs;
      ++b2->touchingPairs;
      if (AnyTriggerMatch(b1, b2)) {
        if (b1->triggerFlag) b1->touched = 1;
        if (b2->triggerFlag) b2->touched = 1;
        // Dropping the contacts by count alone is enough because AddContact did not link them and
        // CollidePair kept wheels out of trigger pairs.
        contactCount = before;
      }
    }
  }

  BuildIslands();
}

void PhysicsWorld::CollidePair(RigidBody* b1, RigidBody* b2) {
  // A wheel remembers its contact by index, which would outlive the truncation Collide does for
  // trigger pairs.
  const bool wheelsAllowed = !AnyTriggerMatch(b1, b2);
  for (int32_t i = 0; i < b1->shapeInstanceCount; ++i) {
    ShapeInstance* ia = &b1->shapeInstances[i];
    const bool isMesh = ia->shape->type == kShapeTriMesh;
    TriMesh* mesh = isMesh ? static_cast<TriMesh*>(ia->shape) : nullptr;
    if (mesh) {
      const CollBase* first = b2->shapes;
      // A single shape uses its own scaled radius; a chain uses the bounding radius held by its
      // first shape. Wheels widen the search by one unit. Collide has already ensured that
      // b2->shapes is not null.
      float radius = first->next ? first->boundingRadius * b2->scale : first->GetScaledRadius(b2->scale);
      if (b2->wheelCount > 0) radius += 1.0f;
      // The candidates belong to one body at a time, so they are gathered again for b2 before any
      // test against this mesh. CollectTriangles also zeroes proxyCount, so ActivateProxies has to
      // follow it.
      mesh->CollectTriangles(b2, radius);
      mesh->ActivateProxies(b2, radius);
    }
    // Wheels (and, against the level, probes) of body 2 against this shape.
    if ((b2->wheelCount > 0 || (b2->probeCount > 0 && isMesh)) && b1->wheelHits && wheelsAllowed) {
      WheelShapeContacts(this, b2, ia);
      if (mesh) {
        for (int32_t p = 0; p < mesh->proxyCount; ++p) {
          RigidBody* proxy = mesh->proxies[p];
          for (int32_t k = 0; k < proxy->shapeInstanceCount; ++k)
            WheelShapeContacts(this, b2, &proxy->shapeInstances[k]);
        }
      }
    }
    // Wheels of b1 are tested only while i is 0, so they meet each shape of b2 once: with 3 shapes
    // against 2, that is 2 calls instead of 6.
    for (int32_t j = 0; j < b2->shapeInstanceCount; ++j) {
      ShapeInstance* ib = &b2->shapeInstances[j];
      // Wheels (and, against a level mesh, probes) of body 1 against this shape.
      if (i == 0 && (b1->wheelCount > 0 || (b1->probeCount > 0 && ib->shape->type == kShapeTriMesh)) &&
          b2->wheelHits && wheelsAllowed)
        WheelShapeContacts(this, b1, ib);
      ShapePairContacts(this, ia, ib);
      if (mesh) {
        for (int32_t p = 0; p < mesh->proxyCount; ++p) {
          RigidBody* proxy = mesh->proxies[p];
          for (int32_t k = 0; k < proxy->shapeInstanceCount; ++k)
            ShapePairContacts(this, &proxy->shapeInstances[k], ib);
        }
      }
    }
  }
}
