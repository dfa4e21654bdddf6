// The car markers on the demo race, loaded on the null device with the
// race's marker models: the arrow toward the nearest car behind, the
// markers over the opponents by race type, the hand-over zones of race type
// 16, and the gate highlights' animation. Every marker draw is recorded.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cars/car_markers.h"
#include "race_load_fixture.h"
#include "render/models/mox_model.h"
#include "state/race_marker_models.h"
#include "state/race_rules.h"
#include "state/track_sections.h"
#include "state/views.h"

namespace {

using race_load_fixture::DemoDrivingTest;

struct Draw {
  int32_t slot;
  float pos[3];
  float fade;
};
std::vector<Draw> g_Draws;

void RecordDraw(int32_t slot, const float*, const float* position, float fade) {
  g_Draws.push_back(Draw{slot, {position[0], position[1], position[2]}, fade});
}

class CarMarkersTest : public DemoDrivingTest {
 protected:
  void SetUp() override {
    DemoDrivingTest::SetUp();
    g_Draws.clear();
    MarkerModelDraw = RecordDraw;
  }
  void TearDown() override {
    MarkerModelDraw = saved_;
    CurrentView = nullptr;
    DemoDrivingTest::TearDown();
  }
  // The race of `type` with `cars` cars, running, the main view watching
  // car 0 with its camera looking along +z.
  void Load(int32_t type, int cars) {
    SetRace(std::vector<int32_t>(size_t(cars), 1));
    RaceInfo.RaceMode = type;
    ASSERT_TRUE(LoadRace()) << log_;
    ASSERT_TRUE(RunToStart());
    CurrentView = &Views[0];
    Views[0].WatchedCar = 0;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, Views[0].CamRot);
    for (int32_t i = 0; i < CarCount; ++i) {
      CarArray[i].Race.Lap = 1;
      CarArray[i].Flags &= ~uint32_t(CF_Finished | CF_Out);
    }
  }
  // Car i at car 0's position moved by (dx, dz).
  static void Put(int32_t i, float dx, float dz) {
    for (int k = 0; k < 3; ++k) CarArray[i].Pos[k] = CarArray[0].Pos[k];
    CarArray[i].Pos[0] += dx;
    CarArray[i].Pos[2] += dz;
  }
  MarkerModelDrawFn saved_ = MarkerModelDraw;
};

// The nearest car behind (within 500) gets the arrow with its alpha, size
// and colour weights; a car beside the camera gets none.
TEST_F(CarMarkersTest, TheArrowPointsAtTheNearestCarBehind) {
  Load(1, 3);
  ASSERT_GE(RaceMarkerModels[kMarkerGlowArrow], 0) << "the demo tree has the arrow";
  struct Case {
    float a[2], b[2];  // cars 1 and 2 relative to car 0 (x, z)
    int32_t car;
    float alpha, size, w1, w2;
  };
  const Case cases[] = {
      {{0, -200}, {0, -450}, 1, 1.0f, 0.04f, 1.0f, 0.5f},                   // both behind: the nearer
      {{0, -450}, {0, -480}, 1, 0.25f, 0.015f, 0.25f * 2.0f * 0.5f, 1.0f},  // far: faded, the weights turn
      {{200, 0}, {0, 600}, -1, 0, 0, 0, 0},                                 // beside, and too far ahead
      {{0, -50}, {0, -20}, 2, 1.0f, 0.05f, 1.0f, 0.0f},                     // close: full size
  };
  for (const Case& c : cases) {
    g_Draws.clear();
    Put(1, c.a[0], c.a[1]);
    Put(2, c.b[0], c.b[1]);
    DrawOpponentIndicators();
    EXPECT_EQ(OpponentArrow.Car, c.car) << c.a[1];
    if (c.car < 0) {
      EXPECT_TRUE(g_Draws.empty());
      continue;
    }
    EXPECT_NEAR(OpponentArrow.Alpha, c.alpha, 1e-4f);
    EXPECT_NEAR(OpponentArrow.Size, c.size, 1e-5f);
    EXPECT_NEAR(OpponentArrow.Weight1, c.w1, 1e-4f);
    EXPECT_NEAR(OpponentArrow.Weight2, c.w2, 1e-4f);
    ASSERT_EQ(g_Draws.size(), 1u);
    EXPECT_EQ(g_Draws[0].slot, RaceMarkerModels[kMarkerGlowArrow]);
    // In view space, low in front of the camera, toward the car (straight
    // behind: z = 2.1 - 0.75).
    EXPECT_NEAR(g_Draws[0].pos[1], -1.0f, 1e-5f);
    EXPECT_NEAR(g_Draws[0].pos[2], 2.1f - 0.75f, 1e-4f);
  }
}

// The markers over the opponents by race type: every racing opponent, the
// goal's opponent count, only car 1 in the hit-count race; the marker of the
// opponent's start position, bobbing over it.
struct OpponentCase {
  const char* name;
  int32_t type;
  int32_t kills;  // the goal's opponent count
  std::vector<int32_t> marked;
};
class OpponentMarkersTest : public CarMarkersTest, public testing::WithParamInterface<OpponentCase> {};

TEST_P(OpponentMarkersTest, MarkTheOpponentsTheRaceTypeNames) {
  const OpponentCase& c = GetParam();
  Load(c.type, 3);
  RaceInfo.GoalValue[kGoalNumOppKills] = c.kills;
  Put(1, 0, 300);
  Put(2, 100, -300);
  g_Draws.clear();
  DrawOpponentMarkers();
  ASSERT_EQ(g_Draws.size(), c.marked.size());
  for (size_t k = 0; k < c.marked.size(); ++k) {
    const AutoStruct& car = CarArray[c.marked[k]];
    const int32_t start = RaceInfo.Entries[c.marked[k]].StartPos;
    EXPECT_EQ(g_Draws[k].slot, RaceMarkerModels[kMarkerIdent0 + std::clamp(start - 1, 0, 2)]);
    const float h = std::max(car.Handling.LocalBox[4] * car.Rot[4], 20.0f);
    EXPECT_NEAR(g_Draws[k].pos[1], car.Pos[1] + h + 30.0f + 25.0f * std::sin(4.0f * RaceClock), 1e-3f);
  }
  // Not before the watched car's first lap.
  CarArray[0].Race.Lap = 0;
  g_Draws.clear();
  DrawOpponentMarkers();
  EXPECT_TRUE(g_Draws.empty());
}

const OpponentCase kOpponentCases[] = {{"Destroy", 13, 0, {1, 2}},
                                       {"DestroyOne", 13, 1, {1}},
                                       {"HitCount", 14, 0, {1}},
                                       {"Stop", 15, 0, {1, 2}}};
INSTANTIATE_TEST_SUITE_P(RaceTypes, OpponentMarkersTest, testing::ValuesIn(kOpponentCases),
                         [](const testing::TestParamInfo<OpponentCase>& info) { return info.param.name; });

// Race type 16: the hand-over zones beside every racing car from car 1 on
// with three wheels down, two per car, none once the hand-over runs.
TEST_F(CarMarkersTest, ContactZonesBesideTheCarsToHit) {
  Load(16, 3);
  ASSERT_GE(GateModels.Gate, 0) << "the race chose its gate models";
  const MoxModel* m = ModelAt(GateModels.Gate);
  ASSERT_NE(m, nullptr);
  Put(1, 0, 300);
  Put(2, 0, -300);
  for (int32_t i = 1; i < 3; ++i) CarArray[i].Flags |= 0xF;
  CarArray[2].Flags |= CF_Out;
  g_Draws.clear();
  DrawTargetMarker();
  ASSERT_EQ(g_Draws.size(), 2u);
  const AutoStruct& w = CarArray[0];
  const AutoStruct& c = CarArray[1];
  const float sx = w.Handling.LocalBox[3] / m->BoxMax[0] * RaceInfo.ContactSize;
  const float d = m->BoxMax[0] * sx + c.Handling.LocalBox[3] + 3.0f;
  for (int k = 0; k < 2; ++k) {
    const float side = k == 0 ? d : -d;
    EXPECT_NEAR(g_Draws[k].pos[0], c.Pos[0] + c.Rot[0] * side, 1e-2f);
    EXPECT_NEAR(g_Draws[k].pos[2], c.Pos[2] + c.Rot[6] * side, 1e-2f);
  }
  // Two wheels down: no zone; the hand-over running: none at all.
  CarArray[1].Flags &= ~uint32_t(0xC);
  g_Draws.clear();
  DrawTargetMarker();
  EXPECT_TRUE(g_Draws.empty());
  CarArray[1].Flags |= 0xF;
  HandoverTimer = 1.5f;
  DrawTargetMarker();
  EXPECT_TRUE(g_Draws.empty());
}

// The gate highlights: a start runs the phase from -1 and lights the gate
// while asked; a restart every frame keeps the phase at about time - 0.99;
// the phase's end puts the gate out; the display switched off resets it.
TEST(SectionHighlights, AnimateAndReset) {
  TrackSection sections[1] = {};
  TrackSection* savedSections = TrackSections;
  const int32_t savedCount = TrackSectionCount;
  const GameSwitchesRecord savedSwitches = GameSwitches;
  const RaceStartSwitchesRecord savedStart = RaceStartSwitches;
  TrackSections = sections;
  TrackSectionCount = 1;
  GameSwitches.SectionDisplayMode = 2;
  RaceStartSwitches.RaceMarkers = 1;
  FrameTime = 0.1f;
  TrackSection& s = sections[0];
  const int c = 2;  // car index 2's nibble
  // A start with the light asked for.
  s.HighlightBits = (4u | 1u) << (4 * c);
  UpdateSectionHighlights();
  EXPECT_EQ((s.HighlightBits >> (4 * c)) & 0xF, 8u | 2u) << "running, restart pending";
  EXPECT_NEAR(s.Level[c], 0.2f, 1e-5f);
  UpdateSectionHighlights();
  EXPECT_NEAR(s.Phase[c], 0.2f - 0.99f - std::floor(0.2f + 0.01f), 1e-5f);
  // Restarted every frame: the phase stays at about time - 0.99.
  for (int k = 0; k < 5; ++k) {
    s.HighlightBits |= 4u << (4 * c);
    UpdateSectionHighlights();
    UpdateSectionHighlights();
    EXPECT_NEAR(s.Phase[c], s.Timer[c] - 0.99f - std::floor(s.Timer[c] + 0.01f), 1e-4f);
  }
  // Left to run: the phase reaches 1 and the gate goes out.
  for (int k = 0; k < 30 && (s.HighlightBits >> (4 * c)) & 8u; ++k) UpdateSectionHighlights();
  EXPECT_EQ((s.HighlightBits >> (4 * c)) & 0xF, 0u);
  EXPECT_EQ(s.Phase[c], -1.0f);
  EXPECT_EQ(s.Timer[c], 0.0f);
  // The display off: a running gate is reset.
  s.HighlightBits = 8u << (4 * c);
  s.Timer[c] = 0.5f;
  GameSwitches.SectionDisplayMode = 0;
  UpdateSectionHighlights();
  EXPECT_EQ(s.HighlightBits, 0u);
  EXPECT_EQ(s.Timer[c], 0.0f);
  EXPECT_EQ(s.Phase[c], -1.0f);
  EXPECT_EQ(s.Level[c], 0.0f);
  TrackSections = savedSections;
  TrackSectionCount = savedCount;
  GameSwitches = savedSwitches;
  RaceStartSwitches = savedStart;
  FrameTime = 0.0f;
}

}  // namespace
