// Trailer types loaded from folders written to a temporary game tree and
// trailers coupled to a plain towing body in a physics world: which names
// load, the wheels the markers give, the weight on one axle, the coupling
// point on the hitch, the second hull after the first damage, the brakes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cars/trailers.h"
#include "physics/world.h"
#include "state/race_state.h"
#include "traffic_car_fixture.h"
#include "world/effects/particles.h"

namespace {

using testsupport::TrailerTypeFiles;

// A plain rigid body stands in for the car, so the coupling, the weights and the brakes are tested
// without loading a traffic type. Each test writes trailer folders, loads them as types and
// couples trailers to this body.
class TrailerTest : public traffic_car_fixture::TrafficCarTest {
 protected:
  // The body is moved and turned, so a coupling point worked out without the rotation or the
  // position would miss the hitch. UpdateMatrices comes last, as World reads the rotation matrix
  // made from the orientation.
  void SetUp() override {
    TrafficCarTest::SetUp();
    towing_.Init();
    towing_.position = Vec3{10, 2, -4};
    towing_.orientation = QuatFromRotationVector(Vec3{0, 0.5f, 0});
    towing_.UpdateMatrices();
  }
  // The trailers hold on to the towing body, so they go first.
  void TearDown() override {
    FreeAllTrailers();
    TrafficCarTest::TearDown();
  }
  int32_t Type(const TrailerTypeFiles& files) {
    Write(testsupport::TrailerTypeFileSet(files));
    return LoadTrailerType(files.name.c_str());
  }
  static TrailerTypeFiles Files(const std::string& name) {
    TrailerTypeFiles f;
    f.name = name;
    return f;
  }
  // Turns a point of the body's own frame into the world: rotated as a row vector, then moved by
  // the position.
  static Vec3 World(const RigidBody& b, const float* local) {
    return b.position + MulRow(Vec3{local[0], local[1], local[2]}, b.rotation);
  }

  RigidBody towing_;
  const float hitch_[3] = {0.0f, 0.3f, -5.2f};
};

TEST_F(TrailerTest, TypesLoadByNameWithTheWheelsTheirMarkersGive) {
  struct Case {
    const char* name;
    std::vector<std::array<float, 3>> wheels;
    bool loads;
    int32_t wheelCount;
  };
  const std::string longName(70, 'x');
  // Each marker with x above 0 gives a wheel on both sides, so one marker makes 2 wheels and five
  // stop at four pairs. "KEIN" is refused although its folder is written below.
  const Case cases[] = {
      {"KEIN", {{17, 0, -30}}, false, 0},              // no trailer
      {"Flat", {{-17, 0, -30}, {0, 0, 20}}, true, 0},  // no marker at x > 0
      {"Axle", {{17, 0, -30}}, true, 2},               //
      {"Five",
       {{17, 0, -40}, {17, 0, -20}, {17, 0, 0}, {17, 0, 20}, {17, 0, 40}},
       true,
       8},  // a fifth pair is one too many
      {"../Up", {{17, 0, -30}}, false, 0},
      {longName.c_str(), {{17, 0, -30}}, false, 0},
  };
  for (const Case& c : cases) {
    TrailerTypeFiles f = Files(c.name);
    f.wheels = c.wheels;
    // Names with a slash or of 64 characters and more get no files, as they could not be plain
    // folders of the test tree; the load has to refuse them by the name alone.
    if (std::string(c.name).find('/') == std::string::npos && std::string(c.name).size() < 64)
      Write(testsupport::TrailerTypeFileSet(f));
    const int32_t type = LoadTrailerType(c.name);
    EXPECT_EQ(type >= 0, c.loads) << c.name;
    if (type < 0) continue;
    const TrailerType& t = TrailerTypeArray[type];
    EXPECT_EQ(t.WheelCount, c.wheelCount) << c.name;
    EXPECT_FLOAT_EQ(t.CouplingPoint[2], 5.0f) << c.name;
  }
  EXPECT_NE(log_.find("\"../Up\" is refused"), std::string::npos) << log_;
  // Freeing twice is harmless.
  FreeAllTrailers();
  FreeAllTrailers();
  for (const TrailerType& t : TrailerTypeArray) EXPECT_FALSE(t.Used);
}

TEST_F(TrailerTest, ACoupledTrailerHangsAtTheHitchAndOneAxleCarriesHalfItsWeight) {
  TrailerTypeFiles twoAxles = Files("Dolly");
  twoAxles.wheels = {{17, 0, -30}, {17, 0, 30}};
  // The types differ in their axles, so the mass compared below shows the effect of the axle count
  // alone.
  const int32_t one = Type(Files("tankaufl")), two = Type(twoAxles);
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  const int32_t a = CreateTrailer(one, &towing_, hitch_);
  const int32_t b = CreateTrailer(two, &towing_, hitch_);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const Haenger& ta = TrailerArray[a];
  const Haenger& tb = TrailerArray[b];
  EXPECT_EQ(ta.WheelCount, 2);
  EXPECT_EQ(tb.WheelCount, 4);
  EXPECT_NEAR(ta.Body.mass, tb.Body.mass * 0.5f, tb.Body.mass * 1e-5f) << "the same hull, half on two wheels";
  for (const Haenger* t : {&ta, &tb}) {
    EXPECT_TRUE(t->CouplingActive);
    EXPECT_LT(Length(World(t->Body, TrailerTypeArray[t->Type].CouplingPoint) - World(towing_, hitch_)),
              1e-5f);
    EXPECT_EQ(t->Body.probeCount, 4);
  }
  // Set behind the body at an angle, the coupling point stays on the hitch.
  SyncTrailerToCar(&TrailerArray[a], 0.4f);
  EXPECT_LT(Length(World(ta.Body, TrailerTypeArray[ta.Type].CouplingPoint) - World(towing_, hitch_)), 1e-5f);
  // The towing side's brake value brakes the trailer's wheels by its weight.
  TrailerArray[a].Brake = 0.5f;
  UpdateTrailers();
  EXPECT_NEAR(ta.Wheels[0].brakeTorque, ta.Wheels[0].radius * ta.Body.mass * Gravity / 2.0f * 0.5f, 1e-3f);
}

TEST_F(TrailerTest, TheFirstDamageSwapsInTheSecondHullUntilARepair) {
  TrailerTypeFiles f = Files("Plane");
  f.secondHull = true;
  f.wheels = {{17, 0, -30}, {17, 0, 30}};  // (a one-axle trailer's weight is halved once, at its coupling)
  const int32_t type = Type(f);
  ASSERT_GE(type, 0);
  const TrailerType& tt = TrailerTypeArray[type];
  ASSERT_TRUE(tt.HasSecondHull);
  ASSERT_NE(tt.SecondHull, nullptr);
  const int32_t i = CreateTrailer(type, &towing_, hitch_);
  ASSERT_GE(i, 0);
  Haenger& t = TrailerArray[i];
  ASSERT_GE(t.Parts.PartCount, 2);
  const float mass = t.Body.mass;
  UpdateTrailers();
  EXPECT_EQ(t.HullVariant, 0) << "no damage yet";
  // Any small loosening of a part is enough to swap the hull; it need not be near the 50 at which
  // the tarpaulin is set afterwards.
  t.Parts.PartStates[1].Loosening = 0.003f;
  UpdateTrailers();
  EXPECT_EQ(t.HullVariant, 1);
  EXPECT_EQ(t.Body.shapes, tt.SecondHull);
  EXPECT_LT(t.Body.mass, mass) << "the lower hull weighs less";
  EXPECT_EQ(t.Parts.PartStates[1].Loosening, 50.0f) << "the tarpaulin (kind 6) lets go";
  // Taking the damage away by hand does not bring the first hull back. Only SetBodyColliVariant
  // with 0 does, and it restores the mass with the shapes.
  t.Parts.PartStates[1].Loosening = 0.0f;
  UpdateTrailers();
  EXPECT_EQ(t.HullVariant, 1) << "for good";
  SetBodyColliVariant(&t, 0);  // the repair
  EXPECT_EQ(t.Body.shapes, tt.Hull);
  EXPECT_NEAR(t.Body.mass, mass, mass * 1e-5f);
  EXPECT_EQ(t.Parts.PartStates[1].Loosening, 0.0f);
}

TEST_F(TrailerTest, ABurningTrailerSpawnsFewerParticlesAsTheFireDies) {
  const int32_t type = Type(Files("tankaufl"));
  const int32_t i = CreateTrailer(type, &towing_, hitch_);
  ASSERT_GE(i, 0);
  // Runs 100 updates of 0.01 s and returns the particles added to the running total. Both timers
  // start at 0 in each run, so the two burn times are compared from the same state.
  auto spawnsOver = [&](float burn) {
    TrailerArray[i].BurnTime = burn;
    TrailerArray[i].FlameTimer = TrailerArray[i].SmokeTimer = 0.0f;
    const int32_t before = ParticleTable.spawnTotal;
    FrameTime = 0.01f;
    for (int s = 0; s < 100; ++s) UpdateTrailers();
    return ParticleTable.spawnTotal - before;
  };
  SetTrailerFire(i, 10.0f);
  EXPECT_EQ(TrailerArray[i].BurnTime, 10.0f);
  const int32_t strong = spawnsOver(10.0f), dying = spawnsOver(1.0f);
  EXPECT_GT(strong, 0);
  EXPECT_LT(dying, strong);
  // Puts the fire out and empties the particle table, which is shared with the tests that follow.
  TrailerArray[i].BurnTime = 0.0f;
  ClearParticles(true);
}

}  // namespace
