// The wear check's automatic rewind on the demo race through the real load,
// engine frames and replay frames, at a fast machine's frames and at a slow
// one's (frames of half a second, which the step clamps to 0.2 s): the
// player's car crashes into the world's edge beside one of the ring's
// straights and the crash plays again; then it stands in the grass for a
// minute while the computer cars race on. Any car whose wear jumps by more than 20 in a
// step asks for the rewind, and only an impact that dents a car makes its
// wear jump: a replay leaves no jump behind it. Every rewind shows the
// watched car (the player's) with the television camera the request names,
// and gives the car back where it stood.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cars/car_damage.h"
#include "cars/car_place.h"
#include "frame/input.h"
#include "race/engine_frame.h"
#include "race/rewind.h"
#include "race/stunt_camera.h"
#include "race_load_fixture.h"
#include "state/car_record.h"
#include "state/car_rules.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

// One request of the wear check: the cars whose wear jumped by more than 20
// since their last update at that moment, and whether the request was taken.
struct WearRequest {
  float time = 0.0f;  // recording clock
  std::vector<int32_t> cars;
  std::vector<bool> hit;  // an impact dented the car in this frame
  bool taken = false;
};
std::vector<WearRequest> g_Requests;
void (*g_RealRequest)(float, float) = nullptr;
// Each car's sum of impact damage when the frame began: a crash that wears
// a component dents the car and adds to it.
float g_ImpactsBefore[kCarSlots];

void WatchRequest(float back, float delay) {
  WearRequest r;
  r.time = ReplayRecordClock;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    const AutoStruct& car = CarArray[i];
    for (int c = 0; c < 5; ++c) {
      const WearRecord& w = car.Wear.Components[c];
      if (w.Value - w.Previous > 20.0f) {
        r.cars.push_back(i);
        r.hit.push_back(car.Contacts.ImpactDamageSum > g_ImpactsBefore[i]);
        break;
      }
    }
  }
  const bool pending = RewindDelay > 0.0f;
  g_RealRequest(back, delay);
  r.taken = !pending && RewindDelay > 0.0f;
  g_Requests.push_back(r);
}

// A rewind as the race frame saw it start and end.
struct Rewind {
  float time = 0.0f;  // recording clock at the start
  int32_t camera = -1, viewed = -1;
  bool farOff = false;
  bool watchedPlayer = true;  // every replay frame watched the player's car
  float stood[3] = {};        // the player's car when the rewind began
  float back[3] = {};         // and when the race went on
};

class WearRewindTest : public race_load_fixture::EngineFrameRaceTest,
                       public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    EngineFrameRaceTest::SetUp();
    g_Requests.clear();
    g_RealRequest = g_DamageHooks.requestAutoRewind;
  }
  void TearDown() override {
    g_DamageHooks.requestAutoRewind = g_RealRequest;
    EngineFrameRaceTest::TearDown();
  }

  // One engine frame with the player's pedals (or the scripted driver's
  // input along the race line); a rewind that starts or ends in it is noted.
  void Drive(uint32_t ms, float throttle, float brake, bool scripted = false) {
    PlayerInputRecord& in = PlayerInput[0];
    in.throttle = throttle;
    in.brake = brake;
    in.steering = 0.0f;
    if (scripted) testsupport::ScriptedDriverInput(CarArray[PlayerCarIndex], in);
    const AutoStruct& car = CarArray[PlayerCarIndex];
    float before[3];
    for (int k = 0; k < 3; ++k) before[k] = car.Pos[k];
    const bool wasReplay = ReplayMode != 0;
    for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i)
      g_ImpactsBefore[i] = CarArray[i].Contacts.ImpactDamageSum;
    Frame(ms);
    if (ReplayMode && !wasReplay) {
      Rewind r;
      r.time = ReplayRecordClock;
      r.camera = RewindCamera;
      r.viewed = ViewedCarIndex;
      r.farOff = car.Rules.FarOffCourse != 0;
      for (int k = 0; k < 3; ++k) r.stood[k] = before[k];
      rewinds_.push_back(r);
    }
    if (ReplayMode && ViewedCarIndex != PlayerCarIndex) rewinds_.back().watchedPlayer = false;
    if (!ReplayMode && wasReplay)
      for (int k = 0; k < 3; ++k) rewinds_.back().back[k] = car.Pos[k];
    if (!ReplayMode) raceTime_ += FrameTime;
  }

  std::vector<Rewind> rewinds_;
  float raceTime_ = 0.0f;
};

TEST_P(WearRewindTest, OnlyARealJumpAsksAndEachRewindShowsTheWatchedCar) {
  const uint32_t ms = GetParam();
  // The first track (the ring) with three computer cars, damage and the
  // automatic rewind on.
  SetRace({1, 2, 1, 2});
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  testsupport::SkipStartFlight();
  Frame(30);
  Frame(30);
  GameSwitches.DamageOn = 1;
  GameSwitches.AutoRewind = 1;
  GameSwitches.DrivetrainSwitch2 = 1;
  g_DamageHooks.requestAutoRewind = WatchRequest;
  for (int f = 0; f < 2000 && RaceState != 1; ++f) Drive(ms, 0.0f, 1.0f);
  ASSERT_EQ(RaceState, 1);
  ASSERT_EQ(PlayerCarIndex, 0);
  AutoStruct& car = CarArray[0];

  // The crash: along the ring, with no camera flight under way (a flight
  // holds back the rewinds while it flies and for 3 s after), then from
  // the middle of a straight off its outside at 150 km/h into the world's
  // edge.
  bool ready = false;
  float calm = 0.0f;
  for (int f = 0; f < 4000 && !ready; ++f) {
    Drive(ms, 0.0f, 0.0f, true);
    calm = StuntCamActive ? 0.0f : calm + FrameTime;
    // The ring's corners lie every eighth point from point 2 (its line
    // begins on a straight, two points before the first one).
    const int32_t side = (car.Track.Point + 6) % 8;
    ready = calm > 4.0f && side >= 2 && side <= 5;
  }
  ASSERT_TRUE(ready) << "at point " << car.Track.Point;
  // Turned where it is to face the outside (the line's right-hand side).
  const float ox = car.Track.LineAxes[0], oz = car.Track.LineAxes[6];
  const float facing[9] = {oz, 0, ox, 0, 1, 0, -ox, 0, oz};  // columns: right, up, forward
  PlaceCarAt(&car, car.Pos[0], car.Pos[1], car.Pos[2], facing, car.Track.Point);
  car.Body.linearVelocity = Vec3{ox, 0.0f, oz} * (150.0f / 3.6f);
  car.Drive.Gear = 4;  // the gear a driver is in at 150 km/h
  const size_t before = g_Requests.size(), rewindsBefore = rewinds_.size();
  bool crashed = false;
  const float launched = raceTime_;
  for (int f = 0; f < 200 && !crashed && raceTime_ < launched + 10.0f; ++f) {
    Drive(ms, 1.0f, 0.0f);
    for (size_t i = before; i < g_Requests.size(); ++i)
      for (int32_t c : g_Requests[i].cars) crashed = crashed || c == 0;
  }
  ASSERT_TRUE(crashed) << "the player's car never crashed: engine " << car.Wear.Components[0].Value;
  // The crash plays again, and the race goes on. (A computer car's hit on
  // the way round may have played a rewind of its own before.)
  for (int f = 0; f < 2000 && (rewinds_.size() == rewindsBefore || ReplayMode); ++f) Drive(ms, 0.0f, 1.0f);
  ASSERT_GT(rewinds_.size(), rewindsBefore) << log_;
  ASSERT_EQ(ReplayMode, 0);
  const size_t crashRequests = g_Requests.size(), crashRewinds = rewinds_.size();

  // A minute of race time standing in the grass.
  const float from = raceTime_;
  float wear[5];
  for (int c = 0; c < 5; ++c) wear[c] = car.Wear.Components[c].Value;
  const float dents = car.Contacts.ImpactDamageSum;
  for (int f = 0; f < 20000 && raceTime_ < from + 60.0f; ++f) Drive(ms, 0.0f, 1.0f);
  ASSERT_GE(raceTime_, from + 60.0f);
  EXPECT_LT(car.State.Speed, 0.5f) << "the player's car is meant to stand";

  // Each request came from a car whose wear jumped by more than 20 in its
  // step by an impact; the player's standing car asks only when something
  // hits it.
  int taken = 0;
  for (size_t i = crashRequests; i < g_Requests.size(); ++i) {
    const WearRequest& r = g_Requests[i];
    ASSERT_FALSE(r.cars.empty()) << "a request without a jump at " << r.time;
    for (size_t k = 0; k < r.cars.size(); ++k) {
      EXPECT_TRUE(r.hit[k]) << "car " << r.cars[k] << "'s wear jumped without an impact at " << r.time;
    }
    taken += r.taken;
  }
  // Undented, the standing car's wear stays (the engine's heat adds little).
  if (car.Contacts.ImpactDamageSum == dents) {
    for (int c = 0; c < 5; ++c)
      EXPECT_LT(car.Wear.Components[c].Value - wear[c], 1.0f) << "component " << c << " of the standing car";
  }

  // Each rewind after the crash's was asked for by a taken request; it
  // watches the player's car with the television camera of the request (the
  // circling camera when the car is far off the course), at least 6 s of
  // race after the last one (3 s before a delayed request is taken, 3 s of
  // delay), and gives the car back where it stood.
  EXPECT_LE(int(rewinds_.size() - crashRewinds), taken);
  for (size_t i = crashRewinds; i < rewinds_.size(); ++i) {
    const Rewind& r = rewinds_[i];
    SCOPED_TRACE(testing::Message() << "rewind at " << r.time);
    EXPECT_EQ(r.camera, r.farOff ? 7 : 2);
    EXPECT_EQ(r.viewed, 0);
    EXPECT_TRUE(r.watchedPlayer);
    EXPECT_GE(r.time - rewinds_[i - 1].time, 6.0f - 1e-3f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.back[k], r.stood[k], 1.0f) << k;
  }
  RecordProperty("rewinds", int(rewinds_.size()));
  RecordProperty("requests", int(g_Requests.size()));
}

// A fast machine's frames and a slow one's.
INSTANTIATE_TEST_SUITE_P(Frames, WearRewindTest, ::testing::Values(40u, 500u),
                         [](const auto& info) { return "Ms" + std::to_string(info.param); });

}  // namespace
