// The split-screen gauges' updates: the limit readout's values and fade,
// the nitro bar's fill, brightness and shake.
#include <cmath>

#include "gauge_fixture.h"
#include "hud/gauges/split_gauges.h"

namespace {

using gauge_fixture::GaugeTest;

class SplitGaugesTest : public GaugeTest {
 protected:
  void SetUp() override {
    GaugeTest::SetUp();
    RaceInfo.SplitScreen = 1;
  }
  void TearDown() override {
    GameSwitches = GameSwitchesRecord{};
    GaugeTest::TearDown();
  }
  template <typename T>
  T* Add(float x0, float y0, float x1, float y1) {
    auto* e = new T;
    e->X0 = x0, e->Y0 = y0, e->X1 = x1, e->Y1 = y1;
    EXPECT_TRUE(Views[0].ViewHud.Insert(e, nullptr));
    return e;
  }
};

// The readout shows the race line's limit exactly (13 m/s is 46.8 km/h,
// drawn as 47), fades in over a second while a limit is known and out when
// it is lost, keeping the last value.
TEST_F(SplitGaugesTest, TheLimitReadoutFadesWithItsLimit) {
  LoadRaceLine(13);
  PlaceCar(500, 0);
  auto* readout = Add<HUDElement_MiniSpeedMarker>(5, 595, 5, 595);
  HUDList& list = Views[0].ViewHud;
  FrameTime = 0.25f;
  Frames(list, 1);
  EXPECT_NEAR(readout->LimitValue, 46.8f, 1e-4f);
  EXPECT_EQ(readout->Alpha, 0.25f);
  Frames(list, 4);
  EXPECT_EQ(readout->Alpha, 1.0f);

  FreeRaceLine();
  Frames(list, 2);
  EXPECT_EQ(readout->Alpha, 0.5f);
  EXPECT_NEAR(readout->LimitValue, 46.8f, 1e-4f) << "the last value stays while it fades";
  Frames(list, 2);
  EXPECT_EQ(readout->Alpha, 0.0f);
  EXPECT_EQ(Count(list), 1) << "it waits, faded out, for the next limit";

  GameSwitches.SpeedUnitMph = 1;
  LoadRaceLine(25);
  PlaceCar(500, 0);
  Frames(list, 4);
  EXPECT_NEAR(readout->LimitValue, 55.92841f, 1e-4f);
  EXPECT_EQ(readout->Alpha, 1.0f);
}

// The bar follows the car's nitro at one bar a second; a faster refill shows
// with a lag and full brightness, a burning nitro shakes the bar by up to
// 1.5 units; calm, it falls back to half brightness over two seconds.
TEST_F(SplitGaugesTest, TheNitroBarFollowsAtOneBarASecond) {
  AutoStruct& car = CarArray[0];
  car.Race.NitroAmount = 0;
  auto* bar = Add<HUDElement_Nitro>(715, 546.25f, 790, 565);
  HUDList& list = Views[0].ViewHud;
  EXPECT_EQ(bar->Level, 0.0f);
  FrameTime = 0.125f;
  car.Race.NitroAmount = 1;  // refilled at once
  Frames(list, 1);
  EXPECT_FLOAT_EQ(bar->Level, 0.125f);
  EXPECT_FLOAT_EQ(bar->Flash, 0.625f) << "2 t, and 3 t more while refilling";
  Frames(list, 7);
  EXPECT_FLOAT_EQ(bar->Level, 1.0f);
  EXPECT_FLOAT_EQ(bar->Flash, 0.9375f) << "full while refilling, falling once caught up";
  EXPECT_EQ(bar->Shake, 0.0f);
  Frames(list, 16);
  EXPECT_EQ(bar->Flash, 0.0f) << "two seconds at 0.5 t";

  car.Controls.NitroActive = 1;
  car.Race.NitroAmount = 0.9f;
  float widest = 0;
  for (int i = 0; i < 8; ++i) {
    Frames(list, 1);
    widest = std::max({widest, std::fabs(bar->JitterX), std::fabs(bar->JitterY)});
  }
  EXPECT_FLOAT_EQ(bar->Level, 0.9f);
  EXPECT_EQ(bar->Shake, 1.0f);
  EXPECT_EQ(bar->Flash, 1.0f);
  EXPECT_GT(widest, 0.0f);
  EXPECT_LE(widest, 1.5f);
  car.Controls.NitroActive = 0;
  Frames(list, 4);
  EXPECT_EQ(bar->Shake, 0.0f);
  EXPECT_EQ(bar->JitterX, 0.0f);
  EXPECT_FLOAT_EQ(bar->Flash, 0.75f);
}

}  // namespace
