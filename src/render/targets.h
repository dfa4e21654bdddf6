#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// The render targets: the HDR scene target each view draws into, the post
// targets of the layout of views on screen, the shadow map, the radial
// falloff texture and the dynamic environment cube.

namespace gfx = platform::gfx;

struct SceneTargetSet {
  gfx::Texture* texture = nullptr;         // W x H A16B16G16R16F render target
  gfx::Surface* textureSurface = nullptr;  // its level 0 (the resolve destination with multisampling)
  gfx::Surface* renderSurface = nullptr;   // what the views draw into
  gfx::Surface* depth = nullptr;
  gfx::Texture* motionBlur = nullptr;  // only while MotionBlur is on
  gfx::Surface* motionBlurSurface = nullptr;
  uint32_t width = 0, height = 0;
};
extern SceneTargetSet SceneTargets;

constexpr int kBloomLevels = 7;
constexpr int kMaxLuminanceLevels = 5;
constexpr int kAdaptationTargets = 10;
constexpr int kGlareTargets = 6;
struct PostTargetSet {
  uint32_t width = 0, height = 0;  // bloom level 0
  gfx::Texture* bloom[kBloomLevels][2] = {};
  gfx::Surface* bloomSurface[kBloomLevels][2] = {};
  gfx::D3DFORMAT luminanceFormat = gfx::D3DFMT_R16F;
  int luminanceCount = 0;
  uint32_t luminanceSize[kMaxLuminanceLevels] = {};
  gfx::Texture* luminance[kMaxLuminanceLevels] = {};
  gfx::Surface* luminanceSurface[kMaxLuminanceLevels] = {};
  gfx::Texture* adaptation[kAdaptationTargets] = {};  // pair 2s, 2s+1 per view slot s
  gfx::Surface* adaptationSurface[kAdaptationTargets] = {};
  gfx::Texture* glare[2][kGlareTargets] = {};
  gfx::Surface* glareSurface[2][kGlareTargets] = {};
};
extern PostTargetSet PostTargets;
// 0 none, 1 one view, 2 two views side by side, 3 two views one above the
// other, 4 three or four views.
extern int PostTargetKind;
// Set whenever post targets are made: the post chain first fills the
// adaptation targets with a start value.
extern bool AdaptationReset;

extern gfx::Texture* ShadowMapTexture;  // ShadowMapSize square, D24X8 depth
extern gfx::Surface* ShadowMapSurface;
extern gfx::Surface* ShadowColorTarget;  // R5G6B5, bound while shadow depth is drawn
extern gfx::Texture* FalloffTexture;     // 64 x 64 L8
extern gfx::CubeTexture* EnvCubeTarget;  // CubeMapSize, A16B16G16R16F render target
extern gfx::Surface* EnvCubeDepth;

void CreateSceneTargets(uint32_t width, uint32_t height);
void ReleaseSceneTargets();
// Post-target size (bloom level 0) of a layout kind.
void PostTargetSize(int kind, uint32_t* width, uint32_t* height);
// Edge of the first luminance texture for a post-target width.
uint32_t LuminanceChainStart(uint32_t width);
void CreatePostTargets(int kind);
void ReleasePostTargets();
// The layout kind of a race: split-screen flag, car count and the front
// end's two-player split choice.
int PostTargetKindForRace(bool splitScreen, int carCount, bool twoPlayerSplit);
void CreatePostTargetsForLayout(bool splitScreen, int carCount);
void CreateShadowTargets();
void ReleaseShadowTargets();
void CreateFalloffTexture();
void CreateEnvCubeTarget(bool fill);
void ReleaseEnvCubeTarget();
