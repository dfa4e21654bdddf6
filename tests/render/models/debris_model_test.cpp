// The explosion debris model: what its loader accepts, the pieces' flight
// and spin, their matrices at an age, the one draw of a burst, and the
// table's slots.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "draw_capture.h"
#include "model_fixture.h"
#include "render/models/debris_model.h"
#include "render/models/model_draw.h"
#include "state/views.h"
#include "world/effects/debris_bursts.h"

namespace {

using model_fixture::ModelTest;
using testsupport::MoxFile;

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr float kPi = 3.14159265f;

// `pieces` boxes, each its own node; piece 0 is offset by (1, 0, 0) and
// piece 1 turned 90 degrees about y.
MoxFile DebrisFile(int pieces) {
  MoxFile f;
  const float origin[3] = {0, 0, 0}, half[3] = {0.5f, 0.2f, 0.3f};
  for (int i = 0; i < pieces; ++i) {
    testsupport::AppendBox(f, origin, half, 0);
    const float offset[3] = {i == 0 ? 1.0f : 0.0f, 0, 0};
    f.nodes.push_back(testsupport::MakeNode("Piece", int16_t(i), 1, offset));
    if (i > 0) f.nodes[size_t(i) - 1].nextSibling = int16_t(i);
  }
  if (pieces > 1) {
    float* l = f.nodes[1].local;
    l[0] = 0, l[2] = 1, l[8] = -1, l[10] = 0;  // 90 degrees about y
  }
  f.materialIds = {7};
  return f;
}

class DebrisModelTest : public ModelTest {
 protected:
  void TearDown() override {
    for (int i = 0; i < kDebrisModelSlots; ++i) FreeDebrisModel(i);
    ModelTest::TearDown();
  }
  void WriteDebris(const MoxFile& f, int blend = 0, int shaderClass = 1) {
    WriteMox("stdstuff/truemmer.mox", f);
    model_fixture::MtlFile mtl;
    mtl.materials = {model_fixture::TexturedMaterial(7, "truemmer.tga", blend)};
    mtl.materials[0].matClass = std::array<int, 4>{0, shaderClass, blend, 0};
    WriteMtl("stdstuff/truemmer.MTL", mtl);
    WriteTexture("stdstuff/Textures/truemmer.PTX");
  }
  // The draws `draw` makes in one scene on the null device.
  template <class Draw>
  std::vector<model_fixture::DrawSnapshot> Captured(Draw draw) {
    model_fixture::DrawCapture capture;
    capture.Attach(Null());
    ResetModelDrawState();
    DeviceD3D->BeginScene();
    draw();
    DeviceD3D->EndScene();
    capture.Detach();
    return capture.draws;
  }
};

TEST_F(DebrisModelTest, RejectedFiles) {
  struct Case {
    const char* what;
    MoxFile file;
  } cases[] = {
      {"65 pieces", DebrisFile(65)},
      {"two materials",
       [] {
         MoxFile f = DebrisFile(2);
         f.materialIds = {7, 8};
         return f;
       }()},
      {"32-bit indices",
       [] {
         MoxFile f = DebrisFile(2);
         f.versionWord |= 1;
         return f;
       }()},
      {"version below 0x200",
       [] {
         MoxFile f = DebrisFile(2);
         f.versionWord = 0x01FF0000;
         return f;
       }()},
      {"no pieces",
       [] {
         MoxFile f = DebrisFile(1);
         f.nodeCount = 0;
         return f;
       }()},
      {"a group past the vertices",
       [] {
         MoxFile f = DebrisFile(2);
         f.groups[1].lastVertex = 999;
         return f;
       }()},
      {"a piece's groups past the groups",
       [] {
         MoxFile f = DebrisFile(2);
         f.nodes[1].groupCount = 5;
         return f;
       }()},
      {"cut short",
       [] {
         MoxFile f = DebrisFile(2);
         f.nodeCount = 3;
         return f;
       }()},
  };
  for (const Case& c : cases) {
    WriteDebris(c.file);
    EXPECT_EQ(LoadDebrisModel(), -1) << c.what;
    EXPECT_EQ(ModelDebrisCount, 0) << c.what;
  }
  EXPECT_EQ(LiveTextures(), 0);
}

TEST_F(DebrisModelTest, PiecesFlyAndSpinFromTheirNodes) {
  WriteDebris(DebrisFile(3));
  const int d = LoadDebrisModel();
  ASSERT_EQ(d, 0);
  const DebrisModel& m = *ModelDebrisTable[d];
  EXPECT_EQ(m.PieceCount, 3);
  EXPECT_EQ(m.TriangleCount, 36);
  EXPECT_EQ(m.PieceVelocity[0][0], 50.0f);  // an offset of 1 flies at 50 units per second
  EXPECT_NEAR(m.PieceSpin[1][1], kPi / 2 * 5, 1e-5f);
  EXPECT_NEAR(m.PieceSpin[1][0], 0, 1e-6f);
  EXPECT_EQ(m.PieceSpin[0][1], 0.0f);
  EXPECT_NE(m.Material.Texture[0], nullptr);

  // At age 0 a piece sits at the centre turned only by O; at age 1 the
  // flying one is 50 along x and has fallen 30 (gravity 12 x 2.5).
  float rows[3 * 3 * 4];
  ASSERT_EQ(DebrisPieceMatrices(m, kIdentity, 10, 20, 30, 1, 0, rows), 9);
  EXPECT_EQ(rows[3], 10.0f);
  EXPECT_EQ(rows[7], 20.0f);
  EXPECT_EQ(rows[0], 1.0f);
  DebrisPieceMatrices(m, kIdentity, 10, 20, 30, 1, 1, rows);
  EXPECT_NEAR(rows[3], 60, 1e-4f);
  EXPECT_NEAR(rows[7], 20 - 30, 1e-4f);
  EXPECT_NEAR(rows[11], 30, 1e-4f);
  // The orientation turns the flight; the scale stretches it and the pieces.
  const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  DebrisPieceMatrices(m, turned, 0, 0, 0, 2, 1, rows);
  EXPECT_NEAR(rows[11], 100, 1e-4f);
  EXPECT_NEAR(rows[2], 2, 1e-5f);
}

TEST_F(DebrisModelTest, ABurstIsOneDraw) {
  WriteDebris(DebrisFile(3));
  ASSERT_EQ(LoadDebrisModel(), 0);
  const auto draws = Captured([] {
    DrawExplosionDebris(0, kIdentity, 0, 0, 0, 1, 0.5f, 1);
    DrawExplosionDebris(0, kIdentity, 0, 0, 0, 1, 0.5f, 0.5f);
    Views[0].ShadowPass = 1;
    DrawExplosionDebris(0, kIdentity, 0, 0, 0, 1, 0.5f, 1);  // nothing in the shadow view
    Views[0].ShadowPass = 0;
    DrawExplosionDebris(1, kIdentity, 0, 0, 0, 1, 0.5f, 1);  // a free slot
    DrawExplosionDebris(-1, kIdentity, 0, 0, 0, 1, 0.5f, 1);
  });
  ASSERT_EQ(draws.size(), 2u);
  const model_fixture::DrawSnapshot& opaque = draws[0];
  EXPECT_EQ(opaque.vs, 13);
  EXPECT_EQ(opaque.decl, 8);
  EXPECT_EQ(opaque.ps, 48 + 1);
  EXPECT_EQ(opaque.primitives, 36u);
  EXPECT_EQ(opaque.strides[0], 40u);
  EXPECT_EQ(opaque.blend, 0u);
  EXPECT_EQ(opaque.vc[29][0], 0.0f);  // no tunnel light
  // Fading out: blended, with the opacity halved.
  const model_fixture::DrawSnapshot& faded = draws[1];
  EXPECT_EQ(faded.blend, 1u);
  EXPECT_EQ(faded.zwrite, 0u);
  EXPECT_FLOAT_EQ(faded.pc[0][3], opaque.pc[0][3] * 0.5f);
  // The piece matrices from register 64 on.
  float sent[4];
  Null()->GetVertexShaderConstantF(64 + 3, sent, 1);  // piece 1, row 0
  float rows[9 * 4];
  DebrisPieceMatrices(*ModelDebrisTable[0], kIdentity, 0, 0, 0, 1, 0.5f, rows);
  EXPECT_EQ(sent[0], rows[12]);
  EXPECT_EQ(sent[3], rows[15]);
}

// A burst is drawn whole for two seconds, then its alpha falls to 0 over its
// last second: the material's alpha times 3 - age, blended while it fades.
TEST_F(DebrisModelTest, BurstsFadeOverTheirLastSecond) {
  WriteDebris(DebrisFile(2));
  ASSERT_EQ(LoadDebrisModel(), 0);
  const float at[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  auto drawnAt = [&](float age) {
    ClearDebrisBursts();
    AddDebrisBurst(at, still, kIdentity, 1);
    AgeDebrisBursts(age);
    const auto draws = Captured(DrawDebrisBursts);
    EXPECT_EQ(draws.size(), 1u) << age;
    return draws.empty() ? model_fixture::DrawSnapshot{} : draws[0];
  };
  const model_fixture::DrawSnapshot whole = drawnAt(1.0f);
  const float alpha = whole.pc[0][3];
  ASSERT_GT(alpha, 0.0f);
  EXPECT_EQ(drawnAt(2.0f).pc[0][3], alpha) << "still whole at two seconds";
  struct Case {
    float age, fade;
  };
  for (const Case& c : {Case{2.5f, 0.5f}, Case{2.9f, 0.1f}}) {
    const model_fixture::DrawSnapshot d = drawnAt(c.age);
    EXPECT_NEAR(d.pc[0][3], alpha * c.fade, 1e-5f) << c.age;
    EXPECT_EQ(d.blend, 1u) << c.age;
  }
  ClearDebrisBursts();
}

TEST_F(DebrisModelTest, AMaterialBeyondTheModelProgramsIsNotDrawn) {
  WriteDebris(DebrisFile(2), 0, 8);
  ASSERT_EQ(LoadDebrisModel(), 0);
  EXPECT_TRUE(Captured([] { DrawExplosionDebris(0, kIdentity, 0, 0, 0, 1, 0.5f, 1); }).empty());
}

TEST_F(DebrisModelTest, AFullTableRefusesTheNextModel) {
  WriteDebris(DebrisFile(1));
  for (int i = 0; i < kDebrisModelSlots; ++i) ASSERT_EQ(LoadDebrisModel(), i);
  EXPECT_EQ(LoadDebrisModel(), -1);
  EXPECT_EQ(ModelDebrisCount, kDebrisModelSlots);
}

TEST_F(DebrisModelTest, FreeingTheOnlyModelEmptiesTheTable) {
  WriteDebris(DebrisFile(2));
  ASSERT_EQ(LoadDebrisModel(), 0);
  ASSERT_EQ(LoadDebrisModel(), 1);
  EXPECT_EQ(ModelDebrisTable[1]->Material.Texture[0], ModelDebrisTable[0]->Material.Texture[0]);  // shared
  FreeDebrisModel(0);
  EXPECT_EQ(ModelDebrisCount, 2);
  EXPECT_EQ(LoadDebrisModel(), 0);  // the free slot below the count
  FreeDebrisModel(1);
  FreeDebrisModel(0);
  FreeDebrisModel(0);
  EXPECT_EQ(ModelDebrisCount, 0);
  EXPECT_EQ(LiveTextures(), 0);
  EXPECT_EQ(LoadDebrisModel(), 0);
}

}  // namespace
