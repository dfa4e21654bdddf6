// DrawModel on the null device: culling, the pass filter, the node walks of
// the colour and depth passes with their transforms and constants, pose
// variants, the damage overlay, marker glows and SetNodeTransform.
#include <cmath>
#include <cstring>

#include "draw_fixture.h"

namespace {

using namespace model_fixture;
using testsupport::MoxFile;
using testsupport::MtlFile;

class ModelDrawTest : public DrawTest {};

// ---- Culling ---------------------------------------------------------------------

struct CullCase {
  const char* name;
  bool shadow;
  float x, y, z, scale;
  bool drawn;
};

TEST_F(ModelDrawTest, CullingAgainstTheViewAndTheFarLimit) {
  const int slot = LoadBoxes("box", {GroupSpec{}});  // radius sqrt(3)
  ASSERT_GE(slot, 0);
  const CullCase cases[] = {
      {"ahead", false, 0, 0, 100, 1, true},
      {"just inside the far limit", false, 0, 0, 15359, 1, true},
      {"beyond the far limit", false, 0, 0, 15361, 1, false},
      {"behind, sphere still reaches the eye", false, 0, 0, -1, 1, true},
      {"behind", false, 0, 0, -5, 1, false},
      {"behind but scaled up", false, 0, 0, -15, 10, true},
      {"right of the view", false, 200, 0, 100, 1, false},
      {"touching the right plane", false, 101.5f, 0, 100, 1, true},
      {"above the view", false, 0, 140, 100, 1, false},
      // Shadow box 200 x 100 around the light camera; size culling factor 10
      // drops a model of radius sqrt(3) beyond 1732 units.
      {"shadow: inside", true, 0, 0, 100, 1, true},
      {"shadow: beyond the right edge", true, 150, 0, 0, 1, false},
      {"shadow: touching the right edge", true, 101, 0, 0, 1, true},
      {"shadow: beyond the top edge", true, 0, 60, 0, 1, false},
      {"shadow: small and far", true, 0, 0, 1800, 1, false},
      {"shadow: small and nearer", true, 0, 0, 1700, 1, true},
      {"shadow: large and far", true, 0, 0, 1800, 10, true},
  };
  for (const CullCase& c : cases) {
    SCOPED_TRACE(c.name);
    LookFrom(0, 0, 0);
    if (c.shadow) ShadowView(200, 100, 10);
    capture_.Clear();
    BeginModelDrawing();
    Draw(slot, c.x, c.y, c.z, c.scale);
    EndModelDrawing();
    EXPECT_EQ(capture_.draws.size(), c.drawn ? 1u : 0u);
  }
}

// ---- Pass filter -------------------------------------------------------------------

TEST_F(ModelDrawTest, PassFilterDrawsOnlyTheKindsOfTheLevelPass) {
  const int opaque = LoadBoxes("opaque", {GroupSpec{1, 0}, GroupSpec{1, 4}});
  const int mixed = LoadBoxes("mixed", {GroupSpec{1, 0}, GroupSpec{1, 1}, GroupSpec{1, 3}});
  const int clear = LoadBoxes("clear", {GroupSpec{1, 2}});
  ASSERT_GE(clear, 0);
  struct Case {
    int pass;
    int slot;
    bool scratched;
    std::vector<std::string> groups;
  } cases[] = {
      {0, mixed, false, Names({"g0", "g1", "g2"})},
      {1, mixed, false, Names({"g0"})},
      {2, mixed, false, Names({"g1", "g2"})},
      {1, opaque, false, Names({"g0", "g1"})},
      {2, opaque, false, Names({})},
      {1, clear, false, Names({})},
      {2, clear, false, Names({"g0"})},
      // The scratched flag takes the model into the transparent pass (its
      // overlay needs a damage stream, which this model has not).
      {2, opaque, true, Names({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pass " << c.pass << " slot " << c.slot);
    ModelTable[c.slot]->Scratched = c.scratched;
    ModelDrawPass = c.pass;
    capture_.Clear();
    BeginModelDrawing();
    Draw(c.slot, 0, 0, 100);
    EndModelDrawing();
    EXPECT_EQ(Groups(c.slot), c.groups);
    ModelTable[c.slot]->Scratched = 0;
  }
}

// ---- Node walks -----------------------------------------------------------------------

class NodeWalkTest : public ModelDrawTest {
 protected:
  // Root(g0) -> Arm(g1, control kind 1, 10 up) -> Hand(g2); Arm's siblings:
  // Group (no groups) -> Hidden(g3), then Tail(g4, control kind 1).
  // `bake` as BakeTopLevelNodes.
  int LoadTree(bool bake = true, const std::function<void(MoxFile&)>& edit = {}) {
    BakeTopLevelNodes = bake;
    return LoadBoxes("tree", std::vector<GroupSpec>(5), [&](MoxFile& f, MtlFile&) {
      const float up[3] = {0, 10, 0};
      f.nodes = {testsupport::MakeNode("Root", 0, 1),   testsupport::MakeNode("Arm", 1, 1, up),
                 testsupport::MakeNode("Group", -1, 0), testsupport::MakeNode("Hand", 2, 1),
                 testsupport::MakeNode("Hidden", 3, 1), testsupport::MakeNode("Tail", 4, 1)};
      f.nodes[0].firstChild = 1;
      f.nodes[1].parent = 0;
      f.nodes[1].firstChild = 3;
      f.nodes[1].nextSibling = 2;
      f.nodes[1].words[3] = 1;
      f.nodes[2].parent = 0;
      f.nodes[2].firstChild = 4;
      f.nodes[2].nextSibling = 5;
      f.nodes[3].parent = 1;
      f.nodes[4].parent = 2;
      f.nodes[5].parent = 0;
      f.nodes[5].words[3] = 1;
      if (edit) edit(f);
    });
  }
};

TEST_F(NodeWalkTest, ColourAndDepthPassesWalkTheSameNodes) {
  const int tree = LoadTree();
  ASSERT_GE(tree, 0);
  NodeControl none[6] = {};
  NodeControl hideArm[6] = {};
  hideArm[1].Flags = kNodeHidden;
  NodeControl hideTail[6] = {};
  hideTail[5].Flags = kNodeHidden;
  NodeControl hideHand[6] = {};  // Hand has control kind 0: its record is not read
  hideHand[3].Flags = kNodeHidden;
  struct Case {
    const char* name;
    int start;
    const NodeControl* controls;
    std::vector<std::string> groups;
  } cases[] = {
      {"whole model; a node without groups hides its children", -1, nullptr, Names({"g0", "g1", "g2", "g4"})},
      {"zero controls", -1, none, Names({"g0", "g1", "g2", "g4"})},
      {"hidden node: its subtree goes, its sibling stays", -1, hideArm, Names({"g0", "g4"})},
      {"hidden last sibling", -1, hideTail, Names({"g0", "g1", "g2"})},
      {"control kind 0 ignores its record", -1, hideHand, Names({"g0", "g1", "g2", "g4"})},
      {"start node 1: its subtree, not its siblings", 1, nullptr, Names({"g1", "g2"})},
      {"start node without groups", 2, nullptr, Names({})},
      {"start at a leaf", 3, nullptr, Names({"g2"})},
      {"start node beyond the nodes", 6, nullptr, Names({})},
  };
  for (bool shadow : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (shadow ? " (depth pass)" : ""));
      LookFrom(0, 0, 0);
      if (shadow) ShadowView(1000, 1000, 100);
      capture_.Clear();
      BeginModelDrawing();
      Draw(tree, 0, 0, 100, 1, c.start, c.controls);
      EndModelDrawing();
      EXPECT_EQ(Groups(tree), c.groups);
      for (const DrawSnapshot& d : capture_.draws) {
        EXPECT_EQ(d.vs, shadow ? 7 : 4);
        EXPECT_EQ(d.decl, shadow ? 7 : 6);
        EXPECT_EQ(d.ps, shadow ? 26 : 49);
      }
    }
}

// The world matrix a node's draw sent: WorldMtx c0..2 hold the transposed
// rows, so element (r, c) of the matrix is register c, component r.
void SentWorld(const DrawSnapshot& d, float* world) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) world[r * 4 + c] = d.vc[c][r];
  world[3] = world[7] = world[11] = 0.0f;
  world[15] = 1.0f;
}

void ExpectMatrixNear(const float* a, const float* b, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

TEST_F(NodeWalkTest, NodeConstantsFollowTheHierarchyAndTheControls) {
  const int tree = LoadTree(false);
  ASSERT_GE(tree, 0);
  NodeControl controls[6] = {};
  controls[1].Angles[0] = 0.5f;
  controls[5].Angles[1] = 0.25f;  // with the flag below: the y scale
  controls[5].Angles[2] = 3.0f;
  controls[5].Flags = kNodeScaleY;
  LookFrom(5, 0, 0);
  BeginModelDrawing();
  Draw(tree, 0, 0, 100, 2.0f, -1, controls);
  EndModelDrawing();
  ASSERT_EQ(Groups(tree), Names({"g0", "g1", "g2", "g4"}));

  float w[16];
  ModelWorldMatrix(kIdentity3, 2.0f, std::array<float, 3>{0, 0, 100}.data(), w);
  const MoxModel& m = *ModelTable[tree];
  // Arm: its local matrix turned first by its angles, then the model's.
  float turn[16], local[16], arm[16];
  MatrixFromEuler4(turn, 0.5f, 0.0f, 0.0f);
  MulMatrix4(m.Nodes[1].Local, turn, local);
  MulMatrix4(w, local, arm);
  float sent[16];
  SentWorld(capture_.draws[1], sent);
  ExpectMatrixNear(sent, arm, 1e-4f);
  EXPECT_NEAR(arm[13], 20.0f, 1e-4f);  // 10 up in the node, scaled by 2
  // Hand inherits Arm's world.
  float hand[16];
  MulMatrix4(arm, m.Nodes[3].Local, hand);
  SentWorld(capture_.draws[2], sent);
  ExpectMatrixNear(sent, hand, 1e-4f);
  // Tail: flag bit 1 turns about x and z only and scales the y row.
  float tail[16];
  MatrixFromEuler4(turn, 0.0f, 0.0f, 3.0f);
  for (int k = 4; k < 7; ++k) turn[k] *= 0.25f;
  MulMatrix4(m.Nodes[5].Local, turn, local);
  MulMatrix4(w, local, tail);
  SentWorld(capture_.draws[3], sent);
  ExpectMatrixNear(sent, tail, 1e-4f);

  // WorldMtxRaw: the normalised rotation; WorldViewProjMtx: relative to the camera.
  const DrawSnapshot& d = capture_.draws[1];
  float rotation[16];
  RotationPart4(rotation, arm);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.vc[3 + c][r], rotation[r * 4 + c], 1e-5f);
  float relative[16], wvp[16];
  std::memcpy(relative, arm, sizeof relative);
  relative[12] -= 5.0f;
  MulMatrix4Transposed(ViewProjRelMatrix, relative, wvp);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(d.vc[20 + i / 4][i % 4], wvp[i], 1e-4f);
  // The node matrices of a model without a damage overlay are left as the
  // load made them.
  EXPECT_NEAR(m.Nodes[1].World[13], 10.0f, 1e-5f);
}

TEST_F(NodeWalkTest, AutomaticAnimationSwingsEachObjectInItsOwnPhase) {
  const int tree = LoadTree(false, [](MoxFile& f) {
    const float swing[6] = {0.0f, 1.0f, 0.0f, 0.0f, -0.5f, 0.5f};
    for (auto& n : f.nodes) std::memcpy(n.swing, swing, sizeof swing);
  });
  ASSERT_GE(tree, 0);
  const MoxModel& m = *ModelTable[tree];
  struct Case {
    int replay;
    float raceClock, replayTime, z;
    float h;  // expected position in the swing range
  } cases[] = {
      {0, 0.25f, 0.0f, 100.0f, 0.5f}, {0, 0.8f, 0.0f, 100.0f, 0.4f},  // frac 0.8 -> 1.6 -> back to 0.4
      {0, 0.25f, 0.0f, 100.5f, 0.5f},  // another place: another phase (0.75 * 2 = 1.5 -> 0.5)
      {0, 0.1f, 0.0f, 100.3f, 0.8f},  {1, 5.0f, 0.1f, 100.0f, 0.2f},  // a replay swings on the replay clock
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.raceClock << " " << c.replayTime << " " << c.z);
    ReplayMode = c.replay;
    RaceClock = c.raceClock;
    ReplayTime = c.replayTime;
    capture_.Clear();
    BeginModelDrawing();
    DrawModel(tree, kIdentity3, 0, 0, c.z, 1.0f, 0.0f, nullptr, nullptr, -1, -1, true, 1.0f, false, false);
    EndModelDrawing();
    ASSERT_EQ(capture_.draws.size(), 4u);
    float w[16], turn[16], local[16], arm[16], sent[16];
    ModelWorldMatrix(kIdentity3, 1.0f, std::array<float, 3>{0, 0, c.z}.data(), w);
    MatrixFromEuler4(turn, c.h, 0.0f, -0.5f * (1.0f - c.h) + 0.5f * c.h);
    MulMatrix4(m.Nodes[1].Local, turn, local);
    MulMatrix4(w, local, arm);
    SentWorld(capture_.draws[1], sent);
    ExpectMatrixNear(sent, arm, 2e-3f);
    // The root never swings.
    SentWorld(capture_.draws[0], sent);
    ExpectMatrixNear(sent, w, 1e-5f);
  }
  ReplayMode = 0;
}

TEST_F(NodeWalkTest, SetNodeTransformPosesTheModelOrItsKickableVariant) {
  const int tree = LoadTree(false);
  ASSERT_GE(tree, 0);
  NodeControl controls[6] = {};
  controls[1].Angles[2] = 1.0f;
  const float yaw[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // model x to world -z
  const float at[3] = {10, 20, 30};
  SetNodeTransform(tree, yaw, 3.0f, at, controls, false);
  const MoxModel& m = *ModelTable[tree];
  float w[16], turn[16], local[16], arm[16];
  ModelWorldMatrix(yaw, 3.0f, at, w);
  EXPECT_FLOAT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[2], -3.0f);  // row 0 is the first column of R, scaled
  MatrixFromEuler4(turn, 0.0f, 0.0f, 1.0f);
  MulMatrix4(m.Nodes[1].Local, turn, local);
  MulMatrix4(w, local, arm);
  ExpectMatrixNear(m.Nodes[1].World, arm, 1e-4f);
  EXPECT_FLOAT_EQ(m.Nodes[1].WorldPosition[1], arm[13]);
  EXPECT_FLOAT_EQ(m.Nodes[0].WorldPosition[0], 10.0f);

  // With a kickable variant, the variant is posed and the model is not.
  WriteMox("tree_kp.mox", testsupport::MakeBoxMox(1, 1, 1));
  LoadKickableModel("tree_kp.mox", tree, "Tex", nullptr);
  ASSERT_NE(AltModelTable[tree], nullptr);
  const float before = m.Nodes[0].World[12];
  SetNodeTransform(tree, kIdentity3, 1.0f, std::array<float, 3>{-7, 0, 0}.data(), nullptr, true);
  EXPECT_FLOAT_EQ(AltModelTable[tree]->Nodes[0].WorldPosition[0], -7.0f);
  EXPECT_FLOAT_EQ(m.Nodes[0].World[12], before);
  // Nothing for a negative or empty slot.
  SetNodeTransform(-1, kIdentity3, 1.0f, at, nullptr, false);
  SetNodeTransform(tree + 1, kIdentity3, 1.0f, at, nullptr, false);
}

TEST_F(ModelDrawTest, KickableVariantIsDrawnWhenAskedForAndPresent) {
  const int crate = LoadBoxes("crate", {GroupSpec{}, GroupSpec{}});
  ASSERT_GE(crate, 0);
  auto drawnBuffer = [&](bool kickable) {
    capture_.Clear();
    BeginModelDrawing();
    DrawModel(crate, kIdentity3, 0, 0, 50, 1.0f, 0.0f, nullptr, nullptr, -1, -1, false, 1.0f, false,
              kickable);
    EndModelDrawing();
    return capture_.draws.empty() ? nullptr : capture_.draws[0].streams[0];
  };
  // Without a variant the model itself.
  EXPECT_EQ(drawnBuffer(true), ModelTable[crate]->VertexBuffer);
  WriteMox("crate_kp.mox", testsupport::MakeBoxMox(1, 1, 1));
  LoadKickableModel("crate_kp.mox", crate, "Tex", nullptr);
  ASSERT_NE(AltModelTable[crate], nullptr);
  EXPECT_EQ(drawnBuffer(true), AltModelTable[crate]->VertexBuffer);
  EXPECT_EQ(capture_.draws.size(), 1u);
  EXPECT_EQ(drawnBuffer(false), ModelTable[crate]->VertexBuffer);
  EXPECT_EQ(capture_.draws.size(), 2u);
}

// ---- Bracket and per-model constants ----------------------------------------------------

TEST_F(ModelDrawTest, BracketSetsTheViewConstantsAndPutsTheStatesBack) {
  const int slot = LoadBoxes("box", {GroupSpec{1, 1}});
  ASSERT_GE(slot, 0);
  LookFrom(1, 2, 3);
  BeginModelDrawing();
  const TunnelLight light{{0.0f, 1.0f, 0.0f}, 0x80FF4000u};
  DrawModel(slot, kIdentity3, 0, 0, 100, 1.0f, 0.0f, &light, nullptr, -1, -1, false, 1.0f, false, false);
  ASSERT_EQ(capture_.draws.size(), 1u);
  const DrawSnapshot& d = capture_.draws[0];
  EXPECT_EQ(d.vc[24][0], 1.0f);
  EXPECT_EQ(d.vc[24][2], 3.0f);
  EXPECT_EQ(d.vc[24][3], 1.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.vc[16 + i / 4][i % 4], ViewProjMatrixT[i]);
  EXPECT_FLOAT_EQ(d.vc[29][0], 1.0f);  // tunnel light colour / 255
  EXPECT_FLOAT_EQ(d.vc[29][1], 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(d.vc[29][3], 128.0f / 255.0f);
  EXPECT_EQ(d.vc[30][1], 1.0f);
  EXPECT_EQ(d.vc[30][3], 0.0f);
  EXPECT_EQ(d.pc[16][0], SunDirection[0]);
  EXPECT_FLOAT_EQ(d.pc[10][0], AmbObLR * AmbLObj);
  EXPECT_FLOAT_EQ(d.pc[11][2], AmbObHB * AmbLObj);
  EXPECT_FLOAT_EQ(d.pc[11][3], AmbLObj);
  EXPECT_EQ(d.textures[9], StaticEnvCube);  // no race cube
  gfx::DWORD v = 0;
  DeviceD3D->GetRenderState(gfx::D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 0x80u);
  DeviceD3D->GetRenderState(gfx::D3DRS_ALPHAFUNC, &v);
  EXPECT_EQ(v, gfx::DWORD(gfx::D3DCMP_GREATEREQUAL));
  DeviceD3D->GetSamplerState(0, gfx::D3DSAMP_MINFILTER, &v);
  EXPECT_EQ(v, gfx::DWORD(gfx::D3DTEXF_ANISOTROPIC));
  DeviceD3D->GetSamplerState(1, gfx::D3DSAMP_BORDERCOLOR, &v);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  DeviceD3D->GetSamplerState(9, gfx::D3DSAMP_MIPFILTER, &v);
  EXPECT_EQ(v, gfx::DWORD(gfx::D3DTEXF_POINT));
  // Without a tunnel light both registers are zero.
  Draw(slot, 0, 0, 100);
  EXPECT_EQ(capture_.draws.back().vc[29][0], 0.0f);
  EXPECT_EQ(capture_.draws.back().vc[30][1], 0.0f);

  EndModelDrawing();
  EXPECT_FALSE(AmbientSent);
  const std::pair<gfx::D3DRENDERSTATETYPE, gfx::DWORD> plain[] = {
      {gfx::D3DRS_ALPHABLENDENABLE, 0},
      {gfx::D3DRS_ALPHATESTENABLE, 0},
      {gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE},
      {gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO},
      {gfx::D3DRS_ZWRITEENABLE, 1},
  };
  for (const auto& [state, want] : plain) {
    DeviceD3D->GetRenderState(state, &v);
    EXPECT_EQ(v, want) << state;
  }
  gfx::BaseTexture* t = nullptr;
  DeviceD3D->GetTexture(0, &t);
  EXPECT_EQ(t, nullptr);

  // The race's own cube while the race uses one, not in a cube face.
  if (EnvCubeTarget) {
    RaceUsesEnvMap = 1;
    EnvMode = 1;
    for (uint8_t face : {0, 1}) {
      view_.EnvPass = face;
      capture_.Clear();
      BeginModelDrawing();
      Draw(slot, 0, 0, 100);
      EndModelDrawing();
      ASSERT_EQ(capture_.draws.size(), 1u);
      EXPECT_EQ(capture_.draws[0].textures[9], face ? static_cast<gfx::BaseTexture*>(StaticEnvCube)
                                                    : static_cast<gfx::BaseTexture*>(EnvCubeTarget));
    }
    RaceUsesEnvMap = 0;
  }
}

// ---- Pose variants ------------------------------------------------------------------------

TEST_F(ModelDrawTest, PoseVariantsBlendTheChosenVariant) {
  MoxFile f = testsupport::MakeBoxMox(1, 1, 1);
  for (int i = 1; i <= 3; ++i) WriteMox("Driver_" + std::to_string(i) + ".MOX", f);
  PoseVariantFiles = true;
  const int driver = Load("Driver");
  PoseVariantFiles = false;
  ASSERT_GE(driver, 0);
  const MoxModel& m = *ModelTable[driver];
  ASSERT_TRUE(m.HasPoseVariants);
  struct Case {
    float blend;
    int stream;
    float weight;
  } cases[] = {{-0.3f, 0, 0.3f}, {0.3f, 1, 0.3f}, {0.0f, 1, 0.0f}, {-1.0f, 0, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blend);
    capture_.Clear();
    BeginModelDrawing();
    DrawModel(driver, kIdentity3, 0, 0, 50, 1.0f, c.blend, nullptr, nullptr, -1, -1, false, 1.0f, false,
              false);
    ASSERT_EQ(capture_.draws.size(), 1u);
    const DrawSnapshot& d = capture_.draws[0];
    EXPECT_EQ(d.vs, 6);
    EXPECT_EQ(d.decl, 13);
    EXPECT_EQ(d.streams[2], m.PoseStreams[c.stream]);
    EXPECT_EQ(d.strides[2], 24u);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(d.vc[26][k], c.weight);
    // Stream 2 is unbound after the model.
    gfx::VertexBuffer* b = nullptr;
    gfx::UINT offset = 0, stride = 0;
    DeviceD3D->GetStreamSource(2, &b, &offset, &stride);
    EXPECT_EQ(b, nullptr);
    EndModelDrawing();
  }
  // Drivers cast no shadow.
  ShadowView(1000, 1000, 100);
  capture_.Clear();
  BeginModelDrawing();
  DrawModel(driver, kIdentity3, 0, 0, 50, 1.0f, 0.5f, nullptr, nullptr, -1, -1, false, 1.0f, false, false);
  EndModelDrawing();
  EXPECT_TRUE(capture_.draws.empty());
}

TEST_F(ModelDrawTest, ForeignStage2TextureIsReplacedBeforeVariantAndArmModels) {
  const int arms = LoadBoxes("arms", {GroupSpec{}});
  ASSERT_GE(arms, 0);
  ModelTable[arms]->CockpitArms = 1;
  ModelTable[arms]->Stage2Owner = 7;
  BeginModelDrawing();
  ModelStateCache.Stage2Owner = 7;  // another drawer's texture on stage 2
  Draw(arms, 0, 0, 50);
  EXPECT_EQ(ModelStateCache.Stage2Owner, -1);
  EXPECT_EQ(ModelTable[arms]->Stage2Owner, -1);
  ASSERT_EQ(capture_.draws.size(), 1u);
  EXPECT_EQ(capture_.draws[0].vs, 4);  // drawn as modelled
  EXPECT_EQ(capture_.draws[0].decl, 6);
  EndModelDrawing();

  // What stage 2 holds once the foreign texture is gone (a model whose
  // groups draw nothing leaves it there): the second of the six sky cubes.
  ASSERT_NE(SkyEnvCubes[1], nullptr);
  ModelTable[arms]->OpaqueGroups = 0;
  BeginModelDrawing();
  ModelStateCache.Stage2Owner = 7;
  Draw(arms, 0, 0, 50);
  gfx::BaseTexture* stage2 = nullptr;
  DeviceD3D->GetTexture(2, &stage2);
  EXPECT_EQ(stage2, SkyEnvCubes[1]);
  if (stage2) stage2->Release();
  EndModelDrawing();
  ShadowView(1000, 1000, 100);
  capture_.Clear();
  BeginModelDrawing();
  Draw(arms, 0, 0, 50);
  EndModelDrawing();
  EXPECT_TRUE(capture_.draws.empty());
}

// ---- Damage overlay ----------------------------------------------------------------------

class DamageOverlayTest : public ModelDrawTest {
 protected:
  void SetUp() override {
    ModelDrawTest::SetUp();
    // Paint shows dirt and scratches (class flag 4), glass does not.
    car_ = LoadBoxes("car", {GroupSpec{1, 0, 4}, GroupSpec{1, 1, 0, "glass.tga"}, GroupSpec{1, 0, 4}});
    ASSERT_GE(car_, 0);
    WriteTexture("Car/Dirt.PTX");
    WriteTexture("Car/Scratch.PTX");
    LoadCarDamageTextures(car_, "Car", false);
    ASSERT_TRUE(ModelTable[car_]->HasDamageStream);
  }
  int car_ = -1;
};

TEST_F(DamageOverlayTest, OverlayDrawsTheFlaggedGroupsOverTheBody) {
  MoxModel& m = *ModelTable[car_];
  struct Case {
    const char* name;
    int pass;
    uint8_t scratched;
    float dirt;
    std::vector<std::string> groups;
    float dirtVal;  // DirtVals .rgb
  } cases[] = {
      {"clean", 0, 0, 0.0f, Names({"g0", "g2", "g1"}), -1},
      {"dirty", 0, 0, 0.25f, Names({"g0", "g2", "g1", "g0", "g2"}), 0.5f},
      {"very dirty", 0, 0, 4.0f, Names({"g0", "g2", "g1", "g0", "g2"}), 0.8f},
      {"scratched, no dirt", 0, 1, 0.0f, Names({"g0", "g2", "g1", "g0", "g2"}), 0.0f},
      {"opaque pass: no overlay", 1, 1, 0.25f, Names({"g0", "g2"}), -1},
      {"transparent pass", 2, 1, 0.25f, Names({"g1", "g0", "g2"}), 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.Scratched = c.scratched;
    m.DirtAmount = c.dirt;
    ModelDrawPass = c.pass;
    capture_.Clear();
    BeginModelDrawing();
    Draw(car_, 0, 0, 100);
    ASSERT_EQ(Groups(car_), c.groups);
    const size_t first = c.dirtVal < 0 ? c.groups.size() : c.groups.size() - 2;
    for (size_t i = first; i < c.groups.size(); ++i) {
      const DrawSnapshot& d = capture_.draws[i];
      EXPECT_EQ(d.vs, 5);
      EXPECT_EQ(d.decl, 12);
      EXPECT_EQ(d.ps, 56);
      EXPECT_EQ(d.member, 1);  // ShadowsFlag clear
      EXPECT_EQ(d.streams[1], m.DamageStream);
      EXPECT_EQ(d.strides[1], 4u);
      EXPECT_EQ(d.textures[0], m.ScratchTexture);
      EXPECT_EQ(d.textures[1], m.DirtTexture);
      EXPECT_EQ(d.addressU[1], gfx::DWORD(gfx::D3DTADDRESS_WRAP));
      EXPECT_EQ(std::vector<gfx::DWORD>({d.blend, d.alphaTest, d.src, d.dest, d.zwrite}),
                std::vector<gfx::DWORD>({1, 0, gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_INVSRCALPHA, 0}));
      EXPECT_FLOAT_EQ(d.pc[0][0], c.dirtVal);
      EXPECT_FLOAT_EQ(d.pc[0][3], 0.9f);
      EXPECT_FLOAT_EQ(d.pc[7][3], 0.5f);
      // The overlay lies exactly on the body: the same camera-relative matrix.
      for (int k = 0; k < 16; ++k)
        EXPECT_EQ(d.vc[20 + k / 4][k % 4], capture_.draws[0].vc[20 + k / 4][k % 4]);
    }
    // Afterwards the model's program and plain states are back.
    gfx::VertexShader* vs = nullptr;
    DeviceD3D->GetVertexShader(&vs);
    EXPECT_EQ(vs, VertexShaders[4]);
    if (vs) vs->Release();
    gfx::VertexBuffer* b = nullptr;
    gfx::UINT offset = 0, stride = 0;
    DeviceD3D->GetStreamSource(1, &b, &offset, &stride);
    EXPECT_EQ(b, nullptr);
    EndModelDrawing();
  }
  // The colour pass stored the drawn pose for the overlay.
  EXPECT_FLOAT_EQ(m.Nodes[0].World[14], 100.0f);
  EXPECT_FLOAT_EQ(m.Nodes[0].WorldPosition[2], 100.0f);
}

TEST_F(DamageOverlayTest, OverlaySkipsNodesWhoseControlRecordIsNotClear) {
  ModelTable[car_]->Scratched = 1;
  ModelTable[car_]->Nodes[0].Words[3] = 2;
  NodeControl controls[1] = {};
  controls[0].Spare[1] = 1;  // read by the overlay only
  BeginModelDrawing();
  Draw(car_, 0, 0, 100, 1, -1, controls);
  EndModelDrawing();
  EXPECT_EQ(Groups(car_), Names({"g0", "g2", "g1"}));
}

// Additive groups clear the fog colour; a draw that forgets the cached kind
// must not leave the fog black for the models after it.
TEST_F(DamageOverlayTest, FogColourSurvivesTheOverlayAfterAnAdditiveGroup) {
  const int glass = LoadBoxes("pane", {GroupSpec{1, 1}});
  ASSERT_GE(glass, 0);
  ModelTable[car_]->Materials[1].Class[2] = kBlendAdditive;  // the car's glass glows
  ModelTable[car_]->Scratched = 1;
  ModelDrawPass = 2;
  BeginModelDrawing();
  Draw(car_, 0, 0, 100);
  Draw(glass, 0, 0, 90);
  EndModelDrawing();
  ASSERT_EQ(capture_.draws.size(), 4u);  // car glass, overlay x2, pane
  EXPECT_EQ(capture_.draws[0].pc[29][0], 0.0f);
  const DrawSnapshot& pane = capture_.draws[3];
  EXPECT_FLOAT_EQ(pane.pc[29][0], FogColR);
  EXPECT_FLOAT_EQ(pane.pc[29][3], FogLevel);
}

// ---- Marker glows --------------------------------------------------------------------------

class MarkerGlowTest : public ModelDrawTest {
 protected:
  void SetUp() override {
    ModelDrawTest::SetUp();
    lamps_ = LoadBoxes("lamps", {GroupSpec{}}, [](MoxFile& f, MtlFile&) {
      auto marker = [](uint32_t kind, float x, int16_t enable) {
        testsupport::MoxMarkerRecord m;
        m.kind = kind;
        m.size = 1.5f;
        m.duty = 0.25f;
        m.colour = 0x00FF8040;  // alpha 0 reads as 255
        m.enable = enable;
        m.matrix[10] = -1.0f;  // facing back along z, towards the camera
        m.matrix[12] = x;
        return m;
      };
      f.markers = {marker(7, 1, 1), marker(8, 2, 1), marker(9, 3, 1), marker(20, 4, 1), marker(7, 5, -1)};
    });
    ASSERT_GE(lamps_, 0);
  }
  // Positions (x) of the sprites in list 3.
  std::vector<float> Sprites(int list = 3) const {
    std::vector<float> xs;
    for (int16_t i = GlowSpriteLists[list].Head; i >= 0; i = GlowSprites[i].Next)
      xs.push_back(GlowSprites[i].Position[0]);
    return xs;
  }
  int lamps_ = -1;
};

TEST_F(MarkerGlowTest, LitMarkersBecomeOneFrameSprites) {
  const float turned[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};  // half a turn about y
  struct Case {
    const char* name;
    float clock;
    std::vector<float> xs;
  } cases[] = {
      {"blinker lit while frac(t) < duty", 0.1f, {-2, -4, -6}},
      {"blinker dark", 0.5f, {-2, -6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGlowSprites();
    RaceClock = c.clock;
    // Behind the camera, turned to face it; x + y + z = -100 gives the phase
    // offset 0; scale 2.
    QueueMarkerGlows(lamps_, turned, std::array<float, 3>{0, 0, -100}.data(), 2.0f, 3);
    EXPECT_EQ(Sprites(), c.xs);
  }
  const GlowSprite& s = GlowSprites[GlowSpriteLists[3].Head];
  EXPECT_EQ(s.Kind, kGlowOneFrame);
  EXPECT_EQ(s.Colour, 0xFFFF8040u);
  EXPECT_FLOAT_EQ(s.Size, 3.0f);
  EXPECT_FLOAT_EQ(s.Position[2], -100.0f);
  EXPECT_FLOAT_EQ(s.Direction[2], 1.0f);  // the marker's -z turned half around

  // The rotating marker turns twice a second from its phase angle.
  ResetGlowSprites();
  RaceClock = 0.125f;  // a quarter turn on: direction = sin(-pi/2) row 0 + cos(-pi/2) row 2
  QueueMarkerGlows(lamps_, kIdentity3, std::array<float, 3>{0, 0, 50}.data(), 1.0f, 3);
  ASSERT_EQ(Sprites(), std::vector<float>({1, 3}));
  const GlowSprite& r = GlowSprites[GlowSprites[GlowSpriteLists[3].Head].Next];
  EXPECT_NEAR(r.Direction[0], -1.0f, 1e-4f);
  EXPECT_NEAR(r.Direction[2], 0.0f, 1e-4f);
}

TEST_F(MarkerGlowTest, NoGlowsWhereTheLampModeOrTheViewSaysSo) {
  struct Case {
    const char* name;
    int lampMode, pass, startNode;
    bool shadow;
    size_t sprites;
  } cases[] = {
      {"lamp mode 3", 3, 0, -1, false, 2},
      {"lamp mode 1", 1, 0, -1, false, 2},
      {"start node 0 still glows", 3, 0, 0, false, 2},
      {"lamp mode -1", -1, 0, -1, false, 0},
      {"alpha pass", 3, 2, -1, false, 0},
      {"start node 2", 3, 0, 2, false, 0},
      {"shadow view", 3, 0, -1, true, 0},
      {"list beyond the draw lists", 4, 0, -1, false, 0},
  };
  RaceClock = 0.0f;  // at z 50 the phase offset is 0.5: the blinker is dark
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGlowSprites();
    LookFrom(0, 0, 0);
    if (c.shadow) ShadowView(1000, 1000, 100);
    ModelDrawPass = c.pass;
    BeginModelDrawing();
    Draw(lamps_, 0, 0, 50, 1.0f, c.startNode, nullptr, 1.0f, c.lampMode);
    EndModelDrawing();
    size_t n = 0;
    for (int l = 1; l <= 3; ++l) n += size_t(GlowSpriteListLength(l));
    EXPECT_EQ(n, c.sprites);
  }
}

TEST_F(MarkerGlowTest, EachObjectBlinksInItsOwnPhase) {
  // Phase offset frac((x + y + z) * 0.01): at (30, 0, 100) it is 0.3.
  const float at[3] = {30, 0, 100};
  RaceClock = 0.1f;
  QueueMarkerGlows(lamps_, kIdentity3, at, 1.0f, 3);
  EXPECT_EQ(Sprites(), std::vector<float>({31, 33}));  // frac(0.1 - 0.3) = 0.8: dark
  ResetGlowSprites();
  RaceClock = 0.45f;
  QueueMarkerGlows(lamps_, kIdentity3, at, 1.0f, 3);
  EXPECT_EQ(Sprites(), std::vector<float>({31, 32, 33}));
  // A replay blinks on the replay clock.
  ResetGlowSprites();
  ReplayMode = 1;
  ReplayTime = 0.1f;
  QueueMarkerGlows(lamps_, kIdentity3, at, 1.0f, 3);
  EXPECT_EQ(Sprites(), std::vector<float>({31, 33}));
  ReplayMode = 0;
}

}  // namespace
