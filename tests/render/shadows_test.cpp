// Cascaded shadows and the environment cube on the null device: split
// distances, the light basis with its fallbacks, the boxes, projections and
// texture matrices of one view worked out by hand, the constants, the
// atlas's passes and the cube's schedule of faces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/settings.h"
#include "render/camera.h"
#include "render/render_hooks.h"
#include "render/shader_tables.h"
#include "render/shadows.h"
#include "render/targets.h"
#include "render_fixture.h"
#include "state/scenario_light.h"
#include "state/views.h"

namespace {

using namespace render_fixture;

class ShadowTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    saved_ = g_RenderHooks;
    std::memcpy(sun_, SunDirection, sizeof sun_);
    // View 0 at the origin looking along +z: near 1, a window 2 x 1.5.
    ViewRecord& v = Views[0];
    CurrentView = &v;
    std::memset(v.CamPos, 0, sizeof v.CamPos);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(v.CamRot, identity, sizeof identity);
    v.ProjDist = 1.0f;
    v.WindowW = 2.0f;
    v.WindowH = 1.5f;
  }
  void TearDown() override {
    g_RenderHooks = saved_;
    std::memcpy(SunDirection, sun_, sizeof sun_);
    ShadowCastingFlag = false;
    ShadowsFlag = false;
    ResetEnvCubeSchedule();
    Views[0].WatchedCar = -1;
    RendererTest::TearDown();
  }
  void Sun(float x, float y, float z) {
    SunDirection[0] = x;
    SunDirection[1] = y;
    SunDirection[2] = z;
  }

  RenderHooks saved_;
  float sun_[3];
};

// What the device holds now (the references the getters add are dropped).
gfx::DWORD RenderStateNow(gfx::D3DRENDERSTATETYPE state) {
  gfx::DWORD value = 0;
  DeviceD3D->GetRenderState(state, &value);
  return value;
}
gfx::Surface* TargetNow() {
  gfx::Surface* target = nullptr;
  DeviceD3D->GetRenderTarget(0, &target);
  if (target) target->Release();
  return target;
}
gfx::BaseTexture* TextureNow(gfx::DWORD sampler) {
  gfx::BaseTexture* texture = nullptr;
  DeviceD3D->GetTexture(sampler, &texture);
  if (texture) texture->Release();
  return texture;
}

void ExpectVec(const float* got, std::initializer_list<float> want, const char* what) {
  int i = 0;
  for (float w : want) EXPECT_NEAR(got[i++], w, 1e-4f) << what << "[" << i - 1 << "]";
}

TEST_F(ShadowTest, SplitsFollowTheNearPlane) {
  ComputeShadowCascades();
  ExpectVec(ShadowSplits, {1, 151, 601, 2401, 9601}, "near 1");
  Views[0].ProjDist = 7000.0f;
  ComputeShadowCascades();
  ExpectVec(ShadowSplits, {7000, 7150, 7600, 9400, 16384}, "near 7000");
}

// The sun straight overhead, the camera along +z: the light travels along
// -y; right = l x f = (-1, 0, 0), up = l x right = (0, 0, -1). In light
// space a point (x, y, z) is (-x, -z, -y).
TEST_F(ShadowTest, FirstCascadeWorkedOutByHand) {
  Sun(0, 1, 0);
  ComputeShadowCascades();
  const ShadowCascadeRecord& c = ShadowCascades[0];
  ExpectVec(c.Light, {0, -1, 0}, "light");
  ExpectVec(c.Right, {-1, 0, 0}, "right");
  ExpectVec(c.Up, {0, 0, -1}, "up");
  // Corners at depth 1 (x +-1, y +-0.75) and 151 (x +-151, y +-113.25).
  ExpectVec(c.BoxMin, {-151, -151, 113.25f - 16384}, "box min");
  ExpectVec(c.BoxMax, {151, -1, 113.25f}, "box max");
  // The camera: the box's middle in x and y on its light side.
  ExpectVec(c.CameraPos, {0, 16384 - 113.25f, 76}, "camera");
  EXPECT_NEAR(c.Projection[0], 2.0f / 302, 1e-7f);
  EXPECT_NEAR(c.Projection[5], 2.0f / 150, 1e-7f);
  EXPECT_NEAR(c.Projection[10], 1.0f / 16384, 1e-9f);
  EXPECT_EQ(c.Projection[15], 1.0f);
  EXPECT_EQ(c.Projection[14], 0.0f);
  // u = (x_l + 151) / 604, v = (-1 - y_l) / 300, depth = (z_l - zmin) / 16384,
  // each with half a texel of the 256-texel atlas on u and v.
  const float half = 0.5f / 256.0f;
  ExpectVec(c.TexMatrix, {-0.5f / 302, 0, 0, 0.25f + half}, "u row");
  ExpectVec(c.TexMatrix + 4, {0, 0, 0.5f / 150, -0.5f / 150 + half}, "v row");
  ExpectVec(c.TexMatrix + 8, {0, -1.0f / 16384, 0, (16384 - 113.25f) / 16384}, "depth row");
  // A point on the ground 100 ahead maps into the left half of the first
  // quadrant's width, between the depths of the box.
  const float p[4] = {0, 0, 100, 1};
  const float u = p[0] * c.TexMatrix[0] + p[1] * c.TexMatrix[1] + p[2] * c.TexMatrix[2] + c.TexMatrix[3];
  const float v = p[0] * c.TexMatrix[4] + p[1] * c.TexMatrix[5] + p[2] * c.TexMatrix[6] + c.TexMatrix[7];
  EXPECT_NEAR(u, 0.25f + half, 1e-5f);
  EXPECT_NEAR(v, 99.0f / 300 + half, 1e-5f);
  // The middle of each slice lands in its cascade's quadrant: odd cascades
  // on the right, 2 and 3 below.
  for (int k = 0; k < kShadowCascades; ++k) {
    const float* m = ShadowCascades[k].TexMatrix;
    const float z = (ShadowSplits[k] + ShadowSplits[k + 1]) * 0.5f;
    const float pu = z * m[2] + m[3], pv = z * m[6] + m[7];
    EXPECT_EQ(pu >= 0.5f, (k & 1) != 0) << k;
    EXPECT_EQ(pv >= 0.5f, (k & 2) != 0) << k;
    EXPECT_GT(pu - ((k & 1) ? 0.5f : 0.0f), 0.0f) << k;
    EXPECT_LT(pv - ((k & 2) ? 0.5f : 0.0f), 0.5f) << k;
  }
}

TEST_F(ShadowTest, ConstantsOfTheView) {
  Sun(0, 1, 0);
  ViewRecord& v = Views[0];
  v.CamPos[0] = 10;
  v.CamPos[1] = 20;
  v.CamPos[2] = 30;
  v.ProjDist = 3.0f;
  ComputeShadowCascades();
  float c[16];
  DeviceD3D->GetVertexShaderConstantF(32, c, 4);
  ExpectVec(c, {1, 0, 0, -10, 0, 1, 0, -20, 0, 0, 1, -30, 0, 0, 0, 1}, "ShadowMtx");
  DeviceD3D->GetVertexShaderConstantF(36, c, 1);
  ExpectVec(c, {0, -1, 0, 0}, "ShadowDir");
  DeviceD3D->GetPixelShaderConstantF(35, c, 1);
  ExpectVec(c, {1.0f / 150, -3.0f / 150, 0.5f, 1}, "SelCascade");
  // With these values the pixel program's cascade, 0.5 log2(z / 150 - n / 150)
  // + 1 cut to a whole number, changes at the split distances.
  for (int k = 1; k < kShadowCascades; ++k) {
    const float z = ShadowSplits[k] + 0.01f;
    EXPECT_EQ(int(0.5f * std::log2(z * c[0] + c[1]) + 1.0f), k) << "depth " << z;
  }
  float mats[48];
  DeviceD3D->GetPixelShaderConstantF(36, mats, 12);
  for (int k = 0; k < kShadowCascades; ++k)
    EXPECT_EQ(std::memcmp(mats + k * 12, ShadowCascades[k].TexMatrix, 12 * sizeof(float)), 0) << k;
}

// Light parallel to the camera's axis: the basis falls back to (l.y, 0,
// -l.x), and to (1, 0, 0) when that is zero too.
TEST_F(ShadowTest, LightAlongTheViewUsesTheFallbackBasis) {
  struct Case {
    float sun[3];
    float forward[3];
    float right[3];
    float up[3];
  };
  const Case cases[] = {
      {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},    // light (0, 0, 1) along +z
      {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},  // looking down, sun above
  };
  for (const Case& k : cases) {
    Sun(k.sun[0], k.sun[1], k.sun[2]);
    ViewRecord& v = Views[0];
    // A rotation whose third column is the forward axis.
    float r[3] = {1, 0, 0}, u[3];
    if (k.forward[1] != 0.0f) {
      u[0] = 0, u[1] = 0, u[2] = 1;
    } else {
      u[0] = 0, u[1] = 1, u[2] = 0;
    }
    for (int i = 0; i < 3; ++i) {
      v.CamRot[i * 3 + 0] = r[i];
      v.CamRot[i * 3 + 1] = u[i];
      v.CamRot[i * 3 + 2] = k.forward[i];
    }
    ComputeShadowCascades();
    ExpectVec(ShadowCascades[0].Right, {k.right[0], k.right[1], k.right[2]}, "right");
    ExpectVec(ShadowCascades[0].Up, {k.up[0], k.up[1], k.up[2]}, "up");
  }
}

// The atlas: four quadrant viewports on the shadow targets, colour writes
// off, the scenario drawn per cascade only while the casting flag is set,
// then the atlas on sampler 7 and view 0 back.
std::vector<ViewRecord> g_Cascades;
std::vector<gfx::D3DVIEWPORT9> g_Viewports;
int g_Prepared = 0, g_Dropped = 0;

TEST_F(ShadowTest, AtlasDrawsFourQuadrants) {
  g_Cascades.clear();
  g_Viewports.clear();
  g_Prepared = g_Dropped = 0;
  g_RenderHooks.prepareCarModelsForView = [] { ++g_Prepared; };
  g_RenderHooks.dropOneFrameGlows = [] { ++g_Dropped; };
  g_RenderHooks.drawScenario = [] {
    g_Cascades.push_back(*CurrentView);
    gfx::D3DVIEWPORT9 vp;
    DeviceD3D->GetViewport(&vp);
    g_Viewports.push_back(vp);
    EXPECT_EQ(RenderStateNow(gfx::D3DRS_COLORWRITEENABLE), 0u);
    EXPECT_EQ(TargetNow(), ShadowColorTarget);
  };
  Sun(-1, 0.75f, -0.25f);
  RenderShadowAtlas();
  EXPECT_TRUE(g_Cascades.empty()) << "nothing is cast without the flag";
  EXPECT_EQ(CurrentView, &Views[0]);

  ShadowCastingFlag = true;
  RenderShadowAtlas();
  ASSERT_EQ(g_Cascades.size(), 4u);
  EXPECT_EQ(g_Prepared, 4);
  EXPECT_EQ(g_Dropped, 4);
  const gfx::DWORD half = 128;  // ShadowMapSize 256
  for (int c = 0; c < 4; ++c) {
    const ViewRecord& v = g_Cascades[size_t(c)];
    EXPECT_EQ(v.ShadowPass, 1);
    EXPECT_EQ(std::memcmp(v.CamAltPos, ShadowCascades[c].CameraPos, sizeof v.CamAltPos), 0);
    EXPECT_EQ(std::memcmp(v.CamPrevPos, v.CamAltPos, sizeof v.CamAltPos), 0)
        << "culled from the light camera";
    EXPECT_FLOAT_EQ(v.WindowW, ShadowCascades[c].BoxMax[0] - ShadowCascades[c].BoxMin[0]);
    EXPECT_FLOAT_EQ(v.OrthoHeight, ShadowCascades[c].BoxMax[1] - ShadowCascades[c].BoxMin[1]);
    EXPECT_EQ(g_Viewports[size_t(c)].X, (c & 1) ? half : 0u);
    EXPECT_EQ(g_Viewports[size_t(c)].Y, (c & 2) ? half : 0u);
    EXPECT_EQ(g_Viewports[size_t(c)].Width, half);
  }
  EXPECT_EQ(RenderStateNow(gfx::D3DRS_COLORWRITEENABLE), 15u);
  EXPECT_EQ(TextureNow(7), ShadowMapTexture);
  float c[4];
  DeviceD3D->GetPixelShaderConstantF(18, c, 1);
  ExpectVec(c, {1.0f / 256, 1.0f / 256, 256, 256}, "atlas size");
  DeviceD3D->GetVertexShaderConstantF(38, c, 1);
  ExpectVec(c, {ShadowCascades[0].Light[0], ShadowCascades[0].Light[1], ShadowCascades[0].Light[2], 0},
            "ShadowMode after the atlas");
  EXPECT_EQ(TargetNow(), BackBufferSurface);
}

// The cube's faces: all six after a race load, then by EnvMode two or three
// per frame in the order +X, -X, -Y, +Z, -Z, +Y; nothing without the car.
std::vector<gfx::Surface*> g_Faces;
std::vector<float> g_FaceForward;

TEST_F(ShadowTest, EnvironmentCubeFaceSchedule) {
  g_Faces.clear();
  g_FaceForward.clear();
  g_RenderHooks.drawScenario = [] {
    g_Faces.push_back(TargetNow());
    const ViewRecord& v = *CurrentView;
    EXPECT_EQ(v.EnvPass, 1);
    EXPECT_FLOAT_EQ(ProjectionMatrix[0], 1.0f);
    EXPECT_FLOAT_EQ(ProjectionMatrix[5], 1.0f);
    EXPECT_FLOAT_EQ(ProjectionMatrix[10], 16384.0f / (16384.0f - 0.5f));
    EXPECT_FLOAT_EQ(ProjectionMatrix[14], -0.5f * 16384.0f / (16384.0f - 0.5f));
    EXPECT_FLOAT_EQ(v.CamPos[0], 100.0f);
    g_FaceForward.push_back(v.CamRot[2] + 2 * v.CamRot[5] + 4 * v.CamRot[8]);
  };
  auto faceOf = [](gfx::D3DCUBEMAP_FACES f) {
    gfx::Surface* s = nullptr;
    EnvCubeTarget->GetCubeMapSurface(f, 0, &s);
    if (s) s->Release();
    return s;
  };
  ASSERT_NE(EnvCubeTarget, nullptr);
  EnvMode = 1;
  UpdateDynamicEnvMap();
  EXPECT_TRUE(g_Faces.empty()) << "no watched car";

  g_RenderHooks.carPosition = [](int index, float* p) {
    if (index != 2) return false;
    p[0] = 100, p[1] = 5, p[2] = -20;
    return true;
  };
  Views[0].WatchedCar = 2;
  ShadowsFlag = true;
  UpdateDynamicEnvMap();
  ASSERT_EQ(g_Faces.size(), 6u);
  const gfx::D3DCUBEMAP_FACES order[6] = {gfx::D3DCUBEMAP_FACE_POSITIVE_X, gfx::D3DCUBEMAP_FACE_NEGATIVE_X,
                                          gfx::D3DCUBEMAP_FACE_NEGATIVE_Y, gfx::D3DCUBEMAP_FACE_POSITIVE_Z,
                                          gfx::D3DCUBEMAP_FACE_NEGATIVE_Z, gfx::D3DCUBEMAP_FACE_POSITIVE_Y};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g_Faces[size_t(k)], faceOf(order[k])) << k;
  // Each camera looks along its face's axis (forward x + 2y + 4z).
  EXPECT_EQ(g_FaceForward, (std::vector<float>{1, -1, -2, 4, -4, 2}));
  EXPECT_FALSE(ShadowsFlag) << "no shadows in the reflection";
  gfx::BOOL b = 1;
  DeviceD3D->GetPixelShaderConstantB(1, &b, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(EnvCubeNextFace, 0);
  EXPECT_EQ(CurrentView, &Views[0]);

  // EnvMode 1: pairs over three frames.
  for (int frame = 0; frame < 3; ++frame) {
    g_Faces.clear();
    UpdateDynamicEnvMap();
    ASSERT_EQ(g_Faces.size(), 2u) << frame;
    EXPECT_EQ(g_Faces[0], faceOf(order[2 * frame]));
    EXPECT_EQ(g_Faces[1], faceOf(order[2 * frame + 1]));
  }
  EXPECT_EQ(EnvCubeNextFace, 0);
  // EnvMode 2: three at a time; 3: all six every frame.
  EnvMode = 2;
  g_Faces.clear();
  UpdateDynamicEnvMap();
  UpdateDynamicEnvMap();
  EXPECT_EQ(g_Faces.size(), 6u);
  EXPECT_EQ(g_Faces[3], faceOf(order[3]));
  EnvMode = 3;
  g_Faces.clear();
  UpdateDynamicEnvMap();
  EXPECT_EQ(g_Faces.size(), 6u);
  // A race load starts over with all six.
  EnvMode = 1;
  ResetEnvCubeSchedule();
  g_Faces.clear();
  UpdateDynamicEnvMap();
  EXPECT_EQ(g_Faces.size(), 6u);
  EXPECT_EQ(RenderStateNow(gfx::D3DRS_COLORWRITEENABLE), 15u);
}

}  // namespace
