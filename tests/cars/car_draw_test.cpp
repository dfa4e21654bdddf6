// Car drawing: which cars a view shows, the draw range, shade and dirt over
// time, the order of the queued models and the ground shadow's quad.
#include <gtest/gtest.h>

#include <cmath>

#include "cars/car_draw.h"
#include "cars/car_record.h"
#include "cars/trailers.h"
#include "frame/settings.h"
#include "render/models/instance_queue.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

// Model slots the test fills with empty models (no buffers: only the queue
// and the boxes read them).
constexpr int kBody = 4000, kWheel = 4001, kDriver = 4002, kHead = 4003, kTrailerModel = 4004;

// Fixture with two cars at the origin, unrotated, seen by a view that looks along +z. The cars,
// settings, clocks and model slots are globals shared by the whole test program, so what SetUp
// changes TearDown must put back. Car 0 is the watched car; tests that need an ordinary car use
// car 1.
class CarDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    ResetSettingsToProgramStart();
    ResetCameraSwitches();
    ResetFrameClocks();
    EngineLink = EngineLinkRecord{};
    // The fixture owns these five models. The old pointers are overwritten without a delete, so
    // the slots must be empty beforehand, and TearDown sets them back to null after deleting.
    for (int slot : {kBody, kWheel, kDriver, kHead, kTrailerModel}) ModelTable[slot] = new MoxModel;
    MoxModel& body = *ModelTable[kBody];
    // The box is 16 wide, 12 high and 40 long. The ground shadow test takes its expected corners
    // from these numbers, so a change here changes that test too.
    body.BoxMin[0] = -8, body.BoxMin[1] = 0, body.BoxMin[2] = -20;
    body.BoxMax[0] = 8, body.BoxMax[1] = 12, body.BoxMax[2] = 20;
    CarCount = 2;
    for (int i = 0; i < 2; ++i) {
      AutoStruct& car = CarArray[i];
      car.SlotIndex = i;
      car.Present = 1;
      // k % 4 == 0 picks elements 0, 4 and 8, the diagonal of the 3x3 matrix, which makes Rot the
      // identity.
      for (int k = 0; k < 9; ++k) car.Rot[k] = k % 4 == 0 ? 1.0f : 0.0f;
      car.Identity.TrailerIndex = -1;
      car.Handling.ModelRadius = 25.0f;
      car.Handling.WheelMountV[0] = car.Handling.WheelMountH[0] = 7.0f;
      car.Models.BodyModel = kBody;
      for (int32_t& w : car.Models.WheelModels) w = kWheel;
      car.Models.DriverModel = kDriver;
      car.Models.DriverHeadModel = kHead;
      car.Models.WheelCount = 4;
      for (AxlePart& a : car.Models.AxleParts) a.NodeA = a.NodeB = a.NodeC = a.NodeD = a.NodeL = -1;
      car.Race.ResetBlinkTime = 0.0f;
      car.Wear.WreckTimer = -1.0f;
      RaceInfo.ControlPlayer[i] = i == 0 ? 0 : -1;
    }
    CameraViewMode[0] = 1;
    view_ = ViewRecord{};
    view_.WatchedCar = 0;
    view_.ViewForward[2] = 1.0f;
    // CurrentView now points into the fixture object, so TearDown has to aim it at Views[0] again
    // before the object is destroyed; otherwise the global would dangle.
    CurrentView = &view_;
    ModelInstanceQueue.Count = 0;
  }
  void TearDown() override {
    for (int slot : {kBody, kWheel, kDriver, kHead, kTrailerModel}) {
      delete ModelTable[slot];
      ModelTable[slot] = nullptr;
    }
    ModelInstanceQueue.Count = 0;
    CurrentView = &Views[0];
    CameraViewMode[0] = 1;
    RaceInfo.ControlPlayer[0] = RaceInfo.ControlPlayer[1] = 0;
    ResetSettingsToProgramStart();
    ResetFrameClocks();
    InitCarArray();  // fresh records for the next test, as the test main left them
  }
  ViewRecord view_;
};

// The limit is inclusive: at level 2 a car at 2500 is drawn and one at 2500.5 is not. Levels 0 and
// 1 both still draw at 4000. A car beyond the limit gets DrawMark -1 and adds nothing to the
// queue.
TEST_F(CarDrawTest, ACarExactlyAtTheRangeIsDrawnAndOneBeyondIsNot) {
  struct Case {
    int level;
    float distance;
    bool drawn;
  } cases[] = {{0, 4000.0f, true}, {0, 4000.5f, false}, {1, 4000.0f, true},
               {2, 2500.0f, true}, {2, 2500.5f, false}, {2, 3000.0f, false}};
  for (const Case& c : cases) {
    ViewDistanceLevel = c.level;
    AutoStruct& car = CarArray[1];
    car.Pos[2] = c.distance;
    // Posing appends to the queue, so the count has to restart at 0 for each case or the expected
    // 7 would grow.
    ModelInstanceQueue.Count = 0;
    PoseCarForDraw(&car);
    EXPECT_EQ(car.DrawMark, c.drawn ? 0 : -1) << c.level << " " << c.distance;
    EXPECT_EQ(ModelInstanceQueue.Count, c.drawn ? 7 : 0);  // body, 4 wheels, driver, head
  }
}

// Modes 0, 3 and 5 hide the watched car, modes 1 and 2 show it, and mode 4 hides it only while
// looking back. The shadow pass and the demo camera each override mode 0, so the car is posed
// after all.
TEST_F(CarDrawTest, TheWatchedCarIsLeftOutOfTheViewsFromInsideIt) {
  struct Case {
    int mode;
    bool lookBack, shadowPass, demo;
    bool posed;
  } cases[] = {
      {1, false, false, false, true},  {2, false, false, false, true}, {0, false, false, false, false},
      {3, false, false, false, false}, {4, false, false, false, true}, {4, true, false, false, false},
      {5, false, false, false, false}, {0, false, true, false, true},  {0, false, false, true, true},
  };
  for (const Case& c : cases) {
    CameraViewMode[0] = c.mode;
    CarArray[0].Controls.LookBack = c.lookBack;
    view_.ShadowPass = c.shadowPass;
    DemoCamera = c.demo;
    ModelInstanceQueue.Count = 0;
    PrepareCarModelsForView();
    EXPECT_EQ(CarArray[0].DrawMark == 0, c.posed) << c.mode << c.lookBack << c.shadowPass << c.demo;
    EXPECT_EQ(CarArray[1].DrawMark, 0);  // the other car is always shown
  }
  // A forced outside view shows the watched car again.
  CameraViewMode[0] = 0;
  view_.ShadowPass = 0;
  // The last case left DemoCamera on, which alone would show the car. It must be cleared so that
  // the result below comes from ChaseState.
  DemoCamera = 0;
  CarArray[0].Camera.ChaseState = 2;
  PrepareCarModelsForView();
  EXPECT_EQ(CarArray[0].DrawMark, 0);
}

// The order comes from small offsets to the body's distance, not from the parts' own distances.
// With the body at 1000, the wheels get 996, 997, 998 and 999, and the driver and the head both
// get 1001.
TEST_F(CarDrawTest, WheelsSortJustInFrontOfTheBodyAndTheDriverJustBehind) {
  AutoStruct& car = CarArray[1];
  car.Pos[2] = 100.0f;
  // Wheel centres use a tenth of the unit of car.Pos: the car at z 100 has its wheels around z 10,
  // the first two at 11.2 and the others at 8.8. Even wheels sit at x -0.7, odd ones at 0.7.
  for (int w = 0; w < 4; ++w)
    car.Wheels[w].worldCentre = {float(w & 1) * 1.4f - 0.7f, 0, 10.0f + (w < 2 ? 1.2f : -1.2f)};
  PoseCarForDraw(&car);
  ASSERT_EQ(ModelInstanceQueue.Count, 7);
  const ModelInstance* e = ModelInstanceQueue.Entries;
  const int body = e[0].CameraDistance;
  EXPECT_EQ(e[0].Slot, kBody);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e[1 + k].CameraDistance, body - 4 + k);
  EXPECT_EQ(e[5].CameraDistance, body + 1);
  EXPECT_EQ(e[6].CameraDistance, body + 1);
}

TEST_F(CarDrawTest, AFullQueueSkipsTheOrderingButStillOffersTheRest) {
  AutoStruct& car = CarArray[1];
  car.Pos[2] = 100.0f;
  // Setting the count alone makes the queue look full. Posing must then neither raise the count
  // nor write past the last entry. DrawMark still becomes 0, because it says that the view shows
  // the car, not that its models found room.
  ModelInstanceQueue.Count = kModelInstanceCapacity;
  PoseCarForDraw(&car);
  EXPECT_EQ(ModelInstanceQueue.Count, kModelInstanceCapacity);
  EXPECT_EQ(car.DrawMark, 0);
  // One free entry: the body takes it; the wheels find the queue full.
  ModelInstanceQueue.Count = kModelInstanceCapacity - 1;
  PoseCarForDraw(&car);
  EXPECT_EQ(ModelInstanceQueue.Entries[kModelInstanceCapacity - 1].Slot, kBody);
}

// The blink repeats every 0.5 s, with the hidden part first: 0.6 falls 0.1 into its period and is
// hidden like 0.1, while 0.95 falls 0.45 into it and is drawn. DrawMark stays 0 in both parts.
TEST_F(CarDrawTest, ABlinkingCarIsHiddenForPartOfEachHalfSecondButKeepsItsShadow) {
  AutoStruct& car = CarArray[1];
  car.Pos[2] = 100.0f;
  // The shadow quad needs at least one wheel on the ground; without this flag CarGroundShadowQuad
  // would return false whatever the blink does.
  car.Flags = CF_WheelContact0;
  struct Case {
    float blink;
    bool bodyDrawn;
  } cases[] = {{0.1f, false}, {0.25f, true}, {0.6f, false}, {0.95f, true}};
  for (const Case& c : cases) {
    car.Race.ResetBlinkTime = c.blink;
    ModelInstanceQueue.Count = 0;
    PoseCarForDraw(&car);
    EXPECT_EQ(ModelInstanceQueue.Count > 0, c.bodyDrawn) << c.blink;
    EXPECT_EQ(car.DrawMark, 0);
    float quad[5][3];
    EXPECT_TRUE(CarGroundShadowQuad(car, quad));
  }
}

// The time for a full change shrinks from 0.6 s at rest to 0.4 s at speed 2.2 and 0.2 s at 4.4,
// and stays there at 30. One step of 0.05 s therefore takes off about 0.083, 0.125, 0.25 and 0.25.
TEST_F(CarDrawTest, ShadeEasesWithSpeedDependentRates) {
  AutoStruct& car = CarArray[0];
  CarCount = 1;
  // No scenario: never in shadow, so the shade level falls.
  struct Case {
    float speed, perSecond;
  } cases[] = {{0.0f, 1.0f / 0.6f}, {2.2f, 1.0f / 0.4f}, {4.4f, 5.0f}, {30.0f, 5.0f}};
  for (const Case& c : cases) {
    car.ShadeLevel = 1.0f;
    car.State.Speed = c.speed;
    FrameTime = 0.05f;
    UpdateCarShading();
    EXPECT_EQ(car.InShadow, 0);
    EXPECT_NEAR(1.0f - car.ShadeLevel, c.perSecond * 0.05f, 1e-5f) << c.speed;
  }
  // Speed 30 and the 0.05 s step still apply, so the next fall of 0.25 would reach -0.24; the
  // level has to stop at exactly 0.
  car.ShadeLevel = 0.01f;
  UpdateCarShading();
  EXPECT_EQ(car.ShadeLevel, 0.0f);
}

TEST_F(CarDrawTest, DirtStopsWhenTheBodyIsFullyDirtyEvenWithATrailer) {
  AutoStruct& car = CarArray[0];
  CarCount = 1;
  // The car reaches the trailer's model in three steps: TrailerIndex 2, then that trailer's type
  // 5, then the type's model slot. TowingBody is the link back from the trailer to its car.
  TrailerTypeArray[5].Model = kTrailerModel;
  TrailerArray[2].Free = 0;
  TrailerArray[2].Type = 5;
  TrailerArray[2].TowingBody = &car.Body;
  car.Identity.TrailerIndex = 2;
  SetCarDirt(&car, true);
  FrameTime = 0.1f;
  for (int i = 0; i < 10; ++i) UpdateCarShading();
  EXPECT_FLOAT_EQ(ModelTable[kBody]->DirtAmount, 1.0f);
  EXPECT_NEAR(ModelTable[kTrailerModel]->DirtAmount, 0.22f, 1e-5f);
  // The trailer gets dirty more slowly and has reached 0.22 when the body is full. That moment
  // sets DirtChange to 0 for the pair, so the further update below must leave the trailer at 0.22.
  EXPECT_EQ(car.Draw.DirtChange, 0);
  UpdateCarShading();
  EXPECT_NEAR(ModelTable[kTrailerModel]->DirtAmount, 0.22f, 1e-5f);
  // Cleaning goes the other way.
  SetCarDirt(&car, false);
  for (int i = 0; i < 12; ++i) UpdateCarShading();
  EXPECT_EQ(ModelTable[kBody]->DirtAmount, 0.0f);
  EXPECT_EQ(car.Draw.DirtChange, 0);
  // The test undoes its own trailer set-up: TowingBody points into the car array, and type 5 names
  // a slot whose model TearDown deletes.
  TrailerArray[2].Free = 1;
  TrailerArray[2].TowingBody = nullptr;
  TrailerTypeArray[5].Model = -1;
}

TEST_F(CarDrawTest, TheGroundShadowLiesOnTheContactPointsUnderTheBody) {
  AutoStruct& car = CarArray[0];
  float quad[5][3];
  EXPECT_FALSE(CarGroundShadowQuad(car, quad)) << "no wheel on the ground";
  car.Flags = CF_WheelContact2;
  car.Models.ShadowIsDefault = 1;
  // Contact points (body units) of a car standing level at y = 0, front at +z.
  const float x[4] = {-0.7f, 0.7f, -0.7f, 0.7f}, z[4] = {1.2f, 1.2f, -1.2f, -1.2f};
  // The contact points give the ground's position, not the size of the quad. Scaled by ten they
  // lie at x 7 and z 12, while the expected corners lie at 8 and 20, the edges of the body box.
  // The corners run front left, front right, rear left, rear right, then the centre.
  for (int w = 0; w < 4; ++w) car.Wheels[w].contactPoint = {x[w], 0.0f, z[w]};
  ASSERT_TRUE(CarGroundShadowQuad(car, quad));
  // The body box: 16 across, 40 along, centred; 0.1 above the ground.
  const float want[5][3] = {{-8, 0.1f, 20}, {8, 0.1f, 20}, {-8, 0.1f, -20}, {8, 0.1f, -20}, {0, 0.1f, 0}};
  for (int k = 0; k < 5; ++k)
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(quad[k][a], want[k][a], 1e-4f) << k << " " << a;
  // Without a body model there is none.
  car.Models.BodyModel = -1;
  EXPECT_FALSE(CarGroundShadowQuad(car, quad));
}

}  // namespace

namespace {

// The level is scaled to 0..255, cut to a whole number and placed in bits 16 to 23: 0.5 gives
// 127.5, hence 127. Number 2 means Materials[1]; 0 and 9 must change nothing, and 9 must not write
// past the three materials.
TEST_F(CarDrawTest, PosingTheBodyLightsItsBrakeLightMaterials) {
  MoxModel& body = *ModelTable[kBody];
  body.MaterialCount = 3;
  body.Materials = std::make_unique<MoxMaterial[]>(3);
  body.Materials[0].Glow = 0x12345678;  // not a brake light: left alone
  AutoStruct& car = CarArray[1];
  car.Pos[2] = 100.0f;
  // Material numbers count from 1; 0 is none and 9 names no material.
  const int16_t numbers[3] = {2, 0, 9};
  std::copy(numbers, numbers + 3, car.Params->BrakeLightMaterials);
  struct Case {
    float level;
    uint32_t glow;
  } cases[] = {{0.0f, 0}, {0.5f, 127u << 16}, {1.0f, 255u << 16}};
  for (const Case& c : cases) {
    car.Controls.BrakeLightLevel = c.level;
    ModelInstanceQueue.Count = 0;
    PoseCarForDraw(&car);
    EXPECT_EQ(body.Materials[1].Glow, c.glow) << c.level;
    EXPECT_EQ(body.Materials[0].Glow, 0x12345678u);
    EXPECT_EQ(body.Materials[2].Glow, 0u);
  }
  // A car the view does not show leaves its materials as they were.
  car.Controls.BrakeLightLevel = 0.0f;
  // 5000 lies beyond the range of each level tested above. The level is 0 now, yet the glow of the
  // last drawn pose, 255 << 16, has to remain.
  car.Pos[2] = 5000.0f;
  PoseCarForDraw(&car);
  EXPECT_EQ(body.Materials[1].Glow, 255u << 16);
  for (int16_t& n : car.Params->BrakeLightMaterials) n = 0;
}

}  // namespace
