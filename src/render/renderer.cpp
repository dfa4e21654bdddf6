/*
 * Builds and tears down the Direct3D 9 device and the global objects that depend on it.
 * InitRenderer asks the Direct3D object what it supports, fills PresentParams from the settings,
 * creates the device and then runs the creation functions of other render modules. A failed step
 * records a reason for RendererStartFailure and releases what exists so far. ReleaseRenderer frees
 * the dependents first and the device last. The sRGB mask kept here mirrors the device's sampler
 * states, so it has to be reset whenever those return to their defaults.
 */
#include "render/renderer.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "platform/ini.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/frame.h"
#include "render/rotor_blur.h"
#include "render/shader_tables.h"
#include "render/targets.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/scenario_light.h"
#include "state/views.h"

gfx::Direct3D* Direct3DObject = nullptr;
gfx::Device* DeviceD3D = nullptr;
gfx::D3DPRESENT_PARAMETERS PresentParams;
gfx::D3DADAPTER_IDENTIFIER9 AdapterIdentifier;
gfx::D3DCAPS9 DeviceCaps;
gfx::D3DFORMAT DepthFormat = gfx::D3DFMT_UNKNOWN;
bool StencilAvailable = false;
bool GeometryInstancing = false;
bool MipCubeTextures = false;
gfx::Surface* BackBufferSurface = nullptr;
gfx::Surface* DepthStencilSurface = nullptr;
gfx::Surface* ScreenshotSurface = nullptr;
bool ResetFailed = false;
uint32_t PresentedFrameCount = 0;

// Indexed by AntiAlias once it is clamped to 0..16, hence 17 entries. Index 1 repeats NONE because
// Direct3D's type 1 is the non-maskable mode, not one sample.
const gfx::D3DMULTISAMPLE_TYPE MultiSampleTable[17] = {
    gfx::D3DMULTISAMPLE_NONE,     gfx::D3DMULTISAMPLE_NONE,       gfx::D3DMULTISAMPLE_2_SAMPLES,
    gfx::D3DMULTISAMPLE_TYPE(3),  gfx::D3DMULTISAMPLE_4_SAMPLES,  gfx::D3DMULTISAMPLE_TYPE(5),
    gfx::D3DMULTISAMPLE_TYPE(6),  gfx::D3DMULTISAMPLE_TYPE(7),    gfx::D3DMULTISAMPLE_8_SAMPLES,
    gfx::D3DMULTISAMPLE_TYPE(9),  gfx::D3DMULTISAMPLE_TYPE(10),   gfx::D3DMULTISAMPLE_TYPE(11),
    gfx::D3DMULTISAMPLE_TYPE(12), gfx::D3DMULTISAMPLE_TYPE(13),   gfx::D3DMULTISAMPLE_TYPE(14),
    gfx::D3DMULTISAMPLE_TYPE(15), gfx::D3DMULTISAMPLE_16_SAMPLES,
};

const gfx::D3DSWAPEFFECT SwapEffectTable[4] = {gfx::D3DSWAPEFFECT_DISCARD, gfx::D3DSWAPEFFECT_FLIP,
                                               gfx::D3DSWAPEFFECT_COPY, gfx::D3DSWAPEFFECT_COPY};

namespace {

Direct3DFactory g_Factory = nullptr;
// Last mask given to SetSamplerSrgbMask, one bit per sampler. Bit 7 is stored too, although that
// sampler's state is not sent.
uint32_t g_SrgbMask = 0;

// The depth formats in the order they are tried.
constexpr gfx::D3DFORMAT kDepthFormats[] = {gfx::D3DFMT_D24S8, gfx::D3DFMT_D32, gfx::D3DFMT_D24X8,
                                            gfx::D3DFMT_D16};

template <class T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

void ReleaseDevice() {
  gfx::SafeRelease(DeviceD3D);
  gfx::SafeRelease(Direct3DObject);
}

// View 0 gets the whole back buffer and the default camera at (0, 8000,
// -15000) looking at the origin.
void SetUpDefaultView(const gfx::RECT& clip) {
  ViewRecord& v = Views[0];
  v.Viewport.X = 0;
  v.Viewport.Y = 0;
  v.Viewport.Width = uint32_t(Xres);
  v.Viewport.Height = uint32_t(Yres);
  v.Viewport.MinZ = 0.0f;
  v.Viewport.MaxZ = 1.0f;
  v.ViewportRect[0] = 0;
  v.ViewportRect[1] = 0;
  v.ViewportRect[2] = float(Xres);
  v.ViewportRect[3] = float(Yres);
  v.ScreenW = float(Xres);
  v.ScreenH = float(Yres);
  SafeRect[0] = clip.left;
  SafeRect[1] = clip.top;
  SafeRect[2] = clip.right;
  SafeRect[3] = clip.bottom;
  SetViewClipRect(&v, SafeRect);
  const float eye[3] = {0.0f, 8000.0f, -15000.0f};
  std::memcpy(v.CamPos, eye, sizeof eye);
  // Forward towards the origin, right horizontal, up completing the frame;
  // the rotation's columns are right, up and forward.
  float len = std::sqrt(eye[1] * eye[1] + eye[2] * eye[2]);
  float f[3] = {0.0f, -eye[1] / len, -eye[2] / len};
  // A fixed right vector works only because the eye has x = 0, which leaves f without an x part
  // and so perpendicular to r.
  float r[3] = {1.0f, 0.0f, 0.0f};
  // Cross product f x r. The eye is 17000 from the origin, so f is about (0, -0.471, 0.882) and u
  // comes out as (0, 0.882, 0.471).
  float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
  for (int i = 0; i < 3; ++i) {
    v.CamRot[i * 3 + 0] = r[i];
    v.CamRot[i * 3 + 1] = u[i];
    v.CamRot[i * 3 + 2] = f[i];
    v.ViewForward[i] = f[i];
  }
  // Near plane 10 with square pixels, the window twice as wide: 90 degrees
  // across.
  v.ProjDist = 10.0f;
  v.WindowParam = 20.0f;
  BuildViewProjection(&v, ProjectionMatrix, true);
  SetCameraMatrices(v.CamRot, v.CamPos, v.ProjDist, ProjectionMatrix[0], ProjectionMatrix[5]);
  CurrentView = &v;
}

}  // namespace

void SetDirect3DFactory(Direct3DFactory factory) {
  g_Factory = factory;
}

// Asks two things: whether the adapter offers the format for depth-stencil surfaces, and whether
// it can be paired with a render target of the back-buffer format. PresentParams.BackBufferFormat
// must be set first, as InitRenderer does one step earlier.
bool CheckDepthFormat(gfx::D3DFORMAT format) {
  if (!Direct3DObject) return false;
  gfx::D3DFORMAT bb = PresentParams.BackBufferFormat;
  return SUCCEEDED(Direct3DObject->CheckDeviceFormat(0, gfx::D3DDEVTYPE_HAL, bb, gfx::D3DUSAGE_DEPTHSTENCIL,
                                                     gfx::D3DRTYPE_SURFACE, format)) &&
         SUCCEEDED(Direct3DObject->CheckDepthStencilMatch(0, gfx::D3DDEVTYPE_HAL, bb, bb, format));
}

// Compares the new mask with the cached one and sends only the differences. With 0x0081 cached, a
// mask of 0x0003 changes bits 1 and 7: sampler 1 is switched on, sampler 7 is skipped and 0x0081
// is returned. Passing that value back later restores the earlier state. Bits above 15 are
// dropped.
uint32_t SetSamplerSrgbMask(uint32_t mask) {
  mask &= 0xFFFF;
  uint32_t previous = g_SrgbMask;
  if (mask == g_SrgbMask) return previous;
  uint32_t changed = mask ^ g_SrgbMask;
  if (DeviceD3D) {
    for (uint32_t s = 0; s < 16; ++s) {
      if (s == 7 || !(changed & (1u << s))) continue;
      DeviceD3D->SetSamplerState(s, gfx::D3DSAMP_SRGBTEXTURE, (mask >> s) & 1);
    }
  }
  g_SrgbMask = mask;
  return previous;
}

// Sends nothing to the device, so it is right only when the sampler states really are at their
// default of sRGB reads off. Otherwise a later SetSamplerSrgbMask could see no change and skip a
// sampler that needs one.
void ResetSamplerSrgbCache() {
  g_SrgbMask = 0;
}

bool RenderingHeadless() {
  if (!DeviceD3D || std::strcmp(AdapterIdentifier.Driver, "OpenGL") != 0) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

namespace {

char g_StartFailure[160] = "";

// Logs why the start failed and keeps it for the message the run shows.
void StartFailed(const char* format, ...) EC_PRINTF_FORMAT(1, 2);
void StartFailed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_StartFailure, sizeof g_StartFailure, format, args);
  va_end(args);
  DebugLog("InitRenderer: %s\n", g_StartFailure);
}

}  // namespace

// Points at the static buffer, which the next InitRenderer empties; copy the text to keep it
// longer.
const char* RendererStartFailure() {
  return g_StartFailure;
}

// Runs the numbered steps in order, as later ones rely on earlier results. Resolution, window and
// graphics settings must be in place already. Out-of-range or unsupported settings are corrected
// in the globals themselves, so later code sees the values in use. The screenshot surface and the
// static cube are optional and become null on failure.
bool InitRenderer() {
  RecordSubsystemCall("InitRenderer");
  ResetFailed = false;
  PresentedFrameCount = 0;
  g_StartFailure[0] = '\0';
  g_SrgbMask = 0;

  // 1. The Direct3D object.
  Direct3DObject = g_Factory ? g_Factory() : gfx::Direct3DCreate9(32);
  if (!Direct3DObject) {
    StartFailed("no Direct3D object");
    return false;
  }

  // 2. View 0's clip rectangle; fresh presentation parameters.
  const gfx::RECT clip = {4, 4, Xres - 4, Yres - 4};
  PresentParams = gfx::D3DPRESENT_PARAMETERS{};

  // 3. The adapter; the anisotropic filter default by vendor.
  std::memset(&AdapterIdentifier, 0, sizeof AdapterIdentifier);
  Direct3DObject->GetAdapterIdentifier(0, 0, &AdapterIdentifier);
  if (AnisotropicFilter == -1)
    AnisotropicFilter = AdapterIdentifier.VendorId == 0x1002 || AdapterIdentifier.VendorId == 0x10DE ? 1 : 0;

  // 4. Back-buffer format.
  if (g_Windowed) {
    gfx::D3DDISPLAYMODE mode;
    if (FAILED(Direct3DObject->GetAdapterDisplayMode(0, &mode))) {
      StartFailed("no display mode");
      gfx::SafeRelease(Direct3DObject);
      return false;
    }
    // Has to be known before the depth search, since CheckDepthFormat tests against it. A window
    // takes the desktop's current format, full screen the configured one.
    PresentParams.BackBufferFormat = mode.Format;
  } else {
    PresentParams.BackBufferFormat = gfx::D3DFORMAT(ColorMode);
  }

  // 5. Depth format.
  DepthFormat = gfx::D3DFMT_UNKNOWN;
  StencilAvailable = false;
  for (gfx::D3DFORMAT f : kDepthFormats) {
    // The first format that passes wins; D24S8 leads the list and is the only one of the four with
    // stencil bits.
    if (CheckDepthFormat(f)) {
      DepthFormat = f;
      break;
    }
  }
  if (DepthFormat == gfx::D3DFMT_UNKNOWN) {
    StartFailed("no depth format");
    gfx::SafeRelease(Direct3DObject);
    return false;
  }
  StencilAvailable = DepthFormat == gfx::D3DFMT_D24S8;

  // 6. Clamps.
  AntiAlias = Clamp(AntiAlias, 0, 16);
  // The clamped AntiAlias and UseSwapMode index the two tables above, so the clamps come before
  // that use. For example, UseSwapMode 7 becomes 3 and UseBackBuffers 0 becomes 1.
  UseBackBuffers = Clamp(UseBackBuffers, 1, 3);
  UseSwapMode = Clamp(UseSwapMode, 0, 3);
  UseInterval = Clamp(UseInterval, 0, 2);

  // 7. Multisampling of the HDR scene format (the back buffer never multisamples).
  while (AntiAlias > 0) {
    // Steps down until a level is accepted with at least one quality level. From 8, with only 4
    // and 2 samples supported, AntiAlias goes through 7, 6 and 5 and stops at 4.
    gfx::DWORD quality = 0;
    if (SUCCEEDED(Direct3DObject->CheckDeviceMultiSampleType(0, gfx::D3DDEVTYPE_HAL,
                                                             gfx::D3DFMT_A16B16G16R16F, g_Windowed,
                                                             MultiSampleTable[AntiAlias], &quality)) &&
        quality > 0)
      break;
    --AntiAlias;
    // Level 1 is skipped because its table entry is NONE; the query could accept that and leave
    // AntiAlias at 1 with no multisampling behind it.
    if (AntiAlias == 1) AntiAlias = 0;
  }

  // 8. Presentation parameters.
  PresentParams.BackBufferWidth = gfx::UINT(Xres);
  PresentParams.BackBufferHeight = gfx::UINT(Yres);
  PresentParams.BackBufferCount = gfx::UINT(UseBackBuffers);
  PresentParams.MultiSampleType = gfx::D3DMULTISAMPLE_NONE;
  PresentParams.MultiSampleQuality = 0;
  PresentParams.SwapEffect = SwapEffectTable[UseSwapMode];
  PresentParams.hDeviceWindow = g_hMainWnd;
  PresentParams.Windowed = g_Windowed;
  PresentParams.EnableAutoDepthStencil = 0;
  PresentParams.AutoDepthStencilFormat = DepthFormat;
  PresentParams.Flags = 0;
  PresentParams.FullScreen_RefreshRateInHz = 0;
  PresentParams.PresentationInterval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;  // UseInterval is clamped only

  // 9. The device; the race loader makes resources on its own thread.
  if (FAILED(Direct3DObject->CreateDevice(
          0, gfx::D3DDEVTYPE_HAL, platform::GetSdlWindow(g_hMainWnd),
          gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING | gfx::D3DCREATE_MULTITHREADED, &PresentParams,
          &DeviceD3D))) {
    StartFailed("no device");
    DeviceD3D = nullptr;
    gfx::SafeRelease(Direct3DObject);
    return false;
  }

  // 10. Capabilities.
  DeviceD3D->GetDeviceCaps(&DeviceCaps);
  // The low word holds the version as a major and a minor byte, so 0x200 is 2.0 and 0x300 is 3.0;
  // the high word marks the shader type and is masked off.
  if ((DeviceCaps.VertexShaderVersion & 0xFFFF) < 0x200 || (DeviceCaps.PixelShaderVersion & 0xFFFF) < 0x200) {
    StartFailed("shader model 2.0 is needed");
    ReleaseDevice();
    return false;
  }
  MipCubeTextures = (DeviceCaps.TextureCaps & gfx::D3DPTEXTURECAPS_MIPCUBEMAP) != 0;
  GeometryInstancing = (DeviceCaps.VertexShaderVersion & 0xFFFF) >= 0x300;
  {
    char folder[260];
    GetUserDataFolder(sizeof folder, folder);
    std::string config = std::string(folder) + "\\Config.ini";
    if (platform::GetPrivateProfileInt("Resolution", "DisableGInst", 0, config.c_str()) != 0)
      GeometryInstancing = false;
  }
  DebugLog("InitRenderer: device %ux%u, \"%s\", depth format %u, anti-alias %d, instancing %d\n",
           PresentParams.BackBufferWidth, PresentParams.BackBufferHeight, AdapterIdentifier.Description,
           unsigned(DepthFormat), AntiAlias, int(GeometryInstancing));

  // 11. Back buffer, depth surface and the screenshot surface.
  DeviceD3D->GetRenderTarget(0, &BackBufferSurface);
  // Finding nothing is an accepted outcome, since no automatic depth buffer was asked for above.
  if (FAILED(DeviceD3D->GetDepthStencilSurface(&DepthStencilSurface))) DepthStencilSurface = nullptr;
  if (FAILED(DeviceD3D->CreateOffscreenPlainSurface(PresentParams.BackBufferWidth,
                                                    PresentParams.BackBufferHeight, gfx::D3DFMT_A8R8G8B8,
                                                    gfx::D3DPOOL_SYSTEMMEM, &ScreenshotSurface)))
    ScreenshotSurface = nullptr;

  // 12. Dynamic buffers.
  CreateDynamicBufferPairs();

  // 13. Viewport, view 0, sun direction, world transform.
  gfx::D3DVIEWPORT9 vp = {0, 0, gfx::DWORD(Xres), gfx::DWORD(Yres), 0.0f, 1.0f};
  DeviceD3D->SetViewport(&vp);
  SetUpDefaultView(clip);
  {
    const float d[3] = {-1.0f, 0.75f, -0.25f};
    // The length is about 1.275, which gives a unit vector of about (-0.784, 0.588, -0.196).
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) SunDirection[i] = d[i] / len;
  }
  ResetWorldTransform();

  // 14. Shaders. A required row that fails leaves the drawing code without
  // programs it binds unconditionally, so start-up stops here.
  if (FAILED(CreateShaders())) {
    StartFailed("the shader \"%s\" could not be made", FailedShaderRow() ? FailedShaderRow() : "(none)");
    // Buffers and surfaces exist by now, so everything goes through the full release. ResetFailed
    // is still false at this point, so no message box appears.
    ReleaseRenderer();
    return false;
  }

  // 15. Global textures, with the HUD layout scripts between them.
  LoadGlobalTextures();

  // 16. Engine font metrics.
  BuildEngineFontMetrics();

  // 17. Environment cubes.
  for (gfx::CubeTexture*& cube : SkyEnvCubes) cube = CreateEnvCubeTexture();
  // One level of 64 x 64 texels per face. The managed pool lets it survive a device reset without
  // being made again.
  if (FAILED(
          DeviceD3D->CreateCubeTexture(64, 1, 0, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED, &StaticEnvCube)))
    StaticEnvCube = nullptr;

  // 18. The dynamic environment cube target, unfilled; fresh buffer counters.
  CreateEnvCubeTarget(false);
  ScreenVertices = EffectVertices = InstanceRecords = DynamicBufferCursor{};

  // 19. Shadow targets (with the post targets of one view and the falloff
  // texture), scene targets, quad index buffer.
  CreateShadowTargets();
  CreateSceneTargets(PresentParams.BackBufferWidth, PresentParams.BackBufferHeight);
  CreateQuadIndexBuffer();
  DebugLog("InitRenderer: device created, %d textures\n", LiveTextureCount.load());
  return true;
}

// Also called from InitRenderer after a shader failure, before textures and targets are made, so
// the steps have to cope with absent objects. What was made from the device goes before the device
// itself.
void ReleaseRenderer() {
  RecordSubsystemCall("ReleaseRenderer");
  if (DeviceD3D) DebugLog("ReleaseRenderer: %u frames presented\n", PresentedFrameCount);
  // 1. Unbind what the device still holds.
  if (DeviceD3D && !ResetFailed) {
    // The device holds references to bound objects, so the releases below would not free them
    // while they are bound. After a failed reset the bindings are left alone.
    DeviceD3D->SetVertexShader(nullptr);
    DeviceD3D->SetPixelShader(nullptr);
    DeviceD3D->SetStreamSource(0, nullptr, 0, 0);
    DeviceD3D->SetStreamSource(1, nullptr, 0, 0);
    DeviceD3D->SetIndices(nullptr);
    for (gfx::DWORD s = 0; s < 4; ++s) DeviceD3D->SetTexture(s, nullptr);
  }
  // 2. Targets.
  ReleasePostTargets();
  ReleaseSceneTargets();
  ReleaseShadowTargets();
  ReleaseEnvCubeTarget();
  // 3. Textures and the quad index buffer.
  ReleaseGlobalTextures();
  for (gfx::CubeTexture*& cube : SkyEnvCubes) gfx::SafeRelease(cube);
  gfx::SafeRelease(StaticEnvCube);
  gfx::SafeRelease(QuadIndexBuffer);
  ReleaseWaterBumpTexture();
  // Gives the rotor materials their source texture back by walking the model table, so the model
  // pointers in it must still be valid here.
  ReleaseRotorBlurTexture();
  // 4. Shaders, buffers, surfaces, the device.
  ReleaseShaders();
  ReleaseDynamicBuffers();
  gfx::SafeRelease(BackBufferSurface);
  gfx::SafeRelease(DepthStencilSurface);
  gfx::SafeRelease(ScreenshotSurface);
  InScene = false;
  ReleaseDevice();
  // 5. Tell the player when the device could not be brought back.
  if (ResetFailed) platform::MessageBox(g_hMainWnd, "ID3DDevice::Reset() failed !", "Sorry", platform::MB_OK);
}
