#include "render/camera.h"

#include <cstring>

#include "frame/math3d.h"

float ViewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float ProjMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float ViewProjMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float ViewProjMatrixT[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float WorldRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float WorldPosition[3] = {0, 0, 0};

void SetCameraMatrices(const float* r, const float* c, float nearDist, float scaleX, float scaleY) {
  // View: rows 0 to 2 are the rotation as stored (its columns are the
  // camera's axes), row 3 is -c * R.
  std::memset(ViewMatrix, 0, sizeof ViewMatrix);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ViewMatrix[i * 4 + j] = r[i * 3 + j];
  for (int j = 0; j < 3; ++j)
    ViewMatrix[12 + j] = -(c[0] * r[0 * 3 + j] + c[1] * r[1 * 3 + j] + c[2] * r[2 * 3 + j]);
  ViewMatrix[15] = 1.0f;
  // Perspective with depth 0 at the near plane and 1 at the far plane.
  std::memset(ProjMatrix, 0, sizeof ProjMatrix);
  float q = kFarPlane / (kFarPlane - nearDist);
  ProjMatrix[0] = scaleX;
  ProjMatrix[5] = scaleY;
  ProjMatrix[10] = q;
  ProjMatrix[11] = 1.0f;
  ProjMatrix[14] = -q * nearDist;
  MulMatrix4(ProjMatrix, ViewMatrix, ViewProjMatrix);  // V applied first
  TransposeMatrix4(ViewProjMatrix, ViewProjMatrixT);
}
