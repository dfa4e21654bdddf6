#pragma once

// Traffic cars built by the traffic load from types written to a temporary
// game tree, on the null device and in a physics world of their own: a car
// type "Van" (its own lamps, three detail levels), a truck "Lorry" towing
// the tanker "tankaufl" (two wheels) and "DollyLorry" towing "Dolly" (four).
// Everything goes back to its start afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../render/render_fixture.h"
#include "cars/car_tuning.h"
#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "physics/world.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/traffic_car.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"
#include "writers/traffic_writer.h"

namespace traffic_car_fixture {

using testsupport::TrafficMarker;

class TrafficCarTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    ResetRaceInfo();
    TrafficTypeRandom = 7;
    g_RandomState = 7;
    FrameTime = 0.01f;
    DebugLogSetCapture([this](std::string_view line) { log_ += line; });
    ASSERT_TRUE(CreatePhysicsWorld(nullptr));
  }
  void TearDown() override {
    // As the race unload: the manager's lane graph, then the types.
    ClearTrafficMain();
    FreeTrafficTypes();
    FreeTrafficBuffers();
    FreeAllTrailers();
    DestroyPhysicsWorld();
    DebugLogSetCapture(nullptr);
    ResetRaceInfo();
    TrafficSpawningOn = 0;
    FrameTime = 0.0f;
    g_RandomState = 7;
    RendererTest::TearDown();
  }

  void Write(const std::vector<testsupport::GameFile>& files) {
    for (const auto& [rel, bytes] : files) game_.Write(rel, bytes);
  }

  // The van: lamps of its own at both ends, blinkers, a siren flash.
  static testsupport::TrafficTypeFiles Van() {
    testsupport::TrafficTypeFiles t;
    t.name = "Van";
    t.definition = testsupport::MakeTrafficDefinition("Van", 80.0f, "van_engine");
    for (float x : {-10.0f, 10.0f}) {
      t.markers.push_back(TrafficMarker(2, x, 5, 36, 6, 9, 0xFFFFF4E0));
      t.markers.push_back(TrafficMarker(3, x, 6, -36, 3, 6, 0xFFFF2010, true));
    }
    t.markers.push_back(TrafficMarker(5, -14, 6, 36, 3, 0, 0xFFFFA000));
    t.markers.push_back(TrafficMarker(6, 14, 6, 36, 3, 0, 0xFFFFA000));
    t.markers.push_back(TrafficMarker(8, 0, 16, 0, 4, 0, 0xFF2040FF));
    return t;
  }
  // The lorry: no lamps of its own, towing `trailer`.
  static testsupport::TrafficTypeFiles Lorry(const std::string& trailer) {
    testsupport::TrafficTypeFiles t;
    t.name = "Lorry";
    t.definition = testsupport::MakeTrafficDefinition("Lorry", 60.0f, "van_engine");
    t.definition.Values("TRAILER") = "0, kein, 1, " + trailer;
    t.bodyHalf = {18, 9, 50};
    t.bodyY = 8;
    t.markers.push_back(TrafficMarker(24, 0, 2, -52));
    t.medium = false;
    return t;
  }

  // Builds `cars` traffic cars of the street list's types (all active) and
  // has the manager register them.
  void Build(int32_t cars, const std::vector<testsupport::StreetListLine>& lines) {
    Write(testsupport::TrafficTypeFileSet(Van()));
    testsupport::TrailerTypeFiles tank;
    tank.name = "tankaufl";
    Write(testsupport::TrailerTypeFileSet(tank));
    testsupport::TrailerTypeFiles dolly;
    dolly.name = "Dolly";
    dolly.wheels = {{17, 0, -30}, {17, 0, 30}};
    Write(testsupport::TrailerTypeFileSet(dolly));
    Write(testsupport::TrafficTypeFileSet(Lorry("tankaufl")));
    testsupport::TrafficTypeFiles dollyLorry = Lorry("Dolly");
    dollyLorry.name = "DollyLorry";
    dollyLorry.definition.firstLine = "!DollyLorry";
    Write(testsupport::TrafficTypeFileSet(dollyLorry));
    Write({testsupport::TrafficSample("van_engine", 100), testsupport::TrafficSample("van_horn", 400)});
    testsupport::StreetList list;
    list.cars = cars;
    list.viewRadius = 200;
    list.lines = lines;
    game_.Write("Traffic/Streets/Town.slt", testsupport::BuildStreetList(list));
    std::snprintf(RaceInfo.ScenarioName, sizeof RaceInfo.ScenarioName, "Town");
    RaceInfo.TrafficDensity = 100;
    LoadTraffic(RaceInfo);
    ResetTrafficCars();
  }

  // A straight road along +z from (x, 0, z0) to (x, 0, z1) as a Hermite
  // curve.
  static std::vector<float> Straight(float x, float z0, float z1) {
    const float d = z1 - z0;
    return {x, 0, z0, x, 0, z1, 0, 0, d, 0, 0, d};
  }
  // Places car `i` on the straight at its middle, at `speed`.
  TrafficCar& Place(int32_t i, float x, float z, float speed = 0.0f) {
    TrafficCar& car = TrafficCarArray[i];
    const std::vector<float> road = Straight(x, z - 500, z + 500);
    TrafficPlacement p;
    p.t = 0.5f;
    p.speed = speed;
    car.PlaceAt(p, road.data());
    return car;
  }
  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }

  std::string log_;
};

}  // namespace traffic_car_fixture
