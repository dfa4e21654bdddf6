#pragma once

// The OpenGL 4.5 core backend of the device (see device.h for the
// conventions it keeps).
//
// The device draws into a back buffer of its own (a texture of the back
// buffer size) and Present copies it to the window, upside up, then swaps
// the window's buffers; the previous picture stays available for
// GetFrontBufferData. Direct3D 9's upper-left origin and 0..1 depth come from
// glClipControl, its pixel-centre rule from a half-pixel shift added to every
// vertex program's output.
//
// DXT1/3/5 textures use the S3TC formats of the driver; when it has none
// they are decoded to 8-bit RGBA at upload. sRGB read is a sampler state for
// the 8-bit colour formats, L8 and DXT (textures made with the sRGB formats,
// decoding skipped where the sampler does not ask for it); float formats and
// render-target textures read linear, as the adapter reports through
// CheckDeviceFormat(D3DUSAGE_QUERY_SRGBREAD). D3DFMT_D32 is a 32-bit float
// depth buffer.

#include "platform/gfx/device.h"

// Declared only, as in direct3d.h: a file that calls SDL includes it itself.
struct SDL_Window;

namespace platform::gfx {

// Creates the device on `window`, which must have been created with
// SDL_WINDOW_OPENGL; the GL context is made current on the calling thread,
// which becomes the device thread. A back-buffer width or height of 0 takes
// the window's drawable size (written back into `params`). Full screen
// (Windowed 0) switches the window to a full-screen mode of the back-buffer
// size. PresentationInterval IMMEDIATE draws without waiting for the
// display, ONE (or DEFAULT) waits for it.
HRESULT CreateGlDevice(SDL_Window* window, DWORD behaviour_flags, D3DPRESENT_PARAMETERS* params,
                       Device** device);

// A hidden window to draw offscreen (tests, tools): SDL's video subsystem is
// started when needed. Null on failure, with a log line.
SDL_Window* CreateHiddenGlWindow(int width, int height);

// Sets the GL attributes the device's context needs (4.5 core); call before
// creating a window that will carry a device.
void SetGlContextAttributes();

}  // namespace platform::gfx
