// The start countdown: what it shows for each moment of the countdown, when
// it lets go of its list's HUD, whose countdown it follows, and when it goes.
#include "hud/countdown.h"
#include "hud_fixture.h"

namespace {

using hud_fixture::HudTest;

TEST(CountdownFace, NumbersFadeInFastThenShrinkAndFadeOut) {
  struct Case {
    float timer;
    const char* text;
    float opacity;
    float size;
  };
  for (const Case& c : {
           Case{3.0f, "3", 0.0f, 1.0f},      // the second begins
           Case{2.95f, "3", 0.5f, 1.0f},     // fading in at full size
           Case{2.9f, "3", 1.0f, 1.0f},      // in
           Case{2.55f, "3", 0.75f, 0.9f},    // shrinking while fading out
           Case{2.2f, "3", 0.0f, 0.6f},      // gone at 0.8 of the second
           Case{2.1f, "3", 0.0f, 0.6f},      // nothing until the next number
           Case{1.95f, "2", 0.5f, 1.0f},     //
           Case{0.9f, "1", 1.0f, 1.0f},      //
           Case{0.0f, "GO!", 0.0f, 1.0f},    // the start
           Case{-0.05f, "GO!", 0.5f, 1.0f},  //
           Case{-0.45f, "GO!", 0.75f, 0.9f}, Case{-0.95f, "GO!", 0.0f, 0.6f},
           Case{4.5f, "5", 0.6734694f, 0.86938776f},  // a staggered start counts from 5
       }) {
    SCOPED_TRACE(c.timer);
    const CountdownFace face = CountdownFaceAt(c.timer);
    EXPECT_STREQ(face.Text, c.text);
    EXPECT_NEAR(face.Opacity, c.opacity, 1e-4f);
    EXPECT_NEAR(face.SizeFactor, c.size, 1e-4f);
  }
}

class CountdownTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    CarCount = 2;
    list.Visible = 1;
    countdown = new HUDElement_Countdown(&CarArray[0]);
    ASSERT_TRUE(list.Insert(countdown, nullptr));
  }
  // One frame of `t` seconds with the car's start countdown at `k`.
  void Frame(float k, float t = 0.1f) {
    CarArray[0].Race.StartCountdown = k;
    FrameTime = t;
    list.Update();
  }
  bool Gone() const { return list.Head == nullptr; }

  HUDList& list = Views[0].ViewHud;
  HUDElement_Countdown* countdown = nullptr;
};

TEST_F(CountdownTest, HoldsTheHudUntilThreeSecondsBeforeTheStart) {
  EXPECT_EQ(countdown->Holding, 1);
  EXPECT_EQ(list.CountdownHold, 1);
  Frame(5.0f);
  EXPECT_EQ(list.Visible, 0);
  Frame(3.05f);
  EXPECT_EQ(list.CountdownHold, 1);
  Frame(3.0f);
  EXPECT_EQ(countdown->Holding, 0);
  EXPECT_EQ(list.CountdownHold, 0);
  EXPECT_EQ(list.Visible, 0) << "shown from the next list update on";
  Frame(2.9f);
  EXPECT_EQ(list.Visible, 1);
  EXPECT_EQ(list.Alpha, 0.0f);
  Frame(2.8f);
  EXPECT_NEAR(list.Alpha, 0.1f, 1e-6f) << "and fading in over a second";
  EXPECT_EQ(countdown->Timer, 2.8f);
}

TEST_F(CountdownTest, AStaggeredStartReleasesOneIntervalEarlier) {
  RaceInfo.StartInterval = 2.0f;
  Frame(5.1f);
  EXPECT_EQ(list.CountdownHold, 1);
  Frame(5.0f);
  EXPECT_EQ(list.CountdownHold, 0);
}

TEST_F(CountdownTest, CountsOnItsOwnAfterTheStartAndGoesOneSecondLater) {
  Frame(0.5f, 0.25f);
  for (int i = 0; i < 5; ++i) Frame(0.0f, 0.25f);
  ASSERT_FALSE(Gone());
  EXPECT_EQ(countdown->Timer, -0.75f);
  Frame(0.0f, 0.25f);
  EXPECT_TRUE(Gone());
}

TEST_F(CountdownTest, ARaceWithoutCountdownShowsGoAndEnds) {
  Frame(0.0f);
  EXPECT_EQ(list.CountdownHold, 0);
  EXPECT_NEAR(countdown->Timer, -0.1f, 1e-6f);
  for (int i = 0; i < 8; ++i) Frame(0.0f);
  ASSERT_FALSE(Gone());
  Frame(0.0f, 0.2f);
  EXPECT_TRUE(Gone());
}

TEST_F(CountdownTest, WhilePausedTheTimerRunsOnAndTheListIsDark) {
  Frame(0.0f);
  EngineLink.Paused = 1;
  Frame(0.0f, 0.5f);
  EXPECT_EQ(list.Alpha, 0.0f);
  EXPECT_NEAR(countdown->Timer, -0.6f, 1e-6f);
  Frame(0.0f, 0.5f);
  EXPECT_TRUE(Gone()) << "the countdown may end during the pause";
}

// With the car's drone out, the number is the drone's countdown; the hold
// is released by the car's own.
TEST_F(CountdownTest, FollowsTheDroneWhileItIsOut) {
  AutoStruct& car = CarArray[0];
  car.Models.DroneActive = 1;
  car.Drone.Drone = 1;
  CarArray[1].Race.StartCountdown = 1.5f;
  Frame(4.0f);
  EXPECT_EQ(countdown->Timer, 1.5f);
  EXPECT_EQ(list.CountdownHold, 1) << "the car itself is still 4 s away";
  car.Models.DroneActive = 0;
  Frame(2.5f);
  EXPECT_EQ(countdown->Timer, 2.5f);
  EXPECT_EQ(list.CountdownHold, 0);
}

}  // namespace
