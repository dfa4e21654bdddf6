// The level renderer on the null device: how far each kind of view reaches,
// the disc of visible cells with the edge cells repeated outside the grid,
// the frustum test, the order of the passes and what each sets, and the
// terrain's kinds, batches and shadow variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "../render/models/draw_capture.h"
#include "frame/call_trace.h"
#include "frame/settings.h"
#include "loader_fixture.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/models/model_draw.h"
#include "render/shader_tables.h"
#include "render/view_setup.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/draw/terrain_draw.h"
#include "world/scenario_loader.h"

namespace {

using loader_fixture::ScenarioLoaderTest;
using model_fixture::DrawCapture;
using model_fixture::DrawSnapshot;

// ---- View range ---------------------------------------------------------------------

struct RangeCase {
  const char* what;
  int level;
  bool split;
  int views;
  const char* scenario;
  int kind;  // 0 main, 1 mirror, 2 cube face, 3 overview
  bool denseFog;
  int expected;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.what;
}

class ViewRangeTest : public ::testing::TestWithParam<RangeCase> {
 protected:
  void TearDown() override {
    RaceInfo = RaceInfoRecord{};
    ViewCount = 1;
    ViewDistanceLevel = 0;
    DenseFogRangeLimit = false;
    std::strcpy(ScenarioName, "nix");
  }
};

TEST_P(ViewRangeTest, CellsByViewKind) {
  const RangeCase& c = GetParam();
  ViewDistanceLevel = c.level;
  RaceInfo.SplitScreen = c.split;
  ViewCount = c.views;
  std::strcpy(ScenarioName, c.scenario);
  DenseFogRangeLimit = c.denseFog;
  ViewRecord v;
  v.Mirror = c.kind == 1;
  v.EnvPass = c.kind == 2;
  v.OverviewFlag = c.kind == 3;
  EXPECT_EQ(LevelViewRange(v), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Level, ViewRangeTest,
    ::testing::Values(RangeCase{"Level0", 0, false, 1, "Demo", 0, false, 15},
                      RangeCase{"Level1", 1, false, 1, "Demo", 0, false, 11},
                      RangeCase{"Level2", 2, false, 1, "Demo", 0, false, 8},
                      RangeCase{"FourViews", 0, true, 4, "Demo", 0, false, 5},
                      RangeCase{"TwoViews", 0, true, 2, "Demo", 0, false, 10},
                      RangeCase{"FourViewsAtLevel2FloorOf2", 2, true, 4, "Demo", 0, false, 2},
                      RangeCase{"TheCity", 0, false, 1, "Stadt", 0, false, 10},
                      RangeCase{"TheCityInCapitals", 0, false, 1, "STADT", 0, false, 10},
                      RangeCase{"Mirror", 0, false, 1, "Demo", 1, false, 4},
                      RangeCase{"MirrorAtLevel2", 2, false, 1, "Demo", 1, false, 2},
                      RangeCase{"MirrorInFourViewsFloorOf2", 2, true, 4, "Demo", 1, false, 2},
                      RangeCase{"CubeFace", 0, false, 1, "Demo", 2, false, 3},
                      RangeCase{"DenseFog", 0, false, 1, "Demo", 0, true, 5},
                      RangeCase{"DenseFogMirror", 0, false, 1, "Demo", 1, true, 4},
                      RangeCase{"Overview", 2, true, 4, "Stadt", 3, false, 15},
                      RangeCase{"OverviewInDenseFog", 0, false, 1, "Demo", 3, true, 15}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.what); });

// ---- Visible cells ----------------------------------------------------------------------

// A hand-made grid of W x H cells with their bounding spheres; the view
// sees everything unless a test turns its planes.
class VisibleQuadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentView;
    CurrentView = &view_;
  }
  void TearDown() override {
    QuadGrid = QuadGridRecord{};
    CurrentView = saved_;
  }
  void Grid(int w, int h) {
    cells_.assign(size_t(w) * size_t(h), Quad{});
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        Quad& q = cells_[size_t(r * w + c)];
        q.sphere[0] = (float(c - w / 2) + 0.5f) * 1024.0f;
        q.sphere[2] = (float(r - h / 2) + 0.5f) * 1024.0f;
        q.sphere[3] = 730.0f;
      }
    QuadGrid = QuadGridRecord{w, h, w * h, cells_.data()};
  }
  void Camera(float x, float z) {
    view_.CamPos[0] = view_.CamPrevPos[0] = x;
    view_.CamPos[2] = view_.CamPrevPos[2] = z;
  }
  // (key, cell, offset x, offset z) of every visible slot, sorted.
  std::vector<std::tuple<int, int, float, float>> Cells() const {
    std::vector<std::tuple<int, int, float, float>> out;
    for (int i = 0; i < VisibleQuadCount; ++i) {
      const int slot = VisibleQuads[i].value >> 16;
      out.emplace_back(VisibleQuads[i].key, VisibleQuads[i].value & 0xFFFF, QuadWrapOffset[slot].x,
                       QuadWrapOffset[slot].z);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  ViewRecord view_;
  ViewRecord* saved_ = nullptr;
  std::vector<Quad> cells_;
};

// Outside a 2 x 2 grid: the camera cell is column -2 (x = -3000), row 1;
// the disc of range 2 has nine cells, every one of them an edge cell moved
// by whole cells.
TEST_F(VisibleQuadsTest, CameraOutsideTheGridRepeatsTheEdgeCells) {
  Grid(2, 2);
  for (auto& plane : view_.SidePlanes) std::fill(plane, plane + 3, 0.0f);
  std::fill(view_.ViewForward, view_.ViewForward + 3, 0.0f);
  Camera(-3000.0f, 500.0f);
  ASSERT_EQ(CollectVisibleQuads(2), 9);
  // Cell index = row * 2 + column; columns left of the grid take column 0.
  const std::vector<std::tuple<int, int, float, float>> expected = {
      {0, 2, -2048, 0},      // camera cell (-2, 1)
      {1, 0, -2048, 0},      // (-2, 0)
      {1, 2, -3072, 0},      // (-3, 1)
      {1, 2, -2048, 1024},   // (-2, 2): above the top row
      {1, 2, -1024, 0},      // (-1, 1)
      {2, 0, -3072, 0},      // (-3, 0)
      {2, 0, -1024, 0},      // (-1, 0)
      {2, 2, -3072, 1024},   // (-3, 2)
      {2, 2, -1024, 1024}};  // (-1, 2)
  EXPECT_EQ(Cells(), expected);
  for (int i = 1; i < VisibleQuadCount; ++i) EXPECT_LE(VisibleQuads[i - 1].key, VisibleQuads[i].key);

  // Beyond the right and the far edge the offsets count from the last cell.
  Camera(2100.0f, 2100.0f);  // column 3, row 3
  CollectVisibleQuads(2);
  const auto cells = Cells();
  ASSERT_FALSE(cells.empty());
  EXPECT_EQ(cells[0], std::make_tuple(0, 3, 2048.0f, 2048.0f));
}

TEST_F(VisibleQuadsTest, FrustumDropsTheCellsBehindTheCamera) {
  Grid(8, 8);
  Camera(100.0f, 100.0f);
  // Looking along +z; the side planes let everything in front through.
  view_.ViewForward[2] = 1.0f;
  for (auto& plane : view_.SidePlanes) std::fill(plane, plane + 3, 0.0f);
  CollectVisibleQuads(3);
  ASSERT_GT(VisibleQuadCount, 0);
  for (const auto& [key, cell, ox, oz] : Cells()) {
    const float z = cells_[size_t(cell)].sphere[2] + oz;
    EXPECT_GE(z - 100.0f, -730.0f) << "cell " << cell << " lies behind the camera";
  }
  // The cells two rows behind are gone, the row at the camera stays.
  EXPECT_LT(VisibleQuadCount, 29);
}

TEST_F(VisibleQuadsTest, ShadowViewWidensItsSidesByHalfTheBox) {
  Grid(8, 8);
  Camera(0.0f, 0.0f);
  view_.ShadowPass = 1;
  // A box 2048 wide around the culling origin along x, unlimited along the
  // vertical planes.
  const float right[3] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    view_.SidePlanes[0][i] = -right[i];
    view_.SidePlanes[1][i] = right[i];
    view_.SidePlanes[2][i] = view_.SidePlanes[3][i] = 0.0f;
  }
  view_.WindowW = 2048.0f;
  view_.WindowH = 100.0f;
  CollectVisibleQuads(4);
  for (const auto& [key, cell, ox, oz] : Cells()) {
    const float x = cells_[size_t(cell)].sphere[0] + ox;
    EXPECT_LE(std::abs(x), 1024.0f + 730.0f) << "cell " << cell;
  }
  // Four columns (centres -1536..1536) in each of the seven rows.
  EXPECT_EQ(VisibleQuadCount, 4 * 7);
}

TEST_F(VisibleQuadsTest, TheScanStopsAfter961Cells) {
  Grid(4, 4);
  for (auto& plane : view_.SidePlanes) std::fill(plane, plane + 3, 0.0f);
  std::fill(view_.ViewForward, view_.ViewForward + 3, 0.0f);
  view_.OverviewFlag = 1;
  // Range 15 fits: 31 x 31 cells less the four corners.
  EXPECT_EQ(CollectVisibleQuads(15), 957);
  // A wider disc would not; the list ends at its 961st cell.
  EXPECT_EQ(CollectVisibleQuads(16), kMaxVisibleQuads);
}

// ---- The level renderer on a loaded scenario -------------------------------------------

void Record(const char* step, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(step);
}

class LevelDrawTest : public ScenarioLoaderTest {
 protected:
  void SetUp() override {
    ScenarioLoaderTest::SetUp();
    AspectFromView = true;
    ViewDistanceLevel = 0;
  }
  void TearDown() override {
    capture_.Detach();
    SetSubsystemCallRecorder(nullptr, nullptr);
    ShadowsFlag = false;
    ViewDistanceLevel = 0;
    DenseFogRangeLimit = false;
    ViewRecord& v = Views[0];
    v.Mirror = v.EnvPass = v.OverviewFlag = v.ShadowPass = 0;
    ScenarioLoaderTest::TearDown();
  }

  // The demo-like tree, loaded; view 0 over the grid looking along +z.
  void LoadTree(testsupport::ScenarioTree tree = testsupport::MakeScenarioTree()) {
    Write(tree);
    ASSERT_TRUE(Load()) << log_;
    loader_fixture::AimViewAlongZ(0.0f, 200.0f, -1500.0f);
  }

  std::vector<std::string> Trace(bool firstView, float* distance = nullptr) {
    std::vector<std::string> calls;
    SetSubsystemCallRecorder(Record, &calls);
    DrawLevel(firstView, distance);
    SetSubsystemCallRecorder(nullptr, nullptr);
    return calls;
  }

  // The draws of one DrawLevel inside a scene, as the callers have it.
  std::vector<DrawSnapshot> Draws(bool firstView) {
    return capture_.During(Null(), [&] { DrawLevel(firstView, nullptr); });
  }

  DrawCapture capture_;
};

// The steps of a call, view kind by view kind.
TEST_F(LevelDrawTest, PassOrderByViewKind) {
  LoadTree();
  ViewRecord& v = Views[0];
  const std::vector<std::string> pass1 = {"TerrainAlpha", "SetupCameraPass", "RsoAlpha", "Objects"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  // The track's start point is set (the scenario has its start-line object):
  // the start-light gantry is queued there in every view but the overview.
  ASSERT_GE(RaceStartPoint, 0);
  float distance = 0.0f;
  EXPECT_EQ(
      Trace(true, &distance),
      with({"QueuePathObjects", "DrawRaceLineMarkers", "Clear", "TerrainNonAlpha", "SetupCameraPass",
            "DrawSkyDome", "DrawGrass", "RsoNonAlpha", "CollectObjects", "Objects", "DrawDebrisBursts",
            "SetupCameraPass", "DrawSkidMarks", "DrawCars", "DrawNearTrafficCarShadows", "DrawTrailers"},
           pass1));
  EXPECT_EQ(distance, 15360.0f);

  v.Mirror = 1;  // no grass; the cars are drawn
  EXPECT_EQ(Trace(false), with({"QueuePathObjects", "DrawRaceLineMarkers", "Clear", "TerrainNonAlpha",
                                "SetupCameraPass", "DrawSkyDome", "RsoNonAlpha", "CollectObjects", "Objects",
                                "DrawDebrisBursts", "SetupCameraPass", "DrawSkidMarks", "DrawCars",
                                "DrawNearTrafficCarShadows", "DrawTrailers"},
                               pass1));
  v.Mirror = 0;

  v.EnvPass = 1;  // no key-path objects, no cars
  EXPECT_EQ(Trace(false),
            with({"DrawRaceLineMarkers", "Clear", "TerrainNonAlpha", "SetupCameraPass", "DrawSkyDome",
                  "RsoNonAlpha", "CollectObjects", "Objects", "DrawDebrisBursts"},
                 pass1));
  v.EnvPass = 0;

  v.OverviewFlag = 1;  // no sky, no debris
  EXPECT_EQ(Trace(true),
            with({"Clear", "TerrainNonAlpha", "SetupCameraPass", "RsoNonAlpha", "CollectObjects", "Objects"},
                 pass1));
  v.OverviewFlag = 0;

  v.ShadowPass = 1;  // one pass, nothing cleared
  EXPECT_EQ(Trace(false), (std::vector<std::string>{"QueuePathObjects", "DrawRaceLineMarkers",
                                                    "TerrainNonAlpha", "SetupCameraPass", "RsoNonAlpha",
                                                    "CollectObjects", "Objects", "DrawDebrisBursts"}));
  EXPECT_EQ(ModelDrawPass, 0);
}

// The shadow view keeps the projection it was given, clears nothing and
// draws its terrain two-sided with the depth-only programs.
TEST_F(LevelDrawTest, ShadowViewRunsOnePassWithoutClearOrProjection) {
  LoadTree();
  ViewRecord& v = Views[0];
  v.ShadowPass = 1;
  std::memcpy(v.CamAltPos, v.CamPos, sizeof v.CamAltPos);
  std::memcpy(v.CamPrevPos, v.CamPos, sizeof v.CamPrevPos);
  SetShadowFrustumPlanes();
  v.WindowW = v.WindowH = 8192.0f;
  float ortho[16] = {};
  ortho[0] = ortho[5] = 2.0f / 8192.0f;
  ortho[10] = 1.0f / 16384.0f;
  ortho[15] = 1.0f;
  std::memcpy(ProjectionMatrix, ortho, sizeof ortho);
  const auto draws = Draws(false);
  EXPECT_EQ(std::memcmp(ProjectionMatrix, ortho, sizeof ortho), 0);
  int terrain = 0;
  for (const DrawSnapshot& d : draws) {
    EXPECT_EQ(d.cull, gfx::D3DCULL_NONE);
    EXPECT_NE(d.vs, 9) << "no lit terrain";
    EXPECT_NE(d.vs, 12) << "no sky";
    if (d.vs != 10) continue;
    ++terrain;
    EXPECT_EQ(d.ps, 26);
    EXPECT_EQ(d.decl, 4);
    EXPECT_EQ(d.textures[0], nullptr);
    EXPECT_EQ(d.streams[1], nullptr);
  }
  EXPECT_GT(terrain, 0);
}

// The constants of the passes and the projection of the normal, the mirror
// and the cube-face views.
TEST_F(LevelDrawTest, PassConstantsProjectionAndCullModes) {
  LoadTree();
  ViewRecord& v = Views[0];
  FogDensity = 0.00024f;
  FogColR = 0.25f;
  FogLevel = 0.5f;
  v.ProjDist = 2.0f;
  auto draws = Draws(true);
  ASSERT_FALSE(draws.empty());
  const DrawSnapshot& terrain = draws[0];
  EXPECT_EQ(terrain.vs, 9);
  EXPECT_FLOAT_EQ(terrain.vc[31][0], 2.718282f);
  EXPECT_FLOAT_EQ(terrain.vc[31][3], 0.00024f);
  EXPECT_FLOAT_EQ(terrain.pc[29][0], 0.25f);
  EXPECT_FLOAT_EQ(terrain.pc[29][3], 0.5f);
  EXPECT_FLOAT_EQ(terrain.pc[34][0], (2.0f - 16384.0f) / (2.0f * 16384.0f));
  EXPECT_FLOAT_EQ(terrain.pc[34][1], 0.5f);
  EXPECT_EQ(terrain.cull, gfx::D3DCULL_CCW);
  // 640 x 480, window parameter 2: the window is 2 x 1.5 at distance 2.
  EXPECT_FLOAT_EQ(v.WindowW, 2.0f);
  EXPECT_FLOAT_EQ(v.WindowH, 1.5f);
  EXPECT_FLOAT_EQ(v.PixelsPerUnitX, 320.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix[0], 2.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix[5], 2.0f / 0.75f);
  EXPECT_FLOAT_EQ(ProjectionMatrix[10], 16384.0f / 16382.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix[11], 1.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix[14], -2.0f * 16384.0f / 16382.0f);
  EXPECT_EQ(ProjectionMatrix[15], 0.0f);
  // The sky is the first draw after the opaque terrain.
  const auto sky = std::find_if(draws.begin(), draws.end(), [](const DrawSnapshot& d) { return d.vs == 12; });
  ASSERT_NE(sky, draws.end());
  EXPECT_EQ(sky->ps, 29);
  EXPECT_EQ(sky->zwrite, 0u);
  EXPECT_EQ(sky->primitives, 352u);
  EXPECT_FLOAT_EQ(sky->pc[0][0], SkyLevel);

  // Overview: no fog; a view of half the target's width without the
  // aspect-from-view setting keeps the 4:3 window squeezed into it.
  v.OverviewFlag = 1;
  AspectFromView = false;
  v.ViewportRect[2] = 320.0f;
  draws = Draws(true);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].vc[31][3], 0.0f);
  EXPECT_FLOAT_EQ(v.WindowH, 1.5f);
  EXPECT_FLOAT_EQ(v.WindowW, 2.0f / (640.0f / 320.0f));
  v.OverviewFlag = 0;
  v.ViewportRect[2] = 640.0f;
  AspectFromView = true;

  v.Mirror = 1;
  draws = Draws(false);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].cull, gfx::D3DCULL_CW);
  v.Mirror = 0;

  // A cube face: square pixels, the window parameter across.
  v.EnvPass = 1;
  v.ProjDist = 0.5f;
  v.WindowParam = 1.0f;
  Draws(false);
  EXPECT_FLOAT_EQ(ProjectionMatrix[0], 1.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix[5], 1.0f * 640.0f / 480.0f);
}

// Materials: kind 1 (one texture) in pass 0, water only in pass 1 where it
// blends and still writes depth, kind 21 never; the shadow view binds at
// most one texture and never the scene target.
TEST_F(LevelDrawTest, TerrainKindsByPass) {
  testsupport::ScenarioSetOptions options;
  options.width = options.height = 4;
  testsupport::ScenarioTree tree = testsupport::MakeScenarioTree(options);
  auto& qad = tree.set.qad;
  qad.texChunks.resize(4, qad.texChunks[0]);
  qad.texChunks[0].shading = 0x10;     // kind 1
  qad.texChunks[1].shading = 0x12;     // kind 1, the low bits unused
  qad.texChunks[2].shading = 20 << 4;  // water
  qad.texChunks[3].shading = 21 << 4;  // not drawn
  // Column by column: kind 1, kind 1, water, kind 21.
  for (size_t i = 0; i < qad.quadChunks.size(); ++i) qad.quadChunks[i].texChunk = uint16_t(i % 4);
  LoadTree(tree);
  // Above the third column, looking down.
  ViewRecord& v = Views[0];
  v.CamPos[0] = 512.0f;
  v.CamPos[1] = 3000.0f;
  v.CamPos[2] = 512.0f;
  const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  std::memcpy(v.CamRot, down, sizeof down);
  BuildViewFrustumPlanes();
  ShadowsFlag = true;
  const auto draws = Draws(true);
  // Every visible copy of a cell is a draw of its own (each has its own
  // wrap offset); up to one draw group per group of the file is drawn.
  int kind1 = 0, water = 0;
  for (const DrawSnapshot& d : draws) {
    if (d.vs == 9) {
      ++kind1;
      EXPECT_EQ(d.ps, 9);
      EXPECT_EQ(d.member, 0);  // the shadowed member of the pair
      EXPECT_EQ(d.blend, 0u);
      EXPECT_EQ(d.textures[2], nullptr) << "kind 1 binds stage 0 only";
    }
    if (d.vs == 27) {
      ++water;
      EXPECT_EQ(d.ps, 25);
      EXPECT_EQ(d.blend, 1u);
      EXPECT_EQ(d.zwrite, 1u);
      EXPECT_EQ(d.src, gfx::D3DBLEND_SRCALPHA);
      EXPECT_EQ(d.textures[0], WaterBumpTexture);
      EXPECT_EQ(d.textures[9], StaticEnvCube);
    }
  }
  int groups = 0, kind1Groups = 0, waterGroups = 0;
  for (int i = 0; i < SortListCount; ++i) {
    const int kind = TerrainKindOf(TexChunks[QuadChunks[SortList[i].key].texChunk].shading);
    ++groups;
    kind1Groups += kind == 1;
    waterGroups += kind == 20;
  }
  EXPECT_EQ(groups, QuadChunkCount);
  EXPECT_EQ(kind1, kind1Groups);
  EXPECT_EQ(water, waterGroups);
  EXPECT_GT(water, 0);
  const auto firstWater =
      std::find_if(draws.begin(), draws.end(), [](const DrawSnapshot& d) { return d.vs == 27; });
  const auto sky = std::find_if(draws.begin(), draws.end(), [](const DrawSnapshot& d) { return d.vs == 12; });
  EXPECT_LT(sky, firstWater) << "water comes after the sky and the opaque objects";

  // The shadow view: kind 1 becomes 0; water and kind 21 stay out.
  v.ShadowPass = 1;
  SetShadowFrustumPlanes();
  v.WindowW = v.WindowH = 16384.0f;
  int shadowDraws = 0;
  for (const DrawSnapshot& d : Draws(false)) {
    if (d.vs != 10 && d.vs != 11) continue;
    ++shadowDraws;
    for (int s = 1; s < 10; ++s) {
      if (s == 7 || s == 9) continue;  // the shadow atlas and the static cube
      EXPECT_EQ(d.textures[s], nullptr) << "stage " << s;
    }
  }
  int shadowGroups = 0;
  for (int i = 0; i < SortListCount; ++i)
    shadowGroups += TerrainKindOf(TexChunks[QuadChunks[SortList[i].key].texChunk].shading) == 1;
  EXPECT_EQ(shadowDraws, shadowGroups);
  EXPECT_GT(shadowDraws, 0);
}

// Groups that follow on in one slot and state become one draw; the same
// cell repeated at two wrap offsets is two draws.
TEST_F(LevelDrawTest, BatchesFollowOnGroupsAndSplitAtOffsets) {
  testsupport::ScenarioSetOptions options;
  options.width = options.height = 8;
  testsupport::ScenarioTree tree = testsupport::MakeScenarioTree(options);
  auto& qad = tree.set.qad;
  // Every cell's triangles in two groups of the same material.
  std::vector<testsupport::QadQuadChunk> split;
  for (size_t i = 0; i < qad.cells.size(); ++i) {
    testsupport::QadQuadChunk c = qad.quadChunks[i];
    const uint32_t half = c.triangleCount / 2;
    split.push_back({c.firstTriangle, half, 0, 0});
    split.push_back({c.firstTriangle + half, c.triangleCount - half, 0, 0});
    qad.cells[i].firstQuadChunk = uint32_t(2 * i);
    qad.cells[i].quadChunkCount = 2;
  }
  qad.quadChunks = split;
  LoadTree(tree);
  ViewRecord& v = Views[0];
  const int perCell = QuadChunks[0].triangleCount + QuadChunks[1].triangleCount;
  // Over the middle of the grid, level 2 with dense fog: a disc of 2 cells
  // that stays inside the grid.
  ViewDistanceLevel = 2;
  DenseFogRangeLimit = true;
  v.CamPos[2] = 0.0f;
  v.CamPos[1] = 3000.0f;
  const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // right x, up z, forward -y
  std::memcpy(v.CamRot, down, sizeof down);
  BuildViewFrustumPlanes();
  std::vector<DrawSnapshot> draws = Draws(true);
  int terrain = 0;
  for (const DrawSnapshot& d : draws) {
    if (d.vs != 9) continue;
    ++terrain;
    EXPECT_EQ(int(d.primitives), perCell) << "the two groups of a cell in one draw";
  }
  EXPECT_EQ(terrain, VisibleQuadCount);
  EXPECT_EQ(LevelDrawCounters.DrawCalls, uint32_t(VisibleQuadCount));
  EXPECT_EQ(LevelDrawCounters.TerrainTriangles, uint32_t(VisibleQuadCount * perCell));
  EXPECT_EQ(LevelDrawCounters.MaterialSwitches, 1u);

  // Far outside the grid the corner cell stands in for the cells around the
  // camera, each at its own offset. The groups go in file order, so the
  // copies' first groups come first, then their second groups: one draw per
  // group and copy, though all share the corner's slot and material.
  v.CamPos[0] = -60000.0f;
  v.CamPos[2] = -60000.0f;
  draws = Draws(true);
  std::vector<std::pair<float, float>> offsets;
  for (const DrawSnapshot& d : draws) {
    if (d.vs != 9) continue;
    offsets.emplace_back(d.vc[25][0], d.vc[25][2]);
    EXPECT_EQ(d.streams[0], TerrainChunks[0].buffer);
  }
  EXPECT_EQ(int(offsets.size()), 2 * VisibleQuadCount);
  EXPECT_GT(VisibleQuadCount, 1);
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(std::unique(offsets.begin(), offsets.end()) - offsets.begin(), VisibleQuadCount)
      << "each copy at its own place";
  for (const auto& [x, z] : offsets) {
    EXPECT_LT(x, -50000.0f);
    EXPECT_LT(z, -50000.0f);
  }
}

// A material whose surface casts no shadow is left out of the shadow view.
TEST_F(LevelDrawTest, ShadowViewLeavesOutMaterialsThatCastNoShadow) {
  testsupport::ScenarioSetOptions options;
  options.width = options.height = 8;
  testsupport::ScenarioTree tree = testsupport::MakeScenarioTree(options);
  tree.set.qad.materials[1].noShadow = 1;  // "Asphalt", the texture of material set 1
  LoadTree(tree);
  ViewRecord& v = Views[0];
  v.CamPos[2] = 0.0f;
  std::fill(v.ViewForward, v.ViewForward + 3, 0.0f);
  for (auto& plane : v.SidePlanes) std::fill(plane, plane + 3, 0.0f);
  std::memcpy(v.CamPrevPos, v.CamPos, sizeof v.CamPos);
  ASSERT_EQ(CollectVisibleQuads(2), 9);
  EXPECT_EQ(CollectDrawGroups(), 9);
  int grass = 0;
  for (int i = 0; i < SortListCount; ++i) grass += QuadChunks[SortList[i].key].texChunk == 0;
  v.ShadowPass = 1;
  ASSERT_EQ(CollectDrawGroups(), grass);
  EXPECT_GT(grass, 0);
  EXPECT_LT(grass, 9);
  for (int i = 0; i < SortListCount; ++i) EXPECT_EQ(QuadChunks[SortList[i].key].texChunk, 0);
  for (int i = 1; i < SortListCount; ++i) EXPECT_LT(SortList[i - 1].key, SortList[i].key) << "file order";
}

}  // namespace
