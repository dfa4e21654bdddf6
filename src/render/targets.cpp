/*
 * Creates and releases the textures and surfaces the renderer draws into, held in globals that
 * other passes read directly. MakeTarget and ReleaseTarget treat a texture and its level-0 surface
 * as a pair. The layout of views picks a kind, the kind a post-target size, and that size the
 * bloom, luminance and glare chains. Render targets and depth surfaces are in the default pool, so
 * Direct3D 9 needs them released before a device reset and created again afterwards.
 */
#include "render/targets.h"

#include <cmath>

#include "frame/debug_log.h"
#include "frame/settings.h"
#include "render/renderer.h"
#include "render/shadows.h"
#include "render/textures.h"
#include "state/race_info.h"

SceneTargetSet SceneTargets;
PostTargetSet PostTargets;
int PostTargetKind = 0;
bool AdaptationReset = false;
gfx::Texture* ShadowMapTexture = nullptr;
gfx::Surface* ShadowMapSurface = nullptr;
gfx::Surface* ShadowColorTarget = nullptr;
gfx::Texture* FalloffTexture = nullptr;
gfx::CubeTexture* EnvCubeTarget = nullptr;
gfx::Surface* EnvCubeDepth = nullptr;

namespace {

constexpr gfx::D3DFORMAT kHdrFormat = gfx::D3DFMT_A16B16G16R16F;

// A one-level render-target texture with its level-0 surface; both null on failure.
bool MakeTarget(uint32_t w, uint32_t h, gfx::D3DFORMAT format, gfx::Texture** texture,
                gfx::Surface** surface) {
  *texture = nullptr;
  *surface = nullptr;
  if (!DeviceD3D || !w || !h) return false;
  if (FAILED(DeviceD3D->CreateTexture(w, h, 1, gfx::D3DUSAGE_RENDERTARGET, format, gfx::D3DPOOL_DEFAULT,
                                      texture))) {
    *texture = nullptr;
    return false;
  }
  // GetSurfaceLevel adds a reference, so texture and surface each need their own release.
  if (FAILED((*texture)->GetSurfaceLevel(0, surface))) {
    *surface = nullptr;
    gfx::SafeRelease(*texture);
    return false;
  }
  return true;
}

void ReleaseTarget(gfx::Texture*& texture, gfx::Surface*& surface) {
  gfx::SafeRelease(surface);
  gfx::SafeRelease(texture);
}

bool FormatOk(gfx::DWORD usage, gfx::D3DFORMAT format) {
  return Direct3DObject &&
         SUCCEEDED(Direct3DObject->CheckDeviceFormat(0, gfx::D3DDEVTYPE_HAL, PresentParams.BackBufferFormat,
                                                     usage, gfx::D3DRTYPE_TEXTURE, format));
}

// R16F is kept unless R32F passes a check that R16F fails, as a render target or under filtering.
// A check both fail changes nothing.
gfx::D3DFORMAT LuminanceFormat() {
  bool r16Target = FormatOk(gfx::D3DUSAGE_RENDERTARGET, gfx::D3DFMT_R16F);
  bool r32Target = FormatOk(gfx::D3DUSAGE_RENDERTARGET, gfx::D3DFMT_R32F);
  bool r16Filter = FormatOk(gfx::D3DUSAGE_QUERY_FILTER, gfx::D3DFMT_R16F);
  bool r32Filter = FormatOk(gfx::D3DUSAGE_QUERY_FILTER, gfx::D3DFMT_R32F);
  if ((!r16Target && r32Target) || (!r16Filter && r32Filter)) return gfx::D3DFMT_R32F;
  return gfx::D3DFMT_R16F;
}

}  // namespace

void CreateSceneTargets(uint32_t width, uint32_t height) {
  ReleaseSceneTargets();
  if (!DeviceD3D) return;
  SceneTargetSet& s = SceneTargets;
  s.width = width;
  s.height = height;
  // An AntiAlias outside 0..16 uses entry 0. Colour and depth take the same type because Direct3D
  // 9 needs matching multisampling on surfaces bound together.
  gfx::D3DMULTISAMPLE_TYPE ms = MultiSampleTable[AntiAlias >= 0 && AntiAlias <= 16 ? AntiAlias : 0];
  MakeTarget(width, height, kHdrFormat, &s.texture, &s.textureSurface);
  if (AntiAlias > 0) {
    if (FAILED(DeviceD3D->CreateRenderTarget(width, height, kHdrFormat, ms, 0, false, &s.renderSurface)))
      s.renderSurface = nullptr;
  } else if (s.textureSurface) {
    // The views draw straight into the texture here. The extra reference lets ReleaseSceneTargets
    // release renderSurface and textureSurface separately, although they are one surface.
    s.renderSurface = s.textureSurface;
    s.renderSurface->AddRef();
  }
  if (FAILED(DeviceD3D->CreateDepthStencilSurface(width, height, DepthFormat, ms, 0, true, &s.depth)))
    s.depth = nullptr;
  if (!s.renderSurface || !s.depth) {
    DebugLog("CreateSceneTargets: no scene target of %ux%u\n", width, height);
    ReleaseSceneTargets();
    return;
  }
  // Motion blur is optional: a failure switches the setting itself off and leaves the scene
  // targets in place.
  if (MotionBlur && !MakeTarget(width, height, kHdrFormat, &s.motionBlur, &s.motionBlurSurface)) {
    DebugLog("CreateSceneTargets: no motion-blur target; motion blur is off\n");
    MotionBlur = false;
  }
}

void ReleaseSceneTargets() {
  SceneTargetSet& s = SceneTargets;
  gfx::SafeRelease(s.renderSurface);
  gfx::SafeRelease(s.depth);
  ReleaseTarget(s.texture, s.textureSurface);
  ReleaseTarget(s.motionBlur, s.motionBlurSurface);
}

void PostTargetSize(int kind, uint32_t* width, uint32_t* height) {
  uint32_t w = WideWindow ? 640 : 512, h = 384;
  if (kind == 2 || kind == 4) w /= 2;
  if (kind == 3 || kind == 4) h /= 2;
  *width = w;
  *height = h;
}

uint32_t LuminanceChainStart(uint32_t width) {
  // 4 to the power floor(log4(w / 2) + 0.339), in single precision.
  float l = std::log2(float(width / 2)) * 0.5f + 0.339f;
  // Width 640 gives about 4.49996, so e is 4 and the edge 256. Width 320 gives about 3.99996, so e
  // is 3 and the edge 64; a slightly larger constant would make that 256.
  int e = int(std::floor(l));
  if (e < 0) e = 0;
  if (e > 8) e = 8;
  return 1u << (2 * e);
}

void CreatePostTargets(int kind) {
  // PostTargetKind records the layout last built, so asking for it again does nothing.
  // ReleasePostTargets sets it back to 0, which lets the same kind be built anew.
  if (kind == PostTargetKind) return;
  if (PostTargetKind != 0) ReleasePostTargets();
  PostTargetKind = kind;
  if (kind == 0 || !DeviceD3D) return;
  PostTargetSet& p = PostTargets;
  PostTargetSize(kind, &p.width, &p.height);
  uint32_t w = p.width, h = p.height;
  for (int level = 0; level < kBloomLevels; ++level) {
    for (int m = 0; m < 2; ++m) MakeTarget(w, h, kHdrFormat, &p.bloom[level][m], &p.bloomSurface[level][m]);
    w = w / 2 ? w / 2 : 1;
    h = h / 2 ? h / 2 : 1;
  }
  p.luminanceFormat = LuminanceFormat();
  p.luminanceCount = 0;
  // Each edge is a quarter of the one before: 256, 64, 16, 4, 1 fills all five levels, while a
  // start of 64 stops after four.
  for (uint32_t s = LuminanceChainStart(p.width); p.luminanceCount < kMaxLuminanceLevels; s /= 4) {
    int i = p.luminanceCount++;
    p.luminanceSize[i] = s;
    MakeTarget(s, s, p.luminanceFormat, &p.luminance[i], &p.luminanceSurface[i]);
    if (s <= 1) break;
  }
  for (int i = 0; i < kAdaptationTargets; ++i)
    MakeTarget(1, 1, gfx::D3DFMT_G16R16F, &p.adaptation[i], &p.adaptationSurface[i]);
  uint32_t gw = p.width / 2 ? p.width / 2 : 1, gh = p.height / 2 ? p.height / 2 : 1;
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < kGlareTargets; ++i)
      MakeTarget(gw, gh, kHdrFormat, &p.glare[g][i], &p.glareSurface[g][i]);
  AdaptationReset = true;
}

void ReleasePostTargets() {
  PostTargetSet& p = PostTargets;
  for (int level = 0; level < kBloomLevels; ++level)
    for (int m = 0; m < 2; ++m) ReleaseTarget(p.bloom[level][m], p.bloomSurface[level][m]);
  for (int i = 0; i < kMaxLuminanceLevels; ++i) ReleaseTarget(p.luminance[i], p.luminanceSurface[i]);
  p.luminanceCount = 0;
  for (int i = 0; i < kAdaptationTargets; ++i) ReleaseTarget(p.adaptation[i], p.adaptationSurface[i]);
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < kGlareTargets; ++i) ReleaseTarget(p.glare[g][i], p.glareSurface[g][i]);
  PostTargetKind = 0;
}

int PostTargetKindForRace(bool splitScreen, int carCount, bool twoPlayerSplit) {
  if (!splitScreen) return 1;
  if (carCount <= 2) return twoPlayerSplit ? 2 : 3;
  return 4;
}

void CreatePostTargetsForLayout(bool splitScreen, int carCount) {
  CreatePostTargets(PostTargetKindForRace(splitScreen, carCount, GameSwitches.SplitSideBySide != 0));
}

// The shadow pointers are overwritten without a release, so ReleaseShadowTargets has to run before
// a second call.
void CreateShadowTargets() {
  if (DeviceD3D) {
    uint32_t edge = uint32_t(ShadowMapSize > 0 ? ShadowMapSize : 1);
    if (FAILED(DeviceD3D->CreateTexture(edge, edge, 1, gfx::D3DUSAGE_DEPTHSTENCIL, gfx::D3DFMT_D24X8,
                                        gfx::D3DPOOL_DEFAULT, &ShadowMapTexture)))
      ShadowMapTexture = nullptr;
    if (ShadowMapTexture && FAILED(ShadowMapTexture->GetSurfaceLevel(0, &ShadowMapSurface)))
      ShadowMapSurface = nullptr;
    // Direct3D 9 needs a colour target bound beside the depth surface. RenderShadowAtlas turns
    // colour writes off while drawing, but returns at once if this target is missing.
    if (FAILED(DeviceD3D->CreateRenderTarget(edge, edge, gfx::D3DFMT_R5G6B5, gfx::D3DMULTISAMPLE_NONE, 0,
                                             false, &ShadowColorTarget)))
      ShadowColorTarget = nullptr;
  }
  CreatePostTargets(1);
  CreateFalloffTexture();
}

void ReleaseShadowTargets() {
  // A kept atlas is matched partly by its texture pointer. A new texture could get the old
  // address, so the record must not outlive the texture.
  ForgetKeptScenePasses();
  gfx::SafeRelease(FalloffTexture);
  gfx::SafeRelease(BackBufferSurface);
  gfx::SafeRelease(DepthStencilSurface);
  gfx::SafeRelease(ShadowMapSurface);
  gfx::SafeRelease(ShadowMapTexture);
  gfx::SafeRelease(ShadowColorTarget);
}

void CreateFalloffTexture() {
  gfx::SafeRelease(FalloffTexture);
  if (!DeviceD3D) return;
  if (FAILED(DeviceD3D->CreateTexture(64, 64, 1, 0, gfx::D3DFMT_L8, gfx::D3DPOOL_MANAGED, &FalloffTexture))) {
    FalloffTexture = nullptr;
    return;
  }
  gfx::D3DLOCKED_RECT lr;
  if (FAILED(FalloffTexture->LockRect(0, &lr, nullptr, 0))) {
    gfx::SafeRelease(FalloffTexture);
    return;
  }
  for (int i = 0; i < 64; ++i) {
    auto* row = static_cast<uint8_t*>(lr.pBits) + i * lr.Pitch;
    for (int j = 0; j < 64; ++j) {
      // Doubling puts the centre between texels 31 and 32: x and y are odd, from -63 to 63, and
      // 3969 is 63 squared. For j 47 and i 32, x is 31 and y is 1, so v is 962 * 255 / 3969 = 61
      // and the texel 194. Corners reach 510 and are clamped to give 0.
      int x = 2 * j - 63, y = 2 * i - 63;
      int v = (x * x + y * y) * 255 / 3969;
      row[j] = uint8_t(255 - (v < 0 ? 0 : v > 255 ? 255 : v));
    }
  }
  FalloffTexture->UnlockRect(0);
}

void CreateEnvCubeTarget(bool fill) {
  ReleaseEnvCubeTarget();
  if (!DeviceD3D) return;
  uint32_t edge = uint32_t(CubeMapSize > 0 ? CubeMapSize : 1);
  if (FAILED(DeviceD3D->CreateCubeTexture(edge, 1, gfx::D3DUSAGE_RENDERTARGET, kHdrFormat,
                                          gfx::D3DPOOL_DEFAULT, &EnvCubeTarget)))
    EnvCubeTarget = nullptr;
  // One depth surface serves all six faces, since UpdateDynamicEnvMap draws them one after
  // another.
  if (FAILED(DeviceD3D->CreateDepthStencilSurface(edge, edge, gfx::D3DFMT_D24S8, gfx::D3DMULTISAMPLE_NONE, 0,
                                                  false, &EnvCubeDepth)))
    EnvCubeDepth = nullptr;
  if (fill && EnvCubeTarget) GenerateSkyEnvCube(EnvCubeTarget, 3, false);
}

void ReleaseEnvCubeTarget() {
  // Otherwise a new cube at the same address could pass for one whose faces are already drawn.
  ForgetKeptScenePasses();
  gfx::SafeRelease(EnvCubeDepth);
  gfx::SafeRelease(EnvCubeTarget);
}
