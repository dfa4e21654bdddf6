// What the contact code asks of the traffic: the manager's events, dents and
// the explosion fuse.

#include <gtest/gtest.h>

#include <memory>

#include "cars/car_record.h"
#include "cars/deform.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/traffic_car.h"
#include "support/deform_mesh.h"
#include "traffic/traffic_damage.h"
#include "traffic_fixture.h"

namespace {

// Each test gets two freshly registered cars and calls the damage functions on them directly.
// Those functions write to the car and to globals, so the tests put fuses, signals and clocks back
// between steps.
class TrafficDamageTest : public traffic_fixture::TrafficTest {
 protected:
  void SetUp() override {
    TrafficTest::SetUp();
    cars = RegisterCars(2);
  }
  void TearDown() override {
    // Lies more than 30 seconds before clock zero, so a hit noted in one test cannot hold back the
    // first note of the next.
    TrafficHitNoteTime = -60.0f;
    TrafficTest::TearDown();
  }
  TrafficCar* cars = nullptr;
};

TEST_F(TrafficDamageTest, FuseByStrengthAndOnlyOnce) {
  TrafficCar& t = cars[0];
  for (int i = 0; i < 20; ++i) {
    t.FuseTime = 0.0f;
    StartTrafficExplosionFuse(&t, 60.0f);
    EXPECT_GE(t.FuseTime, 0.75f);
    EXPECT_LE(t.FuseTime, 1.25f);
  }
  // The fuse from the last pass is still running. A fresh one at strength 100 would be 0.1, so a
  // value of at least 0.75 shows it was not replaced.
  StartTrafficExplosionFuse(&t, 100.0f);
  EXPECT_GE(t.FuseTime, 0.75f) << "a running fuse stays as it is";
  t.FuseTime = 0.0f;
  StartTrafficExplosionFuse(&t, 100.0f);
  EXPECT_FLOAT_EQ(t.FuseTime, 0.1f);
  t.FuseTime = 0.0f;
  t.Exploded = 1;
  StartTrafficExplosionFuse(&t, 100.0f);
  EXPECT_EQ(t.FuseTime, 0.0f) << "nothing after the explosion";
}

TEST_F(TrafficDamageTest, HardHitIsNotedForItsRaceCarAtMostEvery30Seconds) {
  const int32_t oldCarCount = CarCount;
  CarCount = 1;
  CarTrafficHit& hit = CarArray[0].Contacts.TrafficHit;
  hit = CarTrafficHit{};
  hit.TrafficCar = &cars[0];
  cars[0].HitBy = 0;
  cars[1].HitBy = 0;
  const float oldClock = ReplayRecordClock;
  struct Step {
    TrafficCar* car;
    float clock;
    float noted;  // the hit time after the step
  };
  // The note at 10 blocks the one at 30, only 20 seconds later. Car 1 is not the car in the hit
  // record, so its step at 50 changes nothing; had it moved the note time, the last step at 45
  // would be refused, but that is 35 seconds after 10 and is noted.
  for (const Step& s : {Step{&cars[0], 10.0f, 10.0f}, Step{&cars[0], 30.0f, 10.0f},
                        Step{&cars[1], 50.0f, 10.0f}, Step{&cars[0], 45.0f, 45.0f}}) {
    s.car->FuseTime = 0.0f;
    ReplayRecordClock = s.clock;
    StartTrafficExplosionFuse(s.car, 100.0f);
    EXPECT_EQ(hit.Time, s.noted) << s.clock;
  }
  ReplayRecordClock = oldClock;
  CarCount = oldCarCount;
  hit = CarTrafficHit{};
}

TEST_F(TrafficDamageTest, ImpactsCountOnlyNearARaceCarAfterPlacement) {
  testsupport::DeformMesh mesh(4002, 3, 1.0f);
  // The strength of 500 times the AmountFactor of 12 set below gives the 6000 named in the
  // expectation.
  const DeformImpact impact{{0, 0, 0}, {0, -500, 0}, {0, -1, 0}, {0, 0, 0}};
  struct Case {
    uint8_t near;
    float grace;
    bool counts;
  };
  for (const Case& c : {Case{0, 0, false}, Case{1, 0.3f, false}, Case{1, 0, true}}) {
    TrafficCar& t = cars[0];
    t.HeavyHit = 0;
    t.ClearSignals();
    t.Near = c.near;
    t.PlacementGrace = c.grace;
    t.Deform.Model = mesh.slot;
    t.Deform.DeformFactor = 8.0f;
    t.Deform.AmountFactor = 12.0f;
    // A dent on a car whose loosest part is past 1 stops it.
    t.Parts.PartCount = 2;
    t.Parts.PartStates[1].Loosening = 1.5f;
    ReportTrafficCarImpact(&t, impact);
    EXPECT_EQ(t.HeavyHit, c.counts ? 1 : 0) << "an impact of 6000 is heavy";
    EXPECT_EQ(t.signals[2], c.counts ? 1 : 0) << "the manager stops the car for good: hazard lights";
    // Releases the dent history before the next pass reuses this Deform and before the mesh goes
    // out of scope.
    FreeDeformHistory(&t.Deform);
  }
}

}  // namespace
