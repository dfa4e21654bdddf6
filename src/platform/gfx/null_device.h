#pragma once

// The null device: every call of the device, no pixels. It keeps every
// resource (CPU copies that lock and unlock like the real ones) and every
// state (read them back with the Get* calls), counts draws and state changes
// (Device::stats) and logs the draws, and it can be scripted to lose the
// device — the only way to walk the lost-device paths, since OpenGL never
// loses its device.
//
// Lost-device script, as Direct3D 9 behaves:
//   LoseDevice()        TestCooperativeLevel -> D3DERR_DEVICELOST; Present
//                       fails with D3DERR_DEVICELOST; draws, clears and copies
//                       succeed but do nothing; Reset fails with DEVICELOST.
//   MakeResettable()    TestCooperativeLevel -> D3DERR_DEVICENOTRESET; Reset
//                       may now succeed (once every default-pool object is
//                       released, else D3DERR_INVALIDCALL).
//   FailResets(n, hr)   the next n Resets that would succeed fail with `hr`
//                       and leave the device lost (DEVICENOTRESET again).
//   SetCooperativeLevelError(hr)  TestCooperativeLevel returns `hr` (e.g.
//                       D3DERR_DRIVERINTERNALERROR) until cleared with D3D_OK.
//   FailBufferLocks(n)  the next n locks of a vertex or index buffer fail with
//                       D3DERR_OUTOFVIDEOMEMORY and hand back no pointer.
// A successful Reset brings the device back to D3D_OK.
//
// Clears and ColorFill remember one colour per surface, so GetRenderTargetData,
// GetFrontBufferData and StretchRect hand back plausible pictures.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// What a null adapter answers to format, multisample and caps queries.
// Every known format is supported by default, with 2 and 4 samples.
struct NullAdapter {
  NullAdapter();
  void SetFormatSupported(D3DFORMAT format, DWORD usage, bool supported);
  void SetMultisampleLevels(D3DFORMAT format, D3DMULTISAMPLE_TYPE type, DWORD quality_levels);
  bool Supported(DWORD usage, D3DFORMAT format) const;
  DWORD Qualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const;
  D3DCAPS9 caps{};
  // The display's full-screen modes (in the order they are enumerated) and
  // the desktop's: 1024 x 768 unless a test sets others.
  std::vector<D3DDISPLAYMODE> modes{{1024, 768, 60, D3DFMT_X8R8G8B8}};
  D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
  std::map<std::pair<D3DFORMAT, DWORD>, bool> formats;
  std::map<std::pair<D3DFORMAT, D3DMULTISAMPLE_TYPE>, DWORD> multisample;
  // Shader files that devices made from this adapter fail to create (as FailShader).
  std::set<std::string> failingShaders;
};

class NullDevice final : public Device {
 public:
  // Width and height 0 in `params` mean 640 x 480.
  static HRESULT Create(const D3DPRESENT_PARAMETERS& params, DWORD behaviour_flags, NullDevice** device,
                        const NullAdapter* adapter = nullptr);

  // ---- Lost-device script ----
  void LoseDevice() { coop_ = D3DERR_DEVICELOST; }
  void MakeResettable() { coop_ = D3DERR_DEVICENOTRESET; }
  void FailResets(int count, HRESULT result = E_FAIL) {
    failing_resets_ = count;
    reset_failure_ = result;
  }
  void SetCooperativeLevelError(HRESULT result) { coop_error_ = result; }
  void FailBufferLocks(int count) { failing_locks_ = count; }
  HRESULT LockBuffer(detail::BufferStore& store, UINT offset, UINT size, void** data, DWORD flags) override;

  // ---- Adapter answers (format and multisample checks, caps) ----
  void SetFormatSupported(D3DFORMAT format, DWORD usage, bool supported) {
    adapter_.SetFormatSupported(format, usage, supported);
  }
  void SetMultisampleLevels(D3DFORMAT format, D3DMULTISAMPLE_TYPE type, DWORD levels) {
    adapter_.SetMultisampleLevels(format, type, levels);
  }
  void SetCaps(const D3DCAPS9& caps) { adapter_.caps = caps; }
  NullAdapter& adapter() { return adapter_; }
  // Shader files named here fail to create (for the required/optional paths).
  void FailShader(const std::string& file) { failing_shaders_.insert(file); }

  // ---- Draw log ----
  struct DrawRecord {
    D3DPRIMITIVETYPE type;
    bool indexed;
    bool from_memory;  // DrawPrimitiveUP / DrawIndexedPrimitiveUP
    UINT start;
    int32_t base_vertex;
    UINT primitives;
    UINT instances;
    const VertexShader* vertex_shader;
    const PixelShader* pixel_shader;
    const VertexDeclaration* declaration;
    DWORD fvf;
    const BaseTexture* textures[kMaxSamplers];
    const Surface* target;
  };
  const std::vector<DrawRecord>& draws() const { return draws_; }
  void ClearDraws() { draws_.clear(); }
  // Called at every recorded draw while the device still holds the state the
  // draw used, so a test can read what the record leaves out (constants,
  // sampler states, the viewport) through the Get* calls. Empty: none.
  using DrawObserver = std::function<void(const NullDevice& device, const DrawRecord& draw)>;
  void SetDrawObserver(DrawObserver observer) { observer_ = std::move(observer); }
  // The colour last cleared into (or filled into) a surface.
  D3DCOLOR SurfaceColour(const Surface* surface) const;

  // Read-only views of the device state for tests.
  const DWORD* render_states() const { return render_states_; }

 protected:
  HRESULT BackendCooperativeLevel() override;
  HRESULT BackendReset(const D3DPRESENT_PARAMETERS& params) override;
  HRESULT BackendPresent() override;
  void BackendClear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                    DWORD stencil) override;
  void BackendDraw(const DrawCall& call) override;
  HRESULT BackendCompileShader(Shader& shader, const std::string* source, const char* file) override;
  HRESULT BackendReadTarget(Surface& source, Surface& dest) override;
  HRESULT BackendReadFront(Surface& dest) override;
  HRESULT BackendStretchRect(Surface& source, const RECT& source_rect, Surface& dest, const RECT& dest_rect,
                             D3DTEXTUREFILTERTYPE filter) override;
  HRESULT BackendColorFill(Surface& surface, const RECT& rect, D3DCOLOR colour) override;
  bool BackendFormatSupported(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const override;
  DWORD BackendMultisampleQualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const override;
  void BackendCaps(D3DCAPS9* caps) const override { *caps = adapter_.caps; }
  bool BackendLost() const override { return coop_ != D3D_OK; }

 private:
  NullDevice();
  void FillFromColour(Surface& dest, D3DCOLOR colour);

  HRESULT coop_ = D3D_OK;
  HRESULT coop_error_ = D3D_OK;
  int failing_resets_ = 0;
  int failing_locks_ = 0;
  HRESULT reset_failure_ = E_FAIL;
  NullAdapter adapter_;
  std::set<std::string> failing_shaders_;
  std::vector<DrawRecord> draws_;
  DrawObserver observer_;
  std::map<const detail::ImageStore*, D3DCOLOR> colours_;
  D3DCOLOR front_colour_ = 0;
};

}  // namespace platform::gfx
