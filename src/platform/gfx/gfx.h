#pragma once

// The graphics layer in one include: a Direct3D 9-shaped device over OpenGL
// 4.5 core, and a null device for tests.
//
// Making a device
//   Game:   Direct3D* d3d = Direct3DCreate9(32);
//           d3d->CreateDevice(0, D3DDEVTYPE_HAL, sdl_window, D3DCREATE_HARDWARE_VERTEXPROCESSING |
//                             D3DCREATE_MULTITHREADED, &params, &device);
//           (the window must carry SDL_WINDOW_OPENGL; SetGlContextAttributes() before creating it)
//   Tests:  NullDevice::Create(params, flags, &null_device)  (no display at all), or
//           CreateGlDevice(CreateHiddenGlWindow(w, h), ...)  under SDL_VIDEODRIVER=offscreen.
//   The adapter object answers CheckDeviceFormat / CheckDepthStencilMatch /
//   CheckDeviceMultiSampleType / GetAdapterIdentifier / display modes before a
//   device exists (direct3d.h); CreateNullDirect3D() gives one whose answers
//   tests can script (null_adapter()).
//
// Resources (resources.h): CreateTexture, CreateCubeTexture,
//   CreateRenderTarget, CreateDepthStencilSurface, CreateOffscreenPlainSurface,
//   CreateVertexBuffer, CreateIndexBuffer, CreateVertexDeclaration; each
//   handed out with one reference, freed by its last Release. Pools as in
//   Direct3D 9: MANAGED (CPU copy kept, survives Reset), DEFAULT (render
//   targets, depth buffers, dynamic buffers and textures; must be released
//   before Reset), SYSTEMMEM (CPU only: read-backs, staging).
//   Formats: A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, A8, L8,
//   A8L8, R16F, G16R16F, A16B16G16R16F, R32F, G32R32F, A32B32G32R32F, DXT1/3/5,
//   depth D16, D24X8, D24S8, D32 (texture with D3DUSAGE_DEPTHSTENCIL = shadow
//   map, sampled with comparison). Level data is laid out exactly as
//   Direct3D 9 locks it (formats.h), so files of raw levels load by copy.
//   Dynamic buffers: Lock(..., D3DLOCK_DISCARD) starts a fresh store,
//   D3DLOCK_NOOVERWRITE appends without waiting.
//
// Shaders (shader_source.h): CreateVertexShader("vs_04.glsl"),
//   CreatePixelShader("ps_48.glsl") read GLSL from the shader folder; each
//   row of a shader table names its file (one file per distinct program).
//   A program writes a plain `void main()` and uses the register files
//   vc[]/vb[] (vertex) and pc[]/pb[] (pixel) by register number, samplers
//   s0..s15, inputs at EC_* locations and the output oC0
//   (shaders/ec_prelude.glsl). Programs never add the half-pixel offset or the
//   alpha test themselves: the layer does both.
//
// Frame: BeginScene, Clear, draws, EndScene, Present. Draws need both a
//   vertex and a pixel shader, or neither (the fixed-function subset of
//   device.h: pretransformed XYZRHW quads with texture stage 0/1).
//
// Lost device: GL never loses its device; TestCooperativeLevel on the GL
//   backend always answers D3D_OK. The null device plays the whole script
//   (null_device.h): LoseDevice, MakeResettable, FailResets,
//   SetCooperativeLevelError.
//
// D3DX and DirectDraw stand-ins: D3DXSaveSurfaceToFileA (BMP, TGA),
//   D3DXLoadSurfaceFromSurface (d3dx.h); QueryVideoMemory (video_memory.h).

#include "platform/gfx/adapter.h"
#include "platform/gfx/d3dx.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/formats.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/null_device.h"
#include "platform/gfx/shader_source.h"
#include "platform/gfx/video_memory.h"
