// The scenario object list on the null device: the cell-item limits, the
// view distance, the track-object window and its fade, the impostor
// batches, the trees the vegetation drawing leaves out, the light glows,
// the checkpoints and the key-path objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../render/models/draw_capture.h"
#include "ai/waypoints.h"
#include "frame/settings.h"
#include "loader_fixture.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/instance_queue.h"
#include "render/models/model_draw.h"
#include "render/models/tree_table.h"
#include "render/view_setup.h"
#include "state/active_route.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_drawing.h"
#include "state/race_info.h"
#include "state/race_marker_models.h"
#include "state/race_state.h"
#include "state/track_objects.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/draw/object_list.h"
#include "world/draw/path_objects.h"
#include "world/effects/glow_sprites.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"
#include "writers/scenario_tree_writer.h"
#include "writers/tree_writer.h"

namespace {

using loader_fixture::ScenarioLoaderTest;
using model_fixture::DrawCapture;
using model_fixture::DrawSnapshot;
using testsupport::QadPlacedObject;
using testsupport::ScenarioTree;

// Adds `perCell` placements of `type` to every cell of the tree, spread
// over the cell, keeping the placements stored cell by cell.
void AddPlacements(ScenarioTree& t, uint16_t type, int perCell) {
  auto& qad = t.set.qad;
  std::vector<QadPlacedObject> placed;
  for (auto& cell : qad.cells) {
    const size_t first = placed.size();
    for (uint16_t k = 0; k < cell.placedCount; ++k)
      placed.push_back(qad.placed[size_t(cell.firstPlaced) + k]);
    for (int i = 0; i < perCell; ++i) {
      QadPlacedObject p;
      p.type = type;
      p.position[0] = cell.sphere[0] - 450.0f + float(i % 10) * 100.0f;
      p.position[2] = cell.sphere[2] - 450.0f + float(i / 10 % 10) * 100.0f;
      placed.push_back(p);
    }
    cell.firstPlaced = uint16_t(first);
    cell.placedCount = uint16_t(placed.size() - first);
  }
  qad.placed = placed;
}

class ObjectListTest : public ScenarioLoaderTest {
 protected:
  void SetUp() override {
    ScenarioLoaderTest::SetUp();
    AspectFromView = true;
    ViewDistanceLevel = 0;
    ResetGlowSprites();
  }
  void TearDown() override {
    capture_.Detach();
    ViewDistanceLevel = 0;
    ViewRecord& v = Views[0];
    v.Mirror = v.EnvPass = v.OverviewFlag = v.ShadowPass = 0;
    v.WatchedCar = -1;
    std::fill(v.LevelDrawState, v.LevelDrawState + 8, 0.0f);
    g_LevelDrawHooks.raceLineCount = saved_.raceLineCount;
    ::operator delete(TrackObjects);
    TrackObjects = nullptr;
    TrackObjectCount = 0;
    CarCount = 0;
    RaceType = 0;
    ActiveRoute = nullptr;
    ActiveRouteCount = 0;
    for (int32_t& slot : RaceMarkerModels) slot = -1;
    ResetRaceDrawing();
    RaceInfo = RaceInfoRecord{};
    FrameTime = 0.0f;
    ResetGlowSprites();
    ScenarioLoaderTest::TearDown();
  }

  // The tree, loaded; view 0 at (x, 200, z) looking along +z.
  void LoadTree(const ScenarioTree& tree, float x = 0.0f, float z = -1500.0f) {
    Write(tree);
    ASSERT_TRUE(Load()) << log_;
    Look(x, z);
  }
  void Look(float x, float z, float y = 200.0f) { loader_fixture::AimViewAlongZ(x, y, z); }

  // One DrawLevel of view 0 (first view) inside a scene; its draws.
  std::vector<DrawSnapshot> Draws(bool firstView = true) {
    return capture_.During(Null(), [&] { DrawLevel(firstView, nullptr); });
  }
  // The cell items of the current view, collected as DrawLevel does.
  void Collect() {
    ViewRecord& v = Views[0];
    std::memcpy(v.CamPrevPos, v.CamPos, sizeof v.CamPos);
    CollectVisibleQuads(LevelViewRange(v));
    CollectLevelObjects(true);
  }
  std::vector<int32_t> Collected(int32_t kind) const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < ObjectDrawCount; ++i)
      if ((ObjectDrawList[i].value & ~0xFFFF) == kind) out.push_back(ObjectDrawList[i].value & 0xFFFF);
    std::sort(out.begin(), out.end());
    return out;
  }

  DrawCapture capture_;
  LevelDrawHooks saved_ = g_LevelDrawHooks;
};

// ---- Collection ---------------------------------------------------------------------

TEST_F(ObjectListTest, CellItemLimitByView) {
  ViewRecord v;
  EXPECT_EQ(CellItemLimit(v), 3000);
  ViewDistanceLevel = 1;
  EXPECT_EQ(CellItemLimit(v), 1500);
  ViewDistanceLevel = 2;
  EXPECT_EQ(CellItemLimit(v), 1000);
  v.EnvPass = 1;
  EXPECT_EQ(CellItemLimit(v), 400);
  ViewDistanceLevel = 0;
  v.EnvPass = 0;
  std::strcpy(ScenarioName, "STADT");
  EXPECT_EQ(CellItemLimit(v), 1500);
  std::strcpy(ScenarioName, "nix");
}

// At view-distance level 2 at most 1000 cell items are collected, the
// nearest cells first.
TEST_F(ObjectListTest, LevelTwoCollectsTheThousandNearest) {
  testsupport::ScenarioSetOptions options;
  options.width = options.height = 4;
  ScenarioTree t = testsupport::MakeScenarioTree(options);
  AddPlacements(t, 1, 100);  // 16 x 100 pylons besides the cells' own objects
  LoadTree(t, 0.0f, 0.0f);
  Views[0].ViewForward[2] = 0.0f;  // everything around is visible
  for (auto& plane : Views[0].SidePlanes) std::fill(plane, plane + 3, 0.0f);
  ViewDistanceLevel = 2;
  Collect();
  EXPECT_EQ(ObjectDrawCount, 1000);
  // The cells of every collected item are at most as far as those of any
  // item left out.
  std::set<int32_t> taken;
  for (int32_t index : Collected(kDrawPlacedObject)) taken.insert(index);
  int worstTaken = 0, bestLeft = 1 << 30;
  for (int32_t i = 0; i < VisibleQuadCount; ++i) {
    const int slot = VisibleQuads[i].value >> 16;
    if (QuadWrapOffset[slot].x != 0.0f || QuadWrapOffset[slot].z != 0.0f) continue;  // a repeated edge cell
    const Quad& q = QuadGrid.cells[VisibleQuads[i].value & 0xFFFF];
    for (int k = 0; k < q.placedObjectCount; ++k) {
      if (taken.count(q.firstPlacedObject + k))
        worstTaken = std::max(worstTaken, VisibleQuads[i].key);
      else
        bestLeft = std::min(bestLeft, VisibleQuads[i].key);
    }
  }
  EXPECT_LE(worstTaken, bestLeft);
  ViewDistanceLevel = 0;
  Collect();
  EXPECT_EQ(ObjectDrawCount, PlacedObjectCount) << "within the limit of 3000 every one";
}

// An object exactly at its type's view distance x scale is drawn; a hair
// farther it is not (the shadow view goes by the second distance).
TEST_F(ObjectListTest, ViewDistanceIsInclusive) {
  LoadTree(testsupport::MakeScenarioTree());
  int32_t house = 0;  // the first house
  while (house < PlacedObjectCount && PlacedObjects[house].objectType != 0) ++house;
  ASSERT_LT(house, PlacedObjectCount);
  PlacedObjects[house].scale = 2.0f;
  ObjectTypes[0].viewDistance = 400.0f;
  ObjectTypes[0].secondDistance = 100.0f;
  const Vec3 p = PlacedObjects[house].position;
  for (float d : {800.0f, 800.5f}) {
    Look(p.x, p.z - d, p.y);
    Collect();
    const auto houses = Collected(kDrawPlacedObject);
    EXPECT_EQ(std::count(houses.begin(), houses.end(), house), d == 800.0f ? 1 : 0) << d;
  }
}

// The track objects of the race line's window: it follows the watched car
// from 20 points behind to 60 ahead (wrapping on a closed line); objects
// outside it vanish, inside it they fade in over 10 points from each end.
TEST_F(ObjectListTest, TrackObjectWindow) {
  LoadTree(testsupport::MakeScenarioTree(), 0.0f, -1500.0f);
  const int32_t points[] = {-1, 5, 20, 35, 45, 95};
  TrackObjectCount = int32_t(std::size(points));
  TrackObjects = static_cast<TrackObject*>(::operator new(sizeof(TrackObject) * size_t(TrackObjectCount)));
  for (int32_t i = 0; i < TrackObjectCount; ++i) {
    TrackObject& t = TrackObjects[i];
    std::memset(&t, 0, sizeof t);
    t.Type = 0;  // the house
    t.Pos = Vec3{float(i) * 40.0f - 100.0f, 0.0f, -1000.0f};
    t.Axes = IdentityMat3();
    t.LinePoint = points[i];
    t.Scale = 1.0f;
  }
  // All in the cell the camera looks into.
  const int32_t cell = 0 * QuadGrid.width + 1;  // row 0, column 1: x 0..1024, z -1024..0
  QuadGrid.cells[cell].firstTrackObject = 0;
  QuadGrid.cells[cell].trackObjectCount = uint16_t(TrackObjectCount);
  g_LevelDrawHooks.raceLineCount = [](bool* closed) {
    *closed = true;
    return 100;
  };
  CarCount = 1;
  Views[0].WatchedCar = 0;
  FrameTime = 50.0f;  // the window jumps to its target at once

  struct Case {
    int32_t carPoint;
    std::vector<int32_t> shown;
    std::vector<float> fades;
  };
  // Car at 50: window 30..110, wrapped: 30..10. Car at 40: 20..100 -> 20..0.
  const Case cases[] = {{50, {0, 1, 3, 4, 5}, {1.0f, 0.5f, 0.5f, 1.0f, 1.0f}},
                        {40, {0, 2, 3, 4, 5}, {1.0f, 0.0f, 1.0f, 1.0f, 1.0f}}};
  for (const Case& c : cases) {
    CarArray[0].Track.Point = c.carPoint;
    Collect();
    EXPECT_EQ(Collected(kDrawTrackObject), c.shown) << c.carPoint;
    // The fade reaches the model drawing: the opacity of its material.
    const auto draws = Draws();
    std::vector<float> fades;
    for (const DrawSnapshot& d : draws)
      if (d.vs == 4 && d.vc[0][3] < 120.0f && d.vc[2][3] == -1000.0f) fades.push_back(d.pc[0][3]);
    // Drawn far to near: the list's order is by distance; compare as sets.
    std::vector<float> expected = c.fades;  // one at the window's very end: drawn, but clear
    std::sort(fades.begin(), fades.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fades, expected) << c.carPoint;
  }
}

// Impostor trees go to their own list, sorted by type and row, and are
// drawn in one batch per row; 10000 units and more are never drawn.
TEST_F(ObjectListTest, ImpostorsAreBatchedByRow) {
  ScenarioTree t = testsupport::MakeScenarioTree();
  t.set.qad.types.push_back(testsupport::QadObjectType{"XYWald", 17, 0, 0, "", ""});
  const uint16_t forest = uint16_t(t.set.qad.types.size() - 1);
  const std::string objects = t.set.Folder() + "Objects/";
  t.extra.emplace_back(objects + "Wald.trx",
                       testsupport::BuildTrx(testsupport::MakeImpostorTree(80, 55, 8, 20)));
  t.extra.emplace_back(objects + "Wald.MTL",
                       testsupport::BuildMtl(testsupport::MakeImpostorMtl("R.tga", "L.tga")));
  // Straight ahead of the camera at these distances, all of them in the
  // last cell's list (the cells are bins: the far ones stand outside it).
  for (float d : {500.0f, 2000.0f, 2500.0f, 9000.0f, 10050.0f}) {
    QadPlacedObject p;
    p.type = forest;
    p.position[0] = 512.0f;
    p.position[2] = d;
    t.set.qad.placed.push_back(p);
    ++t.set.qad.cells.back().placedCount;
  }
  LoadTree(t, 512.0f, 0.0f);
  Views[0].CamPos[1] = 0.0f;
  Collect();
  ASSERT_EQ(ImpostorBatchCount, 4);
  for (int32_t i : Collected(kDrawPlacedObject)) EXPECT_NE(PlacedObjects[i].objectType, forest);
  std::vector<int> rows;
  for (int32_t i = 0; i < ImpostorBatchCount; ++i) {
    rows.push_back(ImpostorBatchList[i].key >> 25);
    EXPECT_EQ(PlacedObjects[ImpostorBatchList[i].value].objectType, forest);
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 1, 2}));
  LevelDrawCounters = LevelDrawCountersRecord{};
  const auto draws = Draws();
  std::vector<std::pair<int, unsigned>> batches;  // vertex shader, instances
  for (const DrawSnapshot& d : draws)
    if (d.vs == 19 || d.vs == 20) batches.emplace_back(d.vs, d.instances);
  // Row 0: trunk and cards of one tree; row 1: both of two; row 2: cards of one.
  EXPECT_EQ(batches, (std::vector<std::pair<int, unsigned>>{{19, 1}, {20, 1}, {19, 2}, {20, 2}, {20, 1}}));
  EXPECT_EQ(LevelDrawCounters.ImpostorInstances, 4u);
}

// A tree the vegetation drawing does not draw (here: behind the camera,
// though its cell is in view) gets no leaf cards either.
TEST_F(ObjectListTest, TreesTheTrunkPassLeavesOut) {
  ScenarioTree t = testsupport::MakeScenarioTree();
  LoadTree(t);
  // The writer's tree of the first cell in front, the one of the third
  // cell (same column) behind the camera.
  const int32_t trees[2] = {QuadGrid.cells[0].firstPlacedObject + 3, QuadGrid.cells[2].firstPlacedObject + 2};
  for (int32_t i : trees) ASSERT_EQ(ObjectTypes[PlacedObjects[i].objectType].kind, 16);
  const Vec3 front = PlacedObjects[trees[0]].position;
  Look(front.x, front.z - 300.0f, front.y + 50.0f);
  PlacedObjects[trees[1]].position = Vec3{front.x, front.y, front.z - 800.0f};
  const Vec3 back = PlacedObjects[trees[1]].position;
  int frontTrunks = 0, frontCards = 0, backDraws = 0;
  for (const DrawSnapshot& d : Draws()) {
    if (d.vs != 15 && d.vs != 16) continue;
    const bool atFront = d.vc[0][3] == front.x && d.vc[2][3] == front.z;
    frontTrunks += atFront && d.vs == 15;
    frontCards += atFront && d.vs == 16;
    backDraws += d.vc[0][3] == back.x && d.vc[2][3] == back.z;
  }
  EXPECT_EQ(frontTrunks, 1);
  EXPECT_EQ(frontCards, 1);
  EXPECT_EQ(backDraws, 0) << "neither trunk nor leaves";
  int done = 0;
  for (int32_t i = 0; i < ObjectDrawCount; ++i) done += ObjectDrawList[i].key == 1;
  EXPECT_GE(done, 1);
}

// The light glows of the visible cells: first views only; steady ones to
// the camera or along their matrix, blinking ones while on, turning ones.
TEST_F(ObjectListTest, LightGlows) {
  ScenarioTree t = testsupport::MakeScenarioTree();
  auto& lights = t.set.qad.lights;
  auto& cell = t.set.qad.cells[0];
  // The writer's cell 0: a lamp and a steady glow (to the camera). Add a
  // steady glow along its matrix, a blinking glow that is on, one that is
  // off, and a turning glow.
  testsupport::QadLight l = lights[size_t(cell.firstLight) + 1];
  auto add = [&](uint32_t kind, float p1, float p2) {
    testsupport::QadLight x = l;
    x.kind = kind;
    x.params[1] = p1;
    x.params[2] = p2;
    x.transform[10] = -1.0f;  // facing the camera
    lights.insert(lights.begin() + cell.firstLight + cell.lightCount, x);
    ++cell.lightCount;
    for (size_t c = 1; c < t.set.qad.cells.size(); ++c) ++t.set.qad.cells[c].firstLight;
  };
  add(7, 0.0f, 1.0f);
  add(8, 0.0f, 0.7f);  // on for the first 0.7 of each second
  add(8, 0.5f, 0.4f);  // at t = 0.25: (0.25 - 0.5) mod 1 = 0.75 >= 0.4: off
  add(9, 180.0f, 0.0f);
  LoadTree(t);
  RaceClock = 0.25f;
  Collect();
  EXPECT_EQ(GlowSpriteListLength(3), 4);
  ResetGlowSprites();
  CollectVisibleQuads(LevelViewRange(Views[0]));
  CollectLevelObjects(false);
  EXPECT_EQ(GlowSpriteListLength(3), 0) << "no glows in other views";
  RaceClock = 0.0f;
}

// Checkpoints outside race types 5 and 9: the gate, its flag turning with
// the race clock and, over the waypoint flag, the arrow; nothing while
// faded out or inactive.
TEST_F(ObjectListTest, Checkpoints) {
  LoadTree(testsupport::MakeScenarioTree());
  const int house = ObjectTypes[0].modelSlot, pylon = ObjectTypes[1].modelSlot;
  RaceMarkerModels[kMarkerWaypoint] = pylon;
  RaceMarkerModels[kMarkerWaypointArrow] = house;
  RaceType = 4;
  FreeActiveRoute();
  RouteWaypoint route[1] = {};
  ActiveRoute = route;
  ActiveRouteCount = 1;
  RouteWaypoint& c = route[0];
  c.WaypointModel = int16_t(house);
  c.Marker = int16_t(pylon);
  c.Active = 1;
  c.Anim = 0.5f;
  c.Pos[0] = 100.0f;
  c.Pos[2] = -1000.0f;
  c.Axes[0] = c.Axes[4] = c.Axes[8] = 1.0f;
  // Gate, flag and arrow: their opacities (the fade) and heights.
  auto atCheckpoint = [&] {
    std::vector<std::pair<float, float>> out;
    for (const DrawSnapshot& d : Draws())
      if (d.vs == 4 && std::fabs(d.vc[0][3] - 100.0f) < 200.0f && std::fabs(d.vc[2][3] + 1000.0f) < 200.0f)
        out.emplace_back(d.vc[1][3], d.pc[0][3]);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto drawn = atCheckpoint();
  ASSERT_EQ(drawn.size(), 3u);
  for (const auto& d : drawn) EXPECT_FLOAT_EQ(d.second, 0.5f);
  EXPECT_GT(drawn[2].first, 75.0f) << "the arrow above";
  c.Anim = 0.0f;
  EXPECT_TRUE(atCheckpoint().empty());
  c.Anim = 1.0f;
  c.Active = 0;
  EXPECT_TRUE(atCheckpoint().empty());
}

// The key-path objects are queued for every view and drawn with the list;
// the queue is empty afterwards.
TEST_F(ObjectListTest, KeyPathObjectsAreDrawn) {
  LoadTree(testsupport::MakeScenarioTree());
  ASSERT_EQ(PathObjectCount, 2);
  ASSERT_EQ(PathObjects[0].model, ObjectTypes[0].modelSlot);
  FrameTime = 0.5f;
  UpdatePathObjects();
  Look(0.0f, -800.0f);
  int atPaths = 0;
  for (const DrawSnapshot& d : Draws())
    for (int32_t i = 0; i < PathObjectCount; ++i)
      atPaths += d.vs == 4 && std::fabs(d.vc[0][3] - PathObjects[i].position.x) < 1.0f &&
                 std::fabs(d.vc[2][3] - PathObjects[i].position.z) < 1.0f;
  EXPECT_EQ(atPaths, 2);
  EXPECT_EQ(ModelInstanceQueue.Count, 0);
}

// Without a start-line object in the scenario the race's start point, set
// by the scenario's load, carries the scrolling banner: one entry, in every
// view but the shadow view, and none in Speed races or when the race info
// switches it off.
TEST_F(ObjectListTest, TheStartBannerStandsAtTheRacesStartPoint) {
  ScenarioTree t = testsupport::MakeScenarioTree();
  t.set.qad.types[2].name = "Zielbogen";  // no start-line object
  t.extra.emplace_back(t.set.Folder() + "Objects/Zielbogen.mox",
                       testsupport::BuildMox(testsupport::MakeBoxMox(2, 2, 2)));
  LoadTree(t);
  ASSERT_LT(SpecialModelSlots[kSpecialStartz], 0);
  g_LevelDrawHooks.raceLinePoint = [](int32_t i, RaceLinePointView* out) {
    *out = RaceLinePointView{
        {0.0f, 0.0f, -1000.0f + 100.0f * float(i)}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, -60, 60};
    return true;
  };
  // The scenario load placed the race's start on its line.
  ASSERT_GE(RaceStartPoint, 0);
  Collect();
  EXPECT_EQ(Collected(kDrawStartBanner).size(), 1u);
  struct Case {
    const char* name;
    int32_t raceType;
    uint8_t switchedOff, shadow;
  };
  for (const Case& c :
       {Case{"a Speed race", 17, 0, 0}, Case{"switched off", 1, 1, 0}, Case{"shadow", 1, 0, 1}}) {
    RaceType = c.raceType;
    RaceInfo.StartSwitch = c.switchedOff;
    Views[0].ShadowPass = c.shadow;
    Collect();
    EXPECT_TRUE(Collected(kDrawStartBanner).empty()) << c.name;
  }
  Views[0].ShadowPass = 0;
}

}  // namespace
