// Flames and the start/finish banner on the null device.
#include "draw_fixture.h"
#include "render/textures.h"

namespace {

using namespace model_fixture;

class FlameTest : public DrawTest {
 protected:
  // Both groups are boxes of 12 triangles, so a shape's number can be told from its start index. A
  // failed ASSERT here leaves only this helper, and the calling test goes on.
  void LoadFlame() {
    FlameModel = LoadBoxes("flame", {GroupSpec{1, 3, 0, "flame.tga"}, GroupSpec{1, 3, 0, "flame.tga"}});
    ASSERT_GE(FlameModel, 0);
  }
};

// DrawFlame is called although BeginFlameDrawing returned false: it must refuse by itself and
// report 0 triangles.
TEST_F(FlameTest, NothingWithoutAFlameModel) {
  EXPECT_FALSE(BeginFlameDrawing());
  EXPECT_EQ(DrawFlame(kIdentity3, 0, 1, 1, 0, 0, 50), 0);
  EXPECT_TRUE(capture_.draws.empty());
}

TEST_F(FlameTest, FlameShapeScaledAcrossAndAlong) {
  LoadFlame();
  const MoxModel& m = *ModelTable[FlameModel];
  LookFrom(0, 0, -10);
  BeginModelDrawing();
  ASSERT_TRUE(BeginFlameDrawing());
  // Turned a quarter about y: model z (the flame's length) along world x.
  const float r[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  EXPECT_EQ(DrawFlame(r, 1, 2.0f, 0.5f, 3, 4, 50), 12);
  EndModelDrawing();
  ASSERT_EQ(capture_.draws.size(), 1u);
  const DrawSnapshot& d = capture_.draws[0];
  EXPECT_EQ(d.vs, 26);
  EXPECT_EQ(d.decl, 6);
  EXPECT_EQ(d.ps, 38);
  // Shape 0 takes 12 triangles of 3 indices, so shape 1 begins at index 36.
  EXPECT_EQ(d.start, 36u);  // the second shape
  EXPECT_EQ(d.textures[0], m.Materials[0].Texture[0]);
  EXPECT_EQ(std::vector<gfx::DWORD>({d.blend, d.alphaTest, d.src, d.dest, d.zwrite}),
            std::vector<gfx::DWORD>({1, 0, gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_ONE, 0}));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d.vc[27][k], 1.0f);
  // Register 24 carries the camera position, here z = -10 from LookFrom, with w = 1.
  EXPECT_EQ(d.vc[24][2], -10.0f);
  EXPECT_EQ(d.vc[24][3], 1.0f);
  // M: rows are R's columns times (2, 2, 0.5), then the position.
  const float M[16] = {0, 0, -2, 0, 0, 2, 0, 0, 0.5f, 0, 0, 0, 3, 4, 50, 1};
  // The registers hold M transposed: register c is column c of M and its component is the row.
  // Register 0 is therefore (0, 0, 0.5, 3), with the x position last.
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(d.vc[c][row], M[row * 4 + c]);
  // N: the same with the inverse scales and no translation.
  EXPECT_FLOAT_EQ(d.vc[5][0], -0.5f);  // row 0, column 2: -1 / 2
  EXPECT_FLOAT_EQ(d.vc[3][2], 2.0f);   // row 2, column 0: 1 / 0.5
  EXPECT_FLOAT_EQ(d.vc[3][3], 0.0f);   // no translation
  float wvp[16];
  MulMatrix4Transposed(ViewProjMatrix, M, wvp);  // absolute, not camera-relative
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(d.vc[20 + i / 4][i % 4], wvp[i], 1e-4f);
  EXPECT_EQ(FrameTriangleCount, 12u);
}

// The sphere test uses the model radius times the larger of the two scales. At z = -1.5 r, scales
// 2 and 0.5 give a sphere of 2 r that reaches 0.5 r in front of the camera, so it is drawn. Scales
// 0.5 and 1.4 give 1.4 r, which ends 0.1 r behind it; adding the scales (1.9) would wrongly draw
// that one. The model has two groups, so index 2 is the first invalid one. A zero scale has no
// inverse for the normal matrix.
TEST_F(FlameTest, FlamesAreCulledWithTheirLargerScale) {
  LoadFlame();
  const float r = ModelTable[FlameModel]->Radius;
  ASSERT_GT(r, 1.0f);
  struct Case {
    const char* name;
    float a, b, z;
    int group;
    bool shadow;
    int triangles;
  } cases[] = {
      {"behind, reached by twice the radius", 2.0f, 0.5f, -1.5f * r, 0, false, 12},
      {"behind, beyond the radius", 1.0f, 1.0f, -1.5f * r, 0, false, 0},
      {"behind, beyond the length", 0.5f, 1.4f, -1.5f * r, 0, false, 0},
      {"beyond the far limit", 1.0f, 1.0f, 15361.0f, 0, false, 0},
      {"group index equal to the group count", 1.0f, 1.0f, 50.0f, 2, false, 0},
      {"negative group index", 1.0f, 1.0f, 50.0f, -1, false, 0},
      {"no width", 0.0f, 1.0f, 50.0f, 0, false, 0},
      {"shadow view", 1.0f, 1.0f, 50.0f, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LookFrom replaces the whole view record, which also clears the shadow settings of an earlier
    // case.
    LookFrom(0, 0, 0);
    if (c.shadow) ShadowView(1000, 1000, 100);
    capture_.Clear();
    BeginModelDrawing();
    BeginFlameDrawing();
    EXPECT_EQ(DrawFlame(kIdentity3, c.group, c.a, c.b, 0, 0, c.z), c.triangles);
    EndModelDrawing();
    EXPECT_EQ(capture_.draws.size(), c.triangles ? 1u : 0u);
  }
}

// The flame's states and program bypass the model cache; a model drawn
// after the flames in the same bracket gets its own back.
TEST_F(FlameTest, ModelAfterTheFlamesDrawsWithItsOwnStates) {
  LoadFlame();
  const int box = LoadBoxes("box", {GroupSpec{}});
  BeginModelDrawing();
  // This first draw fills the cache with the box's states. The same box follows the flame, so a
  // cache left unaware of the flame's changes would take them as still set and send nothing.
  Draw(box, 0, 0, 60);
  BeginFlameDrawing();
  DrawFlame(kIdentity3, 0, 1, 1, 0, 0, 50);
  Draw(box, 0, 0, 60);
  EndModelDrawing();
  ASSERT_EQ(capture_.draws.size(), 3u);
  const DrawSnapshot& d = capture_.draws[2];
  EXPECT_EQ(d.vs, 4);
  EXPECT_EQ(d.ps, 49);
  EXPECT_EQ(std::vector<gfx::DWORD>({d.blend, d.alphaTest, d.src, d.dest, d.zwrite}),
            std::vector<gfx::DWORD>({0, 0, gfx::D3DBLEND_ONE, gfx::D3DBLEND_ZERO, 1}));
  EXPECT_EQ(d.streams[0], ModelTable[box]->VertexBuffer);
}

class BannerTest : public DrawTest {};

// Alpha rises linearly from 64 at distance 50 to 255 at 750 and is clamped outside that range.
// Distance 400 is halfway, which gives 159.
TEST(BannerQuadTest, CornersScrollAndFadeWithDistance) {
  const float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float at[3] = {0, 0, 0};
  BannerVertex v[4];
  struct Case {
    float distance;
    uint32_t alpha;
  } cases[] = {{0, 64}, {50, 64}, {400, 159}, {750, 255}, {1000, 255}};
  for (const Case& c : cases) {
    const float eye[3] = {0, 0, -c.distance};
    BuildBannerQuad(frame, at, -10, 10, eye, 1.25f, v);
    EXPECT_EQ(v[0].Colour >> 24, c.alpha) << c.distance;
    EXPECT_EQ(v[3].Colour & 0xFFFFFFu, 0xFFFFFFu);
  }
  // Across the frame's first column from left to right, 40 up its second;
  // the scroll is frac(1.25) * 2.
  const float want[4][7] = {{-10, 0, 0, 0.5f, 4, 0, 1},
                            {-10, 40, 0, 0.5f, 0, 0, 0},
                            {10, 40, 0, 2.5f, 0, 1, 0},
                            {10, 0, 0, 2.5f, 4, 1, 1}};
  // The vertices are those of the last distance case; distance changes only the alpha, not the
  // corners or coordinates.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].Position[0], want[i][0]);
    EXPECT_FLOAT_EQ(v[i].Position[1], want[i][1]);
    EXPECT_FLOAT_EQ(v[i].Position[2], want[i][2]);
    EXPECT_FLOAT_EQ(v[i].Uv0[0], want[i][3]);
    EXPECT_FLOAT_EQ(v[i].Uv0[1], want[i][4]);
    EXPECT_FLOAT_EQ(v[i].Uv1[0], want[i][5]);
    EXPECT_FLOAT_EQ(v[i].Uv1[1], want[i][6]);
  }
  // A turned frame: across is its first column, up its second.
  const float turned[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  // The first column is (0, 1, 0) and the second (-1, 0, 0). Corner 2 is the right end, 5 across
  // and 40 up, and so lands at (-40, 5). The eye on the banner itself, distance 0, is valid input.
  BuildBannerQuad(turned, at, 0, 5, at, 0.0f, v);
  EXPECT_FLOAT_EQ(v[2].Position[0], -40.0f);
  EXPECT_FLOAT_EQ(v[2].Position[1], 5.0f);
}

TEST_F(BannerTest, BannerDrawsBlendedWithoutCullingAndRestoresTheCullMode) {
  struct Case {
    uint8_t mirror, shadow;
    gfx::DWORD after;
  } cases[] = {{0, 0, gfx::D3DCULL_CCW}, {1, 0, gfx::D3DCULL_CW}, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mirror));
    LookFrom(0, 0, 0);
    if (c.shadow) ShadowView(1000, 1000, 100);
    // Set after LookFrom, which would reset it.
    view_.Mirror = c.mirror;
    capture_.Clear();
    BeginModelDrawing();
    SetModelBlendKind(kBlendAdditive);  // an additive group before: fog colour cleared
    // Written straight to the device, behind the model code's back. The fog check below can then
    // pass only if the banner really sends the colour again.
    const float poison[4] = {7, 7, 7, 7};
    DeviceD3D->SetPixelShaderConstantF(29, poison, 1);
    // The mode before the draw is CCW in each case, yet the mirrored view must end with CW: the
    // mode put back follows from the view's mirror flag, not from what was set before.
    DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    DrawBillboardQuad(kIdentity3, 0, 0, 100, -10, 10);
    gfx::DWORD cull = 0;
    // Read before EndModelDrawing, so that the value is the one the banner draw itself left.
    DeviceD3D->GetRenderState(gfx::D3DRS_CULLMODE, &cull);
    EndModelDrawing();
    if (c.shadow) {
      EXPECT_TRUE(capture_.draws.empty());
      continue;
    }
    EXPECT_EQ(cull, c.after);
    ASSERT_EQ(capture_.draws.size(), 1u);
    const DrawSnapshot& d = capture_.draws[0];
    EXPECT_FALSE(d.indexed);
    EXPECT_EQ(d.primitives, 2u);
    EXPECT_EQ(d.vs, 14);
    EXPECT_EQ(d.decl, 9);
    EXPECT_EQ(d.ps, 39);
    EXPECT_EQ(d.cull, gfx::DWORD(gfx::D3DCULL_NONE));
    EXPECT_EQ(d.textures[0], GlobalTextures[kTexZiel]);
    EXPECT_EQ(std::vector<gfx::DWORD>({d.blend, d.alphaTest, d.src, d.dest, d.zwrite}),
              std::vector<gfx::DWORD>({1, 0, gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_INVSRCALPHA, 0}));
    // The first texture's v coordinate runs up to 4, so it has to repeat.
    for (int s = 0; s < 3; ++s) EXPECT_EQ(d.addressV[s], gfx::DWORD(gfx::D3DTADDRESS_WRAP));
    EXPECT_FLOAT_EQ(d.pc[29][0], FogColR);  // leaving the additive kind restored it
    // Registers 16 to 19 hold the plain view-projection matrix, with no world matrix multiplied
    // in.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d.vc[16 + i / 4][i % 4], ViewProjMatrixT[i]);
    EXPECT_EQ(FrameTriangleCount, 2u);
    // The count adds up over draws and LookFrom does not reset it, so the next case needs a fresh
    // start.
    FrameTriangleCount = 0;
  }
}

// The banner binds a pixel shader outside the model classes, so the cached class must become -1.
// If it stayed 1, the second box, also of class 1, would look already bound and be drawn with the
// banner's shader.
TEST_F(BannerTest, BannerLeavesTheCacheAtKindOneWithNoPixelClass) {
  const int box = LoadBoxes("box", {GroupSpec{}});
  BeginModelDrawing();
  Draw(box, 0, 0, 60);
  EXPECT_EQ(ModelStateCache.PixelClass, 1);
  DrawBillboardQuad(kIdentity3, 0, 0, 100, -10, 10);
  EXPECT_EQ(ModelStateCache.BlendKind, 1);
  EXPECT_EQ(ModelStateCache.PixelClass, -1);
  EXPECT_EQ(ModelStateCache.AddressMode, 0x11);
  // The model after it binds its pixel shader again.
  Draw(box, 0, 0, 60);
  EndModelDrawing();
  ASSERT_EQ(capture_.draws.size(), 3u);
  EXPECT_EQ(capture_.draws[2].ps, 49);
}

}  // namespace
