// The model-instance queue and the camera pass set-up.
#include <cmath>
#include <cstring>

#include "frame/math3d.h"
#include "model_fixture.h"
#include "render/camera.h"
#include "render/lighting_params.h"
#include "render/lighting_table.h"
#include "render/models/instance_queue.h"
#include "state/scenario_light.h"
#include "state/views.h"

namespace {

using namespace model_fixture;

// Fills a global queue through QueueModelInstance and checks the stored entries, then runs
// SetupCameraPass and reads its results back from global matrices and device registers. Queueing
// returns the new entry's index or -1, and measures distance from CurrentView, so that pointer has
// to be set first. The camera tests go the other way round: they write the view and the global
// world, lighting and projection values, and call the set-up last. Both fixtures work on globals,
// so each clears or restores what its tests changed.
class InstanceQueueTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    WriteMox("box.mox", testsupport::MakeBoxMox(1, 1, 1));
    slot_ = Load("box.mox");
    ASSERT_GE(slot_, 0);
    ModelInstanceQueue.Count = 0;
    // TearDown puts this pointer back, since view_ is a member and CurrentView would otherwise
    // dangle once the fixture is destroyed.
    savedView_ = CurrentView;
    CurrentView = &view_;
  }
  void TearDown() override {
    CurrentView = savedView_;
    ModelInstanceQueue.Count = 0;
    ModelTest::TearDown();
  }
  // Holds everything but place and slot at plain values: scale and shadow 1, no pose blend, light
  // or controls, start node -1, level 0, glass whole.
  int Queue(float x, float y, float z, int slot) {
    return QueueModelInstance(x, y, z, 1.0f, 1.0f, 0.0f, slot, rotation_, nullptr, nullptr, -1, 0, false);
  }

  int slot_ = -1;
  ViewRecord view_;
  ViewRecord* savedView_ = nullptr;
  // A quarter turn about y. It differs from its transpose, so the byte comparison of the stored
  // rotation would catch swapped rows and columns.
  const float rotation_[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
};

TEST_F(InstanceQueueTest, EntriesCopyTheirArgumentsAndTheCameraDistance) {
  view_.CamPos[0] = 100;
  view_.CamPos[1] = 50;
  TunnelLight light{{1, 2, 3}, 0xFF102030};
  NodeControl controls[1] = {};
  EXPECT_EQ(
      QueueModelInstance(100, 50, 0, 2.5f, 0.25f, -0.3f, slot_, rotation_, &light, controls, 3, 4, true), 0);
  // The offset from the camera is (0, 0, 1000.9), so the key is 1000; rounding would give 1001.
  EXPECT_EQ(Queue(100, 50, 1000.9f, slot_), 1);
  ASSERT_EQ(ModelInstanceQueue.Count, 2);
  const ModelInstance& a = ModelInstanceQueue.Entries[0];
  EXPECT_EQ(a.CameraDistance, 0);  // at the camera
  EXPECT_EQ(a.Scale, 2.5f);
  EXPECT_EQ(a.Shadow, 0.25f);
  EXPECT_EQ(a.PoseBlend, -0.3f);
  EXPECT_EQ(a.Slot, slot_);
  EXPECT_EQ(a.StartNode, 3);
  EXPECT_EQ(a.Level, 4);
  EXPECT_EQ(a.GlassBroken, 1);
  // The entry holds the caller's pointer, not a copy, so the control array must outlive the entry.
  // The light is held by value.
  EXPECT_EQ(a.Controls, controls);
  EXPECT_EQ(a.Light.Colour, 0xFF102030u);
  EXPECT_EQ(a.Light.Position[2], 3.0f);
  EXPECT_EQ(std::memcmp(a.Rotation, rotation_, sizeof rotation_), 0);
  const ModelInstance& b = ModelInstanceQueue.Entries[1];
  EXPECT_EQ(b.CameraDistance, 1000);  // truncated
  EXPECT_EQ(b.Light.Colour, 0u);
  EXPECT_EQ(b.Light.Position[0], 0.0f);
  EXPECT_EQ(b.Controls, nullptr);

  // Far beyond the 32-bit range the key saturates instead of wrapping.
  EXPECT_EQ(Queue(3e38f, 3e38f, 0, slot_), 2);
  // The distance is about 4.2e38, above even the largest float (about 3.4e38). Converting such a
  // value straight to int is undefined in C++, so the limit has to be applied before the
  // conversion.
  EXPECT_EQ(ModelInstanceQueue.Entries[2].CameraDistance, 2147483647);
}

TEST_F(InstanceQueueTest, RefusedEntriesLeaveTheQueueUnchanged) {
  EXPECT_EQ(Queue(0, 0, 0, -1), -1);
  EXPECT_EQ(Queue(0, 0, 0, slot_ + 1), -1);  // an empty slot
  EXPECT_EQ(Queue(0, 0, 0, kModelTableSize), -1);
  EXPECT_EQ(ModelInstanceQueue.Count, 0);
  // Each accepted call returns the old count as its index, up to the last free entry.
  for (int i = 0; i < kModelInstanceCapacity; ++i) ASSERT_EQ(Queue(float(i), 0, 0, slot_), i);
  ModelInstance last = ModelInstanceQueue.Entries[kModelInstanceCapacity - 1];
  EXPECT_EQ(Queue(7, 7, 7, slot_), -1);  // the 513th
  EXPECT_EQ(ModelInstanceQueue.Count, kModelInstanceCapacity);
  EXPECT_EQ(std::memcmp(&last, &ModelInstanceQueue.Entries[kModelInstanceCapacity - 1], sizeof last), 0);
}

// ---- Camera pass -----------------------------------------------------------------------

void RowTimes(const float* p, const float* m, float* out) {
  // Multiplies a row vector by a row-major matrix. The translation sits in elements 12 to 14 and
  // counts only through p[3], which is 1 for points.
  for (int j = 0; j < 4; ++j) out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
}

class CameraPassTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
  }
  void TearDown() override {
    // The tests write the world transform and lighting globals directly, so these resets keep the
    // values from reaching later tests.
    ResetWorldTransform();
    ResetLightingParams();
    RendererTest::TearDown();
  }
};

TEST_F(CameraPassTest, MatricesAndConstantsOfTheView) {
  ViewRecord v;
  const float eye[3] = {10, 20, -30};
  std::memcpy(v.CamPos, eye, sizeof eye);
  // A camera turned a quarter about y: right = -z, forward = +x (columns).
  const float r[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  std::memcpy(v.CamRot, r, sizeof r);
  SetCameraMatrices(r, eye, 10.0f, 1.0f, 1.5f);  // ProjectionMatrix
  // Unlike the camera's axes, which are columns, the rows here are the images of the model axes:
  // row 1 is (0, 0, 1), where local y ends up.
  const float world[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  std::memcpy(WorldRotation, world, sizeof world);
  WorldPosition[0] = 5;
  SunLevel = 2.0f;
  TexDeCol = 50;
  AmbLevel = 5.0f;
  SetupCameraPass(&v);

  // A point in front of the camera: VP maps it as V then P, VPrel maps its
  // offset from the camera the same way.
  const float p[4] = {110, 20, -30, 1};  // 100 units forward
  float viewSpace[4], clip[4], rel[4];
  RowTimes(p, ViewMatrix, viewSpace);
  EXPECT_NEAR(viewSpace[0], 0.0f, 1e-3f);
  // The point minus the eye is (100, 0, 0), which lies wholly along the forward axis, hence depth
  // 100 and no sideways part. The projection then passes that depth on as clip w.
  EXPECT_NEAR(viewSpace[2], 100.0f, 1e-3f);
  RowTimes(p, ViewProjMatrix, clip);
  EXPECT_NEAR(clip[3], 100.0f, 1e-3f);
  const float offset[4] = {100, 0, 0, 1};
  RowTimes(offset, ViewProjRelMatrix, rel);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(rel[k], clip[k], 1e-2f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(ViewProjMatrixT[i * 4 + j], ViewProjMatrix[j * 4 + i]);

  gfx::Device* d = DeviceD3D;
  // c20..23: (W V P) transposed; W turns (0, 1, 0) into (0, 0, 1) and moves by (5, 0, 0).
  float wvp[16];
  d->GetVertexShaderConstantF(20, wvp, 4);
  const float local[4] = {0, 1, 0, 1};
  float worldPoint[4] = {5, 0, 1, 1}, expected[4], got[4];
  RowTimes(worldPoint, ViewProjMatrix, expected);
  // Each register holds one column of the row-vector matrix, so a dot product with the local point
  // yields one clip component, as a vertex shader would compute it.
  for (int i = 0; i < 4; ++i)
    got[i] = wvp[i * 4 + 0] * local[0] + wvp[i * 4 + 1] * local[1] + wvp[i * 4 + 2] * local[2] +
             wvp[i * 4 + 3] * local[3];
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], expected[k], 1e-3f);

  float c[4];
  d->GetVertexShaderConstantF(24, c, 1);
  EXPECT_EQ(c[0], 10.0f);
  EXPECT_EQ(c[2], -30.0f);
  EXPECT_EQ(c[3], 0.0f);
  d->GetVertexShaderConstantF(37, c, 1);
  EXPECT_FLOAT_EQ(c[3], 4.0f);
  // The colour arrives already multiplied by the level in w: red is 0.04416 * 4 = 0.17664.
  EXPECT_FLOAT_EQ(c[0], 0.04416f * 4.0f);
  EXPECT_FLOAT_EQ(c[2], 0.092f * 4.0f);

  d->GetPixelShaderConstantF(16, c, 1);
  EXPECT_EQ(c[1], SunDirection[1]);
  EXPECT_EQ(c[3], 0.0f);
  d->GetPixelShaderConstantF(17, c, 1);
  EXPECT_FLOAT_EQ(c[0], 4.0f);
  EXPECT_FLOAT_EQ(c[1], 1.48f * 2.0f);
  // Three registers read as one array: element i is component i % 4 of register 20 + i / 4, so
  // tone[6] is the z of c21.
  float tone[12];
  d->GetPixelShaderConstantF(20, tone, 3);
  EXPECT_FLOAT_EQ(tone[0], 0.4825f);
  EXPECT_FLOAT_EQ(tone[1], 0.0478f);
  EXPECT_FLOAT_EQ(tone[2], 1.6f);
  EXPECT_FLOAT_EQ(tone[3], 0.5f);
  EXPECT_FLOAT_EQ(tone[4], 1.0f);  // Bloom
  EXPECT_FLOAT_EQ(tone[5], 1.0f);
  EXPECT_FLOAT_EQ(tone[6], 40.0f);  // Sun
  EXPECT_FLOAT_EQ(tone[7], 1.0f);   // ExpoFin
  EXPECT_FLOAT_EQ(tone[8], 1.0f);   // Compress
  float sky[8];
  d->GetPixelShaderConstantF(30, sky, 2);
  EXPECT_FLOAT_EQ(sky[0], 0.632f);
  EXPECT_FLOAT_EQ(sky[2], 1.0f);
  EXPECT_FLOAT_EQ(sky[3], 1.0f);  // colours, not the next parameters of the table
  EXPECT_FLOAT_EQ(sky[4], 0.092f);
  EXPECT_FLOAT_EQ(sky[5], 0.311f);
  EXPECT_FLOAT_EQ(sky[6], 0.899f);
  EXPECT_FLOAT_EQ(sky[7], 1.0f);

  gfx::D3DMATRIX m;
  d->GetTransform(gfx::D3DTS_VIEW, &m);
  // The fixed-function transforms take the row-vector matrices as they are; only the shader copies
  // are transposed.
  EXPECT_EQ(std::memcmp(m.m, ViewMatrix, sizeof m.m), 0);
  d->GetTransform(gfx::D3DTS_PROJECTION, &m);
  EXPECT_EQ(std::memcmp(m.m, ProjectionMatrix, sizeof m.m), 0);
  d->GetTransform(gfx::D3DTS_WORLD, &m);
  // Row 3 carries the translation, and [1][2] is element 5 of WorldRotation.
  EXPECT_EQ(m.m[3][0], 5.0f);
  EXPECT_EQ(m.m[1][2], 1.0f);
}

TEST_F(CameraPassTest, ShadowViewsLookFromTheShadowCamera) {
  ViewRecord v;
  const float eye[3] = {1, 2, 3}, shadowEye[3] = {100, 200, 300};
  std::memcpy(v.CamPos, eye, sizeof eye);
  std::memcpy(v.CamAltPos, shadowEye, sizeof shadowEye);
  v.ShadowPass = 1;
  SetupCameraPass(&v);
  // CamRot is left at its default, and the expected translation is simply the negated shadow eye,
  // which holds only for an unrotated view.
  EXPECT_EQ(ViewMatrix[12], -100.0f);
  EXPECT_EQ(ViewMatrix[13], -200.0f);
  EXPECT_EQ(ViewMatrix[14], -300.0f);
  float c[4];
  DeviceD3D->GetVertexShaderConstantF(24, c, 1);
  EXPECT_EQ(c[0], 1.0f);  // the constant keeps the view's camera position
}

}  // namespace
