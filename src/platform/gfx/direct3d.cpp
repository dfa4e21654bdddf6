/*
 * Answers the questions a program asks about the display adapter before it has a device, then
 * creates that device. A flag on the object, set only by CreateNullDirect3D, picks the source of
 * most answers: the stored null adapter description, or SDL and the GL helpers. Only adapter 0
 * exists, and where a device type is passed it must be D3DDEVTYPE_HAL; otherwise calls fail with
 * D3DERR_INVALIDCALL, or give 0 for the mode count. CreateDevice follows the same flag, so the
 * null device is built from the description that answered the queries.
 */
#include "platform/gfx/direct3d.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx/adapter.h"
#include "platform/gfx/formats.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/gl_internal.h"

namespace platform::gfx {
namespace {

// SDL counts each InitSubSystem call, so the WasInit test keeps repeated queries from raising that
// count when video is already running.
bool VideoUp() {
  return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Lists the modes of display 0, or nothing when video cannot start. A negative count from SDL just
// skips the loop. SDL's pixel format is dropped, so modes differing only in format appear as equal
// entries.
std::vector<D3DDISPLAYMODE> Modes() {
  std::vector<D3DDISPLAYMODE> modes;
  if (!VideoUp()) return modes;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    modes.push_back({UINT(m.w), UINT(m.h), UINT(m.refresh_rate), D3DFMT_X8R8G8B8});
  }
  // A display that lists no real mode (the offscreen driver lists one of
  // 0 x 0) can still show its desktop's.
  SDL_DisplayMode desktop;
  if (modes.empty() && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
    modes.push_back({UINT(desktop.w), UINT(desktop.h), UINT(desktop.refresh_rate), D3DFMT_X8R8G8B8});
  // Smallest first, as adapters list them.
  std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    // Width decides first, then height, then refresh rate: 800x600 at 75 Hz comes before 1024x768
    // at 60 Hz.
    return std::tie(a.Width, a.Height, a.RefreshRate) < std::tie(b.Width, b.Height, b.RefreshRate);
  });
  return modes;
}

}  // namespace

Direct3D* Direct3DCreate9(UINT) {
  return new Direct3D();
}

Direct3D* CreateNullDirect3D() {
  Direct3D* d = new Direct3D();
  d->null_ = true;
  return d;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* out) const {
  if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
  // Fields not filled below read as zero; snprintf cuts long text to fit and still terminates it.
  std::memset(out, 0, sizeof *out);
  AdapterIdentity id = GetAdapterIdentity();
  out->VendorId = id.VendorId;
  out->DeviceId = id.DeviceId;
  std::snprintf(out->Driver, sizeof out->Driver, "%s", null_ ? "null" : "OpenGL");
  std::snprintf(out->Description, sizeof out->Description, "%s", id.Description.c_str());
  std::snprintf(out->DeviceName, sizeof out->DeviceName, "%s", "display0");
  return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) const {
  if (adapter != 0 || format != D3DFMT_X8R8G8B8) return 0;
  if (null_) return UINT(null_adapter_.modes.size());
  // The list is rebuilt here and again in EnumAdapterModes, so an index below this count can still
  // be refused there if the display's modes change in between.
  return UINT(Modes().size());
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) const {
  if (adapter != 0 || format != D3DFMT_X8R8G8B8 || !out) return D3DERR_INVALIDCALL;
  if (null_) {
    if (mode >= null_adapter_.modes.size()) return D3DERR_INVALIDCALL;
    *out = null_adapter_.modes[mode];
    return D3D_OK;
  }
  std::vector<D3DDISPLAYMODE> modes = Modes();
  if (mode >= modes.size()) return D3DERR_INVALIDCALL;
  *out = modes[mode];
  return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) const {
  if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
  if (null_) {
    *out = null_adapter_.desktop;
    return D3D_OK;
  }
  SDL_DisplayMode m;
  if (!VideoUp() || SDL_GetDesktopDisplayMode(0, &m) != 0) return D3DERR_NOTAVAILABLE;
  *out = {UINT(m.w), UINT(m.h), UINT(m.refresh_rate), D3DFMT_X8R8G8B8};
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                    D3DRESOURCETYPE resource, D3DFORMAT format) const {
  if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  // The adapter format parameter is unnamed and has no effect on the answer.
  bool ok = null_ ? null_adapter_.Supported(usage, format) : GlFormatSupported(usage, resource, format, true);
  return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT target,
                                         D3DFORMAT depth) const {
  if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  // Any colour target goes with any depth format in a GL framebuffer.
  if (!GetFormatInfo(depth).depth || !GetFormatInfo(target).colour) return D3DERR_NOTAVAILABLE;
  if (null_ && !null_adapter_.Supported(D3DUSAGE_DEPTHSTENCIL, depth)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL,
                                             D3DMULTISAMPLE_TYPE samples, DWORD* levels) const {
  if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  // Zero means unsupported. On the GL path a supported count gives one quality level: with 4
  // samples, q becomes 1 only if the probe lists 4. D3DMULTISAMPLE_NONMASKABLE stays at 0 there.
  DWORD q = 0;
  if (null_) {
    q = null_adapter_.Qualities(format, samples);
  } else if (samples == D3DMULTISAMPLE_NONE) {
    q = 1;
  } else if (samples != D3DMULTISAMPLE_NONMASKABLE) {
    for (int n : GlProbeSampleCounts(GlInternalFormat(format)))
      if (n == int(samples)) q = 1;
  }
  // Written for unsupported types too, as 0, but left untouched by the D3DERR_INVALIDCALL return
  // above.
  if (levels) *levels = q;
  return q ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) const {
  if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
  // The GL backend's caps are those of any 4.5 core implementation.
  *caps = null_ ? null_adapter_.caps : NullAdapter().caps;
  return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, SDL_Window* window, DWORD flags,
                               D3DPRESENT_PARAMETERS* params, Device** device) {
  if (adapter != 0 || type != D3DDEVTYPE_HAL || !params || !device) return D3DERR_INVALIDCALL;
  if (!null_) return CreateGlDevice(window, flags, params, device);
  // Starts null because the result is stored in the caller's pointer whether or not Create
  // succeeds.
  NullDevice* d = nullptr;
  HRESULT hr = NullDevice::Create(*params, flags, &d, &null_adapter_);
  *device = d;
  return hr;
}

}  // namespace platform::gfx
