// The colour pass per group: material constants, blend kinds and their
// states, textures and address modes, and the state cache that sends a
// state only when it changes.
#include <cmath>

#include "draw_fixture.h"
#include "frame/random.h"

namespace {

using namespace model_fixture;

// The fixture adds nothing to its base. Its tests load small box models, draw them between
// BeginModelDrawing and EndModelDrawing, and compare the device state recorded in capture_.draws.
// The MaterialConstantsTest cases use no fixture, since they call BuildMaterialConstants on a
// plain array.
class NodePassTest : public DrawTest {};

// Fields not set here are zero, so a test that sets one word sees no effect from the others.
// RegistersFromTheMaterial depends on these six numbers for its expected values from c[28] on.
MoxMaterial DefaultMaterial() {
  MoxMaterial m{};
  m.SpecSize[0] = 79;
  m.SpecSize[1] = 10;
  m.SpecSize[2] = 50;
  m.Fresnel[0] = 97;
  m.Fresnel[1] = 50;
  m.Fresnel[2] = 80;
  return m;
}

TEST(MaterialConstantsTest, RegistersFromTheMaterial) {
  MoxMaterial m = DefaultMaterial();
  m.Diffuse = 0xFF8000;
  m.Ambient = 0x000080;
  m.XSpecular = 0x010203;
  m.FallOff[0] = 30;
  m.FallOff[1] = 5;
  // Ten registers of four floats: c[i] is component i % 4 of register i / 4, so c[6] is the blue
  // of c1 and c[27] is the w of c6.
  float c[40];
  BuildMaterialConstants(c, m, false);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], g_GammaTable[0x80]);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);  // opaque: fully opaque whatever the alpha word
  EXPECT_FLOAT_EQ(c[6], g_GammaTable[0x80]);
  EXPECT_FLOAT_EQ(c[7], 0.5f);
  EXPECT_FLOAT_EQ(c[24], g_GammaTable[1]);  // XSpecular in c6
  EXPECT_FLOAT_EQ(c[26], g_GammaTable[3]);
  // The default specular sizes and Fresnel words.
  EXPECT_NEAR(c[28], 50.30389f, 1e-4f);
  EXPECT_FLOAT_EQ(c[29], 1.1f);
  EXPECT_FLOAT_EQ(c[30], 3.5f);
  EXPECT_FLOAT_EQ(c[31], 0.0f);
  // FallOff[0] is a percentage: 30 gives 0.3 here and its complement 0.7 in the next component.
  EXPECT_FLOAT_EQ(c[32], 0.3f);
  EXPECT_FLOAT_EQ(c[33], 0.7f);
  EXPECT_FLOAT_EQ(c[34], 1.0f);
  // Fresnel[0] and Fresnel[2] are percentages too: 97 and 80 give 0.97 * 0.8, and the next
  // component takes the remainder, (1 - 0.97) * 0.8.
  EXPECT_FLOAT_EQ(c[36], 0.97f * 0.8f);
  EXPECT_NEAR(c[37], 0.03f * 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(c[38], 10.0f);
  EXPECT_FLOAT_EQ(c[39], 0.8f);

  // Alpha counts transparency in percent, so 30 leaves an opacity of 1 - 0.30 = 0.7 and 100 leaves
  // 0. Blend kind 0 ignores the word, while the alpha-tested kind 4 obeys it.
  struct Case {
    int blend;
    int16_t alpha;
    float opacity;
  } cases[] = {{0, 30, 1.0f}, {1, 30, 0.7f}, {3, 0, 1.0f}, {4, 100, 0.0f}};
  for (const Case& k : cases) {
    m.Class[2] = uint8_t(k.blend);
    m.Alpha = k.alpha;
    BuildMaterialConstants(c, m, false);
    EXPECT_FLOAT_EQ(c[3], k.opacity) << k.blend;
  }
}

TEST(MaterialConstantsTest, TheGlowWordLightsTheLamp) {
  MoxMaterial m = DefaultMaterial();
  // Only bits 16..23 carry the level; glass broken or not.
  struct Case {
    uint32_t glow;
    // The level is the byte divided by 255, without the gamma table the colours go through. In the
    // last case the bits around 16..23 are set and those bits are clear, so the level must be 0.
    float level;
  } cases[] = {{0, 0.0f}, {0xFFu << 16, 1.0f}, {0x80u << 16, 128.0f / 255.0f}, {0xFF00FFFFu, 0.0f}};
  float c[40];
  for (const Case& k : cases) {
    m.Glow = k.glow;
    for (bool broken : {false, true}) {
      BuildMaterialConstants(c, m, broken);
      EXPECT_FLOAT_EQ(c[27], k.level) << std::hex << k.glow;
    }
  }
}

TEST(MaterialConstantsTest, BrokenGlassIsWhiteWithAGreyAmbient) {
  MoxMaterial m = DefaultMaterial();
  m.Diffuse = 0x203040;
  m.Specular = 0xFFFFFF;
  m.MaterialFlags = kMaterialShatteredGlass;
  float c[40];
  BuildMaterialConstants(c, m, true);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(c[k], 1.0f);
    EXPECT_FLOAT_EQ(c[4 + k], g_GammaTable[64]);
    // Registers c2 to c6 lose their colour, including the white Specular set above, which would
    // otherwise show in c2.
    for (int r = 2; r < 7; ++r) EXPECT_FLOAT_EQ(c[r * 4 + k], 0.0f) << r;
  }
  for (int r = 1; r < 6; ++r) EXPECT_FLOAT_EQ(c[r * 4 + 3], 0.5f);
  EXPECT_FLOAT_EQ(c[27], 0.0f);  // no glow
  // Unbroken, or not a shattered-glass material: its own colours.
  BuildMaterialConstants(c, m, false);
  EXPECT_FLOAT_EQ(c[0], g_GammaTable[0x20]);
  // The glass look needs both the material flag and the broken argument. With the flag cleared,
  // the white Specular is back in c2 although broken is true.
  m.MaterialFlags = 0;
  BuildMaterialConstants(c, m, true);
  EXPECT_FLOAT_EQ(c[8], 1.0f);
}

// The order of the five values must match the constants below: blend enable, alpha test, source
// factor, destination factor, depth write.
std::vector<gfx::DWORD> States(const DrawSnapshot& d) {
  return {d.blend, d.alphaTest, d.src, d.dest, d.zwrite};
}
// With blending off the factors are still expected at ONE and ZERO. Only the opaque and
// alpha-tested sets write depth; the three blended sets leave it alone.
const std::vector<gfx::DWORD> kOpaque = {0, 0, gfx::D3DBLEND_ONE, gfx::D3DBLEND_ZERO, 1};
const std::vector<gfx::DWORD> kBlended = {1, 0, gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_INVSRCALPHA, 0};
const std::vector<gfx::DWORD> kPremultiplied = {1, 0, gfx::D3DBLEND_ONE, gfx::D3DBLEND_INVSRCALPHA, 0};
const std::vector<gfx::DWORD> kAdditive = {1, 0, gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_ONE, 0};
const std::vector<gfx::DWORD> kAlphaTested = {0, 1, gfx::D3DBLEND_ONE, gfx::D3DBLEND_ZERO, 1};

// The pixel shader index is 48 plus the shader class, whatever the blend kind. A fade below 1
// turns opaque and alpha-tested groups into ordinary blended ones with the fade as opacity, even
// when untextured, where an unfaded blended group would be premultiplied. Additive groups keep
// their states and only take the opacity.
TEST_F(NodePassTest, BlendKindsShaderClassesAndFade) {
  struct Case {
    const char* name;
    int blend, shaderClass;
    float fade;
    std::vector<gfx::DWORD> states;
    int ps;
    float opacity;  // c0.w
  } cases[] = {
      {"opaque", 0, 1, 1.0f, kOpaque, 49, 1.0f},
      {"alpha-blended", 1, 2, 1.0f, kBlended, 50, 1.0f},
      {"alpha-blended untextured: premultiplied", 1, 0, 1.0f, kPremultiplied, 48, 1.0f},
      {"premultiplied", 2, 7, 1.0f, kPremultiplied, 55, 1.0f},
      {"additive", 3, 3, 1.0f, kAdditive, 51, 1.0f},
      {"alpha-tested", 4, 5, 1.0f, kAlphaTested, 53, 1.0f},
      {"opaque fading out", 0, 1, 0.5f, kBlended, 49, 0.5f},
      {"alpha-tested fading out", 4, 1, 0.25f, kBlended, 49, 0.25f},
      {"untextured opaque fading out", 0, 0, 0.5f, kBlended, 48, 0.5f},
      {"additive fading out", 3, 1, 0.5f, kAdditive, 49, 0.5f},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A model name of its own for every case, with one group. The model is freed at the end of the
    // loop body.
    const int slot = LoadBoxes("k" + std::to_string(n++), {GroupSpec{c.shaderClass, c.blend}});
    ASSERT_GE(slot, 0);
    // Drops the draws of the previous case, so that the size check and draws[0] below concern this
    // case alone.
    capture_.Clear();
    BeginModelDrawing();
    Draw(slot, 0, 0, 100, 1.0f, -1, nullptr, c.fade);
    EndModelDrawing();
    ASSERT_EQ(capture_.draws.size(), 1u);
    const DrawSnapshot& d = capture_.draws[0];
    EXPECT_EQ(States(d), c.states);
    EXPECT_EQ(d.ps, c.ps);
    EXPECT_EQ(d.member, 1);
    EXPECT_FLOAT_EQ(d.pc[0][3], c.opacity);
    EXPECT_FLOAT_EQ(d.pc[29][0], c.blend == 3 ? 0.0f : FogColR);  // additive light fades to nothing
    FreeModel(slot, true);
  }
}

TEST_F(NodePassTest, ShadowsFlagPicksTheFirstMemberOfThePair) {
  const int slot = LoadBoxes("box", {GroupSpec{}});
  ShadowsFlag = true;
  BeginModelDrawing();
  Draw(slot, 0, 0, 100);
  EndModelDrawing();
  // The flag is a global, so it is put back before the assertions: a failing ASSERT leaves the
  // test at once and would carry it into later tests.
  ShadowsFlag = false;
  ASSERT_EQ(capture_.draws.size(), 1u);
  EXPECT_EQ(capture_.draws[0].ps, 49);
  EXPECT_EQ(capture_.draws[0].member, 0);
}

TEST_F(NodePassTest, GroupsOfClassEightAndAboveAreNotDrawn) {
  // 255 is tested beside the boundary value 8 because read as a signed byte it would be -1 and
  // pass a plain "below 8" check.
  const int slot = LoadBoxes("box", {GroupSpec{8, 0}, GroupSpec{1, 0}, GroupSpec{255, 0}});
  BeginModelDrawing();
  Draw(slot, 0, 0, 100);
  EndModelDrawing();
  EXPECT_EQ(Groups(slot), Names({"g1"}));
}

TEST_F(NodePassTest, TexturesAndAddressModesOfTheMaterial) {
  // The materials name .tga files, but the files on disk are .PTX under Tex. They must exist
  // before LoadBoxes runs, or the second material would have no textures of its own on stages 1
  // and 2.
  WriteTexture("Tex/bump.PTX");
  WriteTexture("Tex/detail.PTX");
  // The last GroupSpec value packs the address modes, U in the low four bits and V in the high
  // four. 0x31 gives wrap for U and clamp for V; 0x02 gives mirror for U, and its zero high half
  // gives border for V. The same pair goes to all three stages.
  const int textured =
      LoadBoxes("box", {GroupSpec{1, 0, 0, nullptr, 0x31}, GroupSpec{1, 0, 0, "wood.tga", 0x02}},
                [](testsupport::MoxFile&, testsupport::MtlFile& mtl) {
                  mtl.materials[1].tex2Name = "bump.tga";
                  mtl.materials[1].tex3Name = "detail.tga";
                });
  ASSERT_GE(textured, 0);
  const MoxMaterial& wood = ModelTable[textured]->Materials[1];
  ASSERT_NE(wood.Texture[1], nullptr);
  BeginModelDrawing();
  Draw(textured, 0, 0, 100);
  EndModelDrawing();
  ASSERT_EQ(capture_.draws.size(), 2u);
  // Missing textures: white on stages 0 and 2, the flat grey one on stage 1.
  const DrawSnapshot& bare = capture_.draws[0];
  EXPECT_EQ(bare.textures[0], SolidWhiteTexture);
  EXPECT_EQ(bare.textures[1], FlatNormalTexture);
  EXPECT_EQ(bare.textures[2], SolidWhiteTexture);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(bare.addressU[s], gfx::DWORD(gfx::D3DTADDRESS_WRAP));
    EXPECT_EQ(bare.addressV[s], gfx::DWORD(gfx::D3DTADDRESS_CLAMP));
  }
  const DrawSnapshot& d = capture_.draws[1];
  EXPECT_EQ(d.textures[0], wood.Texture[0]);
  EXPECT_EQ(d.textures[1], wood.Texture[1]);
  EXPECT_EQ(d.textures[2], wood.Texture[2]);
  EXPECT_EQ(d.addressU[2], gfx::DWORD(gfx::D3DTADDRESS_MIRROR));
  EXPECT_EQ(d.addressV[2], gfx::DWORD(gfx::D3DTADDRESS_BORDER));
}

// After every draw the test puts wrong values into the device behind the
// cache's back: a state the next draw finds still wrong was not sent again.
TEST_F(NodePassTest, StateCacheSendsOnlyWhatChanged) {
  // The groups are ordered so that neighbours differ in chosen ways: g1 changes only the texture,
  // g2 the blend kind, g3 nothing, and g4 the shader class, blend kind and address modes together.
  const int slot = LoadBoxes("box", {GroupSpec{1, 0, 0, "a.tga", 0x11}, GroupSpec{1, 0, 0, "b.tga", 0x11},
                                     GroupSpec{1, 3, 0, "a.tga", 0x11}, GroupSpec{1, 3, 0, "a.tga", 0x11},
                                     GroupSpec{2, 1, 0, "a.tga", 0x33}});
  ASSERT_GE(slot, 0);
  ModelDrawPass = 0;
  const float poison[4] = {7, 7, 7, 7};
  // The calls go straight to the device, so the renderer's cache still believes its own values are
  // set. 77 and 99 are not valid values for these states, so finding them in a snapshot proves
  // that nothing was sent.
  capture_.afterDraw = [&](size_t) {
    DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 77);
    DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLEND, 77);
    DeviceD3D->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, 99);
    DeviceD3D->SetPixelShader(nullptr);
    DeviceD3D->SetPixelShaderConstantF(29, poison, 1);
  };
  BeginModelDrawing();
  Draw(slot, 0, 0, 100);
  EndModelDrawing();
  capture_.afterDraw = nullptr;
  ASSERT_EQ(Groups(slot), Names({"g0", "g1", "g2", "g3", "g4"}));
  // Each row is what the draw of that group finds. A ps of -1 means the null shader set by the
  // hook is still bound: g2 and g3 keep class 1, so the cache sends no shader, while g4 moves to
  // class 2 and gets 50.
  struct Want {
    gfx::DWORD blend, dest, addressU;
    int ps;
    float fog;
  } want[] = {
      {0, gfx::D3DBLEND_ZERO, gfx::D3DTADDRESS_WRAP, 49, FogColR},  // everything is sent at first
      {77, 77, 99, -1, 7},                                          // the same kind, class and flags
      {1, gfx::D3DBLEND_ONE, 99, -1, 0},                            // additive: states, fog colour cleared
      {77, 77, 99, -1, 7},  // additive again: the zero fog colour once
      {1, gfx::D3DBLEND_INVSRCALPHA, gfx::D3DTADDRESS_CLAMP, 50, FogColR},  // leaving it restores the fog
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const DrawSnapshot& d = capture_.draws[i];
    EXPECT_EQ(d.blend, want[i].blend);
    EXPECT_EQ(d.dest, want[i].dest);
    EXPECT_EQ(d.addressU[0], want[i].addressU);
    EXPECT_EQ(d.ps, want[i].ps);
    EXPECT_FLOAT_EQ(d.pc[29][0], want[i].fog);
    // Textures and material constants are set for every group.
    EXPECT_NE(d.textures[0], nullptr);
    EXPECT_FLOAT_EQ(d.pc[0][0], g_GammaTable[0x80]);
  }
}

TEST_F(NodePassTest, AmbientConstantsAreSentOncePerBracket) {
  const int slot = LoadBoxes("box", {GroupSpec{}, GroupSpec{}});
  const float poison[4] = {9, 9, 9, 9};
  // Register c10 is overwritten after every draw, so a 9 in a later snapshot shows that the
  // ambient constants were not sent again.
  capture_.afterDraw = [&](size_t) { DeviceD3D->SetPixelShaderConstantF(10, poison, 1); };
  BeginModelDrawing();
  EXPECT_TRUE(AmbientSent);
  Draw(slot, 0, 0, 100);
  // Someone used the registers in between and said so.
  AmbientSent = false;
  Draw(slot, 0, 0, 100);
  EndModelDrawing();
  capture_.afterDraw = nullptr;
  // Two groups in each of two Draw calls. Indices 0 and 2 are the first groups after a send; 1 and
  // 3 still see the overwritten register.
  ASSERT_EQ(capture_.draws.size(), 4u);
  EXPECT_FLOAT_EQ(capture_.draws[0].pc[10][0], AmbObLR * AmbLObj);
  EXPECT_FLOAT_EQ(capture_.draws[1].pc[10][0], 9.0f);
  EXPECT_FLOAT_EQ(capture_.draws[2].pc[10][0], AmbObLR * AmbLObj);
  EXPECT_FLOAT_EQ(capture_.draws[3].pc[10][0], 9.0f);
}

// A blend kind outside the five kinds from a material file is drawn opaque
// (and said so) instead of indexing past the states table.
TEST_F(NodePassTest, UnknownBlendKindFromTheMaterialFileIsDrawnOpaque) {
  // The kind is kept in a byte, so -1 comes back as 255 in the log line.
  const int slot = LoadBoxes("odd", {GroupSpec{1, 9}, GroupSpec{1, -1}});
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(LogHas("blend kind 9 is not one of 0..4; drawn opaque"));
  EXPECT_TRUE(LogHas("blend kind 255 is not one of 0..4; drawn opaque"));
  const MoxModel& m = *ModelTable[slot];
  EXPECT_EQ(BlendKind(m.Materials[0]), kBlendOpaque);
  // Both groups count as opaque already at load time, not just when they are drawn.
  EXPECT_EQ(m.OpaqueGroups, 2);
  BeginModelDrawing();
  Draw(slot, 0, 0, 100);
  EndModelDrawing();
  ASSERT_EQ(capture_.draws.size(), 2u);
  EXPECT_EQ(States(capture_.draws[0]), kOpaque);

  // A material changed after loading (the vegetation's own) is drawn opaque too.
  ModelTable[slot]->Materials[1].Class[2] = 200;
  capture_.Clear();
  ModelDrawPass = 1;
  BeginModelDrawing();
  Draw(slot, 0, 0, 100);
  EndModelDrawing();
  ASSERT_EQ(capture_.draws.size(), 2u);
  EXPECT_EQ(States(capture_.draws[1]), kOpaque);
}

TEST_F(NodePassTest, DepthPassBindsItsProgramsByKind) {
  // One group for each way through the depth pass: opaque, alpha-tested with and without a
  // texture, blended, and a class above 7. The last two must leave no draw.
  const int slot = LoadBoxes("box", {GroupSpec{1, 0}, GroupSpec{1, 4, 0, "fence.tga", 0x33}, GroupSpec{1, 4},
                                     GroupSpec{1, 1}, GroupSpec{9, 0}});
  ASSERT_GE(slot, 0);
  ShadowView(1000, 1000, 100);
  BeginModelDrawing();
  Draw(slot, 0, 0, 100);
  EndModelDrawing();
  // Transparent groups cast no shadow; class 8 and above are not drawn.
  ASSERT_EQ(Groups(slot), Names({"g0", "g1", "g2"}));
  const MoxModel& m = *ModelTable[slot];
  struct Want {
    int vs, ps;
  } want[] = {{7, 26}, {8, 27}, {8, 27}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DrawSnapshot& d = capture_.draws[i];
    EXPECT_EQ(d.vs, want[i].vs);
    EXPECT_EQ(d.ps, want[i].ps);
    EXPECT_EQ(d.decl, 7);
    EXPECT_EQ(States(d), kOpaque);  // alpha test is the program's own
  }
  EXPECT_EQ(capture_.draws[1].textures[0], m.Materials[1].Texture[0]);
  EXPECT_EQ(capture_.draws[1].addressU[0], gfx::DWORD(gfx::D3DTADDRESS_CLAMP));
  EXPECT_EQ(capture_.draws[1].addressU[1], gfx::DWORD(gfx::D3DTADDRESS_WRAP));  // stage 0 only
  // The camera-relative matrix is taken from the light camera.
  view_.CamAltPos[0] = 50;
  capture_.Clear();
  BeginModelDrawing();
  Draw(slot, 0, 0, 100);
  EndModelDrawing();
  float relative[16], wvp[16];
  // The box stands at (0, 0, 100) and the camera is now at x = 50, so the relative position is
  // (-50, 0, 100). The temporary array lives until the end of this statement, long enough for the
  // call.
  ModelWorldMatrix(kIdentity3, 1.0f, std::array<float, 3>{-50, 0, 100}.data(), relative);
  MulMatrix4Transposed(ViewProjRelMatrix, relative, wvp);
  // The matrix fills vertex constants c20 to c23, four floats each: element 5 is the y of c21.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(capture_.draws[0].vc[20 + i / 4][i % 4], wvp[i]);
}

TEST_F(NodePassTest, TrianglesAreCounted) {
  const int slot = LoadBoxes("box", {GroupSpec{}, GroupSpec{1, 1}});
  BeginModelDrawing();
  Draw(slot, 0, 0, 100);
  EndModelDrawing();
  EXPECT_EQ(FrameTriangleCount, 24u);  // two boxes of 12
  ASSERT_EQ(capture_.draws.size(), 2u);
  EXPECT_EQ(capture_.draws[1].primitives, 12u);
  // The second group starts after the indices of the first: 12 triangles of 3.
  EXPECT_EQ(capture_.draws[1].start, 36u);
}

}  // namespace
