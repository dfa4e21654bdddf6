/*
 * Keeps the global camera and world matrices and hands them, with the lighting values, to the
 * device. The projection has to be in place before SetupCameraPass, which rebuilds the view matrix
 * and derives the products from both. The uploads come last, since they read those products and
 * the world transform.
 */
#include "render/camera.h"

#include <cmath>
#include <cstring>

#include "frame/math3d.h"
#include "render/lighting_params.h"
#include "render/renderer.h"
#include "render/view_setup.h"
#include "state/scenario_light.h"
#include "state/view_record.h"

float ViewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float ProjectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float ViewProjMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float ViewProjMatrixT[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float ViewProjRelMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float WorldRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float WorldPosition[3] = {0, 0, 0};

// Changes only the globals; the shader registers follow when the world-view-projection matrix is
// next built and uploaded.
void ResetWorldTransform() {
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(WorldRotation, identity, sizeof identity);
  WorldPosition[0] = WorldPosition[1] = WorldPosition[2] = 0.0f;
}

// `out` must not overlap the inputs, as it is cleared first. With an identity rotation and the eye
// at (10, 2, 5), row 3 becomes (-10, -2, -5, 1).
void MakeViewMatrix(const float* r, const float* c, float* out) {
  std::memset(out, 0, 16 * sizeof(float));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i * 4 + j] = r[i * 3 + j];
  for (int j = 0; j < 3; ++j)
    out[12 + j] = -(c[0] * r[0 * 3 + j] + c[1] * r[1 * 3 + j] + c[2] * r[2 * 3 + j]);
  out[15] = 1.0f;
}

void SetCameraMatrices(const float* r, const float* c, float nearDist, float scaleX, float scaleY) {
  MakeViewMatrix(r, c, ViewMatrix);
  // Perspective with depth 0 at the near plane and 1 at the far plane.
  std::memset(ProjectionMatrix, 0, sizeof ProjectionMatrix);
  // At z = nearDist the depth q * z - q * nearDist is 0; at z = kFarPlane it equals kFarPlane,
  // which the divide by w = z turns into 1.
  float q = kFarPlane / (kFarPlane - nearDist);
  ProjectionMatrix[0] = scaleX;
  ProjectionMatrix[5] = scaleY;
  ProjectionMatrix[10] = q;
  ProjectionMatrix[11] = 1.0f;
  ProjectionMatrix[14] = -q * nearDist;
  MulMatrix4(ProjectionMatrix, ViewMatrix, ViewProjMatrix);  // V applied first
  TransposeMatrix4(ViewProjMatrix, ViewProjMatrixT);
}

namespace {

// W as a 4x4 row-vector matrix.
void WorldMatrix(float* world) {
  for (int i = 0; i < 16; ++i) world[i] = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) world[i * 4 + j] = WorldRotation[i * 3 + j];
  for (int j = 0; j < 3; ++j) world[12 + j] = WorldPosition[j];
  world[15] = 1.0f;
}

}  // namespace

void CameraPassWorldViewProj(float* out) {
  float world[16];
  WorldMatrix(world);
  MulMatrix4Transposed(ViewProjMatrix, world, out);
}

// For nearDist 2, width 4 and height 2 the scales are 1 and 2. A zero width or height gives scale
// 0 instead of a division by zero.
void BuildWindowPerspective(float nearDist, float width, float height, float* out) {
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = width != 0.0f ? nearDist / (width * 0.5f) : 0.0f;
  out[5] = height != 0.0f ? nearDist / (height * 0.5f) : 0.0f;
  out[10] = kFarPlane / (kFarPlane - nearDist);
  out[11] = 1.0f;
  out[14] = -nearDist * out[10];
}

void SetupCameraPass(ViewRecord* view) {
  if (!view) return;
  BuildViewMatrix(view);
  MulMatrix4(ProjectionMatrix, ViewMatrix, ViewProjMatrix);
  float v0[16];
  std::memcpy(v0, ViewMatrix, sizeof v0);
  // Row 3 holds the translation; clearing it leaves the rotation alone for camera-relative
  // positions.
  v0[12] = v0[13] = v0[14] = 0.0f;
  MulMatrix4(ProjectionMatrix, v0, ViewProjRelMatrix);
  TransposeMatrix4(ViewProjMatrix, ViewProjMatrixT);
  // The matrices above are refreshed even without a device, so code that reads the globals still
  // gets this view's values.
  if (!DeviceD3D) return;

  float wvpT[16];
  CameraPassWorldViewProj(wvpT);
  DeviceD3D->SetVertexShaderConstantF(20, wvpT, 4);
  float world[16];
  WorldMatrix(world);

  // The fixed-function transforms take the row-vector layout as stored, unlike the shader
  // registers, which get the transpose.
  gfx::D3DMATRIX m;
  std::memcpy(m.m, ProjectionMatrix, sizeof m.m);
  DeviceD3D->SetTransform(gfx::D3DTS_PROJECTION, &m);
  std::memcpy(m.m, ViewMatrix, sizeof m.m);
  DeviceD3D->SetTransform(gfx::D3DTS_VIEW, &m);
  std::memcpy(m.m, world, sizeof m.m);
  DeviceD3D->SetTransform(gfx::D3DTS_WORLD, &m);

  // The constant takes CamPos even when the view matrix was built from CamAltPos.
  const float camera[4] = {view->CamPos[0], view->CamPos[1], view->CamPos[2], 0.0f};
  DeviceD3D->SetVertexShaderConstantF(24, camera, 1);

  const float light[4] = {SunDirection[0], SunDirection[1], SunDirection[2], 0.0f};
  DeviceD3D->SetPixelShaderConstantF(16, light, 1);
  const float sun[4] = {SunColR * SunLevel, SunColG * SunLevel, SunColB * SunLevel, 0.0f};
  DeviceD3D->SetPixelShaderConstantF(17, sun, 1);
  // The two sky colours, each with 1 as its fourth value.
  const float sky[8] = {SkyCol1R, SkyCol1G, SkyCol1B, 1.0f, SkyCol2R, SkyCol2G, SkyCol2B, 1.0f};
  DeviceD3D->SetPixelShaderConstantF(30, sky, 2);
  // Three registers, c20 to c22. Pixel constants are numbered apart from vertex constants, so the
  // matrix in vertex c20 is not overwritten. A TexDeCol of 50 arrives as 0.5.
  const float tone[12] = {Exposure,        ExpLevel, Contrast, float(TexDeCol) * 0.01f,
                          Bloom,           1.0f,     SunBloom, ExpoFin,
                          float(Compress), 0.0f,     0.0f,     0.0f};
  DeviceD3D->SetPixelShaderConstantF(20, tone, 3);

  // An AmbLevel of 1 gives a = 0.8 and a red value of 0.04416 * 0.8, about 0.0353.
  const float a = AmbLevel * 0.8f;
  const float ambient[4] = {0.04416f * a, 0.068448f * a, 0.092f * a, a};
  DeviceD3D->SetVertexShaderConstantF(37, ambient, 1);
}

bool BillboardMatrix(float* out, const ViewRecord* view, float x, float z, float angle) {
  // The direction is taken from a point 100 units behind the eye along its forward axis, and
  // height is ignored. With the eye at the origin looking along +z, a card at (0, 50) gives v = 0,
  // w = 150 and, at angle 0, the identity matrix. The third column is the unit direction to the
  // card.
  float v = x - view->CamPos[0] + 100.0f * view->ViewForward[0];
  float w = z - view->CamPos[2] + 100.0f * view->ViewForward[2];
  float len = std::sqrt(v * v + w * w);
  if (len < 0.01f) return false;
  float dv = v / len, dw = w / len;
  // Sine and cosine in double precision, as everywhere in the math.
  float ca = float(std::cos(double(angle))), sa = float(std::sin(double(angle)));
  out[0] = dw * ca;
  out[1] = dw * sa;
  out[2] = dv;
  out[3] = -sa;
  out[4] = ca;
  out[5] = 0;
  out[6] = -dv * ca;
  out[7] = -dv * sa;
  out[8] = dw;
  return true;
}
