// The career's free-roam map points: the list built from the locations of
// the current area, and the per-step check that fires a point's event when
// the player stops at it.
#include <string>

#include "ai/waypoints.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "script/map_points.h"
#include "script_fixture.h"
#include "state/car_record.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "writers/dataset_writer.h"

namespace {

using script_fixture::ScriptTest;
using testsupport::DsCell;
using testsupport::DsRow;
using testsupport::DsTable;

DsRow Ints(int id, std::vector<int32_t> values) {
  DsRow r;
  r.id = id;
  for (int32_t v : values) r.cells.push_back(DsCell::Int(v));
  return r;
}

class MapPointsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // Locations 1..5: 1 a released place on route 1, 2 an unreleased one (a
    // case releases it) on
    // route 2, 3 in another area, 4 a change point to location 1 on route 3,
    // 5 the twelfth collectable on route 4 (the scenario has three routes).
    testsupport::DsFile f;
    DsTable locations;
    locations.id = kLocationsTable;
    locations.name = "Orte";
    locations.rows = {Ints(1, {0, 1, 1, 1, 1, 1}),  Ints(2, {0, 1, 1, 2, 1, 1}),
                      Ints(3, {0, 1, 2, 1, 3, 4}),  Ints(6, {0, 1, 0, 1, 1, 1}),
                      Ints(14, {0, 0, 1, 0, 0, 0}), Ints(27, {0, 0, 0, 0, 1, 0}),
                      Ints(28, {0, 0, 0, 0, 0, 12})};
    DsTable names;
    names.id = kNamesTable;
    names.name = "Namen";
    names.rows = {testsupport::DsTextRow(2, {"", "Demo", "Town"})};
    f.tables = {locations, names};
    game_.Write("Data.ds", testsupport::WriteDataSet(f).str());
    ASSERT_TRUE(data_.LoadFile((game_.path() / "Data.ds").c_str()));
    career_ = std::make_unique<MissionsCasesData>(&data_);
    CurrentCareer = career_.get();
    CurrentProfile = &profile_;
    // Route 1 starts at the origin, route 2 1000 units along x, route 3 2000.
    for (int k = 0; k < 3; ++k) {
      points_[k] = Waypoint{};
      points_[k].Pos[0] = 1000.0f * float(k);
    }
    WaypointTables.routes = routes_;
    WaypointTables.routeCount = 3;
    WaypointTables.waypoints = points_;
    WaypointTables.waypointCount = 3;
    InitCarArray();
    ResetRaceInfo();
    RaceInfo.CareerMission = 1;
    CarCount = 1;
    PlayerCarIndex = 0;
    CarArray[0].SlotIndex = 0;
    CarArray[0].Present = 1;
    FrameTime = 0.1f;
    ASSERT_EQ(
        Run("Seen = {} "
            "function OnLocation(car, l) table.insert(Seen, 'location ' .. l) end "
            "function OnChangePoint(car, l) table.insert(Seen, 'change ' .. l) end "
            "function OnCollectable(car, n, found) table.insert(Seen, 'collect ' .. n .. '/' .. found) end"),
        "");
  }
  void TearDown() override {
    CurrentCareer = nullptr;
    CurrentProfile = nullptr;
    WaypointTables = WaypointTablesRecord{};
    ResetRaceInfo();
    CarCount = 0;
    InitCarArray();
    career_.reset();
    ScriptTest::TearDown();
  }
  static void At(float x, float speed) {
    CarArray[0].Pos[0] = x;
    CarArray[0].Pos[1] = CarArray[0].Pos[2] = 0.0f;
    CarArray[0].State.Speed = speed;
    UpdateMapPoints();
  }

  KTB::CF_NDDataSet data_;
  std::unique_ptr<MissionsCasesData> career_;
  Profile profile_;
  WaypointRoute routes_[3] = {{"A", 0, 1}, {"B", 1, 1}, {"C", 2, 1}};
  Waypoint points_[3];
};

TEST_F(MapPointsTest, TheAreasLocationsBecomePointsSortedForDisplay) {
  career_->CurrentLocation = 1;
  career_->BuildMapPoints();
  EXPECT_STREQ(career_->ScenarioName, "Demo");
  EXPECT_EQ(career_->StartLocation, 1);
  std::string order;
  for (const MapPoint& p : career_->MapPoints)
    order += std::to_string(p.Location) + ":" + std::to_string(p.Kind) + " ";
  EXPECT_EQ(order, "1:0 2:0 4:1 5:2 ") << "by kind, released first, then by location";
  EXPECT_EQ(career_->MapPoints[3].Collectable, 12);
  EXPECT_EQ(career_->MapPoints[2].ChangeTarget, 1);
}

TEST_F(MapPointsTest, AStopAtAPointFiresItOnceAndDrivingThroughDoesNot) {
  career_->CurrentLocation = 1;
  career_->BuildMapPoints();
  // Through the place at 30 km/h: nothing fires, the player is asked to stop.
  At(20.0f, 30.0f / 3.6f);
  EXPECT_EQ(Eval("#Seen"), "0");
  EXPECT_EQ(CarArray[0].Rules.MustStop, 1);
  // Stopped: once, however long he stands there; again after leaving.
  CarArray[0].Race.Damage = 40.0f;
  At(20.0f, 0.5f);
  At(20.0f, 0.0f);
  EXPECT_EQ(Eval("table.concat(Seen, ',')"), "location 1");
  EXPECT_EQ(CarArray[0].Race.Damage, 0.0f) << "the place repairs the car";
  At(200.0f, 0.0f);
  At(20.0f, 0.0f);
  EXPECT_EQ(Eval("#Seen"), "2");
  // The unreleased place fires only when the script selected it.
  At(1000.0f, 0.0f);
  EXPECT_EQ(Eval("table.concat(Seen, ',')"), "location 1,location 1");
  career_->SelectedMapPoint = 1;
  At(1000.0f, 0.0f);
  EXPECT_EQ(Eval("Seen[3]"), "location 2");
  // The change point leads to its target after the race.
  career_->SelectedMapPoint = -1;
  At(2000.0f, 0.0f);
  EXPECT_EQ(Eval("Seen[4]"), "change 4");
  EXPECT_EQ(career_->NextLocation, 1);
  // The collectable's route is not in the scenario: never visible.
  EXPECT_EQ(career_->MapPoints[3].Fade, 0.0f);
}

}  // namespace
