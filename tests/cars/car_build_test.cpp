// Building cars from their files: the demo cars with every file kind, a car
// whose files are missing, the axle chains and the wheel sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/dyn_race_line.h"
#include "ai/road_net.h"
#include "car_fixture.h"
#include "cars/car_handling.h"
#include "cars/trailers.h"
#include "race/race_load_steps.h"
#include "render/models/model_registry.h"
#include "render/models/mox_loader.h"
#include "support/temp_dir.h"
#include "writers/car_writer.h"
#include "writers/track_writer.h"

namespace {

using car_fixture::DemoCarTest;

class CarBuildTest : public DemoCarTest {
 protected:
  // The race unload's car step and the trailers the cars towed.
  void FreeCars() override {
    for (AutoStruct& car : CarArray) FreeCarResources(&car);
    FreeAllTrailers();
  }
  bool Build(int slot, int32_t id) {
    const RaceInfoEntry e = Entry(id);
    return BuildCar(&CarArray[slot], slot, &e);
  }
};

TEST(WheelSize, TyreAndRimRadii) {
  struct Case {
    float width, tyre, rim;
    float fitWidth, fitRim, fitOuter;
  } cases[] = {
      {6, 7, 4.5f, 6, 4.5f, 7.125f},             // the demo coupe's tyres
      {0.2f, 0.3f, 0.28f, 0.2f, 0.24f, 0.303f},  // a rim too close to the tread: 0.8 of the tyre
      {0, 0, 0, 0.1f, 0.08f, 0.101f},            // nothing given: the smallest wheel
  };
  for (const Case& c : cases) {
    const TyreFit fit = WheelTyreFit(c.width, c.tyre, c.rim);
    EXPECT_FLOAT_EQ(fit.Width, c.fitWidth) << c.tyre;
    EXPECT_FLOAT_EQ(fit.RimRadius, c.fitRim) << c.tyre;
    EXPECT_FLOAT_EQ(fit.OuterRadius, c.fitOuter) << c.tyre;
  }
}

TEST_F(CarBuildTest, DemoCoupeLoadsEveryFile) {
  PlayerCarIndex = 0;
  CarCount = 1;
  ASSERT_TRUE(Build(0, 1)) << log_;
  const AutoStruct& car = CarArray[0];
  const CarModels& m = car.Models;
  EXPECT_STREQ(car.Params->ModelFolder, "Demo");
  ASSERT_GE(m.BodyModel, 0);
  for (int32_t w : m.WheelModels) EXPECT_GE(w, 0);
  EXPECT_GE(m.DriverModel, 0);
  EXPECT_EQ(m.DriverHeadModel, -1);  // driver number 0 has no separate head
  EXPECT_EQ(m.CockpitModel, -1);     // the cockpit comes with LoadCockpit
  EXPECT_NE(m.ShadowTexture, nullptr);
  EXPECT_FALSE(m.ShadowIsDefault);
  ASSERT_NE(m.CollisionHull, nullptr);
  EXPECT_EQ(ModelHullTable[m.BodyModel], m.CollisionHull);
  EXPECT_EQ(car.Body.shapes, m.CollisionHull);
  EXPECT_EQ(car.Body.motionType, kMotionDynamic);
  EXPECT_FLOAT_EQ(car.Body.mass, car.Params->Masse);
  EXPECT_EQ(car.Body.ownerKind, kOwnerCar);
  EXPECT_EQ(car.Body.Car, &car);
  EXPECT_EQ(m.WheelCount, 4);
  EXPECT_FALSE(m.HasMidAxle);
  // The body model's nodes: the body, the cabin, three bumper parts and the
  // four axle chains of five nodes each.
  EXPECT_EQ(car.Parts.PartCount, 25);
  // Paint: the first colour set of the paint material, 0xC02020.
  EXPECT_EQ(m.PaintColour, 0xFFC02020u);
  // Dirt and scratches for the body.
  EXPECT_NE(ModelAt(m.BodyModel)->DirtTexture, nullptr);
  // The four axle chains of the body model, pivots 8 out, arms to 3 inside the wheels.
  for (int i = 0; i < 4; ++i) {
    const AxlePart& a = m.AxleParts[i];
    ASSERT_GE(a.NodeA, 0) << i;
    EXPECT_FLOAT_EQ(a.Side, (i & 1) ? 1.0f : -1.0f);
    EXPECT_FLOAT_EQ(a.AxleOffset, 3.0f) << i;
    EXPECT_EQ(car.Parts.NodeStates[a.NodeD].Flags & 2, 2);
  }
  // The wheels stand where the catalogue says, the axles' chains agree.
  EXPECT_FLOAT_EQ(car.Params->ReifZposV, 26.0f);
  EXPECT_FLOAT_EQ(car.Params->ReifZposH, -26.0f);
  EXPECT_FLOAT_EQ(car.Drive.EngineRpm, 1000.0f);
  EXPECT_EQ(car.Drive.Gear, 1);
  // Its siren flash (extra kind 8) counts as a siren lamp: the phase of slot 0.
  EXPECT_TRUE(m.HasSirenLamps);
  EXPECT_FLOAT_EQ(m.SirenPhase, 1.0f);

  LoadCockpit(&CarArray[0]);
  EXPECT_GE(m.CockpitModel, 0);
  ASSERT_GE(m.ArmsModel, 0);
  EXPECT_EQ(ModelAt(m.ArmsModel)->CockpitArms, 1);
  const int32_t cockpit = m.CockpitModel;
  LoadCockpit(&CarArray[0]);
  EXPECT_EQ(m.CockpitModel, cockpit);  // once
}

TEST_F(CarBuildTest, ACarOfARaceSlotOnARoadNetworkGetsAPathPlanner) {
  PlayerCarIndex = 0;
  CarCount = 2;
  ASSERT_TRUE(Build(0, 1)) << log_;
  EXPECT_EQ(CarArray[0].Ai.AiModule, nullptr) << "no road network";
  FreeCarResources(&CarArray[0]);

  testsupport::TempDir roads;
  roads.Write("Roads.net",
              testsupport::BuildRoadNet(testsupport::MakeRoadLoop({{0, 0, 0}, {900, 0, 0}, {0, 0, 900}})));
  ASSERT_TRUE(LoadRoadNet((roads.path() / "Roads.net").string().c_str()));
  ASSERT_TRUE(Build(0, 1)) << log_;
  const DynRaceLine* planner = CarArray[0].Ai.AiModule;
  ASSERT_NE(planner, nullptr);
  EXPECT_EQ(planner->roadNet, &RoadNetwork);
  EXPECT_EQ(planner->capacity, 96);
  const RaceInfoEntry e = Entry(2);
  ASSERT_TRUE(BuildCar(&CarArray[1], -1, &e)) << log_;
  EXPECT_EQ(CarArray[1].Ai.AiModule, nullptr) << "no race slot, no planner";
  RoadNetwork.Clear();
}

TEST_F(CarBuildTest, HaulerHasAMiddleAxleAndAHitch) {
  CarCount = 2;
  ASSERT_TRUE(Build(1, 2)) << log_;
  const AutoStruct& car = CarArray[1];
  EXPECT_TRUE(car.Models.HasMidAxle);
  EXPECT_EQ(car.Models.WheelCount, 6);
  EXPECT_EQ(car.Body.wheelCount, 6);
  EXPECT_FLOAT_EQ(car.Models.MidAxleZ, -12.0f);
  EXPECT_NEAR(car.Identity.HitchPoint[2], -3.6f, 1e-5f);  // over the rear axle
  // It tows the tanker its catalogue row names.
  ASSERT_GE(car.Identity.TrailerIndex, 0);
  ASSERT_LT(car.Identity.TrailerIndex, kTrailerSlots);
  const Haenger& tanker = TrailerArray[car.Identity.TrailerIndex];
  EXPECT_FALSE(tanker.Free);
  ASSERT_GE(tanker.Type, 0);
  EXPECT_STREQ(TrailerTypeArray[tanker.Type].Name, "tankaufl");
  EXPECT_EQ(car.Models.AxleParts[0].NodeA, -1);  // no axle chains in its model
  // The middle wheels sit at the middle axle, between the rear and front mounts.
  EXPECT_FLOAT_EQ(car.Wheels[4].mountPoint.z, -1.2f);
  EXPECT_FLOAT_EQ(car.Wheels[5].mountPoint.x, -car.Wheels[4].mountPoint.x);
}

TEST_F(CarBuildTest, MissingFilesGiveTheDefaultsAndTheCarIsStillBuilt) {
  // Car id 3 has no catalogue column: no model folder, so no file loads.
  testsupport::TempDir empty;
  testsupport::ScopedCurrentDir inEmpty(empty.path());
  EXPECT_TRUE(Build(0, 3)) << "built anyway";
  const AutoStruct& car = CarArray[0];
  EXPECT_EQ(car.Models.BodyModel, -1);
  EXPECT_EQ(car.Models.CollisionHull, nullptr);
  for (int32_t w : car.Models.WheelModels) EXPECT_EQ(w, -1);
  EXPECT_TRUE(car.Models.ShadowIsDefault);
  // The default box: 17.5 by 10.25 by 45.625 units, radius 25.
  const float* box = car.Handling.LocalBox;
  EXPECT_FLOAT_EQ(box[3] - box[0], 17.5f);
  EXPECT_FLOAT_EQ(box[4] - box[1], 10.25f);
  EXPECT_FLOAT_EQ(box[5] - box[2], 45.625f);
  EXPECT_FLOAT_EQ(car.Handling.ModelRadius, 25.0f);
  // Without shapes the body would be a static wall.
  EXPECT_EQ(car.Body.motionType, kMotionStatic);
  EXPECT_TRUE(LogHas("no body model")) << log_;
  EXPECT_TRUE(LogHas("no collision hull")) << log_;
}

TEST_F(CarBuildTest, SplitScreenVinylChoice) {
  // The coupe's model has two vinyls: a car that chose none keeps none in a
  // two-car split race and draws one (or "nix") with three cars.
  RaceInfo.SplitScreen = 1;
  CarCount = 2;
  ASSERT_TRUE(Build(1, 1));
  EXPECT_EQ(CarArray[1].Identity.VinylIndex, 0);
  EXPECT_STREQ(CarArray[1].Identity.VinylName, "");
  FreeCarResources(&CarArray[1]);
  CarCount = 3;
  ASSERT_TRUE(Build(1, 1));
  const CarIdentity& id = CarArray[1].Identity;
  if (id.VinylIndex == 0)
    EXPECT_STREQ(id.VinylName, "nix");
  else
    EXPECT_TRUE(std::string(id.VinylName) == "Stripes" || std::string(id.VinylName) == "Red_Flames")
        << id.VinylName;
}

// A body model of two groups with axle chains, loaded into the table.
class AxleChainTest : public DemoCarTest {
 protected:
  void FreeCars() override {
    FreeModel(slot_, false);
    slot_ = -1;
  }
  void LoadBody(std::vector<testsupport::AxleChain> chains) {
    testsupport::MoxFile f;
    const float body[3] = {0, 8, 0}, half[3] = {20, 6, 40}, top[3] = {0, 18, 0}, topHalf[3] = {15, 4, 15};
    testsupport::AppendBox(f, body, half, 0);
    testsupport::AppendBox(f, top, topHalf, 0);
    f.materialIds = {1};
    f.nodes.push_back(testsupport::MakeNode("Body", 0, 2));
    testsupport::AppendAxleChains(f, 0, chains);
    ASSERT_TRUE(testsupport::WriteMox((game_ / "Axles.mox").string(), f));
    testsupport::ScopedCurrentDir inGame(game_.path());
    slot_ = LoadMox("Axles.mox", "Textures", false, nullptr, nullptr);
    ASSERT_GE(slot_, 0);
    AutoStruct& car = CarArray[0];
    car.Models.BodyModel = slot_;
    car.Parts.PartCount = 2;
  }
  int32_t slot_ = -1;
};

TEST_F(AxleChainTest, AllFourOrNone) {
  std::vector<testsupport::AxleChain> chains = testsupport::FourAxleChains(21, 26, -26, 8, 6);
  LoadBody(chains);
  AutoStruct& car = CarArray[0];
  FindAxleParts(&car);
  for (const AxlePart& a : car.Models.AxleParts) EXPECT_GE(a.NodeA, 0);
  FreeCars();

  chains.pop_back();  // the rear right chain is missing
  LoadBody(chains);
  FindAxleParts(&car);
  for (const AxlePart& a : car.Models.AxleParts) EXPECT_EQ(a.NodeA, -1);
}

TEST_F(AxleChainTest, ChainsSwingWithTheSuspension) {
  LoadBody(testsupport::FourAxleChains(21, 26, -26, 8, 6));
  AutoStruct& car = CarArray[0];
  FindAxleParts(&car);
  const AxlePart& a = car.Models.AxleParts[1];  // front right: arm +10 out
  ASSERT_GE(a.NodeA, 0);
  EXPECT_FLOAT_EQ(a.BX, 10.0f);
  EXPECT_FLOAT_EQ(a.SignedBZ, 0.0f);

  // The wheel hangs level with the pivot: no swing, the strut at its length.
  car.Handling.WheelMountV[1] = a.PosA[1] - std::fabs(a.LY);
  car.State.WheelTravel[1] = 0;
  AnimateAxleParts(&car);
  const PartNodeState* s = car.Parts.NodeStates;
  EXPECT_NEAR(s[a.NodeA].Angles[2], 0.0f, 1e-6f);
  EXPECT_NEAR(s[a.NodeD].Angles[1], 1.0f, 1e-5f);

  // Half the arm up: the arm turns by -asin(0.5), its child back.
  car.State.WheelTravel[1] = 5.0f;
  car.Controls.SteerAngleR = 0.25f;
  AnimateAxleParts(&car);
  EXPECT_NEAR(s[a.NodeA].Angles[2], -0.5235988f, 1e-5f);
  EXPECT_NEAR(s[a.NodeB].Angles[2], 0.5235988f, 1e-5f);
  EXPECT_FLOAT_EQ(s[a.NodeL].Angles[1], 0.25f);
  // Travel beyond the arm's reach is held at a right angle, not NaN.
  car.State.WheelTravel[1] = 500.0f;
  AnimateAxleParts(&car);
  EXPECT_NEAR(s[a.NodeA].Angles[2], -1.5707964f, 1e-5f);
  EXPECT_TRUE(std::isfinite(s[a.NodeD].Angles[1]));
}

}  // namespace
