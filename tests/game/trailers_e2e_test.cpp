// The trailers of the demo race through the real load and step. The
// hauler's tanker stands on its wheels (left, then right of each pair) with
// its ground probes at the corners of its box; placed behind the hauler it
// is turned about the hauler's own up axis and its shade starts afresh; the
// first damage drops it onto its second hull until the hauler's repair. A
// traffic truck's tanker tells the traffic it belongs to the truck until it
// is knocked loose. Traffic cars and trailers float in water, and a
// helicopter with an exhaust smokes.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "cars/car_place.h"
#include "cars/car_tuning.h"
#include "cars/trailers.h"
#include "frame/random.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race/replay_ring.h"
#include "race_load_fixture.h"
#include "render/models/model_registry.h"
#include "render/models/mox_model.h"
#include "script/script_world.h"
#include "state/engine_frame.h"
#include "state/obstacle_grid.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/traffic_car.h"
#include "support/demo_race.h"
#include "traffic/helis.h"
#include "traffic/lane_graph.h"
#include "traffic/traffic_load.h"
#include "world/effects/particles.h"
#include "world/effects/smoke_emitters.h"
#include "world/shadow_queries.h"
#include "world/terrain_height.h"

namespace {

Vec3 Column(const float* m, int c) {
  return Vec3{m[c], m[3 + c], m[6 + c]};
}

// Counts the steps in which a towing body and its own trailer touch: the
// world's contact reports of that pair, each handed on to the game's own
// handler.
struct TowContacts {
  static inline ContactCallback game = nullptr;
  static inline const RigidBody* tow = nullptr;
  static inline const RigidBody* trailer = nullptr;
  static inline int32_t count = 0;
  static void Report(ContactReport* r) {
    if ((r->bodyA == tow && r->bodyB == trailer) || (r->bodyA == trailer && r->bodyB == tow)) ++count;
    if (game) game(r);
  }
  static void Watch(const RigidBody* towing, const RigidBody* towed) {
    if (CurrentPhysicsWorld->contactCallback != Report) game = CurrentPhysicsWorld->contactCallback;
    CurrentPhysicsWorld->contactCallback = Report;
    tow = towing, trailer = towed, count = 0;
  }
};

class TrailerE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    FrameTime = 0.0f;
    DemoDrivingTest::TearDown();
  }
  // The demo race with the hauler as the player's car: its tanker, or null.
  Haenger* LoadHauler() {
    SetRace({2});
    if (!LoadRace()) return nullptr;
    for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
    rideHeight_ =
        CarArray[0].Pos[1] - GroundHeightAt(CarArray[0].Pos[0], CarArray[0].Pos[2], CarArray[0].Pos[1]);
    return CarTrailer(CarArray[0]);
  }
  // The demo race with its town's traffic at full density, the same street
  // list draw every time.
  bool LoadTraffic() {
    TrafficTypeRandom = 7;
    SetRace({1});
    RaceInfo.TrafficDensity = StartRaceInfo.TrafficDensity = 100;
    if (!LoadRace()) return false;
    for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
    // The race from a pinned state, whatever ran before it in the process.
    g_RandomState = 7;
    CurrentPhysicsWorld->solverThreads = 1;
    return true;
  }
  // One step of the race frame's simulation and recording (the recording
  // clock, which the smoke and the splashes run on, goes on).
  static void Step() {
    SimulationStep();
    RecordReplayFrames();
  }
  static bool Script(const char* text) {
    if (luaL_dostring(g_ScriptWorld.State, text) == 0) return true;
    ADD_FAILURE() << text << ": " << lua_tostring(g_ScriptWorld.State, -1);
    lua_pop(g_ScriptWorld.State, 1);
    return false;
  }
  // The hauler placed at race-line point `p` on the ground, its axes the
  // line's turned by `roll` about the heading.
  void PlaceHaulerAt(int32_t p, float roll = 0.0f) {
    AutoStruct& car = CarArray[0];
    const RaceLinePoint& at = RaceLine[p];
    const Vec3 right = Column(at.Axes, 0), up = Column(at.Axes, 1), heading = Column(at.Axes, 2);
    const float c = std::cos(roll), s = std::sin(roll);
    const Vec3 r = right * c + up * s, u = up * c - right * s;
    const float m[9] = {r.x, u.x, heading.x, r.y, u.y, heading.y, r.z, u.z, heading.z};
    const float x = at.Pos[0], z = at.Pos[2];
    PlaceCarAt(&car, x, GroundHeightAt(x, z, at.Pos[1]) + rideHeight_, z, m, p);
  }
  // The tanker's box centre in the world (where its shade is taken).
  static Vec3 BoxCentre(const Haenger& t) {
    const TrailerType& tt = TrailerTypeArray[t.Type];
    return t.Body.position * 10.0f + Row(t.Body.rotation, 1) * ((tt.BoxMin[1] + tt.BoxMax[1]) * 0.5f);
  }
  // A point of the world in the body's frame, body units.
  static Vec3 Local(const RigidBody& b, const Vec3& world) {
    const Vec3 d = world - b.position;
    return Vec3{Dot(d, Row(b.rotation, 0)), Dot(d, Row(b.rotation, 1)), Dot(d, Row(b.rotation, 2))};
  }
  float rideHeight_ = 0.0f;
};

// Through the real step the tanker rests on the ground behind the hauler:
// its wheels left (even) and right (odd) of its body, its four ground
// probes hitting the ground at the corners of its box in their order (front
// left, front right, rear left, rear right). Placed on a bend while the
// hauler leans, the tanker shares the hauler's up axis: it is turned about
// the hauler's own up axis, by minus the placing angle; its shade is taken
// afresh where it stands.
TEST_F(TrailerE2ETest, TheTankerStandsOnItsWheelsAndProbesTurnedAboutTheHaulersUpAxis) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  Haenger* tanker = LoadHauler();
  ASSERT_NE(tanker, nullptr) << log_;
  const TrailerType& tt = TrailerTypeArray[tanker->Type];
  ASSERT_EQ(tanker->WheelCount, 2) << "one axle";
  for (int32_t w = 0; w < tanker->WheelCount; ++w)
    EXPECT_EQ(tanker->Wheels[w].mountPoint.x > 0.0f, w % 2 == 1) << "wheel " << w;
  // Sprung for the hull's weight, half of which rests on the hauler.
  const float hullMass = tanker->Body.mass * 2.0f;
  EXPECT_FLOAT_EQ(tanker->Wheels[0].springRate, Gravity * hullMass / 2.0f);

  FrameTime = 0.02f;
  for (int step = 0; step < 100; ++step) SimulationStep();
  const RigidBody& b = tanker->Body;
  EXPECT_GT(Dot(Row(b.rotation, 1), Vec3{0, 1, 0}), 0.99f) << "upright";
  for (int32_t w = 0; w < tanker->WheelCount; ++w) EXPECT_TRUE(tanker->Wheels[w].onGround) << "wheel " << w;
  ASSERT_EQ(b.probeCount, 4);
  const float xs[2] = {tt.BoxMin[0] * 0.085f, tt.BoxMax[0] * 0.085f};
  const float zs[2] = {tt.BoxMax[2] * 0.075f, tt.BoxMin[2] * 0.075f};
  for (int k = 0; k < 4; ++k) {
    const PhysProbe& probe = b.probes[k];
    ASSERT_TRUE(probe.hit) << "probe " << k;
    const Vec3 at = Local(b, probe.hitPoint);
    EXPECT_NEAR(at.x, xs[k & 1], 0.02f) << "probe " << k;
    EXPECT_NEAR(at.z, zs[k >> 1], 0.02f) << "probe " << k;
    const float ground = GroundHeightAt(probe.hitPoint.x * 10.0f, probe.hitPoint.z * 10.0f, 0.0f);
    EXPECT_NEAR(probe.hitPoint.y * 10.0f, ground, 1.0f) << "probe " << k << " lies on the ground";
  }

  // The bend where the tanker is set at the largest angle, the hauler
  // leaning 0.25 rad toward its right side.
  int32_t bend = -1;
  float largest = 0.0f;
  for (int32_t p = 0; p < RaceLineCount; ++p) {
    PlaceHaulerAt(p);
    if (std::fabs(tanker->Angle) > largest) largest = std::fabs(tanker->Angle), bend = p;
  }
  ASSERT_GT(largest, 0.1f);
  tanker->ShadeLevel = 0.5f;
  tanker->InShadow = -1;
  PlaceHaulerAt(bend, 0.25f);
  const AutoStruct& car = CarArray[0];
  // Its shade starts afresh where it now stands.
  const Vec3 centre = BoxCentre(*tanker);
  EXPECT_EQ(tanker->InShadow, IsPointInShadow(centre.x, centre.y, centre.z) ? 1 : 0);
  EXPECT_EQ(tanker->ShadeLevel, float(tanker->InShadow));
  const float a = tanker->Angle;
  ASSERT_GT(std::fabs(a), 0.1f);
  const Vec3 right = Column(car.Rot, 0), up = Column(car.Rot, 1), heading = Column(car.Rot, 2);
  EXPECT_LT(Length(Row(b.rotation, 1) - up), 1e-4f) << "the hauler's up axis";
  const Vec3 forward = heading * std::cos(a) - right * std::sin(a);
  EXPECT_LT(Length(Row(b.rotation, 2) - forward), 1e-4f);
}

// Placed on the race line, the hauler's tanker is set from the hitch toward
// the line where its rear end comes to lie, the tanker's length behind the
// hitch: straight on a straight, however near the next corner, and at an
// angle (its rear toward the line's side) where the hauler stands in or
// just after a corner.
TEST_F(TrailerE2ETest, TheHaulersTankerIsSetTowardTheRaceLineBehindIt) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  Haenger* tanker = LoadHauler();
  ASSERT_NE(tanker, nullptr) << log_;
  ASSERT_TRUE(RaceLine && RaceLineCount > 8);
  const AutoStruct& car = CarArray[0];
  const TrailerType& tt = TrailerTypeArray[tanker->Type];
  const float* hp = car.Identity.HitchPoint;
  // From the hitch to the tanker's rear end, world units along the heading
  // (negative: behind the hauler's middle).
  const float behind = (hp[2] - (tt.CouplingPoint[2] - tt.BoxMin[2] * 0.1f)) * 10.0f;
  ASSERT_LT(behind, -50.0f);
  auto headingAt = [](int32_t q) { return Column(RaceLine[(q + RaceLineCount) % RaceLineCount].Axes, 2); };
  int32_t bent = 0, straights = 0;
  for (int32_t p = 0; p < RaceLineCount; ++p) {
    PlaceHaulerAt(p);
    const Vec3 pos{car.Pos[0], car.Pos[1], car.Pos[2]};
    const Vec3 right = Column(car.Rot, 0), up = Column(car.Rot, 1), heading = Column(car.Rot, 2);
    const Vec3 hitch = pos + (right * hp[0] + up * hp[1] + heading * hp[2]) * 10.0f;
    // The race line abreast of the rear end, at the hauler's own offset.
    const Vec3 rear = pos + heading * behind;
    TrackPos there = car.Track;
    UpdateTrackPos(there, rear.x, rear.y, rear.z);
    const Vec3 line = Vec3{there.LinePos[0], there.LinePos[1], there.LinePos[2]} +
                      Column(there.LineAxes, 0) * car.Track.Lateral;
    const Vec3 v = line - hitch;
    const float angle = std::asin(std::clamp(Dot(right, v) / Length(v), -1.0f, 1.0f));
    EXPECT_NEAR(tanker->Angle, angle, 1e-3f) << "point " << p;
    // Turned by that angle about the hauler's up axis.
    const Vec3 forward = heading * std::cos(angle) - right * std::sin(angle);
    EXPECT_LT(Length(Row(tanker->Body.rotation, 2) - forward), 2e-3f) << "point " << p;
    // Its coupling point sits on the hitch.
    const Vec3 coupling =
        tanker->Body.position * 10.0f +
        MulRow(Vec3{tt.CouplingPoint[0], tt.CouplingPoint[1], tt.CouplingPoint[2]}, tanker->Body.rotation) *
            10.0f;
    EXPECT_LT(Length(coupling - hitch), 0.05f) << "point " << p;
    // The line behind the hauler runs straight over the tanker's length
    // (this point and the two before it head the same way): the tanker
    // stands straight behind it, whatever the line does ahead.
    if (Dot(headingAt(p - 2), headingAt(p)) > 0.9999f && Dot(headingAt(p - 1), headingAt(p)) > 0.9999f) {
      ++straights;
      EXPECT_LT(std::fabs(tanker->Angle), 0.01f) << "point " << p << ": the line behind is straight";
    }
    if (std::fabs(tanker->Angle) > 0.05f) ++bent;
  }
  EXPECT_GE(straights, 8);
  EXPECT_GE(bent, 4) << "set at an angle in the corners";
}

// The tanker takes a 45 degree bend behind the hauler, and behind a traffic
// truck, without touching its tow: set at 45 degrees either way, the world
// reports no contact between the two. Folded right round onto the
// hauler it does touch it: the count sees a touch where there is one.
TEST_F(TrailerE2ETest, TheTankerTakesA45DegreeBendWithoutTouchingItsTow) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  constexpr float kBend = 0.785398f, kFolded = 3.141593f;
  // The steps in which the two touch, the tanker set at the angle before
  // each of two steps (the first takes in the bodies' new places).
  auto touches = [](Haenger* tanker, const RigidBody& tow, float angle) {
    TowContacts::Watch(&tow, &tanker->Body);
    for (int step = 0; step < 2; ++step) {
      SyncTrailerToCar(tanker, angle);
      SimulationStep();
    }
    return TowContacts::count;
  };
  FrameTime = 0.02f;
  Haenger* tanker = LoadHauler();
  ASSERT_NE(tanker, nullptr) << log_;
  const RigidBody& hauler = CarArray[0].Body;
  for (float angle : {kBend, -kBend}) EXPECT_EQ(touches(tanker, hauler, angle), 0) << angle << " rad";
  EXPECT_GT(touches(tanker, hauler, kFolded), 0);
  UnloadRace(0);
  WaitForLoader();

  ASSERT_TRUE(LoadTraffic()) << log_;
  TrafficCar* truck = nullptr;
  for (int32_t i = 0; i < TrafficCarsBuilt && !truck; ++i)
    if (TrafficCarArray[i].TrailerIndex >= 0 && !TrailerArray[TrafficCarArray[i].TrailerIndex].Free)
      truck = &TrafficCarArray[i];
  ASSERT_NE(truck, nullptr);
  GetLaneGraph()->links.ForEach([](LaneLink& l) { l.noSpawn = 1; });
  const RoadSegment& road = RoadNetwork.segments[0];
  TrafficPlacement p;
  p.t = 0.5f;
  truck->PlaceAt(p, road.start);
  // A truck just placed passes through things for a moment: wait that out.
  for (int step = 0; step < 100 && truck->PlacementGrace > 0.0f; ++step) SimulationStep();
  ASSERT_FALSE(truck->PlacementGrace > 0.0f);
  Haenger* towed = &TrailerArray[truck->TrailerIndex];
  for (float angle : {kBend, -kBend}) EXPECT_EQ(touches(towed, *truck, angle), 0) << angle << " rad";
}

// The first real damage drops the hauler's tanker onto its second (lower)
// hull, its springs set for its new weight; the hauler's repair (the
// script's, as a repair point's) puts the first hull back, and it stays
// until the next damage.
TEST_F(TrailerE2ETest, ADamagedTankerKeepsItsSecondHullUntilTheHaulersRepair) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  Haenger* tanker = LoadHauler();
  ASSERT_NE(tanker, nullptr) << log_;
  const TrailerType& tt = TrailerTypeArray[tanker->Type];
  ASSERT_TRUE(tt.HasSecondHull);
  ASSERT_NE(tt.SecondHull, nullptr);
  const RigidBody& b = tanker->Body;
  const float mass = b.mass;
  ASSERT_EQ(b.shapes, tt.Hull);
  ASSERT_EQ(tanker->HullVariant, 0);

  GameSwitches.DamageOn = 1;
  FrameTime = 0.02f;
  for (int step = 0; step < 25; ++step) SimulationStep();
  ASSERT_EQ(tanker->HullVariant, 0) << "standing still does it no harm";
  // A first dent loosens the tarpaulin a little: the next step drops the
  // tanker onto its second hull.
  ASSERT_GE(tanker->Parts.PartCount, 2);
  tanker->Parts.PartStates[1].Loosening = 0.003f;
  SimulationStep();
  ASSERT_EQ(tanker->HullVariant, 1) << "the first damage";
  EXPECT_EQ(b.shapes, tt.SecondHull);
  // The mass is taken from the second hull, half as high as the first.
  const float hullMass = mass * 2.0f;  // the first hull's (one axle: half of it rested on the hauler)
  EXPECT_NEAR(b.mass, hullMass * 0.5f, hullMass * 1e-4f);
  const float n = float(tanker->WheelCount);
  for (int32_t w = 0; w < tanker->WheelCount; ++w) {
    EXPECT_FLOAT_EQ(tanker->Wheels[w].springRate, 2.0f * Gravity * b.mass / n) << "wheel " << w;
    EXPECT_FLOAT_EQ(tanker->Wheels[w].damperRate, Gravity * b.mass / n) << "wheel " << w;
  }
  bool tarpaulin = false;
  for (int32_t k = 0; k < tanker->Parts.PartCount; ++k)
    if (tanker->Parts.PartStates[k].Kind == 6) {
      tarpaulin = true;
      EXPECT_EQ(tanker->Parts.PartStates[k].Loosening, 50.0f) << "the tarpaulin lets go";
    }
  EXPECT_TRUE(tarpaulin);

  ASSERT_TRUE(Script("Cars[0]:Repair()"));
  EXPECT_EQ(tanker->HullVariant, 0);
  EXPECT_EQ(b.shapes, tt.Hull);
  EXPECT_NEAR(b.mass, hullMass, hullMass * 1e-4f) << "taken from the first hull again";
  for (int32_t w = 0; w < tanker->WheelCount; ++w)
    EXPECT_FLOAT_EQ(tanker->Wheels[w].springRate, 2.0f * Gravity * b.mass / n) << "wheel " << w;
  for (int32_t k = 0; k < tanker->Parts.PartCount; ++k)
    EXPECT_EQ(tanker->Parts.PartStates[k].Loosening, 0.0f) << "part " << k;
  for (int step = 0; step < 10; ++step) SimulationStep();
  EXPECT_EQ(tanker->HullVariant, 0) << "until the next damage";
  EXPECT_EQ(b.shapes, tt.Hull);
}

// While a traffic truck tows its tanker, the tanker is part of the truck:
// the obstacle tracker lists it with state 1. Blown off the exploding truck
// its state is 0, so the tracker announces it to the traffic again as an
// obstacle of its own.
TEST_F(TrailerE2ETest, ATrafficTrucksTankerIsAnObstacleOfItsOwnOnceKnockedLoose) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(LoadTraffic()) << log_;
  TrafficCar* truck = nullptr;
  for (int32_t i = 0; i < TrafficCarsBuilt && !truck; ++i)
    if (TrafficCarArray[i].TrailerIndex >= 0 && !TrailerArray[TrafficCarArray[i].TrailerIndex].Free)
      truck = &TrafficCarArray[i];
  ASSERT_NE(truck, nullptr);
  // No spawning: the truck is placed by hand on the north road and driven.
  GetLaneGraph()->links.ForEach([](LaneLink& l) { l.noSpawn = 1; });
  const RoadSegment* road = nullptr;
  for (int32_t s = 0; s < RoadNetwork.segmentCount && !road; ++s) {
    const RoadSegment& r = RoadNetwork.segments[s];
    if (std::fabs(r.start[0]) < 1 && r.start[2] > 0 && r.end[2] > 600 && std::fabs(r.end[0]) < 1) road = &r;
  }
  ASSERT_NE(road, nullptr);
  TrafficPlacement p;
  p.t = 0.5f;
  p.lateralOffset = 40;
  p.speed = 5;
  truck->PlaceAt(p, road->start);
  Haenger& tanker = TrailerArray[truck->TrailerIndex];
  auto listed = [&]() -> const ObstacleItem* {
    for (int32_t i = 0; i < ObstacleGrid.CurrentCount; ++i)
      if (ObstacleGrid.Current[i].Obstacle == static_cast<IObstacleBase*>(&tanker))
        return &ObstacleGrid.Current[i];
    return nullptr;
  };
  RaceTotalTime = 3;
  FrameTime = 0.02f;
  for (int step = 0; step < 10; ++step) {
    truck->SetThrottle(1);
    SimulationStep();
  }
  EXPECT_EQ(tanker.GetObstacleState(), 1);
  ASSERT_NE(listed(), nullptr) << "the tracker lists the tanker";
  EXPECT_EQ(listed()->State, 1) << "as part of its truck";

  char explode[64];
  std::snprintf(explode, sizeof explode, "TrafficCars[%d]:Explode()", int(truck->OwnIndex));
  ASSERT_TRUE(Script(explode));
  for (int step = 0; step < 20 && tanker.CouplingActive; ++step) SimulationStep();
  ASSERT_EQ(tanker.CouplingActive, 0) << "the explosion knocked it loose";
  EXPECT_EQ(tanker.GetObstacleState(), 0);
  SimulationStep();
  ASSERT_NE(listed(), nullptr);
  EXPECT_EQ(listed()->State, 0) << "listed again as an obstacle of its own";
}

// The demo's ground turned into water (every terrain material a water
// surface without collision): a traffic car and a truck with its tanker on
// the town's road plunge in and float, their water levels kept; without
// their water passes they would fall on for ever.
TEST_F(TrailerE2ETest, ATrafficCarAndATankerDrivenIntoTheWaterFloat) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  ASSERT_TRUE(LoadTraffic()) << log_;
  TrafficCar* car = nullptr;
  TrafficCar* truck = nullptr;
  for (int32_t i = 0; i < TrafficCarsBuilt; ++i) {
    TrafficCar& c = TrafficCarArray[i];
    const bool towing = c.TrailerIndex >= 0 && !TrailerArray[c.TrailerIndex].Free;
    if (towing && !truck) truck = &c;
    if (!towing && std::strcmp(TrafficTypeArray[c.TypeIndex].Name, "DemoCar") == 0 && !car) car = &c;
  }
  ASSERT_TRUE(car && truck);
  // No spawning: the two are placed by hand on the north road, near the
  // player's car, and driven off.
  GetLaneGraph()->links.ForEach([](LaneLink& l) { l.noSpawn = 1; });
  const RoadSegment* road = nullptr;
  for (int32_t s = 0; s < RoadNetwork.segmentCount && !road; ++s) {
    const RoadSegment& r = RoadNetwork.segments[s];
    if (std::fabs(r.start[0]) < 1 && r.start[2] > 0 && r.end[2] > 600 && std::fabs(r.end[0]) < 1) road = &r;
  }
  ASSERT_NE(road, nullptr);
  TrafficPlacement p;
  p.t = 0.2f;
  p.lateralOffset = -40;
  p.speed = 5;
  car->PlaceAt(p, road->start);
  p.t = 0.5f;
  p.lateralOffset = 40;
  truck->PlaceAt(p, road->start);
  Haenger& tanker = TrailerArray[truck->TrailerIndex];
  const float carGround = car->Pos.y, tankerGround = tanker.Body.position.y * 10.0f;
  EXPECT_EQ(car->WaterLevel, kNoWaterLevel);
  EXPECT_EQ(tanker.WaterLevel, kNoWaterLevel);

  const std::vector<TexChunk> chunks(TexChunks, TexChunks + TexChunkCount);
  std::vector<uint16_t> collision;
  for (int32_t i = 0; i < SurfaceMaterialCount; ++i) collision.push_back(SurfaceMaterials[i].noCollision);
  for (int32_t i = 0; i < TexChunkCount; ++i) TexChunks[i].shading = uint16_t(20 << 4);
  for (int32_t i = 0; i < SurfaceMaterialCount; ++i) SurfaceMaterials[i].noCollision = 1;
  RaceTotalTime = 3;  // past the traffic's start time
  FrameTime = 0.02f;
  float carLowest = carGround, tankerLowest = tankerGround;
  float carLevel = kNoWaterLevel, tankerLevel = kNoWaterLevel;
  const int32_t splashes = ParticleTable.spawnTotal;
  for (int step = 0; step < 750; ++step) {
    car->SetThrottle(1);
    truck->SetThrottle(1);
    Step();
    carLowest = std::min(carLowest, car->Pos.y);
    tankerLowest = std::min(tankerLowest, tanker.Body.position.y * 10.0f);
    carLevel = std::max(carLevel, car->WaterLevel);
    tankerLevel = std::max(tankerLevel, tanker.WaterLevel);
  }
  std::copy(chunks.begin(), chunks.end(), TexChunks);
  for (int32_t i = 0; i < SurfaceMaterialCount; ++i) SurfaceMaterials[i].noCollision = collision[size_t(i)];
  std::printf("[          ] water: the car sank %.0f, the tanker %.0f units at most\n",
              double(carGround - carLowest), double(tankerGround - tankerLowest));
  EXPECT_GT(carLevel, carGround - 100.0f) << "the level query found the water under the car";
  EXPECT_GT(tankerLevel, tankerGround - 100.0f) << "and under the tanker";
  EXPECT_GT(car->WaterLevel, kNoWaterLevel) << "still in the water";
  EXPECT_GT(tanker.WaterLevel, kNoWaterLevel);
  EXPECT_GT(carLowest, carGround - 300.0f) << "the water stopped the car's fall";
  EXPECT_GT(tankerLowest, tankerGround - 300.0f) << "and the tanker's";
  EXPECT_LT(std::fabs(car->Velocity.y), 1.0f) << "and holds the car";
  EXPECT_LT(std::fabs(tanker.Body.linearVelocity.y), 1.0f) << "and the tanker";
  EXPECT_GT(ParticleTable.spawnTotal, splashes) << "they splashed";
}

// The helicopter of the demo race given an exhaust (a smoke emitter marker
// on its model, collected again as a restart does): shown by the race's
// script it puffs its exhaust smoke while it flies; hidden again, it stops.
TEST_F(TrailerE2ETest, ASmokingHelicopterPuffsWhileItFlies) {
  if (!demoCwd_) GTEST_SKIP() << "no demo tree";
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_GE(HeliCount, 1);
  const AniXBody& heli = HeliArray[0];
  MoxModel* model = ModelAt(heli.Model);
  ASSERT_NE(model, nullptr);
  // A grey puff of size 6 every 0.3 s that lives 2 s, behind the rotor.
  const int32_t count = model->MarkerCount;
  auto markers = std::make_unique<MoxMarker[]>(size_t(count) + 1);
  for (int32_t i = 0; i < count; ++i) markers[size_t(i)] = model->Markers[size_t(i)];
  MoxMarker& exhaust = markers[size_t(count)];
  exhaust = MoxMarker{};
  exhaust.Kind = 32;
  exhaust.Size = 6.0f, exhaust.Phase = 0.3f, exhaust.Duty = 2.0f;
  exhaust.Colour = 0xFF505050u;
  exhaust.Enable = 1;
  exhaust.NextMarker = -1;
  const float placement[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 14, -24, 1};
  std::copy(placement, placement + 16, exhaust.Matrix);
  model->Markers = std::move(markers);
  model->MarkerCount = count + 1;
  CollectSmokeEmitters();
  int32_t emitters = 0;
  for (int32_t i = 0; i < SmokeEmitterList.Count; ++i)
    emitters += SmokeEmitterList.Entries[i].OwnerKind == kSmokeOwnerHeli;
  EXPECT_EQ(emitters, 1) << "the exhaust";
  // The puffs of the last step that start within 60 units of the
  // helicopter.
  auto puffsNearHeli = [&] {
    int32_t n = 0;
    const Vec3 at = heli.position * 10.0f;
    for (const Particle& p : ParticleTable.slots)
      if (p.kind == kParticleEmitterSmoke && p.age <= FrameTime * 1.01f &&
          Length(Vec3{p.start[0], p.start[1], p.start[2]} - at) < 60.0f)
        ++n;
    return n;
  };
  FrameTime = 0.04f;
  for (int step = 0; step < 500 && !heli.enabled; ++step) Step();
  ASSERT_TRUE(heli.enabled) << "the race's script shows it";
  int32_t puffs = 0;
  for (int step = 0; step < 50; ++step) {
    Step();
    puffs += puffsNearHeli();
  }
  EXPECT_GE(puffs, 5) << "a puff about every 0.3 s for 2 s";
  EXPECT_LE(puffs, 8);
  ASSERT_TRUE(Script("Helis[0]:SetVisible(false)"));
  Step();
  EXPECT_FALSE(heli.enabled);
  puffs = 0;
  for (int step = 0; step < 50; ++step) {
    Step();
    puffs += puffsNearHeli();
  }
  EXPECT_EQ(puffs, 0) << "hidden, it puffs no more";
}

}  // namespace
