// The vegetation drawing on the null device: the trunks' and leaf cards'
// detail levels by distance, the fade band, the impostors' level rows, the
// leaves' sway, and the impostor batches with and without geometry
// instancing, in ordinary and shadow views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../render/models/draw_capture.h"
#include "../render/render_fixture.h"
#include "frame/random.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/model_draw.h"
#include "render/models/tree_table.h"
#include "render/view_setup.h"
#include "state/engine_frame.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/draw/vegetation_draw.h"
#include "world/tree_models.h"
#include "writers/mtl_writer.h"
#include "writers/scenario_tree_writer.h"
#include "writers/tree_writer.h"

namespace {

using model_fixture::DrawCapture;
using model_fixture::DrawSnapshot;

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class VegetationDrawTest : public render_fixture::RendererTest {
 protected:
  void TearDown() override {
    capture_.Detach();
    for (int s = 0; s < kTreeModelTableSize; ++s) FreeTreeModel(s);
    for (int s = 0; s < kTreeImpostorTableSize; ++s) FreeTreeImpostor(s);
    FreeVegetationTextures();
    Views[0] = ViewRecord{};
    CurrentView = nullptr;
    RendererTest::TearDown();
  }

  // The renderer (with or without geometry instancing), a tree of the
  // writer (trunk levels of 16, 8 and 0 triangles, 16, 8 and 4 cards) and
  // an impostor tree; view 0 at the origin looking along +z.
  void Start(bool instancing = true) {
    if (!instancing) WriteConfig("[Resolution]\r\nDisableGInst=1\r\n");
    ASSERT_TRUE(Init());
    ASSERT_EQ(GeometryInstancing, instancing);
    game_.Write("Objects/T.tree",
                testsupport::BuildTree(testsupport::MakeTree(60, 40, 16, 14, "R.tga", "L.tga")));
    game_.Write("Objects/Textures/R.PTX", testsupport::SolidPtx(0xFF604020));
    game_.Write("Objects/Textures/L.PTX", testsupport::SolidPtx(0xFF20A020));
    game_.Write("Objects/W.trx", testsupport::BuildTrx(testsupport::MakeImpostorTree(80, 55, 8, 20)));
    game_.Write("Objects/W.MTL", testsupport::BuildMtl(testsupport::MakeImpostorMtl("R.tga", "L.tga")));
    ASSERT_EQ(LoadTreeModel("T.tree", "Objects", nullptr), 0);
    ASSERT_EQ(LoadTreeImpostor("W.trx", "Objects", nullptr), 0);
    BuildVegetationBuffers();
    r_ = TreeDrawRecords[0].Radius;
    ASSERT_GT(r_, 0.0f);
    ViewRecord& v = Views[0];
    CurrentView = &v;
    std::fill(v.CamPos, v.CamPos + 3, 0.0f);
    std::memcpy(v.CamRot, kIdentity, sizeof v.CamRot);
    v.ProjDist = 1.0f;
    v.WindowParam = 2.0f;
    v.LevelDrawState[kLevelDrawFadeBands] = v.LevelDrawState[kLevelDrawFadeBands + 2] = 15350.0f;
    v.LevelDrawState[kLevelDrawFadeBands + 1] = v.LevelDrawState[kLevelDrawFadeBands + 3] = 15360.0f;
    Refresh();
  }
  void Refresh() {
    ViewRecord& v = Views[0];
    std::memcpy(v.CamPrevPos, v.CamPos, sizeof v.CamPos);
    BuildViewProjection(&v, ProjectionMatrix, false);
    BuildViewFrustumPlanes();
    SetupCameraPass(&v);
  }

  // The draws of `draw` between the model drawing's brackets.
  template <class Fn>
  std::vector<DrawSnapshot> Draws(Fn draw) {
    return capture_.During(Null(), [&] {
      BeginModelDrawing();
      ModelDrawPass = 1;
      draw();
      EndTreeModels();
      EndModelDrawing();
      ModelDrawPass = 0;
    });
  }

  float r_ = 0;
  DrawCapture capture_;
};

// ---- Tree models -------------------------------------------------------------------

struct LevelCase {
  const char* what;
  float distance;  // in units of R
  int kind;        // 0 ordinary view, 1 mirror, 2 cube face
  int trunkTriangles;
  int cardTriangles;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
  *os << c.what;
}

class TreeLevelTest : public VegetationDrawTest, public ::testing::WithParamInterface<LevelCase> {};

// Level 0 up to exactly 10 R, level 1 up to 20 R, then level 2 (no trunk);
// mirror and cube-face views one coarser. The leaf cards of ordinary views
// are always those of level 0.
TEST_P(TreeLevelTest, ByDistanceAndView) {
  Start();
  const LevelCase& c = GetParam();
  ViewRecord& v = Views[0];
  v.Mirror = c.kind == 1;
  v.EnvPass = c.kind == 2;
  const float scale = 2.0f;  // a power of two: d / scale is exact
  const float z = c.distance * r_ * scale;
  bool drawn = false;
  const auto draws = Draws([&] {
    drawn = DrawTreeModel(kIdentity, 0.0f, 0.0f, z, scale, 0, 2);
    DrawTreeImpostorRow(0, kIdentity, 0.0f, 0.0f, z, scale, 2);
  });
  EXPECT_TRUE(drawn);
  std::vector<int> trunk, cards;
  for (const DrawSnapshot& d : draws) (d.vs == 15 ? trunk : cards).push_back(int(d.primitives));
  EXPECT_EQ(trunk, c.trunkTriangles ? std::vector<int>{c.trunkTriangles} : std::vector<int>{});
  EXPECT_EQ(cards, std::vector<int>{c.cardTriangles});
}

INSTANTIATE_TEST_SUITE_P(
    Tree, TreeLevelTest,
    ::testing::Values(LevelCase{"Near", 2.0f, 0, 16, 64}, LevelCase{"AtTenR", 10.0f, 0, 16, 64},
                      LevelCase{"BeyondTenR", 10.01f, 0, 8, 64}, LevelCase{"AtTwentyR", 20.0f, 0, 8, 64},
                      LevelCase{"BeyondTwentyR", 20.01f, 0, 0, 64},
                      LevelCase{"MirrorAtTenR", 10.0f, 1, 8, 32},
                      LevelCase{"MirrorBeyondTenR", 10.01f, 1, 0, 16},
                      LevelCase{"CubeFaceNear", 2.0f, 2, 8, 32}, LevelCase{"CubeFaceFar", 30.0f, 2, 0, 16}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.what); });

// What a trunk draw sends: its programs, the mesh buffers, the constants.
TEST_F(VegetationDrawTest, TrunkState) {
  Start();
  const uint32_t savedSun = SunCol;
  SunCol = 0xFF8040;
  float sun[4];
  ColorToLinearRGBA(SunCol, sun);
  const auto draws = Draws([] { DrawTreeModel(kIdentity, 10.0f, 0.0f, 400.0f, 2.0f, 0, 3); });
  ASSERT_EQ(draws.size(), 1u);
  const DrawSnapshot& d = draws[0];
  EXPECT_EQ(d.decl, 15);
  EXPECT_EQ(d.ps, 33);
  EXPECT_EQ(d.streams[0], VegetationBuffers.MeshVertices);
  EXPECT_EQ(d.strides[0], 32u);
  EXPECT_EQ(d.textures[0], VegetationTextures[TreeDrawRecords[0].Textures[0]]);
  EXPECT_FLOAT_EQ(d.pc[0][0], sun[0] * 2.0f);
  EXPECT_FLOAT_EQ(d.pc[0][3], 0.5f);
  EXPECT_FLOAT_EQ(d.vc[27][0], 0.85f);
  EXPECT_FLOAT_EQ(d.vc[28][0], 0.15f);
  EXPECT_FLOAT_EQ(d.vc[28][3], 3.0f);  // the leaf variant
  // WorldMtx: the rows of rotation x scale with the position.
  EXPECT_FLOAT_EQ(d.vc[0][0], 2.0f);
  EXPECT_FLOAT_EQ(d.vc[0][3], 10.0f);
  EXPECT_FLOAT_EQ(d.vc[2][3], 400.0f);
  EXPECT_EQ(d.blend, 0u);
  EXPECT_EQ(d.zwrite, 1u);
  gfx::DWORD wrap = 1;
  DeviceD3D->GetRenderState(gfx::D3DRS_WRAP0, &wrap);
  EXPECT_EQ(wrap, 0u) << "the wrap goes off after the trunks";
  SunCol = savedSun;
}

// Culled or beyond the fade band: not drawn at all (false); within the band
// or without a texture: nothing drawn, but true.
TEST_F(VegetationDrawTest, TrunkAnswersByPlaceAndBand) {
  Start();
  struct Case {
    float z;
    bool textured, answer;
  };
  const Case cases[] = {{-200.0f, true, false},  // behind the camera
                        {15360.0f, true, true},
                        {15361.0f, true, false},
                        {15355.0f, true, true},
                        {400.0f, false, true}};
  for (const Case& c : cases) {
    if (!c.textured) TreeDrawRecords[0].Textures[0] = -1;
    bool answer = !c.answer;
    const auto draws = Draws([&] { answer = DrawTreeModel(kIdentity, 0.0f, 0.0f, c.z, 1.0f, 0, 0); });
    EXPECT_EQ(answer, c.answer) << c.z;
    EXPECT_EQ(draws.size(), c.z == 400.0f && c.textured ? 1u : 0u) << c.z;
  }
}

// The leaf cards: alpha test at 96 while they draw, 128 after; the fade of
// the first band; the sway from the ninth-order sine.
TEST_F(VegetationDrawTest, LeafCardConstants) {
  Start();
  RaceClock = 12.5f;
  const auto draws = Draws([] { DrawTreeImpostorRow(0, kIdentity, 0.0f, 0.0f, 15355.0f, 1.0f, 1); });
  ASSERT_EQ(draws.size(), 1u);
  const DrawSnapshot& d = draws[0];
  EXPECT_EQ(d.vs, 16);
  EXPECT_EQ(d.decl, 16);
  EXPECT_EQ(d.ps, 33);
  EXPECT_EQ(d.alphaRef, 96u);
  EXPECT_EQ(d.alphaTest, 1u);
  EXPECT_EQ(d.streams[0], VegetationBuffers.CardVertices);
  EXPECT_EQ(d.strides[0], 48u);
  EXPECT_FLOAT_EQ(d.vc[26][3], 1.0f);
  EXPECT_NEAR(d.vc[27][3], 0.5f, 1e-3f);  // half way through the band
  EXPECT_FLOAT_EQ(d.vc[28][2], LeafSway(0.0f, 15355.0f, 12.5f));
  EXPECT_FLOAT_EQ(d.vc[28][3], 1.0f);
  gfx::DWORD ref = 0;
  DeviceD3D->GetRenderState(gfx::D3DRS_ALPHAREF, &ref);
  EXPECT_EQ(ref, 128u);
  RaceClock = 0.0f;
}

// The sway's sine is the Taylor polynomial to the ninth power: exact where
// it is zero, a little off the sine at the ends of its range.
TEST(LeafSwayTest, NinthOrderSine) {
  EXPECT_FLOAT_EQ(SineNinthOrder(0.0f), 0.0f);
  EXPECT_NEAR(SineNinthOrder(1.5707963f), 1.0000035f, 1e-6f);
  EXPECT_NEAR(SineNinthOrder(3.1415927f), 0.0069253f, 1e-6f);
  EXPECT_NEAR(SineNinthOrder(-3.1415927f), -0.0069253f, 1e-6f);
  // Phase (x + z) / 100 + t over 2 pi: a half turn is the sine's zero, a
  // quarter past it its top, the start of the turn the polynomial's end.
  const float twoPi = 6.2831853f;
  EXPECT_NEAR(LeafSway(0.0f, 0.0f, 0.5f * twoPi), -0.0375f, 1e-6f);
  EXPECT_NEAR(LeafSway(50.0f, 50.0f, 0.75f * twoPi - 1.0f), 0.075f * 1.0000035f - 0.0375f, 1e-5f);
  EXPECT_NEAR(LeafSway(0.0f, 0.0f, 0.0f), 0.075f * -0.0069253f - 0.0375f, 1e-5f);
}

// ---- Impostors ---------------------------------------------------------------------

// The level row by the distance of the crown's centre: row 0 up to exactly
// 1500, row 1 up to 4000, row 2 up to 15360, none beyond or behind.
TEST_F(VegetationDrawTest, ImpostorRowByDistance) {
  Start();
  const TreeImpostor& t = *TreeImpostorTable[0];
  struct Case {
    float d;
    int row;
  };
  const Case cases[] = {{300.0f, 0},  {1500.0f, 0},  {1500.5f, 1},   {4000.0f, 1},
                        {4001.0f, 2}, {15360.0f, 2}, {15361.0f, -1}, {-500.0f, -1}};
  for (const Case& c : cases) {
    // The crown's centre straight ahead at that distance.
    const float y = -t.Centre[1] * 2.0f;
    EXPECT_EQ(DrawTreeImpostor(kIdentity, 0, 0.0f, y, c.d, 2.0f), c.row) << c.d;
  }
  EXPECT_EQ(DrawTreeImpostor(kIdentity, 1, 0.0f, 0.0f, 300.0f, 1.0f), -1) << "no impostor in that slot";
}

// One batch of three impostors: with instancing one draw per group of the
// row with three instances from the frame's instance records; without, one
// draw per group and instance with its matrix in c64..66.
class BatchTest : public VegetationDrawTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BatchTest, DrawsEveryInstance) {
  const bool instancing = GetParam();
  Start(instancing);
  const TreeImpostor& t = *TreeImpostorTable[0];
  std::vector<DrawSnapshot> draws = Draws([&] {
    ASSERT_TRUE(LockInstanceData(4));
    auto* records = reinterpret_cast<float*>(InstanceRecords.write);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 12; ++k) records[i * 12 + k] = float(i * 100 + k);
    InstanceRecords.count = 4;
    UnlockInstanceData();
    DrawVegetationBatch(0, 1, 1, 3);  // instances 1 to 3, row 1: the trunk and half the cards
  });
  int32_t first, meshGroups, cardGroups;
  TrxRowGroups(t.MeshPart, 1, &first, &meshGroups);
  TrxRowGroups(t.CardPart, 1, &first, &cardGroups);
  ASSERT_EQ(meshGroups, 1);
  ASSERT_EQ(cardGroups, 1);
  ASSERT_EQ(draws.size(), instancing ? 2u : 6u);
  for (size_t i = 0; i < draws.size(); ++i) {
    const DrawSnapshot& d = draws[i];
    const bool cards = instancing ? i == 1 : i >= 3;
    EXPECT_EQ(d.vs, cards ? 20 : 19);
    EXPECT_EQ(d.decl, cards ? 19 : 17);
    EXPECT_EQ(d.ps, cards ? 34 : 48 + 1);
    EXPECT_EQ(d.streams[0], cards ? t.Cards : t.Vertices);
    EXPECT_EQ(d.alphaTest, cards ? 1u : 0u);
    EXPECT_EQ(d.primitives, cards ? 16u : 8u);
    if (instancing) {
      EXPECT_EQ(d.instances, 3u);
      EXPECT_EQ(d.streams[2], InstanceBuffer);
      EXPECT_EQ(d.frequencies[0], gfx::D3DSTREAMSOURCE_INDEXEDDATA | 3u);
      EXPECT_EQ(d.frequencies[2], gfx::D3DSTREAMSOURCE_INSTANCEDATA | 1u);
    } else {
      EXPECT_EQ(d.instances, 1u);
      const int instance = 1 + int(i % 3);
      EXPECT_EQ(d.vcInstance[0][0], float(instance * 100));
      EXPECT_EQ(d.vcInstance[2][3], float(instance * 100 + 11));
    }
  }
  // The streams as they were.
  gfx::UINT frequency = 0;
  DeviceD3D->GetStreamSourceFreq(0, &frequency);
  EXPECT_EQ(frequency, 1u);
  gfx::VertexBuffer* stream2 = nullptr;
  gfx::UINT offset = 0, stride = 0;
  DeviceD3D->GetStreamSource(2, &stream2, &offset, &stride);
  EXPECT_EQ(stream2, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Instancing, BatchTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Instanced" : "OneByOne");
                         });

// The shadow view draws the trees' depth: trunks and cards, and the
// impostors' groups, with the shadow programs.
TEST_F(VegetationDrawTest, ShadowViewPrograms) {
  Start();
  ViewRecord& v = Views[0];
  v.ShadowPass = 1;
  v.WindowW = v.WindowH = 4096.0f;
  const auto draws = Draws([] {
    DrawTreeModel(kIdentity, 0.0f, 0.0f, 300.0f, 1.0f, 0, 0);
    EndTreeModels();
    DrawTreeImpostorRow(0, kIdentity, 0.0f, 0.0f, 300.0f, 1.0f, 0);
    ASSERT_TRUE(LockInstanceData(1));
    std::memset(InstanceRecords.write, 0, kInstanceStride);
    InstanceRecords.count = 1;
    UnlockInstanceData();
    DrawVegetationBatch(0, 0, 0, 1);
  });
  std::vector<std::pair<int, int>> programs;
  for (const DrawSnapshot& d : draws) programs.emplace_back(d.vs, d.ps);
  EXPECT_EQ(programs, (std::vector<std::pair<int, int>>{{17, 26}, {18, 27}, {21, 26}, {23, 27}}));
  EXPECT_FLOAT_EQ(draws[1].vc[25][1], -SunDirection[1]) << "the cards face the sun";
  EXPECT_EQ(draws[1].alphaTest, 0u);
}

}  // namespace
