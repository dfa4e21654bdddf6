// Checkpoint gates, style scoring, the cars' points and the gate colours.
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "race/race_markers.h"
#include "race_rules_fixture.h"
#include "render/models/mox_model.h"
#include "state/profile.h"

namespace {

using race_rules_fixture::RulesTest;

// Route tests for a single car. Each step puts the car at a chosen x and z and calls
// UpdateCheckpointRace once, so passing a gate in motion takes two steps, one on each side of its
// plane.
class GateTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    MakeCars(1, 3);
    OwnRoute(4);
    // Gates at z = 0, 200, 400 and 600 on the x = 0 line.
    for (int g = 0; g < 4; ++g) ActiveRoute[g].Pos[2] = 200.0f * float(g);
    // Gate 1 is the one due next. Active travels with the route: when gate 1 is passed its flag
    // drops and gate 2's goes up.
    ActiveRoute[1].Active = 1;
  }
  // One frame for car 0. The default speed of 20 counts as moving; the hold tests pass 0 to stand
  // still.
  void At(float x, float z, float speed = 20.0f) {
    AutoStruct& car = CarArray[0];
    car.Pos[0] = x;
    car.Pos[2] = z;
    car.State.Speed = speed;
    UpdateCheckpointRace(&car);
  }
};

TEST_F(GateTest, DriveThroughGates) {
  RaceInfo.GateMode = 0;
  AutoStruct& car = CarArray[0];
  At(0, -10);
  EXPECT_EQ(car.Race.LastGate, 0) << "gate 0 counts at once";
  // 80 units to the side the plane is crossed but the gate is not passed.
  At(80, 190);
  At(80, 210);
  EXPECT_EQ(car.Race.LastGate, 0);
  // Going back to 190 puts the car before the plane at 200 again, so the next step crosses it on
  // the line. The wide miss has not used the gate up.
  At(0, 190);
  At(0, 210);
  EXPECT_EQ(car.Race.LastGate, 1);
  EXPECT_FALSE(ActiveRoute[1].Active);
  EXPECT_TRUE(ActiveRoute[2].Active);
  EXPECT_EQ(ActiveRoute[1].PassTime, ReplayTime);
  At(0, 390);
  At(0, 410);
  At(0, 590);
  At(0, 610);
  EXPECT_EQ(car.Race.LastGate, 3);
  EXPECT_TRUE(car.Flags & CF_Finished) << "the last gate finishes";
}

TEST_F(GateTest, HoldInTheZoneAndStopAtTheLastGate) {
  RaceInfo.GateMode = 1;
  RaceInfo.GateHoldTime = 1.0f;
  // Four steps of 0.25 s make exactly 1.0 s, and 0.25 adds up without rounding in binary. A step
  // such as 0.1 could shift the pass by a frame.
  FrameTime = 0.25f;
  AutoStruct& car = CarArray[0];
  At(0, 0);
  ASSERT_EQ(car.Race.LastGate, 0);
  // Under the gate for 0.75 s, then out: the hold starts again.
  for (int s = 0; s < 3; ++s) At(0, 200, 0.0f);
  EXPECT_EQ(car.Race.LastGate, 0);
  // One step outside the zone clears the timer. If the earlier 0.75 s were kept, the first step
  // back under the gate would already complete the second.
  At(0, 300);
  EXPECT_EQ(car.Race.CatchTimer, 0.0f);
  for (int s = 0; s < 3; ++s) At(0, 200, 0.0f);
  EXPECT_EQ(car.Race.LastGate, 0);
  At(0, 200, 0.0f);
  EXPECT_EQ(car.Race.LastGate, 1) << "a full second in the zone";
  for (int s = 0; s < 4; ++s) At(0, 400, 0.0f);
  ASSERT_EQ(car.Race.LastGate, 2);
  // The last gate wants a stop, whatever the hold time.
  At(0, 600, 5.0f);
  EXPECT_EQ(car.Race.LastGate, 2);
  EXPECT_TRUE(car.Rules.MustStop);
  At(0, 600, 0.5f);
  EXPECT_EQ(car.Race.LastGate, 3);
  EXPECT_TRUE(car.Flags & CF_Finished);
}

// While the car holds in a zone the zone marker pulses from blue to cyan
// with the driving time; outside every zone it is gone.
TEST_F(GateTest, TheZoneMarkerPulsesWhileTheCarHolds) {
  MoxModel marker;
  marker.MaterialCount = 1;
  marker.Materials = std::make_unique<MoxMaterial[]>(1);
  const int32_t slot = kModelTableSize - 1;
  ModelTable[slot] = &marker;
  GateModels.BoxObject = slot;
  RaceInfo.GateMode = 1;
  // Ten seconds is far more than the 0.05 s steps taken here, so gate 1 stays unpassed and the car
  // is still holding at both colour checks.
  RaceInfo.GateHoldTime = 10.0f;
  FrameTime = 0.05f;
  AutoStruct& car = CarArray[0];
  At(0, 0);
  car.Race.DrivingTime = 3.25f;  // a quarter into the second: l = 127
  At(0, 200, 0.0f);
  // The two low bytes share 255: a quarter into the second they are 0x7F and 0x80, 127 + 128, and
  // at the half 0x00 and 0xFF.
  EXPECT_EQ(marker.Materials[0].Diffuse, 0x007F80u);
  EXPECT_EQ(marker.Materials[0].Alpha, 0) << "opaque";
  car.Race.DrivingTime = 3.5f;
  At(0, 200, 0.0f);
  EXPECT_EQ(marker.Materials[0].Diffuse, 0x0000FFu);
  At(0, 300);
  EXPECT_EQ(marker.Materials[0].Diffuse, 0u);
  EXPECT_EQ(marker.Materials[0].Alpha, 100) << "gone outside the zone";
  // The marker lives on this test's stack, so its table entry must be cleared before returning, or
  // later tests would find a dangling pointer.
  ModelTable[slot] = nullptr;
  GateModels = GateModelChoice{};
}

TEST_F(GateTest, StopAtGate) {
  RaceInfo.StopAtFinish = 1;
  AutoStruct& car = CarArray[0];
  // Gate 1 is at z = 200, so this is 60 units short. The car already stands still, which leaves
  // the distance as the reason for the refusal. At 190 it is 10 units away and the speed decides:
  // 3.0 only raises MustStop, 0.5 passes the gate.
  car.Pos[2] = 140.0f;
  car.State.Speed = 0.0f;
  EXPECT_FALSE(CheckGateStop(&car)) << "more than 50 units away";
  car.Pos[2] = 190.0f;
  car.State.Speed = 3.0f;
  EXPECT_FALSE(CheckGateStop(&car));
  EXPECT_TRUE(car.Rules.MustStop);
  car.State.Speed = 0.5f;
  EXPECT_TRUE(CheckGateStop(&car));
  EXPECT_FALSE(ActiveRoute[1].Active);
}

TEST_F(GateTest, NearestFreeGateKeepsEveryGateIndexConsistent) {
  OwnRoute(5);
  const float z[5] = {0, 400, 600, 200, 800};  // gate 3 is nearest after gate 0
  for (int g = 0; g < 5; ++g) {
    ActiveRoute[g].Pos[2] = z[g];
    // The marker serves as a name tag: 100 + g moves with the record, so the loop at the end can
    // tell which gate landed in each slot.
    ActiveRoute[g].Marker = int16_t(100 + g);
    RaceInfo.Checkpoints[g].Time = 10.0f * float(g);
    RaceInfo.Checkpoints[g].Point = uint16_t(g);
  }
  AutoStruct& car = CarArray[0];
  car.Race.LastGate = 0;
  car.Pos[2] = 150.0f;
  PickNearestGate(&car);
  // From z = 150 the free gates are 250, 450 and 50 units away, so gate 3 wins. Its record is
  // moved into slot 1 instead of the target jumping to 3, which keeps the route running in index
  // order.
  EXPECT_EQ(car.Race.NextTarget, 1);
  EXPECT_EQ(ActiveRoute[1].Pos[2], 200.0f) << "the nearest gate comes next";
  // Everything that belongs to a gate moved with it: its record and its
  // checkpoint entry (time value and race-line point).
  for (int g = 0; g < 5; ++g) {
    const int original = ActiveRoute[g].Marker - 100;
    EXPECT_EQ(RaceInfo.Checkpoints[g].Time, 10.0f * float(original)) << g;
    EXPECT_EQ(RaceInfo.Checkpoints[g].Point, original) << g;
    EXPECT_EQ(ActiveRoute[g].Pos[2], z[original]) << g;
  }
  EXPECT_EQ(ActiveRoute[4].Pos[2], 800.0f) << "the final gate stays last";
}

class StyleTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    MakeCars(1, 1);
    RaceStartSwitches.StyleScoring = 1;
    car_ = &CarArray[0];
    car_->Race.Lap = 1;
    // Ten seconds since the last impact on every timer means no recent touch; the cancelling test
    // lowers one to 0.5.
    for (float& t : car_->Race.ImpactTimers) t = 10.0f;
  }
  // One overtaking step from place `from` to place `to`.
  void Overtake(int from, int to) {
    car_->Rules.Style.PrevPosition = from;
    car_->Race.Position = to;
    ScoreOvertaking(car_);
  }
  AutoStruct* car_ = nullptr;
};

TEST_F(StyleTest, TwoPlacesGainedScoreTwentyPoints) {
  FrameTime = 0.5f;
  Overtake(4, 3);
  Overtake(3, 2);
  // Seven quiet steps of 0.5 s let 3.5 s pass before the score is checked. Both gains share one
  // event, worth 10 points a place.
  for (int s = 0; s < 7; ++s) Overtake(2, 2);
  EXPECT_EQ(RaceInfo.Entries[0].OvertakePoints, 2);
  const StyleEvent& e = car_->Rules.Style.Events[0];
  EXPECT_EQ(e.State, kStyleScored);
  EXPECT_EQ(e.Points, 20);
  EXPECT_EQ(e.Value, 2.0f);
}

TEST_F(StyleTest, ATouchCancelsTheOvertaking) {
  FrameTime = 0.5f;
  Overtake(4, 2);
  Overtake(2, 2);
  car_->Race.ImpactTimers[0] = 0.5f;  // a touch
  // Eight steps are 4 s, longer than the wait that was enough to score in the test above, so the
  // zero comes from the touch and not from an unfinished wait.
  for (int s = 0; s < 8; ++s) Overtake(2, 2);
  EXPECT_EQ(RaceInfo.Entries[0].OvertakePoints, 0);
  EXPECT_LT(car_->Rules.Style.Events[0].Value, 0.0f);
  EXPECT_EQ(car_->Rules.Style.Events[0].State, kStyleDone);
}

TEST_F(StyleTest, DriftScoresAndAsksForAReplay) {
  // A drift of amount 40 waits a second and scores floor(8) - 1 = 7.
  StyleEvent* e = NewStyleEvent(car_);
  e->Kind = kStyleDrift;
  e->State = kStyleWaiting;
  e->StartTime = 20.0f;
  car_->Rules.Style.DriftAmount = 40.0f;
  // With the 0.1 s frame the pause reaches 1.05 s, so a single call takes it past the one-second
  // wait.
  car_->Rules.Style.DriftPause = 0.95f;
  FrameTime = 0.1f;
  car_->Handling.GripBase = 1.0f;
  TimeSinceRewind = 3.0f;  // no rewind in the last 3 s
  ScoreDrift(car_);
  EXPECT_EQ(RaceInfo.Entries[0].DriftPoints, 7);
  EXPECT_EQ(e->State, kStyleScored);
  // The event shows the drift amount, 40, while the race entry gets the score, 7. That score is
  // counted at index 6, one below its value.
  EXPECT_EQ(e->Points, 40);
  EXPECT_EQ(car_->Rules.Style.DriftCount, 1);
  EXPECT_EQ(car_->Rules.Style.DriftScoreCounts[6], 1);
  EXPECT_EQ(RewindCamera, 2);
  EXPECT_EQ(RewindDelay, 1.0f);
  // The replay begins 3 s before the drift did: 20 - 3 = 17.
  EXPECT_EQ(RewindFromTime, 17.0f);

  // An amount of 9 scores nothing.
  StyleEvent* small = NewStyleEvent(car_);
  small->Kind = kStyleDrift;
  small->State = kStyleWaiting;
  car_->Rules.Style.DriftAmount = 9.0f;
  car_->Rules.Style.DriftPause = 0.95f;
  ScoreDrift(car_);
  EXPECT_EQ(RaceInfo.Entries[0].DriftPoints, 7);
  EXPECT_EQ(small->State, kStyleDone);
}

TEST_F(StyleTest, ZeroLateralGripGivesNoDrift) {
  car_->Handling.GripBase = 0.0f;
  car_->Vel[0] = 10.0f;
  car_->Vel[2] = 10.0f;
  car_->State.LocalAccel[0] = -20.0f;
  car_->Rot[0] = car_->Rot[4] = car_->Rot[8] = 1.0f;
  ScoreDrift(car_);
  EXPECT_EQ(car_->Rules.Style.Count, 0);
  // An exact zero also rules out infinity and NaN, either of which would fail this comparison.
  EXPECT_EQ(car_->Rules.Style.DriftAmount, 0.0f);
}

TEST_F(StyleTest, TheFullRingGivesUpItsOldestEvent) {
  for (int i = 0; i < 8; ++i) {
    StyleEvent* e = NewStyleEvent(car_);
    e->Kind = kStyleJump;
    // All eight events are still running, so the ring has no finished one to reuse and must drop
    // the oldest.
    e->State = kStyleRunning;
    e->Value = float(i);
  }
  CarStyle& s = car_->Rules.Style;
  ASSERT_EQ(s.Count, 8);
  StyleEvent* e = NewStyleEvent(car_);
  e->Kind = kStyleOvertake;
  e->Value = 99.0f;
  EXPECT_EQ(s.Count, 8);
  EXPECT_EQ(s.Head, 1);
  // In ring order: events 1..7, then the new one.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s.Events[(s.Head + i) % 8].Value, float(i + 1));
  // The new event takes the freed slot: with Head at 1, (1 + 7) % 8 = 0.
  EXPECT_EQ(s.Events[(s.Head + 7) % 8].Value, 99.0f);
}

TEST_F(StyleTest, JumpsScoredAfterACleanLandingAndShortOnesDropped) {
  FrameTime = 0.1f;
  car_->State.Speed = 20.0f;
  car_->Vel[2] = 20.0f;
  auto jump = [&](float metres) {
    car_->Pos[0] = car_->Pos[2] = 0.0f;
    ScoreJump(car_, false, 2);  // takes off
    // Ten units make a metre, so 12 m is z = 120. The position must change between take-off and
    // landing, since the start point is taken from the first call.
    car_->Pos[2] = metres * 10.0f;
    ScoreJump(car_, false, 2);
    ScoreJump(car_, false, 0);  // lands
    // Twelve steps of 0.1 s give 1.2 s on the ground after the landing, time for the jump to be
    // settled before the counts are read.
    for (int s = 0; s < 12; ++s) {
      ScoreJump(car_, false, 0);
      AgeStyleEvents(car_);
    }
  };
  jump(4.9f);
  EXPECT_EQ(car_->Rules.Style.JumpCount, 0);
  jump(12.0f);
  EXPECT_EQ(car_->Rules.Style.JumpCount, 1);
  EXPECT_EQ(car_->Rules.Style.JumpPointsTotal, 12);
  EXPECT_FLOAT_EQ(car_->Rules.Style.LongestJump, 12.0f);
}

TEST_F(StyleTest, ComputerCarsKeepTheirTopSpeedButGetNoEvents) {
  car_->Flags |= CF_Computer;
  car_->State.Speed = 33.0f;
  // Going from third to first would be an overtaking for a player's car, so the empty event list
  // shows that the computer flag holds it back.
  car_->Rules.Style.PrevPosition = 3;
  car_->Race.Position = 1;
  UpdateCarStyleScoring(car_);
  EXPECT_EQ(car_->Rules.MaxSpeed, 33.0f);
  EXPECT_EQ(car_->Rules.Style.Count, 0);
}

TEST_F(RulesTest, PointsCapWithoutOverflow) {
  MakeCars(2, 1);
  Profile profile;
  CurrentProfile = &profile;
  AutoStruct& car = CarArray[0];
  AutoStruct& linked = CarArray[1];
  car.Race.TargetSlots[0] = -1;
  // Slot 1 names car 1 and slot 0 is empty (-1), so one AddCarPoints call pays both cars.
  car.Race.TargetSlots[1] = 1;
  car.Rules.CarPoints = 2147483600;
  linked.Rules.CarPoints = 2147483600;
  AddCarPoints(&car, 100);
  EXPECT_EQ(car.Rules.CarPoints, INT32_MAX);
  EXPECT_EQ(linked.Rules.CarPoints, INT32_MAX);
  // The room left is 2147483647 - 2147483600 = 47. The profile gets what was really added, not the
  // 100 asked for, and gets it once although two cars were paid.
  EXPECT_EQ(profile.Get64(kProfilePlayerStats64Slot), 47);
  AddCarPoints(&car, 100);
  EXPECT_EQ(car.Rules.CarPoints, INT32_MAX);
  EXPECT_EQ(profile.Get64(kProfilePlayerStats64Slot), 47) << "no room, nothing added";
  // A finished car or no points: nothing.
  AutoStruct& other = CarArray[1];
  other.Race.TargetSlots[0] = other.Race.TargetSlots[1] = -1;
  other.Rules.CarPoints = 0;
  other.Flags |= CF_Finished;
  AddCarPoints(&other, 10);
  EXPECT_EQ(other.Rules.CarPoints, 0);
  CurrentProfile = nullptr;
}

TEST_F(RulesTest, StatisticsDistanceAndJumps) {
  MakeCars(1, 1);
  Profile profile;
  CurrentProfile = &profile;
  AutoStruct& car = CarArray[0];
  car.Flags = 0x3;  // two wheels down, as the body counts them
  car.Body.wheelsOnGround = 2;
  car.Pos[2] = 10.0f;
  UpdateCarStatistics(&car);
  float d;
  // The slot is an int32_t holding the bits of a float, so the value is copied out bytewise; a
  // plain conversion would give a meaningless number.
  int32_t bits = profile.slots[kProfilePlayerStatsFloatSlot];
  std::memcpy(&d, &bits, sizeof d);
  EXPECT_FLOAT_EQ(d, 1.0f);
  car.Body.wheelsOnGround = 1;
  car.Pos[2] = 20.0f;
  UpdateCarStatistics(&car);
  bits = profile.slots[kProfilePlayerStatsFloatSlot];
  std::memcpy(&d, &bits, sizeof d);
  EXPECT_FLOAT_EQ(d, 1.0f) << "unequal contact counters add nothing";
  car.Flags = 0;
  car.Body.wheelsOnGround = 0;
  FrameTime = 0.25f;
  // Six steps of 0.25 s are 1.5 s in the air, yet they count as one jump.
  for (int s = 0; s < 6; ++s) UpdateCarStatistics(&car);
  EXPECT_EQ(profile.PlayerStat(kPlayerStatJumps), 1);
  // Landing 500 units on: only the landing step's way counts, not the flight.
  car.Flags = 0x3;
  car.Body.wheelsOnGround = 2;
  // This step covers 510 to 520, 10 units or 1.0. Measured from the last grounded position, z =
  // 20, it would have added 50.
  car.State.PrevPos[2] = 510.0f;
  car.Pos[2] = 520.0f;
  UpdateCarStatistics(&car);
  bits = profile.slots[kProfilePlayerStatsFloatSlot];
  std::memcpy(&d, &bits, sizeof d);
  EXPECT_FLOAT_EQ(d, 2.0f);
  CurrentProfile = nullptr;
}

TEST_F(RulesTest, TheWatchedCarsNextGateSectionIsMarkedAndColoured) {
  MakeLoop();
  MakeCars(2, 1);
  TrackSection sections[3] = {};
  sections[0].FirstPoint = 0;
  sections[1].FirstPoint = 30;
  sections[2].FirstPoint = 60;
  for (TrackSection& t : sections) t.EndPoint = uint16_t(t.FirstPoint + 30);
  TrackSections = sections;
  TrackSectionCount = 3;
  GameSwitches.SectionDisplayMode = 2;
  // The line allows 20 m/s everywhere: car 1 at 28 runs at 1.4 times the
  // speed it may carry, car 0 stands.
  for (int i = 0; i <= kPoints; ++i) RaceLine[i].SpeedLimits = 20;
  CarArray[1].State.Speed = 28.0f;
  CarArray[0].State.Speed = 0.0f;
  ResetCheckpointGateColours();
  CurrentView = &Views[0];
  Views[0].WatchedCar = 1;
  PlaceOnLine(CarArray[1], 400.0f);  // point 40: the next section is 2
  UpdateCheckpointGateColours();
  // Each car has four bits, shifted by four times its index: car 1 uses 0x40, car 0 plain 4.
  const uint32_t mark = 4u << 4;  // car 1's nibble
  EXPECT_EQ(sections[2].HighlightBits, mark);
  EXPECT_EQ(sections[0].HighlightBits, mark) << "the straight line runs on into the section after it";
  EXPECT_EQ(sections[1].HighlightBits, 0u);
  // 28 / 20 = 1.4 gives full red. GateColour is indexed by car, so each car has its own colour on
  // the same section.
  EXPECT_EQ(sections[2].GateColour[1], 0xFFFF0000u);
  // Past the last section's start the first one comes next.
  Views[0].WatchedCar = 0;
  PlaceOnLine(CarArray[0], 700.0f);
  UpdateCheckpointGateColours();
  // Only car 0's bit is tested, because car 1's mark from the first update may share this field.
  EXPECT_EQ(sections[0].HighlightBits & 4u, 4u);
  EXPECT_EQ(sections[0].GateColour[0], 0xFF00FF00u) << "a standing car is well below the limit";
  // The sections are a local array, so the global pointer and count are reset before it goes out
  // of scope.
  TrackSections = nullptr;
  TrackSectionCount = 0;
  GameSwitches = GameSwitchesRecord{};
}

// Yellow lies midway between the ends, (0.6 + 1.4) / 2 = 1.0. The values 0.2 and 2.0 check that
// ratios beyond the ends keep the end colours.
TEST(GateColours, GreenYellowRed) {
  EXPECT_EQ(GateColourForRatio(0.6f), 0xFF00FF00u);
  EXPECT_EQ(GateColourForRatio(0.2f), 0xFF00FF00u);
  EXPECT_EQ(GateColourForRatio(1.0f), 0xFFFFFF00u);
  EXPECT_EQ(GateColourForRatio(1.4f), 0xFFFF0000u);
  EXPECT_EQ(GateColourForRatio(2.0f), 0xFFFF0000u);
}

}  // namespace
