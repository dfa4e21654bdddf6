#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// The renderer's device: made once per run of the game from the graphics
// settings, with every shader of the shader tables, the global textures of
// "stdstuff", the environment cubes, the render targets and the dynamic
// buffers; released at shutdown.

namespace gfx = platform::gfx;
using platform::gfx::FAILED;
using platform::gfx::SUCCEEDED;

// ---- Device globals ---------------------------------------------------------
extern gfx::Direct3D* Direct3DObject;
extern gfx::Device* DeviceD3D;
extern gfx::D3DPRESENT_PARAMETERS PresentParams;
extern gfx::D3DADAPTER_IDENTIFIER9 AdapterIdentifier;
extern gfx::D3DCAPS9 DeviceCaps;
// Depth-stencil format chosen at creation; StencilAvailable only for D24S8.
extern gfx::D3DFORMAT DepthFormat;
extern bool StencilAvailable;
// Vertex shader model 3.0 or better, unless "DisableGInst" is set.
extern bool GeometryInstancing;
// The device can mip-map cube textures.
extern bool MipCubeTextures;
// The device's back buffer and the depth-stencil surface of the frame
// (references taken after creation and after every reset).
extern gfx::Surface* BackBufferSurface;
extern gfx::Surface* DepthStencilSurface;
// A system-memory A8R8G8B8 surface of the back-buffer size for screenshots.
extern gfx::Surface* ScreenshotSurface;
// Set by the lost-device path when a reset failed; shutdown then tells the player.
extern bool ResetFailed;
// Frames presented since the device was made (the shutdown log line).
extern uint32_t PresentedFrameCount;

// AntiAlias level -> multisample type (levels 0 and 1 never multisample).
extern const gfx::D3DMULTISAMPLE_TYPE MultiSampleTable[17];
// UseSwapMode -> swap effect.
extern const gfx::D3DSWAPEFFECT SwapEffectTable[4];

// ---- Start-up and shutdown ------------------------------------------------------
// True when the device and everything listed above exist; false ends the run.
bool InitRenderer();
// Why the last InitRenderer failed ("no device", "the shader \"vs_05.glsl\"
// could not be made", ...); empty after a start that succeeded.
const char* RendererStartFailure();
void ReleaseRenderer();

// True when the depth format can be a depth-stencil surface for the
// back-buffer format.
bool CheckDepthFormat(gfx::D3DFORMAT format);

// Sets the sRGB-read state of the samplers from the bits of `mask` (bit n =
// sampler n); sends only the samplers whose bit changed and never sampler 7
// (the shadow map). Returns the previous mask.
uint32_t SetSamplerSrgbMask(uint32_t mask);
// Forgets the cached mask (the device's states went back to their defaults).
void ResetSamplerSrgbCache();

// True when frames go nowhere a person can see (the offscreen or dummy video
// driver, or no OpenGL device): the main loop then paces its frames itself
// instead of presenting as fast as it can.
bool RenderingHeadless();

// ---- Test hook ------------------------------------------------------------------
// Makes the Direct3D object InitRenderer uses (null: the OpenGL one). Tests
// install gfx::CreateNullDirect3D to run the renderer without a display.
using Direct3DFactory = gfx::Direct3D* (*)();
void SetDirect3DFactory(Direct3DFactory factory);
