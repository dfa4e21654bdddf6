// The view's projection window and matrix, its frustum side planes (built
// from the view's own projection), the clip rectangle and the HUD's virtual
// screen.
#include <gtest/gtest.h>

#include <cmath>

#include "render/camera.h"
#include "render/view_setup.h"
#include "state/views.h"

namespace {

float Dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

ViewRecord MakeView(float w, float h, float windowParam, float projDist) {
  ViewRecord v;
  v.ViewportRect[2] = w;
  v.ViewportRect[3] = h;
  v.ScreenW = w;
  v.ScreenH = h;
  v.WindowParam = windowParam;
  v.ProjDist = projDist;
  return v;
}

class ViewSetupTest : public testing::Test {
 protected:
  void TearDown() override { CurrentView = &Views[0]; }
  // The side planes of `v`.
  void Planes(ViewRecord& v) {
    CurrentView = &v;
    BuildViewFrustumPlanes();
  }
};

TEST_F(ViewSetupTest, WindowAndProjectionMatrix) {
  // ProjDist 2 with window parameter 2 on a 4:3 viewport: half angle atan 0.5.
  ViewRecord v = MakeView(640, 480, 2.0f, 2.0f);
  float m[16];
  BuildViewProjection(&v, m, false);
  EXPECT_FLOAT_EQ(v.WindowW, 2.0f);
  EXPECT_FLOAT_EQ(v.WindowH, 1.5f);
  EXPECT_FLOAT_EQ(v.PixelsPerUnitX, 320.0f);
  EXPECT_FLOAT_EQ(v.PixelsPerUnitY, 320.0f);
  EXPECT_FLOAT_EQ(std::atan(1.0f / m[0]), std::atan(0.5f));
  EXPECT_FLOAT_EQ(m[5], 2.0f / 0.75f);
  EXPECT_FLOAT_EQ(m[10], 16384.0f / (16384.0f - 2.0f));
  EXPECT_FLOAT_EQ(m[11], 1.0f);
  EXPECT_FLOAT_EQ(m[14], -m[10] * 2.0f);
  EXPECT_FLOAT_EQ(m[15], 0.0f);

  // A wider viewport sees more to the sides; square pixels keep the width.
  ViewRecord wide = MakeView(1280, 480, 2.0f, 2.0f);
  BuildViewProjection(&wide, nullptr, false);
  EXPECT_FLOAT_EQ(wide.WindowW, 4.0f);
  BuildViewProjection(&wide, nullptr, true);
  EXPECT_FLOAT_EQ(wide.WindowW, 2.0f);
  EXPECT_FLOAT_EQ(wide.WindowH, 0.75f);
}

TEST_F(ViewSetupTest, PlanesPointIntoTheViewAndFollowItsOwnProjection) {
  ViewRecord v = MakeView(640, 480, 2.0f, 2.0f);
  BuildViewProjection(&v, nullptr, false);
  v.CamPos[0] = 100;  // planes go through the eye: positions do not matter
  Planes(v);
  // Left, right, top, bottom: a point just inside each edge is in front of
  // its plane, a point just outside behind it. The window at distance 2 is
  // 2 wide and 1.5 high.
  struct Case {
    int plane;
    float inside[3], outside[3];
  };
  const Case cases[] = {
      {0, {-0.9f, 0, 2}, {-1.1f, 0, 2}},
      {1, {0.9f, 0, 2}, {1.1f, 0, 2}},
      {2, {0, 0.7f, 2}, {0, 0.8f, 2}},
      {3, {0, -0.7f, 2}, {0, -0.8f, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_GT(Dot(c.inside, v.SidePlanes[c.plane]), 0) << c.plane;
    EXPECT_LT(Dot(c.outside, v.SidePlanes[c.plane]), 0) << c.plane;
    EXPECT_NEAR(Dot(v.SidePlanes[c.plane], v.SidePlanes[c.plane]), 1.0f, 1e-6f);
  }
  EXPECT_FLOAT_EQ(v.ViewForward[2], 1.0f);

  // A camera that zooms in (larger ProjDist) narrows its planes, whatever the
  // renderer's projection matrix holds.
  const float edge[3] = {-0.9f, 0, 2};
  std::fill(ProjectionMatrix, ProjectionMatrix + 16, 0.0f);
  v.ProjDist = 4.0f;
  Planes(v);
  EXPECT_LT(Dot(edge, v.SidePlanes[0]), 0);
  const float narrower[3] = {-0.45f, 0, 2};
  EXPECT_GT(Dot(narrower, v.SidePlanes[0]), 0);
}

TEST_F(ViewSetupTest, AMirrorViewKeepsItsPlanesInward) {
  // The mirror's camera looks backward with its right axis reflected.
  ViewRecord mirror = MakeView(256, 96, 2.0f, 2.5f);
  BuildViewProjection(&mirror, nullptr, false);
  mirror.Mirror = 1;
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};  // right (1,0,0), up, forward (0,0,-1)
  std::copy(rot, rot + 9, mirror.CamRot);
  Planes(mirror);
  const float behind[3] = {0, 0, -10}, ahead[3] = {0, 0, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(Dot(behind, mirror.SidePlanes[i]), 0) << i;
    EXPECT_LT(Dot(ahead, mirror.SidePlanes[i]), 0) << i;
  }
}

TEST_F(ViewSetupTest, ShadowPlanes) {
  ViewRecord v;
  CurrentView = &v;
  SetShadowFrustumPlanes();
  const float expected[4][3] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v.SidePlanes[i][k], expected[i][k]);
}

TEST_F(ViewSetupTest, ClipRectangleAndVirtualScreen) {
  const int32_t safe[4] = {4, 4, 1020, 764};
  struct Case {
    float x, y, w, h;
    int32_t clip[4];
  };
  const Case cases[] = {
      {0, 0, 1024, 768, {4, 4, 1020, 764}},
      {512, 384, 512, 384, {516, 388, 1020, 764}},
      {-20, 0, 300, 100, {4, 4, 276, 96}},  // a viewport over the edge: the safe rectangle wins
  };
  for (const Case& c : cases) {
    ViewRecord v = MakeView(c.w, c.h, 2, 2);
    v.ViewportRect[0] = c.x;
    v.ViewportRect[1] = c.y;
    v.ScreenW = 1024;
    v.ScreenH = 768;
    SetViewClipRect(&v, safe);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.ClipRect[i], c.clip[i]) << c.x << " " << i;
    EXPECT_FLOAT_EQ(v.ViewHud.SafeRectPixels[0], float(c.clip[0]) - c.x);
    EXPECT_FLOAT_EQ(v.ViewHud.SafeRectUnits[1], (float(c.clip[1]) - c.y) * 600.0f / 768.0f);
  }

  // 4:3 and wider: 600 units high; narrower: 800 units wide.
  ViewRecord quarter = MakeView(512, 384, 2, 2);
  quarter.ScreenW = 1024;
  quarter.ScreenH = 768;
  SetViewClipRect(&quarter, safe);
  EXPECT_FLOAT_EQ(quarter.ViewHud.UnitsHeight, 300.0f);
  EXPECT_FLOAT_EQ(quarter.ViewHud.UnitsWidth, 400.0f);
  EXPECT_FLOAT_EQ(quarter.ViewHud.PixelsPerUnitX, 1024.0f / 800.0f);
  EXPECT_FLOAT_EQ(quarter.ViewHud.ViewportWidth, 512.0f);
  ViewRecord tall = MakeView(600, 800, 2, 2);
  SetViewClipRect(&tall, safe);
  EXPECT_FLOAT_EQ(tall.ViewHud.UnitsWidth, 800.0f);
  EXPECT_NEAR(tall.ViewHud.UnitsHeight, 800.0f * 800.0f / 600.0f, 1e-3f);
}

}  // namespace
