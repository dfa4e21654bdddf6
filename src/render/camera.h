#pragma once

struct ViewRecord;

// The camera matrices of the renderer (row-major, used with row vectors: a
// point p maps to p * M; A * B means A applied first): the view matrix V,
// the projection matrix P, their product VP = V * P and its transpose (what
// the shaders take as ViewProjMtx), the camera-relative product
// VPrel = V0 * P (V0 is V without its translation: positions relative to the
// camera), and the global world transform W that model drawing starts from.
extern float ViewMatrix[16];
extern float ProjectionMatrix[16];
extern float ViewProjMatrix[16];
extern float ViewProjMatrixT[16];
extern float ViewProjRelMatrix[16];
extern float WorldRotation[9];
extern float WorldPosition[3];
// W back to the identity: no rotation, at the origin.
void ResetWorldTransform();

// The far plane of every scenario projection.
constexpr float kFarPlane = 16384.0f;

// (W * VP) transposed, the WorldViewProjMtx registers c20..23 of the camera
// pass (16 floats).
void CameraPassWorldViewProj(float* out);

// A view matrix from a camera rotation (row-major; its columns are the
// camera's right, up and forward axes in world space) and the eye: rows 0 to
// 2 are the rotation as stored with 0 in the fourth column, row 3 is
// (-eye * R, 1).
void MakeViewMatrix(const float* rotation, const float* eye, float* out);

// The perspective of a window (its width and height at the near distance
// `nearDist`) into `out` (16 floats, every other element 0): m11 = n / (w / 2),
// m22 = n / (h / 2), m33 = f / (f - n), m34 = 1, m43 = -n m33, f = kFarPlane.
void BuildWindowPerspective(float nearDist, float width, float height, float* out);

// Builds ViewMatrix from a camera rotation and position, a perspective
// ProjectionMatrix (depth 0..1, Direct3D convention) and the products.
void SetCameraMatrices(const float* rotation, const float* position, float nearDist, float scaleX,
                       float scaleY);

// The per-view set-up before any 3D drawing of the view: the view matrix
// (BuildViewMatrix), VP, VPrel and the transpose of VP from the current
// ProjectionMatrix; vertex constants WorldViewProjMtx c20..23, CameraPos c24 and
// AmbLevel c37; the fixed-function projection, view and world transforms;
// pixel constants LightVec c16, SunColor c17, Exposure c20, BloomVal c21,
// Compress c22, SkyColor1 c30 and SkyColor2 c31 from the lighting values.
void SetupCameraPass(ViewRecord* view);

// A vertical card at (x, z) turned toward the view's camera and tilted by
// `angle`; false (out untouched) when the point is within 0.01 of the camera.
bool BillboardMatrix(float* out, const ViewRecord* view, float x, float z, float angle);
