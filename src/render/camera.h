#pragma once

// The camera matrices of the renderer (row-major, used with row vectors: a
// point p maps to p * M): the view matrix, the projection matrix, their
// product and its transpose (what the shaders take as ViewProjMtx), and the
// global world transform that model drawing starts from.
extern float ViewMatrix[16];
extern float ProjMatrix[16];
extern float ViewProjMatrix[16];
extern float ViewProjMatrixT[16];
extern float WorldRotation[9];
extern float WorldPosition[3];

// The far plane of every scenario projection.
constexpr float kFarPlane = 16384.0f;

// Builds ViewMatrix from a camera rotation (row-major; its columns are the
// camera's right, up and forward axes in world space) and position, a perspective ProjMatrix (depth 0..1,
// Direct3D convention) and the products.
void SetCameraMatrices(const float* rotation, const float* position, float nearDist, float scaleX,
                       float scaleY);
