// The combined gauge's updates with the built-in layout: the angles its
// needles settle at, the smoothing, the rev counter's lines, the gear and
// the up-shift hint.
#include <cmath>

#include "cars/car_record.h"
#include "gauge_fixture.h"

namespace {

using gauge_fixture::GaugeTest;

constexpr float kDeg = 0.017453292f;

class CombiGaugeTest : public GaugeTest {
 protected:
  // The needle angles in degrees.
  static float SpeedNeedle(float v) {
    const CombiSpeedLayout& l = CombiLayout.Speed;
    return (v - SpeedometerOffset(v)) / l.StepSize * l.StepAngle / kDeg;
  }
  static float RevNeedle(const HUDElement_Combi& g) {
    const CombiRevLayout& l = CombiLayout.Touring;
    return (g.ShownRevs - g.RevScaleOffset) / l.StepSize * l.StepAngle / kDeg;
  }
  // A five-gear car whose torque peaks at 4000 rpm and is gone at 7000.
  static void Gearbox(AutoStruct& car, int gears) {
    CarDrivetrain& d = car.Drive;
    d.GearCount = int16_t(gears);
    const float ratios[7] = {3.0f, 2.0f, 1.5f, 1.2f, 1.0f, 0.9f, 0.8f};
    for (int g = 1; g <= gears; ++g) d.GearRatios[g + 1] = ratios[g - 1];
    car.Handling.RpmStep = 250;
    for (int i = 0; i < 32; ++i)
      d.TorqueCurve[i] = i <= 16 ? 100.0f + 10.0f * float(i) : std::max(0.0f, 260.0f - 22.0f * float(i - 16));
    d.EngineFriction = 0;
    d.MaxRpm = 7200;
  }
};

// The needles' angles with the built-in layout: the speedometer's needle
// turns until the scale starts to scroll (softly, 20 km/h either side of
// 40), the rev counter's scale settles so that its needle stands in the
// middle of its arc, and its lines for an engine of 7200 rpm.
TEST_F(CombiGaugeTest, NeedleAnglesAndLines) {
  struct Case {
    const char* what;
    float value;
    float degrees;
  };
  const Case speedometer[] = {
      {"10 km/h", 10, -37.5f}, {"40 km/h", 40, -6.25f}, {"60 km/h", 60, 0}, {"100 km/h", 100, 0}};
  for (const Case& c : speedometer) EXPECT_NEAR(SpeedNeedle(c.value), c.degrees, 1e-4f) << c.what;
  EXPECT_NEAR(SpeedometerOffset(40), 45.0f, 1e-4f) << "the scroll 20 x 0.5^2 + 40";
  EXPECT_NEAR(SpeedometerOffset(100), 100.0f, 1e-4f) << "the number 100 stands straight up";

  const Case revs[] = {{"standing engine", 0, 50}, {"middle revs", 3000, 17.5f}, {"the maximum", 7200, -15}};
  AutoStruct& car = CarArray[0];
  car.Drive.MaxRpm = 7200;
  HUDElement_Combi* gauge = AddGauge();
  EXPECT_FLOAT_EQ(gauge->RevScaleOffset, 2500.0f) << "0 rpm at MaxAngle";
  EXPECT_FLOAT_EQ(gauge->YellowLine, 5990.0f);
  EXPECT_FLOAT_EQ(gauge->RedLine, 6490.0f);
  FrameTime = 0.1f;
  for (const Case& c : revs) {
    car.Drive.EngineRpm = c.value;
    Frames(Views[0].ViewHud, 400);  // 40 s: the scale keeps 0.7^40 of its way
    EXPECT_NEAR(RevNeedle(*gauge), c.degrees, 0.01f) << c.what;
  }
  EXPECT_FLOAT_EQ(RevLine(7200, 0.8f, 500, 10), 5990.0f);
  EXPECT_FLOAT_EQ(RevLine(7300, 0.8f, 500, 10), 5990.0f) << "5840 to the nearest 500";
  EXPECT_FLOAT_EQ(RevLine(7500, 0.9f, 500, 0), 7000.0f) << "6750: halves go up";
}

// The needles leave the same share of their way after a second whatever the
// frame rate; the rev needle never leaves its arc while the scale catches up.
TEST_F(CombiGaugeTest, NeedlesFollowAtAnyFrameRate) {
  AutoStruct& car = CarArray[0];
  car.Drive.MaxRpm = 7200;
  HUDElement_Combi* gauge = AddGauge();
  car.State.SpeedShown = 100;
  car.Race.NitroAmount = 1;
  car.Drive.EngineRpm = 7000;
  FrameTime = 0.1f;
  Frames(Views[0].ViewHud, 10);
  EXPECT_NEAR(gauge->ShownSpeed, 99.0f, 1e-3f);
  EXPECT_NEAR(gauge->ShownNitro, 0.9f, 1e-5f);
  const float tenFrames = gauge->ShownRevs;
  EXPECT_LE(RevNeedle(*gauge), 50.0001f);
  EXPECT_GE(RevNeedle(*gauge), -15.0001f);

  Views[0].ViewHud.DeleteElements();
  car.State.SpeedShown = 0;
  car.Race.NitroAmount = 0;
  car.Drive.EngineRpm = 0;
  gauge = AddGauge();
  car.State.SpeedShown = 100;
  car.Race.NitroAmount = 1;
  car.Drive.EngineRpm = 7000;
  FrameTime = 1.0f;
  Frames(Views[0].ViewHud, 1);
  EXPECT_NEAR(gauge->ShownSpeed, 99.0f, 1e-3f);
  EXPECT_NEAR(gauge->ShownRevs, tenFrames, 0.01f);
}

TEST_F(CombiGaugeTest, GearChangesAndTheUpShiftHint) {
  AutoStruct& car = CarArray[0];
  Gearbox(car, 5);
  car.Drive.Gear = 1;
  car.Drive.EngineRpm = 6800;  // past the peak: second gear pulls harder
  HUDElement_Combi* gauge = AddGauge();
  HUDList& list = Views[0].ViewHud;
  EXPECT_EQ(gauge->ShownGear, 1);
  FrameTime = 0.04f;
  Frames(list, 1);
  EXPECT_FLOAT_EQ(gauge->ShiftHintTimer, 0.04f);
  Frames(list, 5);
  EXPECT_FLOAT_EQ(gauge->ShiftHintTimer, 0.1f) << "held at BlendTimeHint";

  // The shift: the hint goes at once, the new digit starts large.
  car.Drive.Gear = 2;
  car.Drive.EngineRpm = 4500;
  Frames(list, 1);
  EXPECT_EQ(gauge->ShownGear, 2);
  EXPECT_EQ(gauge->ShiftHintTimer, 0.0f);
  EXPECT_FLOAT_EQ(gauge->GearBlendTimer, 0.5f);
  Frames(list, 2);
  EXPECT_FLOAT_EQ(gauge->GearBlendTimer, 0.42f);
  EXPECT_EQ(gauge->ShiftHintTimer, 0.0f) << "at 4500 rpm third gear pulls less";

  // Reverse and neutral keep the hint where it is and never evaluate it.
  car.Drive.Gear = -1;
  Frames(list, 1);
  EXPECT_EQ(gauge->ShownGear, -1);
  EXPECT_FLOAT_EQ(gauge->GearBlendTimer, 0.5f);
  car.Drive.EngineRpm = 6800;
  Frames(list, 3);
  EXPECT_EQ(gauge->ShiftHintTimer, 0.0f);

  // The top gear of a seven-gear car has no next gear to compare with.
  Views[0].ViewHud.DeleteElements();
  Gearbox(car, 7);
  car.Drive.Gear = 7;
  car.Drive.EngineRpm = 6800;
  gauge = AddGauge();
  Frames(list, 5);
  EXPECT_EQ(gauge->ShiftHintTimer, 0.0f);
  car.Drive.Gear = 6;
  Frames(list, 5);
  EXPECT_GT(gauge->ShiftHintTimer, 0.0f) << "sixth gear has a seventh";
}

}  // namespace
