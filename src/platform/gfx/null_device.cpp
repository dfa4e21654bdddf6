/*
 * Stands in for a GPU behind the Device interface by keeping only what a caller could ask about
 * later: a colour per image, a log of draws and a scripted health state. Support and multisample
 * questions go to a NullAdapter, where explicit overrides win over defaults worked out from the
 * format table. Clears, fills and stretches write into the colour map; presenting copies the back
 * buffer's colour aside, and the read-back calls turn a remembered colour into texels. Failures
 * come from counters and codes set beforehand, used up as the matching calls arrive.
 */
#include "platform/gfx/null_device.h"

#include "platform/gfx/formats.h"

namespace platform::gfx {

// Caps fields not assigned here stay zero from the member initialiser. Stream, constant and render
// target limits come from the layer's own constants, so the answers agree with them.
NullAdapter::NullAdapter() {
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
  caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
  caps.MaxTextureWidth = caps.MaxTextureHeight = 16384;
  caps.MaxAnisotropy = 16;
  caps.MaxStreams = kMaxStreams;
  caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
  caps.MaxVertexShaderConst = kVertexFloatRegisters;
  caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
  caps.NumSimultaneousRTs = kMaxRenderTargets;
  caps.MaxPointSize = 256.0f;
}

// Other usage bits are masked off here and in Supported, so an override set with
// D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC also answers a query for D3DUSAGE_RENDERTARGET alone.
void NullAdapter::SetFormatSupported(D3DFORMAT format, DWORD usage, bool supported) {
  formats[{format, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)}] = supported;
}

void NullAdapter::SetMultisampleLevels(D3DFORMAT format, D3DMULTISAMPLE_TYPE type, DWORD levels) {
  multisample[{format, type}] = levels;
}

bool NullAdapter::Supported(DWORD usage, D3DFORMAT format) const {
  auto it = formats.find({format, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)});
  if (it != formats.end()) return it->second;
  // Without an override the format table decides. Depth-stencil usage is tested before render
  // target usage, so a query carrying both bits is answered by the depth flag.
  const FormatInfo& f = GetFormatInfo(format);
  if (f.format == D3DFMT_UNKNOWN) return false;
  if (usage & D3DUSAGE_DEPTHSTENCIL) return f.depth;
  if (usage & D3DUSAGE_RENDERTARGET) return f.colour && !f.compressed;
  return true;
}

// An override is returned as it stands, and 0 means unsupported. By default a single sample gives
// 1 whatever the format, while 2 and 4 samples also need a known format.
DWORD NullAdapter::Qualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const {
  auto it = multisample.find({format, type});
  if (it != multisample.end()) return it->second;
  if (type == D3DMULTISAMPLE_NONE) return 1;
  return (type == D3DMULTISAMPLE_2_SAMPLES || type == D3DMULTISAMPLE_4_SAMPLES) && IsKnownFormat(format) ? 1
                                                                                                         : 0;
}

NullDevice::NullDevice() = default;

HRESULT NullDevice::Create(const D3DPRESENT_PARAMETERS& params, DWORD behaviour_flags, NullDevice** out,
                           const NullAdapter* adapter) {
  if (!out) return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS p = params;
  if (!p.BackBufferWidth) p.BackBufferWidth = 640;
  if (!p.BackBufferHeight) p.BackBufferHeight = 480;
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
  // Checked before the allocation, so a refusal leaves nothing to free and *out untouched.
  if (p.EnableAutoDepthStencil && !GetFormatInfo(p.AutoDepthStencilFormat).depth) return D3DERR_INVALIDCALL;
  NullDevice* d = new NullDevice();
  // The adapter is copied, so later changes to the caller's one do not reach this device. The copy
  // is in place before InitCommon runs.
  if (adapter) {
    d->adapter_ = *adapter;
    d->failing_shaders_ = adapter->failingShaders;
  }
  d->behaviour_flags_ = behaviour_flags;
  d->InitCommon(p);
  *out = d;
  return D3D_OK;
}

bool NullDevice::BackendFormatSupported(DWORD usage, D3DRESOURCETYPE, D3DFORMAT format) const {
  return adapter_.Supported(usage, format);
}

DWORD NullDevice::BackendMultisampleQualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const {
  return adapter_.Qualities(format, type);
}

// The scripted error hides coop_ without changing it. BackendLost reads coop_ alone, so such an
// error does not make the device count as lost.
HRESULT NullDevice::BackendCooperativeLevel() {
  if (coop_error_ != D3D_OK) return coop_error_;
  return coop_;
}

// Counts down before the base class sees the arguments, so a failed lock leaves the store
// unchanged. After FailBufferLocks(2) two locks fail and the third goes through.
HRESULT NullDevice::LockBuffer(detail::BufferStore& store, UINT offset, UINT size, void** data, DWORD flags) {
  if (failing_locks_ > 0) {
    --failing_locks_;
    if (data) *data = nullptr;
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  return Device::LockBuffer(store, offset, size, data, flags);
}

HRESULT NullDevice::BackendReset(const D3DPRESENT_PARAMETERS&) {
  // A lost device refuses before the failure counter is looked at, so this attempt does not use up
  // a scripted failure.
  if (coop_ == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
  if (failing_resets_ > 0) {
    --failing_resets_;
    coop_ = D3DERR_DEVICENOTRESET;
    return reset_failure_;
  }
  coop_ = D3D_OK;
  return D3D_OK;
}

HRESULT NullDevice::BackendPresent() {
  // A snapshot: clearing the back buffer afterwards does not alter what a front buffer read
  // returns.
  if (back_buffer_) front_colour_ = SurfaceColour(back_buffer_);
  return D3D_OK;
}

// The rectangles are ignored and the whole image takes the colour. A clear of depth or stencil
// alone changes nothing.
void NullDevice::BackendClear(DWORD, const RECT*, DWORD flags, D3DCOLOR colour, float, DWORD) {
  if (!(flags & D3DCLEAR_TARGET)) return;
  for (Surface* t : targets_)
    if (t) colours_[&t->store()] = colour;
}

void NullDevice::BackendDraw(const DrawCall& c) {
  // Caps the log at 65536 records; draws past that are neither logged nor shown to the observer
  // until ClearDraws makes room.
  if (draws_.size() >= 65536) return;
  DrawRecord r{};
  r.type = c.type;
  r.indexed = c.indexed;
  r.from_memory = c.up_vertices != nullptr;
  r.start = c.start;
  r.base_vertex = c.base_vertex;
  r.primitives = c.primitives;
  r.instances = c.instances;
  // Plain pointers, with no reference taken: a record does not keep its shaders, textures or
  // target alive.
  r.vertex_shader = vertex_shader_;
  r.pixel_shader = pixel_shader_;
  r.declaration = declaration_;
  r.fvf = fvf_;
  for (uint32_t i = 0; i < kMaxSamplers; ++i) r.textures[i] = textures_[i];
  r.target = targets_[0];
  draws_.push_back(r);
  if (observer_) observer_(*this, r);
}

HRESULT NullDevice::BackendCompileShader(Shader&, const std::string*, const char* file) {
  if (file && failing_shaders_.count(file)) return E_FAIL;
  return D3D_OK;
}

// Gives 0 for null and for an image never coloured. The const_cast is there because store() is not
// const; only its address is used as the key.
D3DCOLOR NullDevice::SurfaceColour(const Surface* s) const {
  if (!s) return 0;
  auto it = colours_.find(&const_cast<Surface*>(s)->store());
  return it == colours_.end() ? 0 : it->second;
}

// Rewrites just the level and face that dest names, under the image's mutex. The zero fill also
// sizes the copy, and is all that remains when the format has no texel size. With 4-byte texels, a
// 1024-byte level takes 256 writes.
void NullDevice::FillFromColour(Surface& dest, D3DCOLOR colour) {
  detail::ImageStore& d = dest.store();
  std::lock_guard<std::mutex> lock(d.mutex);
  std::vector<uint8_t>& data = d.cpu[dest.sub()];
  data.assign(LevelBytes(d.format, dest.Width(), dest.Height()), 0);
  uint32_t bytes = GetFormatInfo(d.format).bytes;
  for (size_t i = 0; bytes && i + bytes <= data.size(); i += bytes)
    WriteTexelArgb(d.format, colour, &data[i]);
}

HRESULT NullDevice::BackendReadTarget(Surface& source, Surface& dest) {
  FillFromColour(dest, SurfaceColour(&source));
  return D3D_OK;
}

HRESULT NullDevice::BackendReadFront(Surface& dest) {
  FillFromColour(dest, front_colour_);
  return D3D_OK;
}

// Rectangles and filter are ignored: the destination takes the source's single colour, or 0 if the
// source never had one.
HRESULT NullDevice::BackendStretchRect(Surface& source, const RECT&, Surface& dest, const RECT&,
                                       D3DTEXTUREFILTERTYPE) {
  colours_[&dest.store()] = SurfaceColour(&source);
  return D3D_OK;
}

HRESULT NullDevice::BackendColorFill(Surface& surface, const RECT&, D3DCOLOR colour) {
  colours_[&surface.store()] = colour;
  return D3D_OK;
}

}  // namespace platform::gfx
