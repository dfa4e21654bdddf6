#pragma once

#include <cstdint>

// Cascaded sun shadows and the dynamic environment cube.
//
// The sun casts shadows through four orthographic cascades that share one
// depth texture as a 2 x 2 atlas (ShadowMapTexture, sampler 7): cascade c
// covers the view depths ShadowSplits[c] .. ShadowSplits[c + 1] and sits in
// the quadrant at x offset half the atlas for odd c and y offset half for c
// 2 and 3. Every lit program reads the view's camera space (ShadowMtx
// c32..34), the light's travel direction (ShadowDir c36), the cascade choice
// (SelCascade, pixel c35) and the four texture matrices (ShadowMats, pixel
// c36..47), and asks the ShadowsFlag (pixel b1) whether to look at all.
//
// Shiny surfaces reflect EnvCubeTarget, drawn around view 0's watched car:
// one to three frames for all six faces by "EnvMode", all six after a race
// load. The race frame calls both passes once per frame, only while one view
// fills the screen; the scenario is drawn into them through the render
// hooks (the level renderer).

constexpr int kShadowCascades = 4;

struct ShadowCascadeRecord {
  float Right[3], Up[3], Light[3];  // the light basis (Light: the light's travel)
  float BoxMin[3], BoxMax[3];       // the slice's box in light space
  float CameraPos[3];               // centre of the box's light-side face
  float Projection[16];             // orthographic, row vectors
  float TexMatrix[12];              // world -> atlas u, v and depth (three rows of x, y, z, 1)
};
extern ShadowCascadeRecord ShadowCascades[kShadowCascades];
// The view depths where the cascades begin and end: d0 = the near plane,
// d(i) = 150 * 4^(i - 1) + near, each at most 16384.
extern float ShadowSplits[kShadowCascades + 1];

// The race frame's switch: the cascades are drawn with the scenario in them.
extern bool ShadowCastingFlag;

// The next face of the environment cube to draw; -1: all six.
extern int32_t EnvCubeNextFace;
// A race was loaded: the next update draws every face.
void ResetEnvCubeSchedule();

// The race frame's word that nothing in the world has moved since the
// previous frame (the race is paused): the atlas then keeps the picture it
// drew in the frame before from the same view, and a face of the cube the
// one it drew from the same place, instead of drawing them again. Only
// pictures drawn while the world stood still are kept, and only from one
// presented frame to the next. Cleared again by the race frame.
extern bool SceneStandsStill;
// The kept pictures are drawn anew next time (their targets were released).
void ForgetKeptScenePasses();

// The four cascades of the current view and the shadow constants.
void ComputeShadowCascades();
// The four cascades into ShadowMapTexture, which is then bound on sampler 7.
// Nothing without the shadow targets.
void RenderShadowAtlas();
// Some or all faces of EnvCubeTarget around view 0's watched car. Nothing
// while "EnvMode" is 0, without the cube target or without the car.
void UpdateDynamicEnvMap();
// Uploads ShadowsFlag into pixel b1.
void SendShadowsFlag();
