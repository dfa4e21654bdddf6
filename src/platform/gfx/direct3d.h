#pragma once

// The adapter object (the Direct3D 9 object): adapter identity and display
// modes, format and multisample checks before a device exists, device
// creation. One adapter (number 0), device type HAL.

#include "platform/gfx/device.h"
#include "platform/gfx/null_device.h"

// Declared only: SDL's whole header (with the compiler's vector intrinsics)
// would be read by every file that includes the graphics layer.
struct SDL_Window;

namespace platform::gfx {

class Direct3D final : public Unknown {
 public:
  UINT GetAdapterCount() const { return 1; }
  // Vendor and device id from adapter.h; the description names the renderer.
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) const;
  // Full-screen modes of the display (only D3DFMT_X8R8G8B8 has any).
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) const;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) const;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) const;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                            D3DRESOURCETYPE resource, D3DFORMAT format) const;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                 D3DFORMAT target_format, D3DFORMAT depth_format) const;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE samples, DWORD* quality_levels) const;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) const;
  // GL backend: `window` as for CreateGlDevice. Null backend: `window` is ignored.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, SDL_Window* window, DWORD flags,
                       D3DPRESENT_PARAMETERS* params, Device** device);

  // Null backend only: the answers its checks and devices give.
  NullAdapter* null_adapter() { return null_ ? &null_adapter_ : nullptr; }

 private:
  friend Direct3D* Direct3DCreate9(UINT);
  friend Direct3D* CreateNullDirect3D();
  Direct3D() = default;
  bool null_ = false;
  NullAdapter null_adapter_;
};

// The adapter object of the GL backend (any SDK version is accepted).
Direct3D* Direct3DCreate9(UINT sdk_version);
// The adapter object of the null backend.
Direct3D* CreateNullDirect3D();

}  // namespace platform::gfx
