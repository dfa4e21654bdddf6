// Three AI cars and a scripted player race two laps of the demo circuit
// from a standing start, the player's slower car at the front of the grid:
// every car finishes, the AI cars pass the player, none is stuck, nothing
// becomes NaN, and the race comes out the same on every run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ki_fixture.h"
#include "support/stand_in_driving.h"

namespace {

using track_fixture::DemoTrackTest;

constexpr uint64_t kStandInRaceHash = 6303821463445906683ull;

class KiDemoRaceTest : public DemoTrackTest {
 protected:
  void SetUp() override {
    DemoTrackTest::SetUp();
    ASSERT_TRUE(RoadLengthKi("Demo", 2)) << log_.All();  // the circuit
    ki_fixture::ResetKiRace();
  }
  void TearDown() override {
    ki_fixture::ResetKiRace();
    PlayerCarIndex = 0;
    DemoTrackTest::TearDown();
  }
};

struct RaceResult {
  std::vector<int32_t> order;                // car indices in finishing order
  std::vector<std::vector<float>> lapTimes;  // per car
  float longestStuck = 0;                    // seconds below 1 m/s after the start
  bool finite = true;
  int32_t nitroBursts = 0;
  int32_t touchSteps = 0;    // steps in which two racing cars' centres are within 2 m
  int32_t offRoadSteps = 0;  // steps in which a racing car is 5 units outside its lane
  uint64_t hash = 0;
};

bool Finite(const AutoStruct& c) {
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(c.Pos[k]) || !std::isfinite(c.Vel[k])) return false;
  return std::isfinite(c.Throttle) && std::isfinite(c.Controls.Brake) &&
         std::isfinite(c.Controls.SteerAngle) && std::isfinite(c.Track.Lateral);
}

// The player's script: the steering toward the race line two points
// (some 20 m) ahead, 15 m/s.
void DrivePlayer(AutoStruct& c) {
  c.Flags &= ~CF_Computer;
  const RaceLinePoint& aim = RaceLine[(c.Track.Point + 2) % RaceLineCount];
  const float dx = aim.Pos[0] - c.Pos[0], dz = aim.Pos[2] - c.Pos[2];
  float error = std::atan2(dx, dz) - testsupport::StandInHeading(c);
  while (error > 3.14159265f) error -= 6.2831853f;
  while (error < -3.14159265f) error += 6.2831853f;
  c.Controls.SteerAngle = std::clamp(error * 1.5f, -0.6f, 0.6f);
  c.Throttle = c.State.Speed < 15 ? 1.0f : 0.0f;
  c.Controls.Brake = (c.Flags & CF_StartHold) ? 1.0f : 0.0f;
}

void Mix(uint64_t& h, uint32_t v) {
  for (int b = 0; b < 4; ++b) h = (h ^ ((v >> (8 * b)) & 0xFF)) * 1099511628211ull;
}
void Mix(uint64_t& h, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Mix(h, v);
}

RaceResult RunRace() {
  ki_fixture::ResetKiRace();
  FrameTime = 0.02f;
  RaceInfo.NitroAllowed = 1;
  // The grid on the first straight, two by two, a point (10 m) apart.
  const float grid[4][3] = {{8, 0, 25}, {7, 0, -25}, {6, 0, 25}, {5, 0, -25}};
  const float strength[4] = {1, 1, 0.9f, 0.8f};
  for (int i = 0; i < 4; ++i) {
    AutoStruct& c = ki_fixture::AddKiCar(int32_t(grid[i][0]), grid[i][1], grid[i][2], 0);
    c.Ai.GegPerf = c.Ai.KiPerf = strength[i];
    c.Flags |= CF_StartHold;
    c.Race.StartCountdown = 3.0f;
    c.Race.NitroAmount = 1.0f;
  }
  PlayerCarIndex = 0;  // the player starts first: the others must pass it

  RaceResult r;
  r.lapTimes.resize(4);
  std::vector<float> covered(4, 0), lastDist(4), lapStart(4, 0), stuck(4, 0);
  std::vector<uint8_t> nitroBefore(4, 0);
  for (int i = 0; i < 4; ++i) lastDist[size_t(i)] = CarArray[i].Track.Dist;
  const float lap = RaceLineLength;
  float clock = 0;
  for (int step = 0; step < 50 * 400 && r.order.size() < 4; ++step) {
    clock += FrameTime;
    AutoStruct& player = CarArray[PlayerCarIndex];
    if (!(player.Flags & CF_Finished)) DrivePlayer(player);
    ki_fixture::StepKiCars();
    const bool started = clock > 3.0f;
    for (int i = 0; i < 4; ++i) {
      AutoStruct& c = CarArray[i];
      if (started) c.Flags &= ~CF_StartHold;  // the lights went green
      r.finite = r.finite && Finite(c);
      float d = c.Track.Dist - lastDist[size_t(i)];
      if (d < -lap * 0.5f) d += lap;
      if (d > lap * 0.5f) d -= lap;
      lastDist[size_t(i)] = c.Track.Dist;
      if (!started || (c.Flags & CF_Finished)) continue;
      covered[size_t(i)] += d;
      if (c.Controls.NitroActive && !nitroBefore[size_t(i)]) ++r.nitroBursts;
      nitroBefore[size_t(i)] = c.Controls.NitroActive;
      stuck[size_t(i)] = c.State.Speed < 1.0f && clock > 4.0f ? stuck[size_t(i)] + FrameTime : 0.0f;
      r.longestStuck = std::max(r.longestStuck, stuck[size_t(i)]);
      const size_t laps = r.lapTimes[size_t(i)].size();
      if (covered[size_t(i)] >= lap * float(laps + 1)) {
        r.lapTimes[size_t(i)].push_back(clock - lapStart[size_t(i)]);
        lapStart[size_t(i)] = clock;
        if (laps + 1 == 2) {
          c.Flags |= CF_Finished;
          r.order.push_back(i);
        }
      }
    }
    for (int i = 0; i < 4; ++i) {
      const AutoStruct& a = CarArray[i];
      if (a.Flags & CF_Finished) continue;
      if (started && (a.Track.Lateral < a.Track.LeftLimit - 5 || a.Track.Lateral > a.Track.RightLimit + 5))
        ++r.offRoadSteps;
      for (int j = i + 1; j < 4; ++j) {
        const AutoStruct& b = CarArray[j];
        if (b.Flags & CF_Finished) continue;
        if (std::hypot(a.Pos[0] - b.Pos[0], a.Pos[2] - b.Pos[2]) < 20) ++r.touchSteps;
      }
    }
    // Race positions by the distance covered.
    for (int i = 0; i < 4; ++i) {
      int32_t ahead = 0;
      for (int j = 0; j < 4; ++j) ahead += covered[size_t(j)] > covered[size_t(i)];
      CarArray[i].Race.Position = ahead + 1;
    }
  }
  uint64_t h = 1469598103934665603ull;
  for (int32_t i : r.order) Mix(h, uint32_t(i));
  for (const auto& laps : r.lapTimes)
    for (float t : laps) Mix(h, t);
  for (int i = 0; i < 4; ++i) {
    Mix(h, CarArray[i].Pos[0]);
    Mix(h, CarArray[i].Pos[2]);
  }
  r.hash = h;
  return r;
}

TEST_F(KiDemoRaceTest, ThreeAiCarsAndThePlayerFinishTwoLapsTheSameWayEveryTime) {
  const RaceResult first = RunRace();
  ASSERT_EQ(first.order.size(), 4u) << "not every car finished";
  EXPECT_TRUE(first.finite);
  EXPECT_LE(first.longestStuck, 5.0f);
  // The AI cars, all faster than the player's 15 m/s, pass it and finish
  // ahead of it.
  EXPECT_EQ(first.order.back(), 0);
  for (int i = 1; i < 4; ++i) {
    ASSERT_EQ(first.lapTimes[size_t(i)].size(), 2u);
    // Faster than the player's 15 m/s.
    EXPECT_LT(first.lapTimes[size_t(i)][1], RaceLineLength * 0.1f / 15.0f) << i;
  }
  EXPECT_GT(first.nitroBursts, 0);
  EXPECT_EQ(first.touchSteps, 0);
  EXPECT_EQ(first.offRoadSteps, 0);

  const RaceResult second = RunRace();
  EXPECT_EQ(second.order, first.order);
  EXPECT_EQ(second.lapTimes, first.lapTimes);
  EXPECT_EQ(second.hash, first.hash);
  // The pinned outcome: a change to the AI, its stand-in or the demo
  // circuit shows here. To re-pin, put the hash this prints into
  // kStandInRaceHash.
  EXPECT_EQ(first.hash, kStandInRaceHash) << "the race's hash is now " << first.hash << "ull";
}

}  // namespace
