// Placing a car and exchanging its state with its body: the gear a placed
// car starts in, what the body holds afterwards, the AI's progress on the
// race line, the trailer behind the car, the round trip through the body,
// the lift and the wheels' states.
#include <gtest/gtest.h>

#include <cmath>

#include "cars/car_body_state.h"
#include "cars/car_handling.h"
#include "cars/car_place.h"
#include "cars/car_record.h"
#include "cars/car_tuning.h"
#include "cars/trailers.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "straight_line.h"

namespace {

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class CarPlaceTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    ResetRaceInfo();
    ResetFrameClocks();
    car_.Models.WheelCount = 4;
    for (AxlePart& a : car_.Models.AxleParts) a.NodeA = -1;
    car_.Identity.TrailerIndex = -1;
    car_.Body.Init();
    car_.Body.wheels = car_.Wheels;
    car_.Body.wheelCount = 4;
    CarParams& p = *car_.Params;
    p.Masse = 1000;
    p.DrehImpFa = 1;
    p.SchlupfV = p.SchlupfH = 8;
    p.HintAchs = 4;
    p.GearCount = 4;
    p.NMStep = 250;
    p.NMFaktor = 100;
    p.TorqueTable[0] = 100;
    p.ReifRadV = p.ReifRadH = 7;
    p.FederMin = -3;
    p.FederMax = 2;
    p.ReifXposV = p.ReifXposH = 20;
    p.ReifZposV = 30;
    p.ReifZposH = -30;
    p.ReifYpos = 7;
    ComputeCarHandling(&car_, false);
    car_.Drive.GearCount = 4;
  }
  void TearDown() override {
    FreeRaceLine();
    FreeAllTrailers();
    InitCarArray();  // fresh records for the next test, as the test main left them
    ResetRaceInfo();
  }
  AutoStruct& car_ = CarArray[0];
};

TEST_F(CarPlaceTest, StartGear) {
  struct Case {
    bool hold;
    uint8_t blocked[5];  // by forward gear
    int16_t before, after;
  } cases[] = {
      {true, {0, 0, 0, 0, 0}, 3, 0},  // held at the start: neutral
      {false, {0, 0, 0, 0, 0}, 3, 1},
      {false, {0, 1, 0, 0, 0}, 3, 2},  // first gear broken
      {false, {0, 1, 1, 1, 1}, 3, 3},  // every gear broken: it stays
  };
  for (const Case& c : cases) {
    car_.Flags = c.hold ? uint32_t(CF_StartHold) : 0u;
    for (int g = 0; g < 5; ++g) car_.Drive.GearBlocked[g] = c.blocked[g];
    car_.Drive.Gear = c.before;
    PlaceCarAt(&car_, 0, 0, 0, kIdentity, 0);
    EXPECT_EQ(car_.Drive.Gear, c.after) << c.hold << c.blocked[1];
    EXPECT_EQ(car_.Drive.PrevGear, c.after);
  }
}

TEST_F(CarPlaceTest, BodyHoldsThePlaceAndNoMotion) {
  car_.Vel[0] = 5;
  car_.AngVel[1] = 2;
  car_.Throttle = 1;
  const float m[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // turned a quarter: heading +x
  PlaceCarAt(&car_, 100, 20, -50, m, 0);
  EXPECT_FLOAT_EQ(car_.Body.position.x, 10.0f);
  EXPECT_FLOAT_EQ(car_.Body.position.y, 2.0f);
  EXPECT_FLOAT_EQ(car_.Body.position.z, -5.0f);
  EXPECT_EQ(car_.Body.linearVelocity, (Vec3{0, 0, 0}));
  EXPECT_EQ(car_.Body.angularVelocity, (Vec3{0, 0, 0}));
  EXPECT_FLOAT_EQ(car_.Controls.Brake, 1.0f);  // held until someone lets go
  EXPECT_FLOAT_EQ(car_.Throttle, 0.0f);
  EXPECT_FLOAT_EQ(car_.Drive.EngineRpm, 1000.0f);
  EXPECT_EQ(car_.Body.triggerFlag, 1);
  EXPECT_EQ(car_.Body.triggerMask, 0xFFFFFFBBu);
  // The chase camera starts 40 units behind: heading +x.
  EXPECT_FLOAT_EQ(car_.Camera.ChaseAnchor[0], 60.0f);
  // The body's rows are the car's axes: its forward row is +x.
  EXPECT_NEAR(car_.Body.rotation.m[6], 1.0f, 1e-6f);
}

TEST_F(CarPlaceTest, AiProgressOnlyForComputerCars) {
  car_fixture::MakeStraightRaceLine(12, 30, 30);
  car_.Flags = CF_Computer;
  PlaceCarAt(&car_, 0, 0, 25, kIdentity, 0);
  EXPECT_EQ(car_.Track.Point, 2);
  EXPECT_FLOAT_EQ(car_.Ai.Progress, 0.5f);
  EXPECT_EQ(car_.StartTrackIndex, 0);
  car_.Flags = 0;
  PlaceCarAt(&car_, 0, 0, 25, kIdentity, 0);
  EXPECT_FLOAT_EQ(car_.Ai.Progress, 0.0f);
}

TEST_F(CarPlaceTest, TrailerStraightBehindWithoutRaceLine) {
  // A trailer whose coupling point lies 4 ahead of its body.
  TrailerTypeArray[0].Length = 40;
  TrailerTypeArray[0].CouplingPoint[2] = 4;
  const float hitch[3] = {0, 0.8f, -3};
  car_.Identity.TrailerIndex = CreateTrailer(0, &car_.Body, hitch);
  ASSERT_EQ(car_.Identity.TrailerIndex, 0);
  for (int k = 0; k < 3; ++k) car_.Identity.HitchPoint[k] = hitch[k];
  TrailerArray[0].Angle = 0.7f;
  PlaceCarAt(&car_, 0, 0, 100, kIdentity, 0);
  const Haenger& t = TrailerArray[0];
  EXPECT_FLOAT_EQ(t.Angle, 0.0f);
  EXPECT_FLOAT_EQ(t.WaterLevel, -5000.0f);
  EXPECT_EQ(t.Body.triggerMask, 0xFFFFFFFBu);
  // Its coupling point lies on the hitch (z 70), its body behind it.
  EXPECT_NEAR(t.Body.position.z * 10.0f, 70.0f - 40.0f, 1e-3f);
  TrailerTypeArray[0].CouplingPoint[2] = 0;
}

TEST_F(CarPlaceTest, PushThenPullIsTheSameState) {
  const float c = std::cos(0.4f), s = std::sin(0.4f);
  const float rot[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  for (int i = 0; i < 9; ++i) car_.Rot[i] = rot[i];
  car_.Pos[0] = 123.5f, car_.Pos[1] = 7.25f, car_.Pos[2] = -88.0f;
  car_.Vel[0] = 3, car_.Vel[1] = -1, car_.Vel[2] = 12;
  for (int i = 0; i < 4; ++i) {
    car_.State.WheelSpinRate[i] = 10.0f + float(i);
    car_.State.WheelSpinAngle[i] = 0.5f * float(i);
  }
  PushCarStateToBody(&car_.Body);
  PullCarStateFromBody(&car_.Body);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(car_.Pos[i], (i == 0 ? 123.5f : i == 1 ? 7.25f : -88.0f), 1e-4f);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(car_.Rot[i], rot[i], 1e-6f) << i;
  EXPECT_FLOAT_EQ(car_.Vel[0], 3.0f);
  EXPECT_FLOAT_EQ(car_.Vel[2], 12.0f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(car_.State.WheelSpinRate[i], 10.0f + float(i));
    EXPECT_FLOAT_EQ(car_.State.WheelSpinAngle[i], 0.5f * float(i));
  }
  EXPECT_EQ(car_.Trail.Count, 1);
}

TEST_F(CarPlaceTest, LiftNeedsThreeWheelsDown) {
  FrameTime = 0.1f;
  car_.State.LiftAmount = 0.5f;
  car_.State.LiftRequest = 1;
  car_.Flags = CF_WheelContact0 | CF_WheelContact1;  // two wheels down: no lift
  UpdateRideHeight(&car_);
  EXPECT_FLOAT_EQ(car_.State.LiftAmount, 0.4f);
  EXPECT_EQ(car_.State.LiftRequest, 0);
  car_.Flags = CF_WheelContact0 | CF_WheelContact1 | CF_WheelContact2;
  car_.State.LiftRequest = 1;
  UpdateRideHeight(&car_);
  EXPECT_FLOAT_EQ(car_.State.LiftAmount, 0.5f);
  // The mounts go down by 1.5 units per full lift (body units x 0.1).
  EXPECT_FLOAT_EQ(car_.Wheels[0].mountPoint.y, (7.0f - 0.75f) * 0.1f);
  EXPECT_FLOAT_EQ(car_.Wheels[3].mountPoint.y, (7.0f - 0.75f) * 0.1f);
}

TEST_F(CarPlaceTest, WheelStates) {
  PushCarStateToBody(&car_.Body);
  // Wheel 0 in the air; wheel 1 standing with a spinning tyre; wheel 2
  // rolling; wheel 3 sliding.
  for (int i = 1; i < 4; ++i) {
    PhysWheel& w = car_.Wheels[i];
    w.onGround = 1;
    w.forwardAxis = Vec3{0, 0, 1};
    w.lateralAxis = Vec3{1, 0, 0};
    w.surfaceId = -1;
  }
  car_.Wheels[1].spinRate = 10;  // surface speed 7
  // The body wheel's contact velocity is the ground's against the wheel: a
  // car rolling forward at 5 sees (0, 0, -5), its tyre spins forward at 5.
  car_.Wheels[2].contactVelocity = Vec3{0, 0, -5};
  car_.Wheels[2].spinRate = 5.0f / 0.7f;
  car_.Wheels[2].lateralSkid = 1.0f;
  car_.Wheels[3].contactVelocity = Vec3{0, 0, -10};
  car_.Wheels[3].spinRate = 1;
  car_.Wheels[3].longitudinalSkid = 2;
  PullCarStateFromBody(&car_.Body);
  EXPECT_EQ(car_.State.WheelState[0], 1);
  EXPECT_EQ(car_.State.Ground[0].colour, 0x808080u);
  EXPECT_FLOAT_EQ(car_.State.WheelSkid[0], 0.0f);
  EXPECT_EQ(car_.State.WheelState[1], 1);
  EXPECT_EQ(car_.State.WheelState[2], 0);
  EXPECT_FLOAT_EQ(car_.State.WheelSkid[2], 0.0f) << "a tyre rolling with the road does not skid";
  EXPECT_EQ(car_.State.WheelState[3], 2);
  EXPECT_EQ(car_.Flags & 0xF, CF_WheelContact1 | CF_WheelContact2 | CF_WheelContact3);
  EXPECT_GT(car_.State.WheelSkid[3], 0.0f);
}

// Placing the car (a reset) ends the skid marks its wheels were laying
// and forgets the traffic's hit: no streak across the jump, no stale hit.
TEST_F(CarPlaceTest, PlacingEndsTheMarksAndTheTrafficHit) {
  for (TyreSkidRecord& r : car_.Effects.SkidRecords) r.State = kSkidOpen;
  car_.Contacts.TrafficHit.Count = 3;
  car_.Contacts.TrafficHit.Sum = 40;
  car_.Contacts.TrafficHit.Timer = 1.5f;
  PlaceCarAt(&car_, 0, 10, 0, kIdentity, 0);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(car_.Effects.SkidRecords[w].State, kSkidNone) << w;
  EXPECT_EQ(car_.Contacts.TrafficHit.Count, 0);
  EXPECT_EQ(car_.Contacts.TrafficHit.Sum, 0);
  EXPECT_FLOAT_EQ(car_.Contacts.TrafficHit.Timer, -1.0f);
}

// The brake assist's extra grip goes to every car a player drives, as its
// brake torque does: in split screen the second player's car gets it too; a
// computer car never.
TEST_F(CarPlaceTest, TheBrakeAssistGripsForEveryPlayersCar) {
  struct Case {
    int32_t slot;
    bool computer;
    float factor;
  };
  for (const Case& c :
       {Case{0, false, FakedBrakeGrip}, Case{1, false, FakedBrakeGrip}, Case{1, true, 1.0f}}) {
    AutoStruct& car = CarArray[c.slot];
    car.SlotIndex = c.slot;
    car.Models.WheelCount = 4;
    car.Body.Init();
    car.Body.wheels = car.Wheels;
    car.Body.wheelCount = 4;
    car.Flags = c.computer ? uint32_t(CF_Computer) : 0u;
    car.Ai.AiGripFactor = 1.0f;
    car.Controls.BrakeAssistOn = 1;
    car.Controls.BrakeAssistHeld = 0;
    for (int w = 0; w < 4; ++w) {
      car.Handling.WheelGrip[w] = 1.0f;
      car.Wheels[w].onGround = 1;
      car.Wheels[w].surfaceId = -1;
    }
    PlayerCarIndex = 0;
    RaceInfo.SplitScreen = 1;
    PullCarStateFromBody(&car.Body);
    EXPECT_FLOAT_EQ(car.Wheels[0].grip, c.factor) << "slot " << c.slot << (c.computer ? " computer" : "");
  }
}

// The blend layers of a surface type: the textures its terrain drawing
// binds (stages 2, 4 and 6 for the second to fourth texture).
TEST(GroundMaterial, SurfaceTypesBlendTheLayersTheirDrawingBinds) {
  struct Case {
    int32_t layer;
    uint32_t flags;
  } cases[] = {{0, 0x1110}, {1, 0},  {5, 0x10}, {6, 0x100}, {13, 0x110},
               {18, 0x10},  {20, 0}, {21, 0},   {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(SurfaceLayerFlags(c.layer), c.flags) << c.layer;
}

}  // namespace
