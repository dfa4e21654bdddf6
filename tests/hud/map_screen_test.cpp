// The map screen's information panel on the null device in a temporary game
// tree, seen through a plain top-down projection: the race-line ribbon of
// open and closed lines, the overview height fraction, and the panels' fades
// and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../render/render_fixture.h"
#include "ai/race_line.h"
#include "hud/hud_startup.h"
#include "hud/map/map_screen.h"
#include "render/batch2d.h"
#include "render/camera.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "writers/track_writer.h"

namespace {

class MapScreenTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    CreateAllHUDDeviceObjects();
    ResetRaceInfo();
    MapScreenHUD = HUDList{};
    MapScreenHUD.UnitsWidth = 800, MapScreenHUD.UnitsHeight = 600;
    MapScreenHUD.ViewportWidth = 800, MapScreenHUD.ViewportHeight = 600;
    MapScreenHUD.PixelsPerUnitX = MapScreenHUD.PixelsPerUnitY = 1;
    MapScreenHUD.Visible = 1, MapScreenHUD.Alpha = 1;
    CurrentView = &OverviewView;
    // World x and z straight onto the screen: x / 4000 and z / 3000 in clip
    // space, w 1 (so 0.1 x + 400 and 300 - 0.1 z in HUD units).
    std::fill(std::begin(ViewProjMatrix), std::end(ViewProjMatrix), 0.0f);
    ViewProjMatrix[0] = 1.0f / 4000, ViewProjMatrix[9] = 1.0f / 3000, ViewProjMatrix[15] = 1;
  }
  void TearDown() override {
    MapScreenHUD = HUDList{};
    FreeRaceLine();
    ReleaseAllHUDDeviceObjects();
    ResetRaceInfo();
    CurrentView = &Views[0];
    RendererTest::TearDown();
  }

  // The batch vertices one Draw of the panel sends with the pictures'
  // texture (null in this tree: the untextured draws).
  std::vector<Vertex2D> RibbonVertices(HUDElement_MapInfos* panel) {
    std::vector<Vertex2D> out;
    Null()->SetDrawObserver([&](const gfx::NullDevice&, const gfx::NullDevice::DrawRecord& r) {
      void* iv = nullptr;
      void* vv = nullptr;
      Batch2D.indexBuffers[0]->Lock(0, 0, &iv, gfx::D3DLOCK_READONLY);
      Batch2D.vertexBuffers[0]->Lock(0, 0, &vv, gfx::D3DLOCK_READONLY);
      const auto* idx = static_cast<const uint16_t*>(iv);
      const auto* vtx = static_cast<const Vertex2D*>(vv);
      for (gfx::UINT k = 0; k < 3 * r.primitives; ++k) out.push_back(vtx[idx[r.start + k]]);
      Batch2D.vertexBuffers[0]->Unlock();
      Batch2D.indexBuffers[0]->Unlock();
    });
    DeviceD3D->BeginScene();
    Set2DVirtualProjection();
    panel->Draw();
    DeviceD3D->EndScene();
    Null()->SetDrawObserver(nullptr);
    return out;
  }

  HUDElement_MapInfos* AddPanel() {
    auto* panel = new HUDElement_MapInfos;
    panel->X1 = 800, panel->Y1 = 600;
    EXPECT_TRUE(MapScreenHUD.Insert(panel, nullptr));
    panel->Alpha = 1;
    panel->ShowLabels = 0, panel->LabelsFade = 0;
    return panel;
  }
};

// An open line of 12 points: every second point from 0 and the last four
// two apart, fading in over points 0 to 4 and out over 7 to 11; a closed
// line closes onto point 0 at full strength.
TEST_F(MapScreenTest, TheRaceLineRibbonFadesAtAnOpenLinesEnds) {
  std::vector<std::array<float, 3>> points;
  for (int i = 0; i < 14; ++i) points.push_back({0, 0, 200.0f * float(i)});
  game_.Write("open.trk", testsupport::BuildTrk(testsupport::MakeRaceLine(points, false)));
  ASSERT_EQ(LoadRaceLineFile("open.trk"), RaceLineLoad::kLoaded);
  ASSERT_EQ(RaceLineCount, 12);
  HUDElement_MapInfos* panel = AddPanel();
  std::vector<Vertex2D> v = RibbonVertices(panel);
  // Alpha by point, from the vertices' height on the screen.
  std::vector<std::pair<int, uint32_t>> seen;
  for (const Vertex2D& p : v) {
    const int point = int(std::lround((300.0f - p.y) * 10.0f / 200.0f));
    if (std::find(seen.begin(), seen.end(), std::make_pair(point, p.colour >> 24)) == seen.end())
      seen.emplace_back(point, p.colour >> 24);
  }
  std::sort(seen.begin(), seen.end());
  const std::vector<std::pair<int, uint32_t>> want = {{0, 0},   {2, 128}, {4, 255}, {6, 255},
                                                      {7, 255}, {9, 128}, {11, 0}};
  EXPECT_EQ(seen, want);
  // Both edges 80 to either side of the line.
  float lo = 1e9f, hi = -1e9f;
  for (const Vertex2D& p : v) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
  EXPECT_NEAR(hi - lo, 160.0f / 10.0f, 1e-3f);

  std::vector<std::array<float, 3>> square = {
      {0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}, {0, 0, 0}};
  game_.Write("closed.trk", testsupport::BuildTrk(testsupport::MakeRaceLine(square, true)));
  ASSERT_EQ(LoadRaceLineFile("closed.trk"), RaceLineLoad::kLoaded);
  v = RibbonVertices(panel);
  ASSERT_FALSE(v.empty());
  float vMax = 0;
  for (const Vertex2D& p : v) {
    EXPECT_EQ(p.colour >> 24, 255u);
    vMax = std::max(vMax, p.v);
  }
  // The texture repeats a whole number of times round the line.
  const float rate = std::floor(RaceLineLength * 4 * 0.09375f / 160 + 0.5f) / RaceLineLength;
  EXPECT_NEAR(vMax, RaceLineLength * rate, 1e-3f);
  EXPECT_NEAR(vMax, std::round(vMax), 1e-3f);
}

// The pictures and labels grow as the overview camera comes down: 1 at its
// lowest height, 0 at its highest.
TEST_F(MapScreenTest, TheHeightFractionOfTheOverview) {
  TerrainMinY = -100, TerrainMaxY = 2400;
  const float low = 2400 + 1 + 1, high = -100 + 16384 - 1;
  EXPECT_EQ(OverviewHeightFraction(low, 1), 1.0f);
  EXPECT_EQ(OverviewHeightFraction(high, 1), 0.0f);
  EXPECT_NEAR(OverviewHeightFraction((low + high) / 2, 1), 0.5f, 1e-6f);
  EXPECT_EQ(OverviewHeightFraction(1e9f, 1), 0.0f) << "held within its limits";
  TerrainMinY = TerrainMaxY = 0;
}

// Both panels fade in with the list; the legend unfolds 99 % of the way in
// a second; each key counts once per frame.
TEST_F(MapScreenTest, PanelsFadeAndKeysCountOncePerFrame) {
  HUDElement_MapInfos* panel = AddPanel();
  panel->Alpha = 0;
  panel->ShowLabels = 1;
  auto* legend = new HUDElement_MapButtons;
  ASSERT_TRUE(MapScreenHUD.Insert(legend, nullptr));
  FrameTime = 0.25f;
  MapScreenHUD.Update();
  EXPECT_EQ(panel->Alpha, 0.25f);
  EXPECT_EQ(legend->Alpha, 0.25f);
  EXPECT_EQ(panel->LabelsFade, 0.5f);
  PressMapLegendKey();
  PressMapLegendKey();  // the same frame: once
  PressMapInfoKey();
  PressMapInfoKey();
  EXPECT_EQ(legend->LegendOpen, 1);
  EXPECT_EQ(panel->ShowMarkers, 0);
  EXPECT_EQ(panel->ShowLabels, 0);
  FrameTime = 1.0f;
  MapScreenHUD.Update();
  EXPECT_NEAR(legend->LegendFade, 0.99f, 1e-6f);
  PressMapInfoKey();
  EXPECT_EQ(panel->ShowMarkers, 1);
  EXPECT_EQ(panel->ShowLabels, 0);
  MapScreenHUD.Update();
  PressMapInfoKey();
  EXPECT_EQ(panel->ShowLabels, 1);
  // Closing fades them out and they go.
  panel->Closing = legend->Closing = 1;
  MapScreenHUD.Update();
  EXPECT_EQ(MapScreenHUD.Head, nullptr);
  FrameTime = 0;
}

}  // namespace
