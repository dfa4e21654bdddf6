// Script-moved named objects: motion profiles, the steps that move, turn
// and spin them, their bodies, the script operations and the 30-second
// histories a replay rebuilds the poses from.

#include <cmath>
#include <vector>

#include "props_fixture.h"
#include "state/scenario_records.h"
#include "world/named_objects.h"

namespace {

using namespace props_fixture;

constexpr float kPi = 3.14159265f;

MovedObject Planned(const Vec3& start, const Vec3& target, const Vec3& velocity, float maxSpeed,
                    float accel) {
  MovedObject m{};
  m.startPosition = start;
  m.targetPosition = target;
  m.startVelocity = velocity;
  m.maxSpeed = maxSpeed;
  m.acceleration = accel;
  m.moveState = -2;
  PlanObjectMotion(m);
  return m;
}

// A planned turn of 90 degrees about the vertical with w = 1 and c = 1.
MovedObject QuarterTurn() {
  MovedObject r{};
  r.startOrientation = IdentityQuat();
  r.targetOrientation = QuatFromRotationVector(Vec3{0, kPi / 2, 0});
  r.maxAngularSpeed = r.angularAcceleration = 1;
  r.rotationState = -2;
  PlanObjectMotion(r);
  return r;
}

TEST(NamedObjectMotion, MoveAndRotationProfiles) {
  struct Case {
    const char* what;
    float length, speed, accel, startSpeed;
    float t1, t2, t3, maxSpeed;
  } cases[] = {
      {"accelerate, cruise, decelerate", 100, 10, 5, 0, 2, 10, 12, 10},
      {"too short to cruise", 10, 10, 5, 0, std::sqrt(2.0f), std::sqrt(2.0f), 2 * std::sqrt(2.0f), 10},
      {"faster than allowed already", 100, 10, 5, 15, 0, (100 - (0 + 225 / 5.0f) * 0.5f) / 15,
       15 / 5.0f + 5.1666667f, 15},
  };
  for (const Case& c : cases) {
    const MovedObject m = Planned({0, 0, 0}, {c.length, 0, 0}, {c.startSpeed, 0, 0}, c.speed, c.accel);
    EXPECT_EQ(m.moveState, 1) << c.what;
    EXPECT_NEAR(m.moveT1, c.t1, 1e-5f) << c.what;
    EXPECT_NEAR(m.moveT2, c.t2, 1e-5f) << c.what;
    EXPECT_NEAR(m.moveT3, c.t3, 1e-4f) << c.what;
    EXPECT_EQ(m.maxSpeed, c.maxSpeed) << c.what;
    EXPECT_EQ(m.moveElapsed, 0.0f) << c.what;
  }
  // A turn of 90 degrees with w = 1 and c = 1; a spin accelerates for good.
  MovedObject r = QuarterTurn();
  EXPECT_NEAR(r.rotT1, 1, 1e-5f);
  EXPECT_NEAR(r.rotT2, 1.5708f, 1e-4f);
  EXPECT_NEAR(r.rotT3, 2.5708f, 1e-4f);
  r.continuousSpin = 1;
  r.maxAngularSpeed = 2;
  r.rotationState = -2;
  PlanObjectMotion(r);
  EXPECT_EQ(r.rotT1, 2.0f);
  EXPECT_GT(r.rotT2, 1e11f);
}

TEST(NamedObjectMotion, StepsFollowTheProfile) {
  MovedObject m = Planned({0, 0, 0}, {100, 0, 0}, {0, 0, 0}, 10, 5);
  Vec3 p{0, 0, 0}, v{0, 0, 0};
  StepObjectMove(m, 1, &p, &v);  // accelerating
  EXPECT_NEAR(p.x, 2.5f, 1e-4f);
  EXPECT_NEAR(v.x, 5, 1e-4f);
  StepObjectMove(m, 5, &p, &v);  // cruising at 6 s
  EXPECT_NEAR(p.x, 10 + 40, 1e-3f);
  EXPECT_NEAR(v.x, 10, 1e-4f);
  StepObjectMove(m, 5, &p, &v);  // braking at 11 s
  EXPECT_NEAR(p.x, 100 - 2.5f, 1e-3f);
  EXPECT_NEAR(v.x, 5, 1e-4f);
  StepObjectMove(m, 2, &p, &v);  // done
  EXPECT_NEAR(p.x, 100, 1e-3f);
  EXPECT_EQ(m.changed, 1);
  // A move shorter than 0.001 jumps to its end without moving.
  MovedObject still = Planned({5, 5, 5}, {5, 5, 5.0005f}, {0, 0, 0}, 10, 5);
  Vec3 q{5, 5, 5};
  StepObjectMove(still, 0.01f, &q, &v);
  EXPECT_EQ(q, (Vec3{5, 5, 5}));
  EXPECT_EQ(still.moveElapsed, still.moveT3);

  // The turn reaches its target; the spin turns on at full speed.
  MovedObject r = QuarterTurn();
  Quat o = IdentityQuat();
  Vec3 w;
  StepObjectRotation(r, 0.5f, &o, &w);
  EXPECT_NEAR(QuatToRotVector(o).y, 0.125f, 1e-5f);
  EXPECT_NEAR(w.y, 0.5f, 1e-5f);
  StepObjectRotation(r, 2.0708f, &o, &w);
  EXPECT_NEAR(QuatToRotVector(o).y, kPi / 2, 1e-4f);
  MovedObject s{};
  s.startOrientation = IdentityQuat();
  s.targetOrientation = Quat{0, 1, 0, 0};  // the spin axis
  s.maxAngularSpeed = kPi / 2;
  s.angularAcceleration = kPi / 2;
  s.continuousSpin = 1;
  s.rotationState = -2;
  PlanObjectMotion(s);
  StepObjectSpin(s, 2, &o, &w);
  EXPECT_NEAR(QuatToRotVector(o).y, kPi / 4 + kPi / 2, 1e-4f);
  EXPECT_NEAR(w.y, kPi / 2, 1e-6f);
}

TEST(NamedObjectMotion, RotationVectors) {
  const Vec3 r = QuatToRotVector(QuatFromRotationVector(Vec3{0, 0, kPi / 2}));
  EXPECT_NEAR(r.z, kPi / 2, 1e-5f);
  EXPECT_NEAR(Length(r - Vec3{0, 0, r.z}), 0, 1e-6f);
  EXPECT_EQ(QuatToRotVector(IdentityQuat()), (Vec3{0, 0, 0}));
  EXPECT_EQ(QuatToRotVector(Quat{0, 0, 0, 0}), (Vec3{0, 0, 0}));  // no length: no axis
}

class NamedObjects : public PropsTest {
 protected:
  void SetUp() override {
    PropsTest::SetUp();
    plan.Place(kWall, {100, 0, 200}, kPi / 2);  // the door, turned a quarter about the vertical
    plan.Place(kCrate, {300, 0, 200});
    Load({{0, "Door", {}}, {1, "Box", {}}});
    ASSERT_EQ(MovedObjectCount, 2);
    door = FindNamedObject("door");
    ASSERT_EQ(door, 0);
    for (int32_t i = 0; i < MovedObjectCount; ++i) ResetNamedObject(i);
  }
  // One simulation step's share of the moved objects.
  void Step(float dt) {
    FrameTime = dt;
    UpdateMovedObjects(dt);
    SyncMovedObjectBodies();
    ReplayRecordClock += dt;
  }
  int32_t door = -1;
};

TEST_F(NamedObjects, ResetGivesTheObjectAKinematicBody) {
  const MovedObject& m = MovedObjects[door];
  EXPECT_EQ(m.referencePosition, (Vec3{100, 0, 200}));
  EXPECT_EQ(m.targetPosition, m.referencePosition);
  EXPECT_EQ(m.moveState, 0);
  const RigidBody& b = MovedObjectBody[door];
  EXPECT_EQ(b.position, (Vec3{10, 0, 20}));
  EXPECT_EQ(b.ownerKind, kOwnerMovedObject);
  EXPECT_EQ(b.motionType, kMotionKinematic);
  EXPECT_EQ(b.groupBits, 64u);
  EXPECT_EQ(MovedObjectBodyOf(kSceneryPlacedObject, 0), &MovedObjectBody[door]);
}

TEST_F(NamedObjects, AScriptMoveRunsToItsEndAndBack) {
  // 10 m ahead in the door's own frame (turned a quarter: along +x or -x).
  ASSERT_TRUE(NamedObjMoveToPos(door, 0, 0, 10, 1, 0.5f));
  const MovedObject& m = MovedObjects[door];
  EXPECT_NEAR(Length(m.targetPosition - m.referencePosition), 100, 1e-3f);
  EXPECT_NEAR(std::fabs(m.targetPosition.x - 100), 100, 1e-3f);
  EXPECT_EQ(m.moveState, 1);
  EXPECT_NEAR(m.moveT3, 12, 1e-4f);
  ASSERT_NE(m.moveHistoryHead, nullptr);
  EXPECT_EQ(m.moveHistoryHead->time, FrameTime + ReplayRecordClock);
  Step(0.1f);
  // The body follows with the step's velocity; the object's box moves with it.
  const Vec3 moved = PlacedObjects[0].position - m.referencePosition;
  EXPECT_NEAR(Length(MovedObjectBody[door].linearVelocity - moved * (0.1f / 0.1f)), 0, 1e-4f);
  EXPECT_EQ(MovedObjectBody[door].position, PlacedObjects[0].position * 0.1f);
  for (int i = 0; i < 130 && m.moveState == 1; ++i) Step(0.1f);
  EXPECT_EQ(m.moveState, 0);
  EXPECT_NEAR(Length(PlacedObjects[0].position - m.targetPosition), 0, 1e-4f);
  EXPECT_EQ(m.velocity, (Vec3{0, 0, 0}));
  // The end node stands where the move ended, at its end time.
  ASSERT_NE(m.moveHistoryTail, m.moveHistoryHead);
  EXPECT_NEAR(m.moveHistoryTail->time, m.moveHistoryHead->time + 12, 1e-3f);
  EXPECT_EQ(m.moveHistoryTail->acceleration, 0.0f);
  // An offset of 0 goes back to the race-load place.
  ASSERT_TRUE(NamedObjMoveToPos(door, 0, 0, 0, 2, 1));
  for (int i = 0; i < 200 && m.moveState == 1; ++i) Step(0.1f);
  EXPECT_NEAR(Length(PlacedObjects[0].position - m.referencePosition), 0, 1e-3f);
}

TEST_F(NamedObjects, CallsThatDoNothing) {
  const MovedObject& m = MovedObjects[door];
  EXPECT_TRUE(NamedObjMoveToPos(door, 0, 0, 10, 0, 1));  // a zero limit
  EXPECT_TRUE(NamedObjMoveToOrient(door, 0, 90, 0, 10, -1));
  EXPECT_TRUE(NamedObjRotate(door, 0, 1, 0, -5, 10));
  EXPECT_EQ(m.moveState, 0);
  EXPECT_EQ(m.rotationState, 0);
  EXPECT_EQ(m.moveHistoryHead, nullptr);
  // Kickable objects are not for scripts to move.
  EXPECT_FALSE(NamedObjMoveToPos(1, 0, 0, 10, 1, 1));
  EXPECT_FALSE(NamedObjMoveToPos(5, 0, 0, 10, 1, 1));
  EXPECT_EQ(MovedObjects[1].moveState, 0);
}

TEST_F(NamedObjects, TurnsAndSpins) {
  const MovedObject& m = MovedObjects[door];
  // A quarter turn further about the vertical, at 90 degrees per second.
  ASSERT_TRUE(NamedObjMoveToOrient(door, 0, 90, 0, 90, 90));
  for (int i = 0; i < 100 && m.rotationState == 1; ++i) Step(0.05f);
  EXPECT_EQ(m.rotationState, 0);
  const Quat expected =
      QuatMulNormalized(QuatFromRotationVector(Vec3{0, kPi / 2, 0}), m.referenceOrientation);
  const Quat q = PlacedObjects[0].orientation;
  EXPECT_NEAR(std::fabs(q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w), 1, 1e-5f);
  EXPECT_EQ(MovedObjectBody[door].orientation.y, q.y);
  // A spin keeps going.
  ASSERT_TRUE(NamedObjRotate(door, 0, 2, 0, 90, 180));
  for (int i = 0; i < 40; ++i) Step(0.05f);
  EXPECT_EQ(m.rotationState, 1);
  EXPECT_NEAR(MovedObjectBody[door].angularVelocity.y, kPi / 2, 1e-5f);
}

TEST_F(NamedObjects, TheHistoryKeepsThirtySeconds) {
  MovedObject& m = MovedObjects[door];
  for (int i = 0; i < 5; ++i) {
    ReplayRecordClock = float(i) * 10;
    ASSERT_TRUE(NamedObjMoveToPos(door, 0, 0, float(i), 100, 100));
  }
  ReplayRecordClock = 45;
  FrameTime = 0;
  UpdateMovedObjects(0);
  // Nodes of 0, 10, 20, 30 and 40 s: the one in force 30 s ago (10 s) stays.
  ASSERT_NE(m.moveHistoryHead, nullptr);
  EXPECT_EQ(m.moveHistoryHead->time, 10.0f);
  int nodes = 0;
  for (const MoveHistoryNode* n = m.moveHistoryHead; n; n = n->next) ++nodes;
  EXPECT_EQ(nodes, 4);
}

TEST_F(NamedObjects, AReplayRebuildsThePoses) {
  const MovedObject& m = MovedObjects[door];
  ReplayRecordClock = 3;
  ASSERT_TRUE(NamedObjMoveToPos(door, 2, 0, 6, 1, 0.5f));
  ASSERT_TRUE(NamedObjMoveToOrient(door, 0, 45, 0, 30, 20));
  struct Pose {
    Vec3 position;
    Quat orientation;
  };
  // Both parts start together; the turn ends after about 3 s, the move after 8.
  const float dt = 0.1f;
  std::vector<Pose> live;
  for (int i = 0; i < 100; ++i) {
    Step(dt);
    live.push_back({PlacedObjects[0].position, PlacedObjects[0].orientation});
  }
  EXPECT_EQ(m.moveState, 0);
  EXPECT_EQ(m.rotationState, 0);
  const float start = m.moveHistoryHead->time;
  for (size_t i = 0; i < live.size(); i += 7) {
    ReplayMovedObjects(start + float(i + 1) * dt);
    EXPECT_NEAR(Length(PlacedObjects[0].position - live[i].position), 0, 1e-3f) << i;
    EXPECT_NEAR(PlacedObjects[0].orientation.y, live[i].orientation.y, 1e-4f) << i;
    EXPECT_NEAR(PlacedObjects[0].orientation.w, live[i].orientation.w, 1e-4f) << i;
  }
  // Before the request: the race-load pose; long after: the end.
  ReplayMovedObjects(1);
  EXPECT_EQ(PlacedObjects[0].position, m.referencePosition);
  ReplayMovedObjects(start + 100);
  EXPECT_NEAR(Length(PlacedObjects[0].position - m.targetPosition), 0, 1e-3f);
}

}  // namespace
