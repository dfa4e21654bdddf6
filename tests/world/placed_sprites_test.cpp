// Placed sprite objects on the null device: what a sprite's draw sends, the
// car-inside test with its touch times, the fade, the replay, and the views
// that draw sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "../render/models/draw_capture.h"
#include "loader_fixture.h"
#include "render/camera.h"
#include "render/models/model_draw.h"
#include "render/view_setup.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/draw/placed_sprites.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"
#include "writers/scenario_tree_writer.h"

namespace {

using loader_fixture::ScenarioLoaderTest;
using model_fixture::DrawCapture;
using model_fixture::DrawSnapshot;

constexpr float kBushX = 300.0f, kBushZ = 200.0f;

class PlacedSpriteTest : public ScenarioLoaderTest {
 protected:
  void SetUp() override {
    ScenarioLoaderTest::SetUp();
    testsupport::ScenarioTree t = testsupport::MakeScenarioTree();
    auto& qad = t.set.qad;
    testsupport::QadPlacedObject p;
    p.type = testsupport::AddBoxType(t, testsupport::QadObjectType{"Busch", 3, 0, 0, "", ""}, 10, 10, 2);
    p.position[0] = kBushX;
    p.position[2] = kBushZ;
    // The cells' placements follow each other: the bush goes last, into the
    // last cell.
    qad.placed.push_back(p);
    ++qad.cells.back().placedCount;
    Write(t);
    ASSERT_TRUE(Load()) << log_;
    bush_ = PlacedObjectCount - 1;
    ASSERT_GT(ObjPosBBs[bush_].triangleCount, 0);
    loader_fixture::AimViewAlongZ(kBushX, 20.0f, kBushZ - 100.0f);
    ViewRecord& v = Views[0];
    std::memcpy(v.CamPrevPos, v.CamPos, sizeof v.CamPos);
    SetupCameraPass(&v);
    v.WatchedCar = 0;
    CarCount = 1;
    AutoStruct& car = CarArray[0];
    car.Flags = 0;
    const float box[6] = {-8, 0, -20, 8, 12, 20};  // 16 wide, 12 high, 40 long
    std::memcpy(car.Handling.LocalBox, box, sizeof box);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(car.Rot, identity, sizeof identity);
    Away();
  }
  void TearDown() override {
    capture_.Detach();
    CarCount = 0;
    Views[0].WatchedCar = -1;
    ReplayMode = 0;
    ReplayRecordClock = ReplayTime = 0.0f;
    ScenarioLoaderTest::TearDown();
  }

  void Away() { SetCar(kBushX + 1000.0f, 0.0f, kBushZ); }
  void SetCar(float x, float y, float z) {
    float* p = CarArray[0].Pos;
    p[0] = x, p[1] = y, p[2] = z;
  }
  float& Touch() { return PlacedObjects[bush_].lastTouchTime; }

  // Draws the bush once at `now`; its draws.
  std::vector<DrawSnapshot> DrawAt(float now, bool* drawn = nullptr) {
    ReplayRecordClock = now;
    bool result = false;
    capture_.During(Null(), [&] {
      BeginModelDrawing();
      result = DrawPlacedObject(bush_, 0);
      EndModelDrawing();
    });
    if (drawn) *drawn = result;
    EXPECT_EQ(result, !capture_.draws.empty());
    return capture_.draws;
  }

  int32_t bush_ = -1;
  DrawCapture capture_;
};

TEST_F(PlacedSpriteTest, DrawsItsMergedRange) {
  LevelDrawCounters.TerrainTriangles = 0;
  const auto draws = DrawAt(0.0f);
  ASSERT_EQ(draws.size(), 1u);
  const DrawSnapshot& d = draws[0];
  const ObjPosBB& bb = ObjPosBBs[bush_];
  EXPECT_EQ(d.vs, 28);
  EXPECT_EQ(d.decl, 14);
  EXPECT_EQ(d.ps, 40);
  EXPECT_EQ(d.streams[0], RoadSideObjectBuffers.vertices);
  EXPECT_EQ(d.strides[0], 48u);
  EXPECT_EQ(d.textures[0], bb.texture);
  EXPECT_EQ(d.start, uint32_t(bb.firstTriangle) * 3);
  EXPECT_EQ(d.primitives, uint32_t(bb.triangleCount));
  EXPECT_EQ(d.alphaTest, 1u);
  EXPECT_EQ(d.alphaRef, 128u);
  EXPECT_EQ(d.blend, 0u);
  EXPECT_EQ(d.zwrite, 1u);
  EXPECT_EQ(d.addressU[0], gfx::D3DTADDRESS_WRAP);
  const ViewRecord& v = Views[0];
  EXPECT_FLOAT_EQ(d.vc[25][2], v.ViewForward[2] * 100.0f - v.CamPos[2]);
  EXPECT_EQ(d.vc[25][3], 0.0f);
  EXPECT_EQ(d.vc[26][0], 1.0f);
  EXPECT_EQ(d.vc[26][3], 1.0f);
  EXPECT_EQ(LevelDrawCounters.TerrainTriangles, uint32_t(bb.triangleCount));
}

// A car drives into the bush and stays: the bush fades out within a quarter
// of a second and stays hidden; a test every 5 s after 30 s; the bush is
// back at full alpha as soon as a test finds no car.
TEST_F(PlacedSpriteTest, TouchedBushFadesAndComesBack) {
  struct Step {
    float now;
    bool carInside;
    float alpha;  // 0: hidden
    float touch;
  };
  const Step steps[] = {{10.0f, false, 1.0f, -1.0f},   // nobody near
                        {20.0f, true, 1.0f, 20.0f},    // driven into: still whole this frame
                        {20.125f, true, 0.5f, 20.0f},  // half gone
                        {20.25f, true, 0.0f, 20.0f},   // gone
                        {49.0f, false, 0.0f, 20.0f},   // no test before 30 s have passed
                        {50.5f, true, 0.0f, 25.0f},    // still inside: 5 s on
                        {51.0f, false, 0.0f, 25.0f},   // the next test waits again
                        {55.5f, true, 0.0f, 30.0f},    // still inside
                        {60.5f, false, 1.0f, -1.0f}};  // gone: back at once
  for (const Step& s : steps) {
    if (s.carInside)
      SetCar(kBushX + 2.0f, 0.0f, kBushZ - 5.0f);
    else
      Away();
    bool drawn = false;
    const auto draws = DrawAt(s.now, &drawn);
    EXPECT_EQ(drawn, s.alpha > 0.0f) << s.now;
    EXPECT_FLOAT_EQ(draws.empty() ? 0.0f : draws[0].vc[26][0], s.alpha) << s.now;
    EXPECT_EQ(Touch(), s.touch) << s.now;
  }
}

// In a replay no test runs: the stored touch times and the playback clock
// decide the fade.
TEST_F(PlacedSpriteTest, ReplayUsesTheStoredTouchTimes) {
  SetCar(kBushX, 0.0f, kBushZ);  // inside, but nobody looks
  ReplayMode = 1;
  struct Case {
    float touch, playback, alpha;
  };
  const Case cases[] = {{-1.0f, 5.0f, 1.0f},
                        {10.0f, 9.0f, 1.0f},
                        {10.0f, 10.0f, 1.0f},
                        {10.0f, 10.1f, 0.6f},
                        {10.0f, 10.3f, 0.0f}};
  for (const Case& c : cases) {
    Touch() = c.touch;
    ReplayTime = c.playback;
    bool drawn = false;
    const auto draws = DrawAt(100.0f, &drawn);
    EXPECT_EQ(drawn, c.alpha > 0.0f) << c.playback;
    EXPECT_NEAR(draws.empty() ? 0.0f : draws[0].vc[26][0], std::max(c.alpha, 0.0f), 1e-5f) << c.playback;
    EXPECT_EQ(Touch(), c.touch) << "the replay leaves the touch times";
  }
}

// Where a car counts as inside: its box widened by 3 along and across and
// by 10 up and down, turned with the car; computer-driven cars and views
// without a watched car test nothing.
TEST_F(PlacedSpriteTest, CarInsideTest) {
  // The car turned a quarter about the vertical: its length lies along x.
  float* r = CarArray[0].Rot;
  const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // rows; the third column (1, 0, 0) is the heading
  std::memcpy(r, turned, sizeof turned);
  struct Case {
    float dx, dy, dz;
    bool inside;
  };
  const Case cases[] = {
      {22.9f, 0, 0, true},  {23.1f, 0, 0, false},   // along: max z 20 + 3
      {-22.9f, 0, 0, true}, {-23.1f, 0, 0, false},  // min z -20 - 3
      {0, 0, 10.9f, true},  {0, 0, 11.1f, false},   // across: 8 + 3
      {0, 21.9f, 0, true},  {0, 22.1f, 0, false},   // up: 12 + 10
      {0, -9.9f, 0, true},  {0, -10.1f, 0, false},  // down: 0 - 10
  };
  for (const Case& c : cases) {
    // The bush at the car's position plus the offset.
    SetCar(kBushX - c.dx, PlacedObjects[bush_].position.y - c.dy, kBushZ - c.dz);
    Touch() = -1.0f;
    DrawAt(1.0f);
    EXPECT_EQ(Touch() >= 0.0f, c.inside) << c.dx << " " << c.dy << " " << c.dz;
  }
  SetCar(kBushX, PlacedObjects[bush_].position.y, kBushZ);
  Touch() = -1.0f;
  CarArray[0].Flags = 0x200000;
  DrawAt(1.0f);
  EXPECT_EQ(Touch(), -1.0f) << "a computer-driven car is ignored";
  CarArray[0].Flags = 0;
  Views[0].WatchedCar = -1;
  DrawAt(1.0f);
  EXPECT_EQ(Touch(), -1.0f) << "a view without a watched car tests nothing";
  Views[0].WatchedCar = 1;  // not a car of the race
  DrawAt(1.0f);
  EXPECT_EQ(Touch(), -1.0f);
}

// The shadow view never draws a sprite; mirror and cube-face views draw it
// with the same fade.
TEST_F(PlacedSpriteTest, ViewsThatDrawSprites) {
  SetCar(kBushX, 0.0f, kBushZ);
  Touch() = 10.0f;
  ViewRecord& v = Views[0];
  for (int kind = 0; kind < 4; ++kind) {
    v.Mirror = kind == 1;
    v.EnvPass = kind == 2;
    v.ShadowPass = kind == 3;
    bool drawn = false;
    const auto draws = DrawAt(10.125f, &drawn);
    EXPECT_EQ(drawn, kind != 3) << kind;
    EXPECT_FLOAT_EQ(draws.empty() ? 0.0f : draws[0].vc[26][0], kind != 3 ? 0.5f : 0.0f) << kind;
  }
  v.Mirror = v.EnvPass = v.ShadowPass = 0;
}

}  // namespace
