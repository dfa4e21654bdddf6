/*
 * Checks what contactCallback receives: one report per run of contacts between the same pair, with
 * their impulses summed. Collect copies each report into the global g_reports, which SetUp empties
 * before a test. Two tests fill the contact array by hand, in the order BeginContacts, Contact,
 * ReportContacts; the other two let Step find the contacts. The last one replaces Collect with a
 * callback that changes the world during the step.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "physics/collision/contact.h"
#include "physics_fixture.h"

namespace {

std::vector<ContactReport> g_reports;
void Collect(ContactReport* r) {
  g_reports.push_back(*r);
}

class Reports : public phystest::WorldFixture {
 public:
  void SetUp() override {
    g_reports.clear();
    WorldFixture::SetUp();
    world->contactCallback = Collect;
  }
};

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A contact on `a` (static world as B) with the solver fields a report reads.
void Contact(PhysicsWorld* w, RigidBody* a, RigidBody* b, const Vec3& point, const Vec3& impulse,
             bool wheel = false) {
  // Stops the helper when the contact is refused; contactCount - 1 would then name an older
  // contact, or none, and the writes below would hit it.
  ASSERT_TRUE(w->AddContact(ContactTopByte(kFeaturePlane, wheel ? kFeatureWheel : kFeatureHull), a, b, point,
                            {0, -1, 0}, -0.01f));
  PhysContact& c = w->contacts[w->contactCount - 1];
  c.wheelFlag = wheel;
  c.accumulatedImpulse = impulse;
  c.offsetA = point - a->position;
  c.offsetB = b ? point - b->position : Vec3{0, 0, 0};
  c.approachVelocity = Vec3{0, 0, 0};
}

}  // namespace

TEST_F(Reports, OneReportPerPairWithTheSummedImpulse) {
  world->gravity = Vec3{0, 0, 0};
  RigidBody* car = AddBox({0, 3, 0}, {1, 1, 1});
  world->BeginContacts();
  Contact(world, car, nullptr, {1, 0, 0}, {0, 3, 0});
  Contact(world, car, nullptr, {3, 0, 0}, {0, 5, 0});
  world->ReportContacts();
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].bodyA, car);
  EXPECT_EQ(g_reports[0].bodyB, nullptr);
  ExpectNear(g_reports[0].impulse, {0, 8, 0});
  // The plain mean of 1 and 3; weighting by the impulses 3 and 5 would give x = 2.25.
  ExpectNear(g_reports[0].point, {2, 0, 0});
  ExpectNear(g_reports[0].normal, {0, -1, 0});
}

TEST_F(Reports, GroupsFollowTheContactArray) {
  RigidBody* a = AddBox({0, 3, 0}, {1, 1, 1});
  RigidBody* b = AddBox({5, 3, 0}, {1, 1, 1});
  world->BeginContacts();
  Contact(world, a, b, {0, 0, 0}, {1, 0, 0});
  Contact(world, a, nullptr, {0, 0, 0}, {0, 1, 0});
  Contact(world, a, b, {0, 0, 0}, {0, 0, 1});       // the pair again, not adjacent: a run of its own
  Contact(world, b, nullptr, {0, 0, 0}, {}, true);  // wheel contacts only: no report
  world->ReportContacts();
  ASSERT_EQ(g_reports.size(), 3u);
  EXPECT_EQ(g_reports[0].bodyB, b);
  EXPECT_EQ(g_reports[1].bodyB, nullptr);
  ExpectNear(g_reports[2].impulse, {0, 0, 1});
  for (const ContactReport& r : g_reports) EXPECT_NE(r.bodyA, nullptr);

  g_reports.clear();
  world->contactCallback = nullptr;
  world->ReportContacts();
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(Reports, EveryTouchingPairReportsOnceEachStep) {
  AddGround(0);
  // With edges of 1, the low box starts 0.001 inside the ground and the high box 0.002 inside the
  // low one, so both pairs touch from the first step.
  RigidBody* low = AddBox({0, 0.499f, 0}, {1, 1, 1});
  RigidBody* high = AddBox({0.1f, 1.497f, 0}, {1, 1, 1});
  for (int step = 0; step < 30; ++step) {
    g_reports.clear();
    world->Step(1.0f / 60.0f);
    std::map<std::pair<const RigidBody*, const RigidBody*>, int> seen;
    for (const ContactReport& r : g_reports) ++seen[{r.bodyA, r.bodyB}];
    ASSERT_EQ(g_reports.size(), 2u) << step;  // ground-low and low-high, resting or not
    for (const auto& [pair, n] : seen) EXPECT_EQ(n, 1);
    // Each report's impulse is the sum over its pair's contacts.
    for (const ContactReport& r : g_reports) {
      Vec3 sum{0, 0, 0};
      int n = 0;
      for (int i = 0; i < world->contactCount; ++i) {
        const PhysContact& c = world->contacts[i];
        if (c.bodyA == r.bodyA && c.bodyB == r.bodyB) {
          sum += c.accumulatedImpulse;
          ++n;
        }
      }
      // Without this, a report for a pair with no contacts and no impulse would pass, as the empty
      // sum is zero too.
      ASSERT_GT(n, 0);
      ExpectNear(r.impulse, sum, 1e-4f);
      EXPECT_NEAR(Length(r.normal), 1.0f, 1e-5);
    }
  }
  (void)low;
  (void)high;
}

namespace {
RigidBody* g_spawned = nullptr;
PhysicsWorld* g_spawnWorld = nullptr;
// Called once per report, so the slot test keeps a second report from adding the ball again.
void SpawnOnce(ContactReport*) {
  if (g_spawned->worldSlot < 0) g_spawnWorld->AddBody(g_spawned);
}
}  // namespace

TEST_F(Reports, ABodyAddedByTheCallbackMovesWithThatStep) {
  AddGround(0);
  AddBox({0, 0.499f, 0}, {1, 1, 1});
  g_spawned = AddBall({5, 5, 5}, 0.5f, 1.0f, false);
  g_spawned->linearVelocity = Vec3{6, 0, 0};
  g_spawnWorld = world;
  world->contactCallback = SpawnOnce;
  world->Step(0.5f);  // one step of 1/12 s
  ASSERT_GE(g_spawned->worldSlot, 0);
  // 6 * 1/12 takes the ball from 5 to 5.5. Had it been added after the positions were advanced, it
  // would still be at 5, so the reports must go out before that.
  EXPECT_FLOAT_EQ(g_spawned->position.x, 5.0f + 6.0f * 0.083333336f);
  world->contactCallback = nullptr;
}
