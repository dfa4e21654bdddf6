// Trains and helicopters on rail paths of a small road network written to a
// temporary game tree: the path lists, the wagons' coupling and turning
// back, the trigger ends, and the helicopter's braking, hiding and range.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/road_net.h"
#include "state/scenario_records.h"
#include "traffic/helis.h"
#include "traffic/rail_vehicles.h"
#include "traffic/traffic_hooks.h"
#include "traffic/trains.h"
#include "traffic_car_fixture.h"
#include "writers/track_writer.h"

namespace {

using namespace testsupport;

const std::string kFolder = "Scenarios/T/V1/";

struct TriggerCall {
  uint32_t category;
  std::string table;
  int32_t index;
};
std::vector<TriggerCall> g_Calls;

class RailVehicleTest : public traffic_car_fixture::TrafficCarTest {
 protected:
  void SetUp() override {
    TrafficCarTest::SetUp();
    std::snprintf(ScenarioName, sizeof ScenarioName, "T");
    ScenarioVariant = 1;
    savedHook_ = g_TrafficHooks.testObjectTriggers;
    g_TrafficHooks.testObjectTriggers = [](const float*, const float*, uint32_t category, TriggerEntry*,
                                           int32_t*, int32_t, const char* table, int32_t index) {
      g_Calls.push_back({category, table, index});
    };
    g_Calls.clear();
    Write(RailVehicleFileSet(MakeWagonFiles("Zug")));
    RailVehicleFiles heli;
    heli.name = "Heli";
    heli.bodyHalf = {10, 8, 30};
    Write(RailVehicleFileSet(heli));
  }
  void TearDown() override {
    FreeTrains();
    FreeHelis();
    FreeRailPaths();
    DestroyHeliPathReader();
    DestroyTrainPathReader();
    RoadNetwork.Clear();
    g_TrafficHooks.testObjectTriggers = savedHook_;
    std::snprintf(ScenarioName, sizeof ScenarioName, "nix");
    TrafficCarTest::TearDown();
  }
  // A straight road of `segments` roads `length` apart along +x (or a square
  // loop), its forward edges as the rail path "Line", and the two lists.
  void Roads(int segments, float length, bool loop, const std::string& trains, const std::string& helis) {
    std::vector<std::array<float, 3>> points;
    if (loop) {
      points = {{0, 0, 0}, {length, 0, 0}, {length, 0, length}, {0, 0, length}};
    } else {
      for (int k = 0; k <= segments; ++k) points.push_back({float(k) * length, 0, 0});
    }
    const RoadNetFile net = loop ? MakeRoadLoop(points) : MakeRoadChain(points, 10.0f, false);
    std::vector<int16_t> edges;
    for (size_t s = 0; s < net.segments.size(); ++s)
      for (size_t e = 0; e < net.edges.size(); ++e)
        if (net.edges[e].segment == int16_t(s) && net.edges[e].reversed == 0) edges.push_back(int16_t(e));
    game_.Write("Roads.net", BuildRoadNet(net));
    ASSERT_TRUE(LoadRoadNet("Roads.net"));
    game_.Write(kFolder + "Tracks/Line", BuildRail(edges));
    game_.Write(kFolder + "default.trn", trains);
    game_.Write(kFolder + "default.hli", helis);
    LoadRailPathFiles("T");
    ASSERT_EQ(RailPathCount, 1) << log_;
    LoadTrains("Scenarios\\T\\V1");
    LoadHelis("Scenarios\\T\\V1");
  }
  static float Dist(const RailPath& p, float u) { return RailDistanceOf(p, u); }

  void (*savedHook_)(const float*, const float*, uint32_t, TriggerEntry*, int32_t*, int32_t, const char*,
                     int32_t) = nullptr;
};

TEST_F(RailVehicleTest, TheTrainListBuildsCoupledTrainsAndStopsAtADamagedBlock) {
  Roads(4, 1000, false,
        "; trains\r\n#Track Line\r\n#Train Zug Zug ../Zug Zug\r\n#Start 1.5\r\n#Speed 36\r\n"
        "#Track Line\r\n#Train Zug\r\n#Begin 2\r\n#Speed 10\r\n"
        "#Track Line\r\n#Train Zug\r\n#Start 2\r\n#Speed 10\r\n",
        "");
  // The first block: three wagons (the refused name skipped), one type; the
  // second block lacks "#Start": the list ends there, naming its file.
  EXPECT_EQ(TrainWagonTypeCount, 1);
  EXPECT_EQ(TrainCount(), 2) << "the damaged block's wagon is made, the third block is not read";
  EXPECT_NE(log_.find("\"../Zug\" is refused"), std::string::npos) << log_;
  EXPECT_NE(log_.find("default.trn: a train without \"#Start\""), std::string::npos) << log_;
  TrainBody& first = TrainWagonArray[0];
  EXPECT_EQ(first.RearParam, 1.5f);
  EXPECT_NEAR(first.StartTargetSpeed, 10.0f, 1e-4f);
  EXPECT_EQ(first.Speed, 0.0f);
  // The wagons follow one another buffer to buffer, forward along the path.
  const TrainWagonType& t = *first.WagonType;
  for (int w = 1; w < 3; ++w) {
    const TrainBody& a = TrainWagonArray[w - 1];
    const TrainBody& b = TrainWagonArray[w];
    EXPECT_EQ(b.FirstWagon, &first);
    EXPECT_NEAR(Dist(*b.Path, b.RearParam) - Dist(*a.Path, a.FrontParam),
                (t.FrontEnd - t.FrontAnchor) + (t.RearAnchor - t.RearEnd), 0.01f);
    EXPECT_NEAR(b.position.x - a.position.x, (t.FrontEnd - t.RearEnd) * 0.1f, 0.01f);
  }
  EXPECT_NEAR(Row(first.rotation, 2).x, 1.0f, 1e-5f) << "the wagon faces along the path";
}

TEST_F(RailVehicleTest, ATrainTurnsBackAtBothEndsOfAnOpenPathAndNeverOnALoop) {
  struct Case {
    bool loop;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop ? "loop" : "open");
    Roads(2, 500, c.loop, "#Track Line\r\n#Train Zug Zug\r\n#Start 0.3\r\n#Speed 72\r\n", "");
    ASSERT_EQ(TrainWagonCount, 2);
    TrainBody& first = TrainWagonArray[0];
    const TrainBody& last = TrainWagonArray[1];
    const RailPath& path = *first.Path;
    int turns = 0;
    float previous = 0.0f, lowest = 1e9f, highest = -1e9f;
    for (int s = 0; s < 2000; ++s) {
      UpdateTrains(0.02f);
      if ((first.Speed < 0) != (previous < 0) && s > 0) {
        ++turns;
        // It turns as an end wagon's anchor comes within 10 units of the
        // end it runs toward, and runs back one step's travel (4 units) at
        // once.
        if (first.Speed < 0)
          EXPECT_LT(path.TotalLength - Dist(path, last.FrontParam), 10.0f + 4.5f);
        else
          EXPECT_LT(Dist(path, first.RearParam), 10.0f + 4.5f);
      }
      previous = first.Speed;
      lowest = std::min(lowest, first.RearParam);
      highest = std::max(highest, last.FrontParam);
    }
    if (c.loop) {
      EXPECT_EQ(turns, 0);
      EXPECT_GT(first.Speed, 0.0f);
      EXPECT_LT(lowest, 0.2f) << "round and round";
    } else {
      EXPECT_GE(turns, 3);
      EXPECT_GE(lowest, 0.0f);
      EXPECT_LE(highest, path.ParamRange);
    }
    FreeTrains();
    FreeRailPaths();
    RoadNetwork.Clear();
  }
}

TEST_F(RailVehicleTest, TheTrainsEndsReportTriggersOnlyWhenTimePasses) {
  Roads(4, 1000, false, "#Track Line\r\n#Train Zug Zug Zug\r\n#Start 1\r\n#Speed 36\r\n", "");
  g_Calls.clear();
  UpdateTrains(0.0f);
  EXPECT_TRUE(g_Calls.empty()) << "a step of no time fires nothing";
  EXPECT_EQ(TrainWagonArray[0].linearVelocity.x, 0.0f);
  struct Case {
    float speed;
    uint32_t first, last;  // the categories of the first and the last wagon's tests
  } cases[] = {{10.0f, kTriggerTrainRear, kTriggerTrainFront},
               {-10.0f, kTriggerTrainFront, kTriggerTrainRear}};
  for (const Case& c : cases) {
    TrainWagonArray[0].Speed = TrainWagonArray[0].TargetSpeed = c.speed;
    g_Calls.clear();
    UpdateTrains(0.02f);
    ASSERT_EQ(g_Calls.size(), 2u) << c.speed << ": the middle wagon tests nothing";
    EXPECT_EQ(g_Calls[0].category, c.first);
    EXPECT_EQ(g_Calls[1].category, c.last);
    EXPECT_EQ(g_Calls[0].table, "Trains");
    EXPECT_EQ(g_Calls[0].index, 0);
  }
  EXPECT_GT(Length(TrainWagonArray[0].linearVelocity), 0.0f);
}

TEST_F(RailVehicleTest, AHelicopterBrakesToAStopAtItsPathsEnd) {
  // 30 roads of 100 units; it starts 250 m before the end at 50 m/s.
  Roads(30, 100, false, "", "#Track Line\r\n#Object Heli\r\n#Start 5\r\n#Speed 180\r\n");
  ASSERT_EQ(HeliCount, 1);
  AniXBody& h = HeliArray[0];
  EXPECT_FALSE(h.enabled) << "hidden until a script shows it";
  EXPECT_EQ(h.VisibilityCommand, 0);
  // Hidden, it stays where it is.
  UpdateHelis(0.05f);
  EXPECT_EQ(h.Param, 5.0f);
  h.VisibilityCommand = 1;
  h.Speed = h.TargetSpeed = 50.0f;
  UpdateHelis(0.01f);
  EXPECT_TRUE(h.enabled);
  EXPECT_TRUE(h.Braking) << "50^2 / (2 x 250) = 5";
  float pitch = 0;
  for (int s = 0; s < 3000 && h.Speed > 0; ++s) {
    UpdateHelis(0.01f);
    pitch = std::max(pitch, Row(h.rotation, 2).y);
  }
  EXPECT_EQ(h.Speed, 0.0f);
  const RailPath& path = *h.Path;
  EXPECT_LE((path.TotalLength - HeliPathDistance(h, h.Param)) * 0.1f, 0.0101f);
  EXPECT_GT(pitch, 0.0f) << "the nose rises while it brakes";
  EXPECT_LE(pitch, 0.1933f + 1e-3f);
  // Hidden again, it is no obstacle in the tracker's sense: not enabled.
  h.VisibilityCommand = -1;
  UpdateHelis(0.01f);
  EXPECT_FALSE(h.enabled);
}

TEST_F(RailVehicleTest, TheHelicopterListTakesOptionalLinesAndKeepsThePathsRange) {
  Roads(2, 500, true, "",
        "#Track Line\r\n#Object Heli\r\n#Start 0.5\r\n"
        "#Track Line\r\n#Object Heli\r\nStart 9\r\n#Speed 72\r\n"
        "#Track Line\r\n#Object a/b\r\n"
        "#Track Line\r\nHeli\r\n#Track Line\r\n#Object Heli\r\n");
  // The first block has no "#Speed": at rest. The second block's "#Start"
  // line is another, skipped; its "#Speed" is read. The third names a
  // refused folder; the fourth lacks "#Object": the list ends there.
  ASSERT_EQ(HeliCount, 2) << log_;
  EXPECT_EQ(HeliArray[0].StartTargetSpeed, 0.0f);
  EXPECT_EQ(HeliArray[0].StartParam, 0.5f);
  EXPECT_EQ(HeliArray[1].StartParam, 0.0f);
  EXPECT_NEAR(HeliArray[1].StartTargetSpeed, 20.0f, 1e-4f);
  EXPECT_NE(log_.find("\"a/b\" is refused"), std::string::npos) << log_;
  EXPECT_NE(log_.find("default.hli: a \"#Track\" line without \"#Object\""), std::string::npos) << log_;
  // On a loop the path keeps its whole range; the helicopters stop short.
  EXPECT_EQ(RailPaths[0]->ParamRange, 4.0f);
  EXPECT_FLOAT_EQ(HeliArray[0].ParamRange, 3.999f);
  AniXBody& h = HeliArray[1];
  h.VisibilityCommand = 1;
  for (int s = 0; s < 4000; ++s) UpdateHelis(0.02f);
  // A loop ends like an open path: it brakes toward the end it cannot pass
  // (its range stops 0.05 m short of it on these long roads) and hovers.
  EXPECT_LT(h.Speed, 0.01f);
  EXPECT_LE(h.Param, 3.999f);
  EXPECT_GT(h.Param, 3.99f);
}

TEST_F(RailVehicleTest, BothListsTakeOnlySaneSpeedsAndAHelicopterStaysOnItsPath) {
  // A speed out of range (or no number) leaves the vehicle at rest, a
  // negative one sets off backward; one at
  // 3.5e27 km/h once overflowed the braking term and flew the helicopter
  // off its path.
  struct Case {
    const char* speed;
    float ms;  // the target speed taken
    bool refused;
  } cases[] = {{"72", 20.0f, false},   {"0", 0.0f, false},   {"1000", 277.7778f, false},
               {"-36", -10.0f, false}, {"1001", 0.0f, true}, {"3544444444444444444444444444", 0.0f, true},
               {"1e39", 0.0f, false},  {"nan", 0.0f, false}, {"-inf", 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    log_.clear();
    const std::string speed = std::string("#Speed ") + c.speed + "\r\n";
    Roads(2, 500, false, "#Track Line\r\n#Train Zug\r\n#Start 0.5\r\n" + speed,
          "#Track Line\r\n#Object Heli\r\n#Start 1\r\n" + speed);
    ASSERT_EQ(TrainWagonCount, 1);
    ASSERT_EQ(HeliCount, 1);
    EXPECT_NEAR(TrainWagonArray[0].TargetSpeed, c.ms, 1e-3f);
    EXPECT_NEAR(HeliArray[0].StartTargetSpeed, c.ms, 1e-3f);
    EXPECT_EQ(log_.find("default.trn: the speed") != std::string::npos, c.refused) << log_;
    EXPECT_EQ(log_.find("default.hli: the speed") != std::string::npos, c.refused) << log_;
    // Steps of no time and of a quarter second keep it on its own range.
    AniXBody& h = HeliArray[0];
    h.VisibilityCommand = 1;
    for (float dt : {0.0f, 0.25f, 0.0f, 0.25f}) {
      UpdateHelis(dt);
      UpdateTrains(dt);
      EXPECT_TRUE(h.Param >= 0.0f && h.Param <= h.ParamRange) << h.Param;
      EXPECT_TRUE(std::isfinite(h.Speed) && std::isfinite(h.position.x) && std::isfinite(h.position.y) &&
                  std::isfinite(h.position.z));
      EXPECT_TRUE(std::isfinite(TrainWagonArray[0].position.x));
    }
    FreeTrains();
    FreeHelis();
    FreeRailPaths();
    RoadNetwork.Clear();
  }
}

TEST_F(RailVehicleTest, TheParamAtADistanceStaysWithinTheRangeWhateverItIsGiven) {
  Roads(2, 500, false, "", "#Track Line\r\n");
  ASSERT_EQ(RailPathCount, 1);
  const RailPath& path = *RailPaths[0];
  const float range = 1.999f, nan = std::nanf(""), inf = INFINITY;
  struct Case {
    float u, d;
    float low, high;  // where the result must lie
  } cases[] = {{0.5f, 0.0f, 0.5f, 0.5f},   {0.5f, nan, 0.5f, 0.5f},     {nan, 10.0f, 0.0f, 0.1f},
               {0.5f, inf, range, range},  {0.5f, -inf, 0.0f, 0.0f},    {1.5f, 1e30f, range, range},
               {5.0f, 0.0f, range, range}, {-3.0f, -10.0f, 0.0f, 0.0f}, {0.5f, 100.0f, 0.5f, 0.8f}};
  for (const Case& c : cases) {
    const float u = HeliParamAtDistance(path, range, c.u, c.d);
    EXPECT_TRUE(u >= c.low && u <= c.high) << c.u << " by " << c.d << " gave " << u;
  }
}

}  // namespace
