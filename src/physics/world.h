#pragma once

#include <cstdint>

#include "frame/math3d.h"
#include "frame/sort.h"
#include "physics/collision/contact.h"
#include "physics/rigid_body.h"

class Plane;
class TriMesh;
struct PhysJoint;
struct ContactReport;
struct SolverBody;
struct SolverWork;

// The contact callback: called once per touching body pair and step with the
// pair's report; its result is ignored. It may read and write the bodies but
// must not add or remove bodies or contacts.
using ContactCallback = void (*)(ContactReport* report);

// An explosion in progress, owned by the effect that queues it. Body units.
struct PhysExplosion {
  Vec3 position{0, 0, 0};
  float remainingTime = 0;  // seconds; the effects start it at 0.2
  float strength = 0;
  float radius = 0;
  uint8_t activate = 0;  // set when queued: activates the props in reach once
};

struct PhysJointNode {
  PhysJoint* joint;
  PhysJointNode* prev;
  PhysJointNode* next;
};

struct PhysExplosionNode {
  PhysExplosion* explosion;
  PhysExplosionNode* prev;
  PhysExplosionNode* next;
};

// End-point index slots of a body.
enum : int { kEndXMin = 0, kEndXMax = 1, kEndZMin = 2, kEndZMax = 3 };

struct BodySlot {
  RigidBody* body;             // null in a free or released slot
  int32_t next;                // next slot of the list this slot is on; -1 ends it
  int32_t firstContactLower;   // first contact with this slot as the lower slot
  int32_t firstContactHigher;  // first contact with this slot as the higher slot
  int32_t island;              // -1 when none
  // Indices of the four end points: >= 0 into the sorted arrays, ~index into
  // the pending arrays for a body added since the last collision phase.
  int32_t endPoint[4];
  // Step cache written by the step's first pass (kSlot... bits): lets the
  // later phases skip sleeping bodies without reading them.
  uint8_t stepFlags;
};

enum : uint8_t {
  kSlotAsleep = 1,  // sleep state 2 or more at the start of the step
  kSlotStatic = 2,  // motion type static
  kSlotLive = 4,    // on the step's list of bodies that move or may move
};

struct PhysIsland {
  int32_t firstMember;  // index into the island members array
  int32_t memberCount;
  int32_t state;  // 0 awake, 2 asleep
};

// One end of a body's interval on the x or z axis.
struct SapEndPoint {
  uint32_t slot;  // top bit set: maximum end
  int32_t key;    // float bits made integer-ordered; INT32_MAX marks a removed end
};
constexpr uint32_t kEndPointMaxBit = 0x80000000u;

struct BodyPair {
  int32_t lowerSlot;
  int32_t higherSlot;
  int32_t nextInBucket;  // -1 ends the bucket; -2 marks a free entry
  int32_t nextInPool;    // next used (or next free) entry in ascending order
};

constexpr int kPairHashBuckets = 4096;
constexpr float kMaxStepTime = 0.083333336f;  // 1/12 s

// The one rigid-body world of a race. Fields in this order.
class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Frees every per-body array, the contacts, the joint and explosion nodes;
  // every body that was in the world gets world slot -1. Owners must add their
  // bodies again afterwards.
  void Clear();
  // Returns the body, or null (body left out, world unchanged) when memory
  // runs out.
  RigidBody* AddBody(RigidBody* body);
  // Nothing when the body is not in this world.
  void RemoveBody(RigidBody* body);
  void AddExplosion(PhysExplosion* explosion);
  // Takes every node of the explosion out of the list (nothing when it has none).
  void RemoveExplosion(PhysExplosion* explosion);
  // Appends a joint node at the tail of the joint list; false when out of memory.
  bool AddJoint(PhysJoint* joint);
  void RemoveJointOf(PhysJoint* joint);
  // Unlinks and frees the node; `node` moves on to the next node.
  void UnlinkJoint(PhysJointNode*& node);

  // One step of at most 1/12 s. A time step of 0 or less refreshes the bodies'
  // matrices, instances and bounds and does nothing else.
  void Step(float frameTime);

  // Collision phase: broadphase, contacts, islands.
  void Collide();
  void BeginContacts();
  void KeepSleepingIslands();
  void BuildIslands();
  // Adds a contact; false when the contact array could not grow (the contacts
  // so far are kept and this one is dropped).
  bool AddContact(uint32_t flags, RigidBody* a, RigidBody* b, const Vec3& point, const Vec3& normal,
                  float depth);
  bool AddWheelContact(RigidBody* wheeled, RigidBody* other, const Vec3& point, const Vec3& normal,
                       float suspensionLength, uint32_t flags, float u, float v, int32_t surfaceId);

  // Contact solver and contact reports.
  void Solve(float dt);
  void ReportContacts();
  // While the solver runs, the velocities of the bodies it works on live in
  // its own body array: joint and tyre code reads and changes them through
  // these (outside the solve they work on the bodies themselves).
  Vec3 SolverPointVelocity(const RigidBody* body, const Vec3& offset) const;
  void SolverApplyImpulse(RigidBody* body, const Vec3& impulse, const Vec3& offset);
  // Multiplies both velocities of a dynamic body by `factor`.
  void SolverScaleVelocity(RigidBody* body, float factor);

  // Broadphase.
  void FlushBroadphase();
  void AddPair(int32_t a, int32_t b);
  void RemovePair(int32_t a, int32_t b);
  // The bucket of a slot pair (order-independent).
  static int PairBucket(int32_t a, int32_t b);

  // True when the two slots' intervals overlap on the axis (0 x, 1 z) by their
  // end-point indices.
  bool OverlapOnAxis(int32_t a, int32_t b, int axis) const;

  PhysJointNode* jointHead = nullptr;
  PhysJointNode* jointTail = nullptr;
  PhysExplosionNode* explosionHead = nullptr;
  PhysExplosionNode* explosionTail = nullptr;
  BodySlot* slots = nullptr;
  int32_t bodyCount = 0;
  int32_t slotCapacity = 0;
  int32_t firstActiveSlot = -1;
  int32_t firstFreeSlot = -1;
  int32_t firstReleasedSlot = -1;
  PhysContact* contacts = nullptr;
  int32_t* islandMembers = nullptr;  // capacity 2 * slotCapacity
  PhysIsland* islands = nullptr;     // capacity slotCapacity
  int32_t contactCount = 0;
  int32_t contactCapacity = 0;
  int32_t contactCapacityHint = 0;
  int32_t islandCount = 0;
  float dt = 0;
  float invDt = 0;
  int32_t* scratch = nullptr;  // one int per slot
  // Slots whose contact lists are not empty, each once (room for one entry
  // per slot): the next collision phase empties just these lists.
  int32_t* linkedSlots = nullptr;
  int32_t linkedSlotCount = 0;
  // The active slots without an island at the step's first pass, in slot
  // order (room for one entry per slot): the island building seeds from
  // these while no slot has left an island since (seedSlotsValid).
  int32_t* seedSlots = nullptr;
  int32_t seedSlotCount = 0;
  bool seedSlotsValid = false;
  SapEndPoint* pendingBlock = nullptr;
  SapEndPoint* endPointBlock = nullptr;
  SapEndPoint* pendingX = nullptr;
  SapEndPoint* pendingZ = nullptr;
  SapEndPoint* sortedX = nullptr;  // capacity 2 * slotCapacity each
  SapEndPoint* sortedZ = nullptr;
  int32_t pairHash[kPairHashBuckets];
  BodyPair* pairPool = nullptr;
  int32_t endPointCount = 0;
  int32_t removedEndPointCount = 0;
  int32_t pendingCapacity = 0;
  int32_t newEndPointCount = 0;
  int32_t pairCount = 0;
  int32_t pairPoolCapacity = 0;
  int32_t firstUsedPair = -1;
  int32_t firstFreePair = -1;
  int32_t collisionPasses = 0;
  int32_t contactPasses = 0;
  float broadphaseTime = 0;  // milliseconds of the last step's broadphase
  float collisionTime = 0;   // milliseconds of the whole collision phase
  float solverTime = 0;      // milliseconds of everything after it
  ContactCallback contactCallback = nullptr;
  Vec3 gravity{0, -9.81f, 0};
  float airborneGravityFactor = 2.0f;

  // The step's live list: every body of the step except the dynamic ones
  // asleep without wheels or probes (those neither move nor take forces);
  // bodies woken or added during the step are appended.
  int32_t* liveSlots = nullptr;
  int32_t liveCount = 0;
  // True while a step runs: only then does an added body join the live list
  // (between steps the list is rebuilt by the next step's first pass).
  bool stepping = false;
  // Sleeping islands the island building took members from (listed in the
  // scratch array until the wake check).
  int32_t touchedIslandCount = 0;
  // Set by the step's first pass when a member of a sleeping island is awake
  // (woken by its owner or by an explosion): the wake check then wakes its
  // whole island.
  bool awakeInSleepingIsland = false;

  // Work arrays of the solver, kept from step to step.
  SolverBody* solverBodies = nullptr;
  int32_t solverBodyCapacity = 0;
  SolverWork* solverWork = nullptr;
  bool solving = false;
  // Width of the batched main passes: 0 the quickest the processor runs, 4,
  // 8 or 16 (8 and 16 need AVX2, else 4; 16 is two vectors of 8 side by
  // side); 1 one contact at a time in the order of plain heap sorts (the
  // reference the quicker ways match bit for bit).
  int32_t solverLanes = 0;
  // Threads of the main passes, 1 to 8: islands of contacts that share no
  // body run side by side, with the same results as on one thread. The
  // world runs one step at a time (the workers are shared).
  int32_t solverThreads = 1;

 private:
  bool GrowSlots();
  bool GrowPending();
  void UpdateBroadphase();
  void InsertionSortAxis(SapEndPoint* arr, int axis);
  void InsertPendingEndPoints();
  void SweepRemovedEndPoints();
  void WriteEndPointIndex(const SapEndPoint& e, int axis, int32_t index);
  void CutOutNewEndPoints(int32_t slot);
  void ApplyExplosions();
  void WakeTouchedIslands();
  void DecideSleep();
  void ApplyGravity();
  void CollidePair(RigidBody* b1, RigidBody* b2);
  void MarkLive(int32_t slot);
  void NoteLinkedSlot(int32_t slot);
  void DropContacts();
  void ApplyForcesWithoutSolve(float dt);
  int32_t SolverIndexOf(const RigidBody* body) const;
  bool ReserveWork(int32_t contacts, int32_t bodies);
  void NoteTouchedIsland(int32_t island);
};

// The world of the race; null while none exists.
extern PhysicsWorld* CurrentPhysicsWorld;
// The level body (its shape the level's TriMesh) and the four boundary walls.
extern RigidBody* PhysLevelBody;
extern TriMesh* PhysLevelMesh;
extern RigidBody* PhysWallBodies[4];
extern Plane* PhysWallPlanes[4];

// Creates the world with the level body and the four boundary walls, the
// given contact callback installed; nothing when a world exists. False when
// there is no world afterwards (out of memory).
bool CreatePhysicsWorld(ContactCallback callback);
// Empties the world and adds the level body and walls 0 to 3 (slots 0 to 4).
void ResetPhysicsWorld();
void DestroyPhysicsWorld();

// Heap sort of {float key, int value} pairs ascending by key (not stable).
void HeapSortKeyPairs(SortFloatPair* pairs, int count);
// Heap sort of end points ascending by key (not stable).
void SortEndPoints(SapEndPoint* endPoints, int count);
