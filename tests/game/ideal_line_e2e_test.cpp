// The ideal-line markers of a training race on the demo track, through the
// real load and step on the null device: with the ideal-line option on the
// scenario drawing puts them on the race-line points ahead of the watched
// car; in the test centre (the demo scenario under the name "testcenter",
// track 1) the race start's switch keeps them away.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../render/models/draw_capture.h"
#include "ai/race_line.h"
#include "race_load_fixture.h"
#include "render/camera.h"
#include "render/models/mox_model.h"
#include "render/view_setup.h"
#include "state/race_drawing.h"
#include "state/race_marker_models.h"
#include "state/race_rules.h"
#include "state/views.h"
#include "world/draw/level_draw.h"

namespace {

namespace fs = std::filesystem;
using race_load_fixture::DemoDrivingTest;

constexpr int kMarkersAhead = 48;

// The demo scenario's folder again under `to`, its files linked, the ones
// named after the scenario renamed after `name`.
void MirrorScenario(const fs::path& from, const fs::path& to, const std::string& name) {
  fs::create_directories(to);
  for (const fs::directory_entry& e : fs::directory_iterator(from)) {
    std::string file = e.path().filename().string();
    if (file.rfind("Demo", 0) == 0) file = name + file.substr(4);
    if (e.is_directory())
      MirrorScenario(e.path(), to / file, name);
    else
      fs::create_symlink(e.path(), to / file);
  }
}

class IdealLineTest : public DemoDrivingTest {
 protected:
  void TearDown() override {
    ResetRaceDrawing();
    CurrentView = nullptr;
    DemoDrivingTest::TearDown();
  }
  // A training race on track 1 of `scenario`, running.
  void Load(const char* scenario) {
    SetRace({1});
    std::snprintf(RaceInfo.ScenarioName, sizeof RaceInfo.ScenarioName, "%s", scenario);
    RaceInfo.RaceMode = 2;
    ASSERT_TRUE(LoadRace()) << log_;
    ASSERT_TRUE(RunToStart());
    ASSERT_GE(RaceMarkerModels[kMarkerIdealLine], 0) << "the demo tree has the marker";
  }
  // The race-line points ahead of the watched car that one drawing of the
  // level puts a marker on.
  std::set<int32_t> MarkedPoints() {
    const AutoStruct& car = CarArray[PlayerCarIndex];
    ViewRecord& v = Views[0];
    CurrentView = &v;
    v.WatchedCar = PlayerCarIndex;
    ViewedCarIndex = PlayerCarIndex;
    // High above the car, looking down on the course.
    for (int k = 0; k < 3; ++k) v.CamPos[k] = car.Pos[k];
    v.CamPos[1] += 4000.0f;
    const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // columns right, up, forward
    std::copy(down, down + 9, v.CamRot);
    v.ProjDist = 1.0f;
    v.WindowParam = 2.0f;
    BuildViewProjection(&v, ProjectionMatrix, false);
    BuildViewFrustumPlanes();
    model_fixture::DrawCapture capture;
    const std::vector<model_fixture::DrawSnapshot> draws =
        capture.During(Null(), [] { DrawLevel(true, nullptr); });
    std::set<int32_t> marked;
    const gfx::VertexBuffer* marker = ModelAt(RaceMarkerModels[kMarkerIdealLine])->VertexBuffer;
    const int32_t n = RaceLineCount;
    for (int k = 1; k <= kMarkersAhead; ++k) {
      const int32_t i = (car.Track.Point + k) % n;
      const RaceLinePoint& p = RaceLine[i];
      const float at[3] = {p.Pos[0] + p.Axes[0] * p.KiOffset, p.Pos[1] + p.Axes[3] * p.KiOffset,
                           p.Pos[2] + p.Axes[6] * p.KiOffset};
      for (const model_fixture::DrawSnapshot& d : draws)
        if (d.streams[0] == marker && std::fabs(d.vc[0][3] - at[0]) < 0.01f &&
            std::fabs(d.vc[1][3] - at[1]) < 0.01f && std::fabs(d.vc[2][3] - at[2]) < 0.01f)
          marked.insert(i);
    }
    return marked;
  }
};

TEST_F(IdealLineTest, TheMarkersStandOnTheLineAheadButNotInTheTestCentre) {
  ASSERT_NO_FATAL_FAILURE(Load("Demo"));
  ASSERT_FALSE(RaceStartSwitches.TestCentre);
  EXPECT_TRUE(MarkedPoints().empty()) << "the option is off";
  IdealLineOption = 1;  // nothing in the game sets the option
  EXPECT_GE(MarkedPoints().size(), 5u) << "no marker on the line ahead";

  RaceUnloaded = false;
  UnloadRace(0);
  testsupport::ResetRaceRecords();
  static const bool mirrored = [] {
    const fs::path scenarios = fs::current_path() / "Scenarios";
    MirrorScenario(scenarios / "Demo", scenarios / "testcenter", "testcenter");
    return true;
  }();
  ASSERT_TRUE(mirrored);
  ASSERT_NO_FATAL_FAILURE(Load("testcenter"));
  EXPECT_TRUE(RaceStartSwitches.TestCentre);
  EXPECT_TRUE(MarkedPoints().empty()) << "markers in the test centre";
}

}  // namespace
