// The minimap on the null device, with the default layout in a temporary
// game tree: its target's size, the exact bounds of road segments, the
// turn and the zoom, the culling of roads, the waypoints' marker or rim
// arrow, the race-line strip at the ends of open and closed lines, the
// markers of traffic with trailers, and the lap counter and progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../render/render_fixture.h"
#include "ai/race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "ai/waypoints.h"
#include "cars/car_record.h"
#include "cars/trailers.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "hud/map/minimap.h"
#include "render/batch2d.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "traffic/traffic_load.h"
#include "writers/track_writer.h"

namespace {

constexpr float kPi = 3.14159265f;

float Rad(float degrees) {
  return degrees * kPi / 180.0f;
}

// What one draw into the minimap's target held: its vertices and states.
struct TargetDraw {
  std::vector<Vertex2D> vertices;  // three per triangle
  uint32_t separateAlpha = 0, alphaOp = 0, srcAlpha = 0, destAlpha = 0;
  float transform[4][4] = {};
  gfx::D3DVIEWPORT9 viewport{};
};

class MinimapTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    MapLayout = MapLayoutRecord{};
    ASSERT_TRUE(Init());
    CreateAllHUDDeviceObjects();
    InitCarArray();
    ResetRaceInfo();
    ResetRaceState();
    ResetRaceRules();
    ResetFrameClocks();
    EngineLink = EngineLinkRecord{};
    GameSwitches = GameSwitchesRecord{};
    GameSwitches.MinimapOn = 1;
    for (ViewRecord& v : Views) v.ViewHud = HUDList{}, v.WatchedCar = -1;
    // 800 x 600 units on 1024 x 768 pixels.
    HUDList& l = Views[0].ViewHud;
    l.UnitsWidth = 800, l.UnitsHeight = 600;
    l.ViewportWidth = 1024, l.ViewportHeight = 768;
    l.PixelsPerUnitX = l.PixelsPerUnitY = 1.28f;
    l.Visible = 1, l.Alpha = 1;
    Views[0].WatchedCar = 0;
    CurrentView = &Views[0];
    CarCount = 1;
    AutoStruct& car = CarArray[0];
    const float up[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(up, up + 9, car.Rot);
    car.Present = 1;
  }
  void TearDown() override {
    Views[0].ViewHud.DeleteElements();
    FreeActiveRoute();
    FreeWaypoints();
    FreeRaceLine();
    RoadNetwork.Clear();
    TrafficCarArray = nullptr;
    TrafficCarCount = 0;
    for (Haenger& t : TrailerArray) t.Free = 1;
    ReleaseAllHUDDeviceObjects();
    CarCount = 0;
    InitCarArray();  // fresh records for the next test, as the test main left them
    ResetRaceInfo();
    ResetRaceState();
    ResetRaceRules();
    GameSwitches = GameSwitchesRecord{};
    MapLayout = MapLayoutRecord{};
    RendererTest::TearDown();
  }

  // A minimap where the single-view factory puts it.
  HUDElement_Map2* AddMap(float zoomSlow = 1250, float zoomFast = 5000) {
    auto* map = new HUDElement_Map2;
    map->ZoomSlow = zoomSlow, map->ZoomFast = zoomFast;
    map->X0 = 795 - MapLayout.ElementWidth, map->Y0 = 5;
    map->X1 = 795, map->Y1 = 5 + MapLayout.ElementHeight;
    EXPECT_TRUE(Views[0].ViewHud.Insert(map, nullptr));
    map->Alpha = 1;
    return map;
  }

  // The draws of one Draw into the map's target (or, with `onScreen`, the
  // others).
  std::vector<TargetDraw> DrawInto(HUDElement_Map2* map, bool onScreen = false) {
    std::vector<TargetDraw> out;
    Null()->SetDrawObserver([&](const gfx::NullDevice& d, const gfx::NullDevice::DrawRecord& r) {
      if ((r.target == map->TargetSurface) == onScreen) return;
      TargetDraw t;
      const gfx::DWORD* rs = d.render_states();
      t.separateAlpha = rs[gfx::D3DRS_SEPARATEALPHABLENDENABLE];
      t.alphaOp = rs[gfx::D3DRS_BLENDOPALPHA];
      t.srcAlpha = rs[gfx::D3DRS_SRCBLENDALPHA];
      t.destAlpha = rs[gfx::D3DRS_DESTBLENDALPHA];
      d.GetVertexShaderConstantF(0, &t.transform[0][0], 4);
      d.GetViewport(&t.viewport);
      void* iv = nullptr;
      void* vv = nullptr;
      Batch2D.indexBuffers[0]->Lock(0, 0, &iv, gfx::D3DLOCK_READONLY);
      Batch2D.vertexBuffers[0]->Lock(0, 0, &vv, gfx::D3DLOCK_READONLY);
      const auto* idx = static_cast<const uint16_t*>(iv);
      const auto* vtx = static_cast<const Vertex2D*>(vv);
      for (gfx::UINT k = 0; k < 3 * r.primitives; ++k) t.vertices.push_back(vtx[idx[r.start + k]]);
      Batch2D.vertexBuffers[0]->Unlock();
      Batch2D.indexBuffers[0]->Unlock();
      out.push_back(t);
    });
    DeviceD3D->BeginScene();
    Set2DVirtualProjection();
    map->Draw();
    DeviceD3D->EndScene();
    Null()->SetDrawObserver(nullptr);
    return out;
  }

  static std::vector<Vertex2D> All(const std::vector<TargetDraw>& draws) {
    std::vector<Vertex2D> v;
    for (const TargetDraw& d : draws) v.insert(v.end(), d.vertices.begin(), d.vertices.end());
    return v;
  }

  void LoadRaceLine(const std::vector<std::array<float, 3>>& points, bool closed) {
    game_.Write("line.trk", testsupport::BuildTrk(testsupport::MakeRaceLine(points, closed)));
    ASSERT_EQ(LoadRaceLineFile("line.trk"), RaceLineLoad::kLoaded);
  }
};

// ---- Pure helpers ------------------------------------------------------------------

TEST(MinimapTargetSide, TwiceTheMaskAndNineteenDownToSixteen) {
  const struct {
    float pixels;
    int32_t side;
  } cases[] = {{100.0f, 208}, {100.9f, 208}, {106.0f, 224}, {0.0f, 16}, {-5.0f, 16}, {256.0f, 528}};
  for (const auto& c : cases) EXPECT_EQ(MinimapTargetSide(c.pixels), c.side) << c.pixels;
}

// A property over random segments: every sampled point of the curve lies
// within its bounds, and the bounds are reached.
TEST(SplineSegmentBounds, ContainEverySampledPointAndAreReached) {
  std::mt19937 rng(4711);
  std::uniform_real_distribution<float> pos(-1000.0f, 1000.0f), tangent(-3000.0f, 3000.0f);
  for (int n = 0; n < 400; ++n) {
    RoadSegment s{};
    for (int i = 0; i < 3; ++i) {
      s.start[i] = pos(rng), s.end[i] = pos(rng);
      s.startTangent[i] = tangent(rng), s.endTangent[i] = tangent(rng);
    }
    if (n % 5 == 0)
      s.endTangent[0] = 2.0f * (s.end[0] - s.start[0]) - s.startTangent[0] + 1e-4f;  // nearly quadratic
    if (n % 7 == 0) s.startTangent[2] = s.endTangent[2] = 0.0f;                      // flat ends
    float lo[3], hi[3];
    GetSplineSegmentBounds(s, lo, hi);
    float seenLo[3] = {1e30f, 1e30f, 1e30f}, seenHi[3] = {-1e30f, -1e30f, -1e30f};
    for (int k = 0; k <= 2000; ++k) {
      const Vec3 p = RoadCurvePoint(s.start, float(k) / 2000.0f);
      for (int i = 0; i < 3; ++i) {
        const float v = (&p.x)[i];
        ASSERT_GE(v, lo[i] - 0.05f) << "segment " << n << " axis " << i << " t " << k / 2000.0f;
        ASSERT_LE(v, hi[i] + 0.05f) << "segment " << n << " axis " << i << " t " << k / 2000.0f;
        seenLo[i] = std::min(seenLo[i], v), seenHi[i] = std::max(seenHi[i], v);
      }
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(seenLo[i], lo[i], 0.5f) << "segment " << n << " axis " << i;
      EXPECT_NEAR(seenHi[i], hi[i], 0.5f) << "segment " << n << " axis " << i;
    }
  }
}

TEST(MapHeading, FromTheForwardAxis) {
  EXPECT_EQ(MapHeading(0, 1), 0.0f);
  EXPECT_FLOAT_EQ(MapHeading(0, -1), kPi);
  EXPECT_FLOAT_EQ(MapHeading(1, 0), kPi / 2);
  EXPECT_FLOAT_EQ(MapHeading(-1, 0), 1.5f * kPi);
  EXPECT_NEAR(MapHeading(std::sin(Rad(350)), std::cos(Rad(350))), Rad(350), 1e-5f);
}

// ---- The element ---------------------------------------------------------------------

// A mask of 100 pixels gives a target of 208: the layout's mask is 270 of
// the layout space's 437 units, mapped onto a rectangle 161.85 units wide
// at one pixel a unit.
TEST_F(MinimapTest, TheTargetIsTwiceTheMask) {
  HUDList& l = Views[0].ViewHud;
  l.PixelsPerUnitX = l.PixelsPerUnitY = 1.0f;
  auto* map = new HUDElement_Map2;
  map->X0 = 100, map->Y0 = 0;
  map->X1 = 100 + 437.0f * 100.0f / 270.0f, map->Y1 = 360.0f * 100.0f / 271.0f;
  ASSERT_TRUE(l.Insert(map, nullptr));
  EXPECT_EQ(map->TargetWidth, 208);
  EXPECT_EQ(map->TargetHeight, 208);
  ASSERT_NE(map->Target, nullptr);
  ASSERT_NE(map->TargetSurface, nullptr);
  gfx::D3DSURFACE_DESC desc{};
  map->TargetSurface->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 208u);
  EXPECT_EQ(desc.Format, gfx::D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Usage & gfx::D3DUSAGE_RENDERTARGET, gfx::D3DUSAGE_RENDERTARGET);
  // Around a device reset the target goes and comes back.
  ReleaseAllHUDDeviceObjects();
  EXPECT_EQ(map->Target, nullptr);
  CreateAllHUDDeviceObjects();
  EXPECT_NE(map->TargetSurface, nullptr);
}

// The map turns toward the car's heading the short way round: from 350
// degrees to a heading of 10 it turns by 20, not by 340.
TEST_F(MinimapTest, TheMapTurnsTheShortWayRound) {
  MapLayout.AngleErrMul = 0.5f;
  HUDElement_Map2* map = AddMap();
  const struct {
    float from, heading, after;  // degrees; after one second half of the turn is left
  } cases[] = {{350, 10, 0}, {10, 350, 0}, {90, 100, 95}, {-170, 170, -180}};
  for (const auto& c : cases) {
    AutoStruct& car = CarArray[0];
    car.Rot[2] = std::sin(Rad(c.heading)), car.Rot[8] = std::cos(Rad(c.heading));
    map->Rotation = Rad(c.from);
    map->Update(1.0f);
    const float turned = std::remainder(map->Rotation - Rad(c.after), 2 * kPi);
    EXPECT_NEAR(turned, 0.0f, 1e-4f) << c.from << " to " << c.heading;
  }
}

// Standing, the zoom closes on the slow zoom, a tenth of the way left after a
// second; at 200 km/h and above it aims at the fast zoom.
TEST_F(MinimapTest, TheZoomFollowsTheSpeed) {
  HUDElement_Map2* map = AddMap();
  EXPECT_EQ(map->Zoom, 5000.0f) << "it starts zoomed out";
  map->Update(1.0f);
  EXPECT_NEAR(map->Zoom, 1250.0f + 0.1f * 3750.0f, 0.05f);
  CarArray[0].State.Speed = 60.0f;
  for (int i = 0; i < 40; ++i) map->Update(0.25f);
  EXPECT_NEAR(map->Zoom, 5000.0f, 0.01f);
  CarArray[0].State.Speed = 125.0f / 3.6f;  // halfway from 50 to 200 km/h
  for (int i = 0; i < 40; ++i) map->Update(0.25f);
  EXPECT_NEAR(map->Zoom, 3125.0f, 0.05f);
}

// One frame renders into the target, clears it to the layout's background,
// keeps the largest alpha (separate alpha blending with MAX) and maps the
// car to its place in the map square; then everything is back as the HUD
// had it.
TEST_F(MinimapTest, OneFrameRendersIntoTheTarget) {
  MapLayout.Background = 0x20304050u;
  game_.Write("Roads.net", testsupport::BuildRoadNet(testsupport::MakeRoadLoop(
                               {{-1000, 0, -1000}, {1000, 0, -1000}, {1000, 0, 1000}, {-1000, 0, 1000}})));
  ASSERT_TRUE(LoadRoadNet("Roads.net"));
  CarArray[0].Pos[0] = 100, CarArray[0].Pos[2] = -900;
  HUDElement_Map2* map = AddMap();
  ASSERT_EQ(map->DrawListCount, 4);
  const std::vector<TargetDraw> draws = DrawInto(map);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(Null()->SurfaceColour(map->TargetSurface), 0x20304050u);
  for (const TargetDraw& d : draws) {
    EXPECT_EQ(d.separateAlpha, 1u);
    EXPECT_EQ(d.alphaOp, uint32_t(gfx::D3DBLENDOP_MAX));
    EXPECT_EQ(d.srcAlpha, uint32_t(gfx::D3DBLEND_ONE));
    EXPECT_EQ(d.destAlpha, uint32_t(gfx::D3DBLEND_ONE));
  }
  // The car in target pixels, back in HUD units: at CarPosInMap of the
  // mask's square (the mask is 270 of 437 layout units, 271 of 360).
  const TargetDraw& d = draws[0];
  const float p[4] = {CarArray[0].Pos[0], 0, CarArray[0].Pos[2], 1};
  float clip[2] = {};
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 4; ++k) clip[r] += d.transform[r][k] * p[k];
  const float px = (clip[0] + 1.0f) / 2.0f * float(d.viewport.Width) + 0.5f;
  const float py = (1.0f - clip[1]) / 2.0f * float(d.viewport.Height) + 0.5f;
  const float sx = (map->X1 - map->X0) / 437.0f, sy = (map->Y1 - map->Y0) / 360.0f;
  const float mx0 = map->X0 + (239 - 75) * sx, mx1 = map->X0 + (509 - 75) * sx;
  const float my0 = map->Y0 + 12 * sy, my1 = map->Y0 + 283 * sy;
  const float left = std::floor(mx0 * 1.28f) - 1, top = std::floor(my0 * 1.28f) - 1;
  const float side = std::max(mx1 - mx0, my1 - my0);
  EXPECT_NEAR((px / 2 + left) / 1.28f, (mx0 + mx1) / 2, 0.01f);
  EXPECT_NEAR((py / 2 + top) / 1.28f, (my0 + my1) / 2 + 0.25f * side, 0.01f);
  // The window's pixels at twice the resolution, as far as the target holds
  // them (2 n + 19 rounded down to 16 may leave the window's last pixels out).
  const float window = 2 * (std::ceil(mx1 * 1.28f) + 1 - left);
  EXPECT_EQ(d.viewport.Width, std::min(uint32_t(window), uint32_t(map->TargetWidth)));
  EXPECT_GE(float(map->TargetWidth), 2 * (mx1 * 1.28f - left)) << "the mask itself fits";
  // Afterwards: the back buffer, no separate alpha, the HUD's projection.
  gfx::Surface* target = nullptr;
  DeviceD3D->GetRenderTarget(0, &target);
  EXPECT_NE(target, map->TargetSurface);
  gfx::SafeRelease(target);
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_SEPARATEALPHABLENDENABLE], 0u);
  float hud[4];
  DeviceD3D->GetVertexShaderConstantF(0, hud, 1);
  EXPECT_FLOAT_EQ(hud[0], 2.0f / 800.0f);
}

// Roads are culled by their bounds: a box that merely touches the view's
// box is not drawn, one that reaches a unit into it is.
TEST_F(MinimapTest, ARoadThatOnlyTouchesTheViewIsCulled) {
  for (float into : {0.0f, 1.0f}) {
    // The map centre lies a quarter of the zoom ahead of the car at the
    // origin; the view's box reaches Zoom / 2 and the margin to each side.
    const float edge = 5000.0f / 2 + MapLayout.DrawMargin - into;
    game_.Write("Roads.net", testsupport::BuildRoadNet(testsupport::MakeRoadLoop(
                                 {{edge, 0, 0}, {edge + 500, 0, 0}, {edge + 500, 0, 500}, {edge, 0, 500}})));
    ASSERT_TRUE(LoadRoadNet("Roads.net"));
    HUDElement_Map2* map = AddMap();
    EXPECT_EQ(DrawInto(map).empty(), into == 0.0f) << into;
    delete map;
  }
}

// Degenerate roads: a step count that comes out 0 (a short segment with
// one step at most) draws nothing rather than dividing by it, and a segment
// whose tangents vanish at its ends keeps the chord's direction there: every
// vertex stays finite.
TEST_F(MinimapTest, DegenerateRoadsDrawNothingOrStayFinite) {
  game_.Write("Roads.net", testsupport::BuildRoadNet(testsupport::MakeRoadLoop(
                               {{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}})));
  ASSERT_TRUE(LoadRoadNet("Roads.net"));
  for (int32_t s = 0; s < RoadNetwork.segmentCount; ++s)
    for (float& t : RoadNetwork.segments[s].startTangent) t = 0.0f;
  for (float& t : RoadNetwork.segments[0].endTangent) t = 0.0f;
  for (int32_t segments : {1, 16}) {
    MapLayout.Segments = segments;
    HUDElement_Map2* map = AddMap(400, 400);
    ASSERT_EQ(map->DrawListCount, 4);
    const std::vector<Vertex2D> v = All(DrawInto(map));
    if (segments == 1) {
      EXPECT_TRUE(v.empty()) << "200 units long: (0.3 + 0.25) x 1 steps round down to none";
    } else {
      EXPECT_FALSE(v.empty());
      for (const Vertex2D& p : v) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z) && std::isfinite(p.v));
    }
    delete map;
  }
}

// A waypoint within 0.4 x Zoom of the map centre shows its marker; beyond,
// the arrow at the rim points at it: at 0.3 x Zoom and half as large again
// up to 100 m from the car, at 0.45 x Zoom, its own size and 30 % of its
// alpha from 1000 m.
TEST_F(MinimapTest, WaypointMarkerOrRimArrow) {
  const float zoom = 2000.0f, cz = 0.25f * zoom;  // the centre, a quarter ahead of the car
  const struct {
    float x;  // of the waypoint, at the centre's z
    bool arrow;
    float reach, size, alpha;
  } cases[] = {{0.39f * zoom, false, 0, 1, 1},
               {0.41f * zoom, true, 0.3f * zoom, 1.5f, 1},
               {20000.0f, true, 0.45f * zoom, 1.0f, 0.3f}};
  for (const auto& c : cases) {
    testsupport::WypFile wyp;
    wyp.routes.push_back({"R", 0, 1});
    testsupport::WypWaypoint w;
    w.pos[0] = c.x, w.pos[2] = cz;
    wyp.waypoints.push_back(w);
    game_.Write("r.wyp", testsupport::BuildWyp(wyp));
    ASSERT_TRUE(LoadWaypointFile("r.wyp"));
    ASSERT_TRUE(BuildWaypointRoute(0, 0));
    ActiveRoute[0].Anim = 1.0f;
    HUDElement_Map2* map = AddMap(zoom, zoom);
    const std::vector<Vertex2D> v = All(DrawInto(map));
    ASSERT_EQ(v.size(), 6u) << c.x;  // one quad
    const MapItem& item = MapLayout.Items[c.arrow ? kMapWaypointArrow : kMapWaypointMarker];
    float mid[2] = {0, 0}, lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (const Vertex2D& p : v) {
      mid[0] += p.x / 6, mid[1] += p.z / 6;
      lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
      lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
      EXPECT_TRUE(p.u == item.U0 || p.u == item.U1) << c.x;
    }
    const float scale = item.ScaleMaxZoom * c.size;  // the zoom stands at ZoomFast
    EXPECT_NEAR(mid[0], c.arrow ? c.reach : c.x, 0.01f) << c.x;
    EXPECT_NEAR(mid[1], cz, 0.01f) << c.x;
    // The arrow points along +x: its length along x, its width along z.
    EXPECT_NEAR(hi[0] - lo[0], scale * (c.arrow ? item.ExtentZ : item.ExtentX), 0.01f) << c.x;
    EXPECT_NEAR(hi[1] - lo[1], scale * (c.arrow ? item.ExtentX : item.ExtentZ), 0.01f) << c.x;
    EXPECT_EQ(v[0].colour >> 24, uint32_t(std::floor(255 * c.alpha + 0.5f))) << c.x;
    delete map;
    FreeActiveRoute();
  }
}

// The race-line strip from the car's point: an open line's walk stops at
// its first and last points; a closed line's runs on across its end.
TEST_F(MinimapTest, TheRaceLineStripStopsAtTheEndsOfAnOpenLine) {
  MapLayout.RoadDrawBehind = MapLayout.RoadDrawDist = 100000.0f;
  MapLayout.RoadFadeIn = MapLayout.RoadFadeOut = 1.0f;
  std::vector<std::array<float, 3>> points;
  for (int i = 0; i < 14; ++i) points.push_back({0, 0, 100.0f * float(i)});
  for (bool closed : {false, true}) {
    LoadRaceLine(points, closed);
    const int32_t count = RaceLineCount;
    AutoStruct& car = CarArray[0];
    car.Pos[2] = 500;
    UpdateTrackPos(car.Track, car.Pos[0], car.Pos[1], car.Pos[2]);
    ASSERT_EQ(car.Track.Point & ~1, 4) << closed;
    HUDElement_Map2* map = AddMap();
    const std::vector<Vertex2D> v = All(DrawInto(map));
    const MapStripStyle& st = MapLayout.StripStyles[kMapStyleTrackMarker];
    int32_t first = count, last = -1, strip = 0;
    for (const Vertex2D& p : v) {
      if (p.u != st.U0 && p.u != st.U1) continue;  // the start and finish bars
      ++strip;
      for (int32_t i = 0; i < count; ++i)
        if (std::fabs(p.z - RaceLine[i].Pos[2]) < 0.01f) first = std::min(first, i), last = std::max(last, i);
    }
    EXPECT_GT(strip, 0) << closed;
    EXPECT_EQ(first, 0) << closed;
    EXPECT_EQ(last, closed ? count - 1 - (count - 1) % 2 : count - 1) << closed;
    if (!closed) {
      // Behind: points 4, 2, 0 (two quads); ahead: 4, 6, 8, 10, then the last
      // point 11 (four quads). No fade: each walk ended at an end.
      EXPECT_EQ(strip, 6 * (2 + 4)) << closed;
      for (const Vertex2D& p : v) EXPECT_EQ(p.colour >> 24, 255u);
    }
    delete map;
  }
}

// Traffic cars: by mass a car, a big car or a lorry; towing a heavy
// trailer, a truck whose marker and the trailer's move apart from their
// middle by their scales.
TEST_F(MinimapTest, TrafficMarkersByMassAndTrailer) {
  // One type without a body model: the markers take its collision box.
  TrafficType type{};
  type.BodyModel = -1;
  const float box[6] = {-8, 0, -20, 8, 10, 20};
  std::copy(box, box + 3, type.BoxMin);
  std::copy(box + 3, box + 6, type.BoxMax);
  TrafficTypeArray = &type;
  TrafficTypeCount = 1;
  std::vector<TrafficCar> traffic(4);
  const float masses[4] = {1000, 3000, 8000, 1000};
  for (int i = 0; i < 4; ++i) {
    TrafficCar& t = traffic[size_t(i)];
    t.Init();
    t.InUse = 1;
    t.TypeIndex = 0;
    t.Mass = masses[i];
    t.position = Vec3{float(i) * 20.0f, 0, 10.0f};  // body units
  }
  traffic[3].TrailerIndex = 5;
  Haenger& trailer = TrailerArray[5];
  trailer.Free = 0;
  trailer.Type = -1;
  trailer.Body.mass = 4000;
  trailer.Body.position = Vec3{60.0f, 0, 4.0f};
  TrafficCarArray = traffic.data();
  TrafficCarCount = 4;
  HUDElement_Map2* map = AddMap();
  DrawInto(map);
  const MapMarker* m = LastMinimapMarkers();
  ASSERT_EQ(LastMinimapMarkerCount(), 4) << "the trailer has no model: no marker of its own";
  const int items[4] = {kMapTrafficCar, kMapTrafficBigCar, kMapTrafficTruck1, kMapTrafficTruck2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m[i].Item, &MapLayout.Items[items[i]]) << i;
  EXPECT_EQ(m[0].X, 0.0f);
  EXPECT_EQ(m[0].MinZ, -20.0f) << "the type's box";
  const float s = MapLayout.Items[kMapTrafficTruck2].ScaleMaxZoom;
  EXPECT_NEAR(std::hypot(m[3].DirX, m[3].DirZ), s, 1e-4f);
  // The pair's middle is (600, 70): the car's marker moves out by its scale.
  EXPECT_NEAR(m[3].X, 600.0f + (600.0f - 600.0f) * s, 1e-3f);
  EXPECT_NEAR(m[3].Z, 70.0f + (100.0f - 70.0f) * s, 1e-3f);
  TrafficCarArray = nullptr;
  TrafficCarCount = 0;
  TrafficTypeArray = nullptr;
  TrafficTypeCount = 0;
}

// The info: a three-lap race shows the lap and its total, and after a lap
// change the blend runs; a one-lap circuit shows the percentage, 100 once
// finished; when the race is won the text fades out.
TEST_F(MinimapTest, LapsProgressAndTheirFade) {
  std::vector<std::array<float, 3>> square = {
      {0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}, {0, 0, 0}};
  LoadRaceLine(square, true);
  AutoStruct& car = CarArray[0];
  RaceInfo.TotalLaps = 3;
  car.Race.Lap = 1;
  HUDElement_Map2* map = AddMap();
  EXPECT_EQ(map->InfoKind, 1);
  EXPECT_EQ(map->InfoLap, 1);
  EXPECT_EQ(map->InfoLaps, 3);
  EXPECT_EQ(map->InfoFade, 1.0f) << "set at once when the map starts";
  car.Race.Lap = 2;
  map->Update(0.1f);
  EXPECT_EQ(map->InfoLap, 2);
  EXPECT_EQ(map->LapBlendTimer, MapLayout.InfoMap.LapBlendTime);
  map->Update(0.2f);
  EXPECT_FLOAT_EQ(map->LapBlendTimer, MapLayout.InfoMap.LapBlendTime - 0.2f);
  car.Race.Lap = 9;
  map->Update(0.1f);
  EXPECT_EQ(map->InfoLap, 3) << "never above the laps";

  RaceInfo.TotalLaps = 1;
  map->Update(0.5f);
  EXPECT_EQ(map->InfoKind, 1) << "the laps fade out first";
  map->Update(0.5f);
  EXPECT_EQ(map->InfoKind, 0);
  EXPECT_EQ(map->InfoFade, 0.0f);
  car.Race.Lap = 1;
  car.Track.Dist = 0.254f * RaceLineLength;
  map->Update(0.25f);
  EXPECT_EQ(map->InfoKind, 2);
  EXPECT_EQ(map->InfoPercent, 25);
  EXPECT_EQ(map->InfoFade, 0.25f) << "fading in";
  car.Race.Lap = 2;
  map->Update(0.25f);
  EXPECT_EQ(map->InfoPercent, 100);

  RaceWinnerFlag = 1;
  map->Update(0.25f);
  EXPECT_EQ(map->InfoKind, 2);
  EXPECT_EQ(map->InfoFade, 0.25f);
  map->Update(0.25f);
  EXPECT_EQ(map->InfoKind, 0) << "no text any more";
}

// The minimap fades with the game option and slides in from the screen's
// edge while it fades: 12.5 units out at half strength.
TEST_F(MinimapTest, ItFadesWithTheOptionAndSlidesIn) {
  HUDElement_Map2* map = AddMap();
  map->Alpha = 0;
  map->Update(0.5f);
  EXPECT_EQ(map->Alpha, 0.5f);
  GameSwitches.MinimapOn = 0;
  map->Update(0.25f);
  EXPECT_EQ(map->Alpha, 0.25f);
  GameSwitches.MinimapOn = 1;
  map->Update(0.25f);
  EXPECT_EQ(map->Alpha, 0.5f);
  // The background quad of a frame at half strength lies 50 x 0.5^2 units
  // further out from the view's centre than at full strength.
  auto corner = [&] {
    const std::vector<TargetDraw> draws = DrawInto(map, true);
    EXPECT_FALSE(draws.empty());
    return draws.empty() ? Vertex2D{} : draws[0].vertices[0];
  };
  const Vertex2D half = corner();
  map->Alpha = 1;
  const Vertex2D full = corner();
  EXPECT_NEAR(std::hypot(half.x - full.x, half.y - full.y), 12.5f, 1e-3f);
  const float dx = (map->X0 + map->X1) / 2 - 400, dy = (map->Y0 + map->Y1) / 2 - 300;
  EXPECT_NEAR((half.x - full.x) * dy, (half.y - full.y) * dx, 1e-2f) << "outward from the centre";
  EXPECT_EQ(half.colour >> 24, 128u);
  RaceInfo.SplitScreen = 1;
  map->Alpha = 0.5f;
  const Vertex2D split = corner();
  EXPECT_NEAR(std::hypot(split.x - full.x, split.y - full.y), 9.375f, 1e-3f);
  map->Closing = 1;
  map->Update(0.25f);
  map->Update(0.25f);
  EXPECT_EQ(Views[0].ViewHud.Head, nullptr) << "faded out while closing: gone";
}

}  // namespace
