// The demo race's train, helicopter and a hauler's trailer through the
// real load, step and unload: the train of two wagons shuttles on its open
// line with its wagons coupled, the helicopter the race's script shows flies
// its round in the air, the tanker hangs at the hauler's hitch, and the
// unload leaves nothing of them behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cars/car_draw.h"
#include "cars/trailers.h"
#include "game/frame_order.h"
#include "race_load_fixture.h"
#include "state/engine_frame.h"
#include "traffic/helis.h"
#include "traffic/rail_vehicles.h"
#include "traffic/trains.h"

namespace {

class RailVehiclesE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    FrameTime = 0.0f;
    DemoDrivingTest::TearDown();
  }
  // The demo race with the coupe and the hauler, the hauler towing the
  // tanker its catalogue row names.
  bool Start() {
    SetRace({1, 2});
    return LoadRace();
  }
  // The angle between two bodies' forward axes in the ground plane, degrees.
  static float YawBetween(const RigidBody& a, const RigidBody& b) {
    const Vec3 fa = Row(a.rotation, 2), fb = Row(b.rotation, 2);
    const float cross = fa.x * fb.z - fa.z * fb.x, dot = fa.x * fb.x + fa.z * fb.z;
    return std::fabs(std::atan2(cross, dot)) * 57.29578f;
  }
  // A wagon's buffer (kind-24 marker) in the world, world units.
  static Vec3 Buffer(const TrainBody& w, bool front) {
    const float z = front ? w.WagonType->FrontEnd : w.WagonType->RearEnd;
    return w.position * 10.0f + Row(w.rotation, 2) * z;
  }
  static Vec3 WorldPoint(const RigidBody& b, const float* local) {
    return b.position + MulRow(Vec3{local[0], local[1], local[2]}, b.rotation);
  }
};

TEST_F(RailVehiclesE2ETest, TheLoadBuildsTheTrainTheHelicopterAndTheTrailer) {
  ASSERT_TRUE(Start()) << log_;
  // The train: two wagons of one type, linked first to last, the first at
  // its start with the speed the race's script gave it to reach (the list's
  // 50 km/h stays its start value).
  ASSERT_EQ(TrainWagonCount, 2);
  EXPECT_EQ(TrainWagonTypeCount, 1);
  EXPECT_EQ(TrainCount(), 1);
  TrainBody& first = TrainWagonArray[0];
  TrainBody& second = TrainWagonArray[1];
  EXPECT_EQ(first.NextWagon, &second);
  EXPECT_EQ(second.PrevWagon, &first);
  EXPECT_EQ(second.FirstWagon, &first);
  EXPECT_FLOAT_EQ(first.RearParam, 0.5f);
  EXPECT_NEAR(first.TargetSpeed, 40.0f * 0.2777778f, 1e-4f);
  EXPECT_EQ(first.Accel, 5.0f);
  EXPECT_NEAR(first.StartTargetSpeed, 50.0f * 0.2777778f, 1e-4f);
  EXPECT_TRUE(LogHas("Script: Race: the first train, number 0, runs at 40 km/h")) << log_;
  EXPECT_FALSE(first.Path->Closed);
  // The second wagon's rear buffer touches the first one's front buffer.
  EXPECT_LT(Length(Buffer(second, false) - Buffer(first, true)), 1.0f);
  // The helicopter: hidden until the script shows it, with a range of its
  // own; its path (a loop) keeps the range a loop has.
  ASSERT_EQ(HeliCount, 1);
  const AniXBody& heli = HeliArray[0];
  ASSERT_NE(heli.Path, nullptr);
  EXPECT_TRUE(heli.Path->Closed);
  EXPECT_FLOAT_EQ(heli.ParamRange, float(heli.Path->EdgeCount) - 0.001f);
  EXPECT_FLOAT_EQ(heli.Path->ParamRange, float(heli.Path->EdgeCount));
  // The hauler's tanker: coupled, its coupling point on the hitch.
  const AutoStruct& hauler = CarArray[1];
  ASSERT_GE(hauler.Identity.TrailerIndex, 0);
  const Haenger& t = TrailerArray[hauler.Identity.TrailerIndex];
  EXPECT_TRUE(t.CouplingActive);
  EXPECT_EQ(t.WheelCount, 2);
  const Vec3 hitch = WorldPoint(hauler.Body, hauler.Identity.HitchPoint);
  EXPECT_LT(Length(WorldPoint(t.Body, TrailerTypeArray[t.Type].CouplingPoint) - hitch), 1e-3f);
}

TEST_F(RailVehiclesE2ETest, TheStepMovesThemAndTheUnloadFreesThem) {
  ASSERT_TRUE(Start()) << log_;
  ASSERT_TRUE(RunToStart()) << log_;
  const TrainBody& first = TrainWagonArray[0];
  const TrainBody& second = TrainWagonArray[1];
  const float start = first.RearParam;
  const Vec3 heliAt = HeliArray[0].position;
  for (int s = 0; s < 100; ++s) DriveStep(0.04f);
  // 4 s at up to 11.1 m/s: the train moved on along its line, coupled.
  EXPECT_GT(first.RearParam, start);
  EXPECT_GT(first.Speed, 10.0f);
  EXPECT_GT(Length(first.linearVelocity), 5.0f);
  EXPECT_LT(Length(Buffer(second, false) - Buffer(first, true)), 1.0f);
  // The script showed the helicopter; it flies.
  const AniXBody& heli = HeliArray[0];
  EXPECT_TRUE(heli.enabled);
  EXPECT_GT(heli.Param, 0.0f);
  EXPECT_GT(Length(heli.position - heliAt), 1.0f);
  // The tanker follows the hauler at its hitch.
  const AutoStruct& hauler = CarArray[1];
  const Haenger& t = TrailerArray[hauler.Identity.TrailerIndex];
  const Vec3 hitch = WorldPoint(hauler.Body, hauler.Identity.HitchPoint);
  EXPECT_LT(Length(WorldPoint(t.Body, TrailerTypeArray[t.Type].CouplingPoint) - hitch), 0.5f);
  // Driven on round the circuit's bends, it swings behind the hauler and
  // stays on the hitch, never jack-knifed.
  const Vec3 from = t.Body.position;
  float swing = 0.0f, worst = 0.0f;
  for (int s = 0; s < 250; ++s) {
    DriveStep(0.04f);
    swing = std::max(swing, YawBetween(hauler.Body, t.Body));
    const Vec3 at = WorldPoint(hauler.Body, hauler.Identity.HitchPoint);
    worst = std::max(worst, Length(WorldPoint(t.Body, TrailerTypeArray[t.Type].CouplingPoint) - at));
  }
  EXPECT_TRUE(t.CouplingActive);
  EXPECT_GT(Length(t.Body.position - from), 20.0f);
  EXPECT_GT(swing, 2.0f);
  EXPECT_LT(swing, 90.0f);
  EXPECT_LT(worst, 0.5f);
  // Its ground probes found the ground: the shadow lies under it.
  float corners[5][3];
  ASSERT_TRUE(TrailerGroundShadowQuad(t, corners));
  const Vec3 centre{corners[4][0], corners[4][1], corners[4][2]}, body = t.Body.position * 10.0f;
  EXPECT_LT(std::hypot(centre.x - body.x, centre.z - body.z), 60.0f);
  EXPECT_LT(centre.y, body.y);

  // A step of no time places and fires nothing.
  const float rear = first.RearParam, param = heli.Param;
  UpdateTrains(0.0f);
  UpdateHelis(0.0f);
  EXPECT_EQ(first.RearParam, rear);
  EXPECT_EQ(heli.Param, param);

  RaceUnloaded = false;
  UnloadRace(0);
  EXPECT_EQ(TrainWagonCount, 0);
  EXPECT_EQ(TrainWagonTypeCount, 0);
  EXPECT_EQ(HeliCount, 0);
  for (const Haenger& h : TrailerArray) EXPECT_TRUE(h.Free);
  for (const TrailerType& tt : TrailerTypeArray) EXPECT_FALSE(tt.Used);
}

}  // namespace
