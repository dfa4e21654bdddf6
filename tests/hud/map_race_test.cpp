// The minimap and the map screen in the demo race on the null device: the
// demo's map.lua read at start-up, the factory's minimap following the
// player's car through the real race frame over the demo roads, its
// markers, and the map screen opened from the pause menu with its panels,
// keys and labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../game/race_load_fixture.h"
#include "ai/race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "ai/waypoints.h"
#include "cars/player_controls.h"
#include "frame/input.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "hud/map/map_screen.h"
#include "hud/map/minimap.h"
#include "race/engine_notify.h"
#include "race/race_frame.h"
#include "render/batch2d.h"
#include "render/camera.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/textures.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/demo_race.h"
#include "traffic/rail_paths.h"
#include "traffic/trains.h"

namespace {

using race_load_fixture::DemoDrivingTest;

template <typename T>
T* First(const HUDList& list) {
  for (HUDElement* e = list.Head; e; e = e->Next)
    if (auto* t = dynamic_cast<T*>(e)) return t;
  return nullptr;
}

class MapRaceTest : public DemoDrivingTest {
 protected:
  void SetUp() override {
    DemoDrivingTest::SetUp();
    if (IsSkipped()) return;
    CreateAllHUDDeviceObjects();  // as the run function does at start-up
    LoadEngineFonts();
    GameSwitches.DrivetrainSwitch2 = 1;
  }
  void TearDown() override {
    CurrentCareer = nullptr;
    if (!IsSkipped()) {
      FreeEngineFonts();
      ReleaseAllHUDDeviceObjects();
    }
    DemoDrivingTest::TearDown();
  }
  // The demo race {1, 2} on track `track` with the minimap switched on, as
  // the player's options have it.
  bool LoadRace(int32_t track = 1) {
    SetRace({1, 2});
    RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = track;
    StartRaceLoader(0);
    WaitForLoader();
    if (!RaceLoaded.load()) return false;
    testsupport::SkipStartFlight();
    GameSwitches.MinimapOn = 1;
    return true;
  }
  // Race frames of `step` seconds, the player at full throttle when
  // `throttle`, steering along the race line.
  void Frames(int frames, bool throttle, float step = 0.125f) {
    FrameTime = step;
    for (int f = 0; f < frames; ++f) {
      for (PlayerInputRecord& in : PlayerInput) {
        in.present = true;
        in.throttle = throttle ? 1.0f : 0.0f;
        in.steering = throttle ? testsupport::SteerAlongRaceLine(CarArray[0]) : 0.0f;
        const uint32_t before = in.actions;
        in.actions = throttle && CarArray[0].Drive.Gear == 0 ? uint32_t(kActGearUp) : 0u;
        in.actionsChanged = in.actions ^ before;
      }
      RaceFrame();
    }
  }
  // Overview frames with the first player's action bits `actions` pressed
  // in the first of them.
  void OverviewFrames(int frames, uint32_t actions = 0) {
    FrameTime = 0.125f;
    for (int f = 0; f < frames; ++f) {
      PlayerInputRecord& in = PlayerInput[0];
      const uint32_t before = in.actions;
      in.actions = f == 0 ? actions : 0;
      in.actionsChanged = in.actions ^ before;
      DeviceD3D->BeginScene();
      OverviewFrame();
      DeviceD3D->EndScene();
    }
    PlayerInput[0].actions = 0;  // let go before the next press
  }
  // The pause menu just opened answers with its map command: the next race
  // frame opens the map screen.
  void AnswerWithTheMap() {
    FE_Notification n;
    ASSERT_TRUE(TakeNotification(&n));
    EXPECT_EQ(n.Name, "EngineMenu");
    EngineLink.EngineCommand = kEngineCommandMapScreen;
    Frames(1, false);
    ASSERT_EQ(EngineLink.MapScreen, 1);
  }
  // A picture is the quad whose corners take exactly its texture rectangle.
  static bool IsPicture(const std::vector<Vertex2D>& q, const MapInfoPicture& p) {
    for (const Vertex2D& c : q)
      if ((c.u != p.U0 && c.u != p.U1) || (c.v != p.V0 && c.v != p.V1)) return false;
    return true;
  }
  // The quads one Draw of `e` puts into the batch with `texture`, as their
  // four corners' vertices.
  std::vector<std::vector<Vertex2D>> QuadsOf(HUDElement* e, gfx::Texture* texture) {
    std::vector<std::vector<Vertex2D>> quads;
    Null()->SetDrawObserver([&](const gfx::NullDevice&, const gfx::NullDevice::DrawRecord& r) {
      if (r.textures[0] != texture) return;
      void* iv = nullptr;
      void* vv = nullptr;
      Batch2D.indexBuffers[0]->Lock(0, 0, &iv, gfx::D3DLOCK_READONLY);
      Batch2D.vertexBuffers[0]->Lock(0, 0, &vv, gfx::D3DLOCK_READONLY);
      const auto* idx = static_cast<const uint16_t*>(iv);
      const auto* vtx = static_cast<const Vertex2D*>(vv);
      for (gfx::UINT k = 0; k + 6 <= 3 * r.primitives; k += 6) {
        std::vector<Vertex2D> q;
        for (int c = 0; c < 6; ++c) q.push_back(vtx[idx[r.start + k + gfx::UINT(c)]]);
        quads.push_back(q);
      }
      Batch2D.vertexBuffers[0]->Unlock();
      Batch2D.indexBuffers[0]->Unlock();
    });
    DeviceD3D->BeginScene();
    Set2DVirtualProjection();
    e->Draw();
    DeviceD3D->EndScene();
    Null()->SetDrawObserver(nullptr);
    return quads;
  }
};

// The factory's minimap over the demo roads: its draw list holds every
// road, lower ones first; it fades in, closes on the slow zoom while the
// car stands, turns with the car and follows its progress round the
// one-lap demo circuit (track 2, whose rounded corners the scripted
// steering takes at full throttle).
TEST_F(MapRaceTest, TheMinimapFollowsThePlayersCar) {
  EXPECT_EQ(MapLayout.ElementWidth, 240.0f) << "the demo's map.lua was read at start-up";
  ASSERT_TRUE(LoadRace(2)) << log_;
  HUDElement_Map2* map = First<HUDElement_Map2>(Views[0].ViewHud);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->TargetSurface, nullptr);
  EXPECT_EQ(map->ZoomSlow, 1200.0f);
  EXPECT_EQ(map->ZoomFast, 4500.0f);
  // Every demo road is on the map, ordered by its middle's height (streets
  // lowered by their profile number), each with the bounds of its curve.
  ASSERT_GT(RoadNetwork.segmentCount, 0);
  ASSERT_EQ(map->DrawListCount, RoadNetwork.segmentCount);
  float previous = -1e30f;
  for (int32_t k = 0; k < map->DrawListCount; ++k) {
    const MapDrawEntry& e = map->DrawList[k];
    const RoadSegment& s = RoadNetwork.segments[e.Segment];
    const float key = RoadCurvePoint(s.start, 0.5f).y - (s.kind == 0 ? float(s.subkind) : 0.0f);
    EXPECT_GE(key, previous) << k;
    previous = key;
    EXPECT_EQ(e.MinX, s.boundsMin[0]);
    EXPECT_EQ(e.MaxZ, s.boundsMax[2]);
    EXPECT_LE(s.boundsMin[0], std::min(s.start[0], s.end[0]));
  }
  EXPECT_EQ(map->InfoKind, 2) << "a one-lap circuit shows its progress";
  EXPECT_EQ(map->InfoFade, 1.0f);

  // Frames of 40 ms: a car resting on its wheels is not steady at the
  // longest frame steps.
  Frames(110, false, 0.04f);  // the countdown: four seconds standing
  ASSERT_EQ(RaceState, 1);
  EXPECT_EQ(map->Alpha, 1.0f);
  const float left = std::pow(MapLayout.ZoomErrMul, 110 * 0.04f);
  EXPECT_NEAR(map->Zoom, 1200.0f + 3300.0f * left, 3300.0f * left * 0.01f);
  const AutoStruct& car = CarArray[0];
  const float heading = MapHeading(car.Rot[2], car.Rot[8]);
  EXPECT_NEAR(std::remainder(map->Rotation - heading, 6.2831853f), 0.0f, 1e-3f);

  Frames(250, true, 0.04f);  // ten seconds at full throttle, over the line
  EXPECT_GT(map->Zoom, 1250.0f) << "zooming out with speed";
  const int32_t want = car.Race.Lap == 1   ? int32_t(std::floor(car.Track.Dist / RaceLineLength * 100.0f))
                       : car.Race.Lap != 0 ? 100
                                           : 0;
  EXPECT_EQ(map->InfoPercent, want);
  EXPECT_GT(want, 0) << "the car is on its lap";
}

// One frame's markers: the start and finish bar of the closed demo loop,
// then the cars from the last: the opponent (the hauler, drawn as a truck
// with its loaded tanker behind it) and the player's car, each with its
// body model's bounds; last the helicopter the race's script shows over
// the town.
TEST_F(MapRaceTest, TheMarkersOfTheDemoRace) {
  ASSERT_TRUE(LoadRace()) << log_;
  HUDElement_Map2* map = First<HUDElement_Map2>(Views[0].ViewHud);
  ASSERT_NE(map, nullptr);
  Frames(32, false);
  ASSERT_GT(QuadsOf(map, MapTexture()).size(), 0u);
  // Start and finish, the train's two wagons, the two cars from the last
  // (the hauler and its tanker, the coupe), the helicopter the race's
  // script shows.
  ASSERT_EQ(LastMinimapMarkerCount(), 7);
  const MapMarker* m = LastMinimapMarkers();
  const MapItem* items = MapLayout.Items;
  EXPECT_EQ(m[0].Item, &items[kMapStartFinish]);
  EXPECT_EQ(m[0].X, RaceLine[0].Pos[0]);
  // The chequered bar stands 160 across the road and 40 along it (its
  // picture is stored turned by a quarter turn).
  EXPECT_FLOAT_EQ(m[0].MaxX - m[0].MinX, 160.0f);
  EXPECT_FLOAT_EQ(m[0].MaxZ - m[0].MinZ, 40.0f);
  // The train: its first wagon, then the last, each at its body in world
  // units.
  ASSERT_EQ(TrainWagonCount, 2);
  EXPECT_EQ(m[1].Item, &items[kMapTrainStart]);
  EXPECT_EQ(m[2].Item, &items[kMapTrainEnd]);
  for (int k = 0; k < 2; ++k) {
    EXPECT_FLOAT_EQ(m[1 + k].X, TrainWagonArray[k].position.x * 10.0f) << k;
    EXPECT_FLOAT_EQ(m[1 + k].Z, TrainWagonArray[k].position.z * 10.0f) << k;
  }
  EXPECT_EQ(m[3].Item, &items[kMapOpponentTruck2]);
  EXPECT_EQ(m[4].Item, &items[kMapOpponentTrailer]);
  EXPECT_EQ(m[5].Item, &items[kMapPlayerCar]);
  EXPECT_EQ(m[6].Item, &items[kMapHelicopter]);
  const AutoStruct& player = CarArray[0];
  EXPECT_EQ(m[5].X, player.Pos[0]);
  EXPECT_EQ(m[5].Z, player.Pos[2]);
  EXPECT_EQ(m[5].MinX, ModelTable[player.Models.BodyModel]->BoxMin[0]);
  const float f = (map->Zoom - map->ZoomSlow) / (map->ZoomFast - map->ZoomSlow);
  const float s = items[kMapPlayerCar].ScaleMinZoom * (1 - f) + items[kMapPlayerCar].ScaleMaxZoom * f;
  EXPECT_NEAR(std::hypot(m[5].DirX, m[5].DirZ), s, 1e-4f);
  EXPECT_NEAR(m[5].DirX / s, player.Rot[2], 1e-4f) << "along the car's heading";

  // A wagon whose line runs on roads the map does not show gets no marker.
  const RailPath& line = *TrainWagonArray[0].Path;
  std::vector<int16_t> profiles;
  for (int32_t k = 0; k < line.EdgeCount; ++k) {
    RoadSegment& seg = RoadNetwork.segments[RoadNetwork.edges[line.EdgeList[k]].segment];
    profiles.push_back(seg.subkind);
    seg.subkind = -1;
  }
  Frames(1, false);
  for (int32_t k = 0; k < line.EdgeCount; ++k)
    RoadNetwork.segments[RoadNetwork.edges[line.EdgeList[k]].segment].subkind = profiles[size_t(k)];
  EXPECT_EQ(LastMinimapMarkerCount(), 5);
}

// The pause menu's map command opens the map screen over the paused race:
// the overview looks down from above the player's car, the panels draw the
// cars' pictures and the player's label, the keys switch the panels and
// the pause key brings the pause menu back.
TEST_F(MapRaceTest, TheMapScreenOpensFromThePauseMenu) {
  ASSERT_TRUE(LoadRace()) << log_;
  Frames(32, false);
  OpenEngineMenu(0);  // the player's pause key
  AnswerWithTheMap();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(LogHas("the map screen opens"));
  const AutoStruct& car = CarArray[0];
  EXPECT_EQ(OverviewView.CamPos[0], car.Pos[0]);
  EXPECT_EQ(OverviewView.CamPos[1], std::min(car.Pos[1] + 3000.0f, TerrainMinY + 16383.0f));
  EXPECT_EQ(OverviewView.CamRot[5], -1.0f) << "looking down, +z up the screen";

  auto* infos = static_cast<HUDElement_MapInfos*>(FindHudElement(MapScreenHUD, kHudKindMapInfos));
  auto* legend = static_cast<HUDElement_MapButtons*>(FindHudElement(MapScreenHUD, kHudKindMapButtons));
  ASSERT_NE(infos, nullptr);
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(infos->CareerComplete, 0);
  OverviewFrames(8);
  EXPECT_EQ(infos->Alpha, 1.0f);
  EXPECT_EQ(legend->Alpha, 1.0f);

  // The cars' pictures, the player's larger, both at their cars' places.
  CurrentView = &OverviewView;
  const std::vector<std::vector<Vertex2D>> quads = QuadsOf(infos, GlobalTextures[kTexMapInfos]);
  const float h = OverviewHeightFraction(OverviewView.CamPos[1], OverviewView.ProjDist);
  auto side = [&](const MapInfoPicture& p) { return p.SizeHigh * (1 - h) + p.SizeLow * h; };
  int player = 0, other = 0;
  for (const auto& q : quads) {
    const float w = std::max({q[0].x, q[1].x, q[2].x}) - std::min({q[0].x, q[1].x, q[2].x});
    if (IsPicture(q, MapInfoPlayerCar)) {
      ++player;
      EXPECT_NEAR(w, side(MapInfoPlayerCar), 1e-3f);
    } else if (IsPicture(q, MapInfoOtherCar)) {
      ++other;
      EXPECT_NEAR(w, side(MapInfoOtherCar), 1e-3f);
    }
  }
  EXPECT_EQ(player, 1);
  EXPECT_EQ(other, 1);
  std::snprintf(RaceInfo.Entries[0].DriverName, sizeof RaceInfo.Entries[0].DriverName, "Demo");
  MapLabel labels[kMaxMapLabels];
  ASSERT_EQ(CollectMapScreenLabels(labels, kMaxMapLabels), 1) << "the computer's car has no label";
  EXPECT_STREQ(labels[0].Text, RaceInfo.Entries[0].DriverName);
  RaceInfo.Mission = 1;
  ASSERT_EQ(CollectMapScreenLabels(labels, kMaxMapLabels), 1);
  EXPECT_STREQ(labels[0].Text, "Player") << "text 25 in a mission";
  RaceInfo.Mission = 0;

  // The info key: (markers, labels) from on and on to off and off, then
  // markers only, then both; the legend key unfolds the legend.
  OverviewFrames(1, 1u << 9);
  EXPECT_EQ(infos->ShowMarkers, 0);
  EXPECT_EQ(infos->ShowLabels, 0);
  OverviewFrames(1, 1u << 9);
  EXPECT_EQ(infos->ShowMarkers, 1);
  EXPECT_EQ(infos->ShowLabels, 0);
  EXPECT_EQ(infos->MarkersFade, 1.0f) << "an eighth of a second out, then back in";
  EXPECT_EQ(infos->LabelsFade, 0.5f);
  OverviewFrames(2);
  EXPECT_EQ(infos->LabelsFade, 0.0f) << "half a second for the whole way";
  OverviewFrames(1, 1u << 8);
  EXPECT_EQ(legend->LegendOpen, 1);
  OverviewFrames(8);
  EXPECT_NEAR(legend->LegendFade, 1.0f - std::pow(0.01f, 1.125f), 1e-4f);

  // The legend's rows: the title at the corner, five more above it, the
  // box as wide as the longest text. (The run function loads the buttons'
  // texture once the front end tells the language.)
  const HudHooks savedHooks = g_HudHooks;
  g_HudHooks.frontEndLanguage = [] { return 3; };
  LoadMapButtonsTexture();
  g_HudHooks = savedHooks;
  ASSERT_NE(MapButtonsTexture, nullptr);
  const std::vector<std::vector<Vertex2D>> glyphs = QuadsOf(legend, MapButtonsTexture);
  ReleaseMapButtonsTexture();
  ASSERT_EQ(glyphs.size(), 6u);
  const float w0 = GetFontTextWidth("Legend", EngineFonts[kVecFont_BI], 20);
  const float wmax = GetFontTextWidth("Switch the information", EngineFonts[kVecFont_BI], 20);
  const float fold = legend->LegendFade;
  EXPECT_NEAR(glyphs[0][1].x, legend->X1 - 10 - (w0 + 40) - (wmax - w0) * fold, 1e-3f);
  EXPECT_NEAR(glyphs[0][1].y, legend->Y1 - 42 - 180 * fold, 1e-3f);
  EXPECT_NEAR(glyphs[5][1].y - glyphs[0][1].y, 180.0f, 1e-3f);

  // The pause key on the map screen: the pause menu again.
  OverviewFrames(1, 1u << 18);
  EXPECT_EQ(EngineLink.MapScreen, 0);
  FE_Notification n;
  ASSERT_TRUE(TakeNotification(&n));
  EXPECT_EQ(n.Name, "EngineMenu");
  CurrentView = &Views[0];
}

// In the free-roam career the pause key first asks the mission's cancel
// handler (the demo race's script has none), then opens the pause menu,
// whose map command opens the map screen: the panels show the career's
// map points of the area and label them with their places' names.
TEST_F(MapRaceTest, TheMapScreenOpensInTheFreeRoamCareer) {
  ASSERT_NE(EngineLink.DataSet, nullptr);
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_GT(WaypointTables.routeCount, 0) << "the demo race's waypoint routes";
  MissionsCasesData career(EngineLink.DataSet);
  career.CurrentLocation = 1;
  career.BuildMapPoints();
  ASSERT_GE(career.MapPoints.size(), 2u);
  CurrentCareer = &career;
  RaceInfo.Mission = 1;
  RaceInfo.CareerMission = 1;
  Frames(4, false);

  PlayerInputRecord& in = PlayerInput[0];
  in.actions = 1u << 18;  // the pause key
  in.actionsChanged = in.actions;
  RaceFrame();
  in.actions = in.actionsChanged = 0;
  ASSERT_EQ(EngineLink.Paused, 1);
  AnswerWithTheMap();
  if (HasFatalFailure()) return;
  OverviewFrames(8);

  // Every map point of the area but collectables is labelled with its
  // place's name, after the player's car.
  MapLabel labels[kMaxMapLabels];
  const int32_t count = CollectMapScreenLabels(labels, kMaxMapLabels);
  int32_t expected = 1;
  for (const MapPoint& p : career.MapPoints) expected += p.Kind != kMapPointCollectable;
  ASSERT_EQ(count, expected);
  EXPECT_STREQ(labels[1].Text, "Harbour Gate");
  // Their pictures on the map: one more location or change point per
  // point than outside the free-roam career.
  auto* infos = static_cast<HUDElement_MapInfos*>(FindHudElement(MapScreenHUD, kHudKindMapInfos));
  ASSERT_NE(infos, nullptr);
  auto pointPictures = [&] {
    CurrentView = &OverviewView;
    const std::vector<std::vector<Vertex2D>> quads = QuadsOf(infos, GlobalTextures[kTexMapInfos]);
    CurrentView = &Views[0];
    int n = 0;
    for (const auto& q : quads)
      n += IsPicture(q, MapInfoPlainPoint) || IsPicture(q, MapInfoCurrentPoint) ||
           IsPicture(q, MapInfoChangePoint);
    return n;
  };
  const int inFreeRoam = pointPictures();
  RaceInfo.CareerMission = 0;
  const int outside = pointPictures();
  int points = 0;
  for (const MapPoint& p : career.MapPoints) points += p.Kind != kMapPointCollectable;
  EXPECT_EQ(inFreeRoam - outside, points);
  EXPECT_EQ(CollectMapScreenLabels(labels, kMaxMapLabels), 1);
  CurrentCareer = nullptr;
}

}  // namespace
