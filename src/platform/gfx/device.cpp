/*
 * Keeps a CPU-side copy of Direct3D 9 style device state and turns API calls into a small set of
 * Backend* calls. Setters check arguments, store the value, swap bind references and mark dirty
 * bits, but send nothing themselves; the draw calls fill a DrawCall and pass it through DrawCommon
 * to BackendDraw. InitCommon must run before rendering, because it creates the swap surfaces,
 * loads default states and binds target 0. Reset repeats those steps after dropping the old
 * bindings. Created resources take a reference on the device once their setup has succeeded, and
 * pixel or buffer contents wait in CPU copies with dirty marks.
 */
#include "platform/gfx/device.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/gfx/formats.h"
#include "platform/log.h"

namespace platform::gfx {
namespace {

// Render states are stored as DWORDs, so float states keep their raw bit pattern: 1.0f is held as
// 0x3F800000, not as the integer 1.
constexpr uint32_t FloatBits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// Which dirty group a render state belongs to.
struct StateGroups {
  uint32_t bits[kRenderStateCount] = {};
  constexpr StateGroups() {
    bits[D3DRS_ZENABLE] = bits[D3DRS_ZWRITEENABLE] = bits[D3DRS_ZFUNC] = 1u << 8;
    for (uint32_t s :
         {D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ALPHABLENDENABLE, D3DRS_BLENDOP, D3DRS_BLENDFACTOR,
          D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA})
      bits[s] = 1u << 7;
    for (uint32_t s :
         {D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC,
          D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_TWOSIDEDSTENCILMODE,
          D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFUNC})
      bits[s] = 1u << 9;
    for (uint32_t s : {D3DRS_CULLMODE, D3DRS_FILLMODE, D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                       D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3, D3DRS_SCISSORTESTENABLE,
                       D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_MULTISAMPLEANTIALIAS})
      bits[s] = 1u << 10;
    bits[D3DRS_ALPHATESTENABLE] = bits[D3DRS_ALPHAREF] = bits[D3DRS_ALPHAFUNC] = 1u << 11;
    for (uint32_t s : {D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE, D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN,
                       D3DRS_POINTSIZE_MAX})
      bits[s] = 1u << 12;
    bits[D3DRS_TEXTUREFACTOR] = 1u << 13;
  }
};
constexpr StateGroups kStateGroups;

bool ValidSampler(DWORD sampler) {
  return sampler < kMaxSamplers;
}

}  // namespace

// Gives the number of vertices, or of indices for indexed draws, that a primitive count consumes.
// Four triangles need 12 as a list but 6 as a strip or fan. Zero primitives give 0 rather than the
// 1 or 2 lead-in vertices of a strip, and an unknown type also gives 0, which DrawCommon rejects
// when primitives were asked for.
UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count) {
  switch (type) {
    case D3DPT_POINTLIST:
      return count;
    case D3DPT_LINELIST:
      return count * 2;
    case D3DPT_LINESTRIP:
      return count ? count + 1 : 0;
    case D3DPT_TRIANGLELIST:
      return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return count ? count + 2 : 0;
  }
  return 0;
}

// Remembers the constructing thread, which OnDeviceThread later compares against, so the device
// has to be constructed on the thread meant to own it.
Device::Device() : device_thread_(std::this_thread::get_id()) {}

Device::~Device() {
  // Bindings go first because the back buffer and depth surface are normally still bound as
  // targets; their bind references are given back before the device drops its own.
  ReleaseAllBindings();
  ReleaseSwapSurfaces();
}

bool Device::OnDeviceThread() const {
  return std::this_thread::get_id() == device_thread_;
}

// Writes the shadow arrays directly instead of going through the setters, so the dirty masks have
// to be raised by hand at the end. It doesn't touch bound objects, the viewport or the scissor;
// its callers pair it with SetRenderTarget for those.
void Device::SetDefaultStates() {
  DWORD* rs = render_states_;
  std::fill(rs, rs + kRenderStateCount, 0);
  // Depth testing starts enabled only if an automatic depth surface exists, so CreateSwapSurfaces
  // has to run before this method.
  rs[D3DRS_ZENABLE] = auto_depth_ ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = 2;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_LASTPIXEL] = 1;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_CLIPPING] = 1;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
      rs[D3DRS_COLORWRITEENABLE3] = 0xF;
  rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  for (auto& s : sampler_states_) {
    std::fill(s, s + kSamplerStateCount, 0);
    s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    s[D3DSAMP_MAXANISOTROPY] = 1;
  }
  for (uint32_t i = 0; i < kFixedFunctionStages; ++i) {
    DWORD* t = stage_states_[i];
    std::fill(t, t + kTextureStageStateCount, 0);
    // Stage 0 multiplies the texture by the current colour and takes alpha from the texture, while
    // the later stages start disabled. Each stage reads the texture coordinate set with its own
    // number.
    t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_TEXCOORDINDEX] = i;
  }
  // Value initialisation zeroes the matrix, so setting the four diagonal entries is enough to make
  // it an identity.
  D3DMATRIX identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  world_ = view_ = projection_ = identity;
  std::memset(vs_float_, 0, sizeof vs_float_);
  std::memset(ps_float_, 0, sizeof ps_float_);
  std::memset(vs_bool_, 0, sizeof vs_bool_);
  std::memset(ps_bool_, 0, sizeof ps_bool_);
  // The range covers the whole register file because every register was just zeroed. Ranges are
  // given as start and end, with the end one past the last register.
  vs_float_dirty_.Add(0, kVertexFloatRegisters);
  ps_float_dirty_.Add(0, kPixelFloatRegisters);
  vs_bool_dirty_ = ps_bool_dirty_ = true;
  // With no FVF and no declaration bound, DrawCommon refuses draws until SetFVF or
  // SetVertexDeclaration has been called.
  fvf_ = 0;
  dirty_ = kDirtyAll;
  // Sets bits 0 to 15, one for each sampler index, so textures and sampler states are both treated
  // as changed.
  dirty_textures_ = dirty_samplers_ = 0xFFFF;
}

// Gives back the bind reference of each bound object and clears its slot, so a second call finds
// nothing to release. The dirty masks are raised because whatever was applied from the old
// bindings no longer matches the empty slots.
void Device::ReleaseAllBindings() {
  for (auto& t : textures_)
    if (t) t->BindRelease(), t = nullptr;
  for (auto& s : streams_) {
    if (s.buffer) s.buffer->BindRelease();
    // Assigning a fresh Stream also clears offset, stride and frequency, so instancing set up
    // earlier doesn't survive.
    s = Stream{};
  }
  if (indices_) indices_->BindRelease(), indices_ = nullptr;
  if (declaration_) declaration_->BindRelease(), declaration_ = nullptr;
  if (vertex_shader_) vertex_shader_->BindRelease(), vertex_shader_ = nullptr;
  if (pixel_shader_) pixel_shader_->BindRelease(), pixel_shader_ = nullptr;
  for (auto& t : targets_)
    if (t) t->BindRelease(), t = nullptr;
  if (depth_stencil_) depth_stencil_->BindRelease(), depth_stencil_ = nullptr;
  dirty_ = kDirtyAll;
  dirty_textures_ = dirty_samplers_ = 0xFFFF;
}

// Builds the back buffer and, if requested, the depth surface straight from the present
// parameters. It fills the image store by hand instead of using CreateImage, and takes neither a
// device reference nor an ObjectCreated count. These surfaces therefore don't keep the device
// alive and aren't registered as application objects.
HRESULT Device::CreateSwapSurfaces(const D3DPRESENT_PARAMETERS& p) {
  auto make = [&](D3DFORMAT format, DWORD usage, D3DMULTISAMPLE_TYPE ms) {
    Surface* s = new Surface();
    s->owned_ = std::make_unique<detail::ImageStore>();
    detail::ImageStore& st = *s->owned_;
    st.device = this;
    st.type = D3DRTYPE_SURFACE;
    st.format = format;
    st.width = p.BackBufferWidth;
    st.height = p.BackBufferHeight;
    st.usage = usage;
    st.pool = D3DPOOL_DEFAULT;
    st.multisample = ms;
    st.lockable = false;
    st.cpu_backed = false;
    // One subresource entry is needed for the per-level arrays, but its byte vector stays empty
    // since the surface has no CPU copy and can't be locked.
    st.cpu.resize(1);
    st.locked.assign(1, 0);
    st.dirty.assign(1, 0);
    s->store_ = &st;
    s->back_buffer_ = true;  // owned by the device: holds no reference on it
    return s;
  };
  back_buffer_ = make(p.BackBufferFormat, D3DUSAGE_RENDERTARGET, p.MultiSampleType);
  if (p.EnableAutoDepthStencil)
    auto_depth_ = make(p.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, p.MultiSampleType);
  return D3D_OK;
}

void Device::ReleaseSwapSurfaces() {
  SafeRelease(back_buffer_);
  SafeRelease(auto_depth_);
}

// The order matters: surfaces come first because SetDefaultStates looks at auto_depth_, and the
// targets are bound last because SetRenderTarget also derives the viewport and scissor from the
// back buffer.
HRESULT Device::InitCommon(const D3DPRESENT_PARAMETERS& params) {
  params_ = params;
  HRESULT hr = CreateSwapSurfaces(params_);
  if (FAILED(hr)) return hr;
  SetDefaultStates();
  SetRenderTarget(0, back_buffer_);
  if (auto_depth_) SetDepthStencilSurface(auto_depth_);
  return D3D_OK;
}

// ---- Frame ----------------------------------------------------------------------

HRESULT Device::TestCooperativeLevel() {
  return BackendCooperativeLevel();
}

// Refuses without changing anything while default-pool objects or outside references to the swap
// surfaces remain. Past those checks the old bindings and surfaces are gone even if the backend
// fails, so after a failure the device has no render target until a later Reset succeeds.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  if (default_pool_objects_.load() > 0) {
    Log("gfx: Reset refused: %d default-pool objects are still alive\n", default_pool_objects_.load());
    return D3DERR_INVALIDCALL;
  }
  // The device itself holds one reference on each swap surface.
  if ((back_buffer_ && back_buffer_->refs_.load() > 1) || (auto_depth_ && auto_depth_->refs_.load() > 1)) {
    Log("gfx: Reset refused: the back buffer or depth surface is still referenced\n");
    return D3DERR_INVALIDCALL;
  }
  // Counts attempts that passed the checks, including those the backend then fails.
  ++stats_.resets;
  ReleaseAllBindings();
  ReleaseSwapSurfaces();
  in_scene_ = false;
  // The backend works on a copy, which may come back adjusted. The caller's structure and params_
  // are updated only on success.
  D3DPRESENT_PARAMETERS p = *params;
  HRESULT hr = BackendReset(p);
  if (FAILED(hr)) return hr;
  *params = p;
  params_ = p;
  CreateSwapSurfaces(params_);
  BackendAfterReset();
  // All shadow state returns to defaults, so the application has to set its states, shaders,
  // constants and textures again after a Reset.
  SetDefaultStates();
  SetRenderTarget(0, back_buffer_);
  if (auto_depth_) SetDepthStencilSurface(auto_depth_);
  return D3D_OK;
}

// Scenes can't be nested: Begin and End have to alternate, and DrawCommon rejects draws that have
// primitives outside the pair. Clear and Present don't look at the flag.
HRESULT Device::BeginScene() {
  if (in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = true;
  ++stats_.scenes;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = false;
  return D3D_OK;
}

// Only whole-surface presents to the default window are accepted, so all four arguments have to be
// null. A lost device is reported before the counter moves, which keeps lost frames out of
// stats_.presents.
HRESULT Device::Present(const RECT* source, const RECT* dest, void* window, const void* region) {
  if (source || dest || window || region) return D3DERR_INVALIDCALL;
  if (BackendLost()) return D3DERR_DEVICELOST;
  ++stats_.presents;
  return BackendPresent();
}

HRESULT Device::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  if ((count && !rects) || !flags) return D3DERR_INVALIDCALL;
  // Depth and stencil clears need a bound depth surface, and a stencil clear also needs a format
  // with stencil bits. Without that check a request on a depth-only format would reach the
  // backend.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_stencil_) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !GetFormatInfo(depth_stencil_->store().format).stencil)
    return D3DERR_INVALIDCALL;
  ++stats_.clears;
  // Clearing a lost device succeeds and does nothing, though it is still counted. The application
  // learns about the loss from Present or TestCooperativeLevel.
  if (BackendLost()) return D3D_OK;
  BackendClear(count, rects, flags, colour, std::clamp(z, 0.0f, 1.0f), stencil);
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) const {
  if (!caps) return D3DERR_INVALIDCALL;
  BackendCaps(caps);
  return D3D_OK;
}

// Only records the request; managed resources stay where they are.
HRESULT Device::EvictManagedResources() {
  ++stats_.evictions;
  return D3D_OK;
}

UINT Device::GetAvailableTextureMem() const {
  // A fixed answer of 512 MiB, which is 536870912 bytes, that doesn't change as resources are
  // created.
  return 512u << 20;
}

HRESULT Device::CheckDeviceFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
  return BackendFormatSupported(usage, type, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Device::CheckDeviceMultiSampleType(D3DFORMAT format, D3DMULTISAMPLE_TYPE type, DWORD* levels) const {
  // A quality count of 0 means the combination is unsupported. The count is written to levels in
  // that case too, so the caller sees 0 together with the error.
  DWORD q = BackendMultisampleQualities(format, type);
  if (levels) *levels = q;
  return q ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// ---- Targets -------------------------------------------------------------------------

HRESULT Device::SetRenderTarget(DWORD index, Surface* target) {
  if (index >= kMaxRenderTargets || (index == 0 && !target)) return D3DERR_INVALIDCALL;
  if (target && !(target->store().usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  if (target != targets_[index]) {
    if (target) target->BindAddRef();
    if (targets_[index]) targets_[index]->BindRelease();
    targets_[index] = target;
    dirty_ |= kDirtyTargets;
  }
  // Runs even if the same surface is bound again. Setting a 1280x720 target gives a viewport of
  // 0,0,1280,720 with depth 0 to 1 and a matching scissor, so a custom viewport or scissor has to
  // be set after target 0, not before.
  if (index == 0) {
    viewport_ = {0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    scissor_ = {0, 0, int32_t(target->Width()), int32_t(target->Height())};
    dirty_ |= kDirtyViewport | kDirtyScissor;
  }
  return D3D_OK;
}

// Hands out a new reference that the caller must release. An empty slot writes null and returns an
// error, whereas GetTexture reports an empty slot as success.
HRESULT Device::GetRenderTarget(DWORD index, Surface** target) {
  if (index >= kMaxRenderTargets || !target) return D3DERR_INVALIDCALL;
  *target = targets_[index];
  if (!*target) return D3DERR_INVALIDCALL;
  (*target)->AddRef();
  return D3D_OK;
}

// Accepts null to run without depth. Whether a surface qualifies is decided by its format, not by
// its usage flags.
HRESULT Device::SetDepthStencilSurface(Surface* surface) {
  if (surface && !GetFormatInfo(surface->store().format).depth) return D3DERR_INVALIDCALL;
  if (surface != depth_stencil_) {
    if (surface) surface->BindAddRef();
    if (depth_stencil_) depth_stencil_->BindRelease();
    depth_stencil_ = surface;
    dirty_ |= kDirtyTargets;
  }
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(Surface** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = depth_stencil_;
  if (!depth_stencil_) return D3DERR_INVALIDCALL;
  depth_stencil_->AddRef();
  return D3D_OK;
}

// Only swap chain 0 and buffer 0 exist. The reference given out here blocks Reset until the caller
// releases it.
HRESULT Device::GetBackBuffer(UINT swap_chain, UINT index, UINT, Surface** surface) {
  if (swap_chain != 0 || index != 0 || !surface || !back_buffer_) return D3DERR_INVALIDCALL;
  *surface = back_buffer_;
  back_buffer_->AddRef();
  return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
  if (!vp || !targets_[0]) return D3DERR_INVALIDCALL;
  // The sums are made in 64 bits so that they can't wrap. X = 0xFFFFFFFF with Width = 2 would
  // become 1 in 32 bits and pass the test, but here it is 4294967297 and is rejected.
  uint64_t right = uint64_t(vp->X) + vp->Width, bottom = uint64_t(vp->Y) + vp->Height;
  if (right > targets_[0]->Width() || bottom > targets_[0]->Height() || vp->Width == 0 || vp->Height == 0)
    return D3DERR_INVALIDCALL;
  viewport_ = *vp;
  dirty_ |= kDirtyViewport;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* vp) const {
  if (!vp) return D3DERR_INVALIDCALL;
  *vp = viewport_;
  return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  scissor_ = *rect;
  dirty_ |= kDirtyScissor;
  return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect) const {
  if (!rect) return D3DERR_INVALIDCALL;
  *rect = scissor_;
  return D3D_OK;
}

// ---- Resource creation ------------------------------------------------------------------

HRESULT Device::CreateImage(D3DRESOURCETYPE type, UINT width, UINT height, UINT levels, UINT faces,
                            DWORD usage, D3DFORMAT format, D3DPOOL pool, detail::ImageStore& s) {
  const FormatInfo& f = GetFormatInfo(format);
  if (!width || !height || width > 16384 || height > 16384 || f.format == D3DFMT_UNKNOWN)
    return D3DERR_INVALIDCALL;
  bool rt = usage & D3DUSAGE_RENDERTARGET, ds = usage & D3DUSAGE_DEPTHSTENCIL;
  // Render targets, depth buffers and dynamic images have to live in the default pool.
  if ((rt || ds || (usage & D3DUSAGE_DYNAMIC)) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // Depth usage and a depth format must go together: a colour format with depth usage fails, and
  // so does a depth format without it.
  if (ds != f.depth) return D3DERR_INVALIDCALL;
  // Surfaces skip this query here; CreateRenderTarget and CreateDepthStencilSurface make their own
  // before calling.
  if (type != D3DRTYPE_SURFACE && !BackendFormatSupported(usage, type, format)) return D3DERR_NOTAVAILABLE;
  uint32_t full = FullMipCount(width, height);
  // Zero asks for the full mip chain and too large a count is cut down to it. If the full chain
  // has 9 levels, both 0 and 12 give 9, while 3 stays 3.
  if (levels == 0 || levels > full) levels = full;
  s.device = this;
  s.type = type;
  s.format = format;
  s.width = width;
  s.height = height;
  s.levels = levels;
  s.faces = faces;
  s.usage = usage;
  s.pool = pool;
  // Render targets and depth buffers live in the backend only; default-pool
  // textures can be locked only when dynamic.
  s.cpu_backed = !(rt || ds) && (pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC));
  s.lockable = s.cpu_backed;
  // Subresources are laid out face by face, with the index face * levels + level. In a cube map
  // with 4 levels, level 1 of face 2 is entry 9.
  s.cpu.resize(size_t(levels) * faces);
  s.locked.assign(size_t(levels) * faces, 0);
  s.dirty.assign(size_t(levels) * faces, 0);
  // Static CPU-backed images start as zeroes marked dirty, so their initial contents count as a
  // pending upload. Dynamic images and default-pool images keep empty byte vectors at this point.
  if (s.cpu_backed && !(usage & D3DUSAGE_DYNAMIC)) {
    for (uint32_t face = 0; face < faces; ++face)
      for (uint32_t l = 0; l < levels; ++l) {
        s.cpu[face * levels + l].assign(LevelBytes(format, s.LevelWidth(l), s.LevelHeight(l)), 0);
        s.dirty[face * levels + l] = 1;
      }
    s.any_dirty.store(true);
  }
  return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, Texture** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  Texture* t = new Texture();
  // The single face makes the subresource index of a 2D texture equal to its mip level.
  HRESULT hr = CreateImage(D3DRTYPE_TEXTURE, width, height, levels, 1, usage, format, pool, t->store_);
  if (FAILED(hr)) {
    // No device reference has been taken yet, so the pointer is cleared before the delete to keep
    // the destructor from finding a device it has no claim on. The other creation methods undo a
    // failure in the same way.
    t->store_.device = nullptr;
    delete t;
    return hr;
  }
  // Each live resource holds a reference on the device, so the device outlasts what it created.
  AddRef();
  ObjectCreated(pool);
  *out = t;
  return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  CubeTexture** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  CubeTexture* t = new CubeTexture();
  // A cube map is stored as six square faces of the same edge length, each with its own run of
  // levels.
  HRESULT hr = CreateImage(D3DRTYPE_CUBETEXTURE, edge, edge, levels, 6, usage, format, pool, t->store_);
  if (FAILED(hr)) {
    t->store_.device = nullptr;
    delete t;
    return hr;
  }
  AddRef();
  ObjectCreated(pool);
  *out = t;
  return D3D_OK;
}

namespace {
template <class Buffer>
HRESULT InitBuffer(Device* device, Buffer* b, D3DRESOURCETYPE type, UINT length, DWORD usage, D3DPOOL pool) {
  if (!length || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  detail::BufferStore& s = b->store();
  s.device = device;
  s.type = type;
  s.size = length;
  s.usage = usage;
  s.pool = pool;
  // Static buffers get zeroed memory at once, with the whole range from 0 to length marked dirty.
  // Dynamic buffers get theirs at the first LockBuffer, so one that is never locked costs no CPU
  // memory on this path.
  if (!(usage & D3DUSAGE_DYNAMIC)) {
    s.cpu.assign(length, 0);
    s.dirty_lo = 0;
    s.dirty_hi = length;
    s.any_dirty.store(true);
  }
  return D3D_OK;
}
}  // namespace

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** out,
                                   void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  VertexBuffer* b = new VertexBuffer();
  HRESULT hr = InitBuffer(this, b, D3DRTYPE_VERTEXBUFFER, length, usage, pool);
  if (FAILED(hr)) {
    b->store_.device = nullptr;
    delete b;
    return hr;
  }
  b->store_.fvf = fvf;
  AddRef();
  ObjectCreated(pool);
  *out = b;
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IndexBuffer** out,
                                  void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  IndexBuffer* b = new IndexBuffer();
  HRESULT hr = InitBuffer(this, b, D3DRTYPE_INDEXBUFFER, length, usage, pool);
  if (FAILED(hr)) {
    b->store_.device = nullptr;
    delete b;
    return hr;
  }
  b->store_.index_format = format;
  AddRef();
  ObjectCreated(pool);
  *out = b;
  return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD,
                                   BOOL lockable, Surface** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo& f = GetFormatInfo(format);
  if (!f.colour || f.compressed || !width || !height) return D3DERR_INVALIDCALL;
  if (!BackendFormatSupported(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format)) return D3DERR_NOTAVAILABLE;
  // Sample types above NONMASKABLE need at least one quality level from the backend; lower values
  // skip the query.
  if (ms > D3DMULTISAMPLE_NONMASKABLE && !BackendMultisampleQualities(format, ms)) return D3DERR_NOTAVAILABLE;
  Surface* s = new Surface();
  s->owned_ = std::make_unique<detail::ImageStore>();
  HRESULT hr = CreateImage(D3DRTYPE_SURFACE, width, height, 1, 1, D3DUSAGE_RENDERTARGET, format,
                           D3DPOOL_DEFAULT, *s->owned_);
  if (FAILED(hr)) {
    s->owned_->device = nullptr;
    delete s;
    return hr;
  }
  s->owned_->multisample = ms;
  (void)lockable;  // render targets are read back with GetRenderTargetData
  // An owning surface points store_ at its own image. It is set only after the setup succeeds, as
  // are the device reference and the object count.
  s->store_ = s->owned_.get();
  AddRef();
  ObjectCreated(D3DPOOL_DEFAULT);
  *out = s;
  return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                          DWORD, BOOL, Surface** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!GetFormatInfo(format).depth || !width || !height) return D3DERR_INVALIDCALL;
  if (!BackendFormatSupported(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)) return D3DERR_NOTAVAILABLE;
  if (ms > D3DMULTISAMPLE_NONMASKABLE && !BackendMultisampleQualities(format, ms)) return D3DERR_NOTAVAILABLE;
  Surface* s = new Surface();
  s->owned_ = std::make_unique<detail::ImageStore>();
  // The depth usage passed here has to agree with the depth check above, since CreateImage insists
  // that usage and format match.
  HRESULT hr = CreateImage(D3DRTYPE_SURFACE, width, height, 1, 1, D3DUSAGE_DEPTHSTENCIL, format,
                           D3DPOOL_DEFAULT, *s->owned_);
  if (FAILED(hr)) {
    s->owned_->device = nullptr;
    delete s;
    return hr;
  }
  s->owned_->multisample = ms;
  s->store_ = s->owned_.get();
  AddRef();
  ObjectCreated(D3DPOOL_DEFAULT);
  *out = s;
  return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            Surface** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo& f = GetFormatInfo(format);
  if (!f.colour || pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  Surface* s = new Surface();
  s->owned_ = std::make_unique<detail::ImageStore>();
  HRESULT hr = CreateImage(D3DRTYPE_SURFACE, width, height, 1, 1, 0, format,
                           pool == D3DPOOL_DEFAULT ? D3DPOOL_SYSTEMMEM : pool, *s->owned_);
  if (FAILED(hr)) {
    s->owned_->device = nullptr;
    delete s;
    return hr;
  }
  s->owned_->pool = pool;
  s->store_ = s->owned_.get();
  AddRef();
  ObjectCreated(pool);
  *out = s;
  return D3D_OK;
}

// Copies the caller's element list up to the terminator, whose Stream is 0xFF, and builds a mask
// of the streams it reads. The object is allocated only after every element has passed, so the
// early returns have nothing to free.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, VertexDeclaration** out) {
  if (!elements || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  std::vector<D3DVERTEXELEMENT9> list;
  uint32_t used = 0, streams = 0;
  for (uint32_t i = 0; elements[i].Stream != 0xFF; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    // The index limit also stops a list without a terminator from being read without end.
    if (i >= kMaxVertexElements || e.Stream >= kMaxStreams || e.Type >= D3DDECLTYPE_UNUSED)
      return D3DERR_INVALIDCALL;
    int loc = AttributeLocation(e.Usage, e.UsageIndex);
    // Each usage and index pair maps to one attribute location, and used holds a bit for each
    // location taken. Two elements that land on location 3 both want bit 0x8, so the second is
    // refused.
    if (loc < 0 || (used & (1u << loc))) {
      Log("gfx: vertex element usage %u index %u has no free attribute location\n", e.Usage, e.UsageIndex);
      return D3DERR_INVALIDCALL;
    }
    used |= 1u << loc;
    streams |= 1u << e.Stream;
    list.push_back(e);
  }
  VertexDeclaration* d = new VertexDeclaration();
  d->device_ = this;
  d->elements_ = std::move(list);
  d->stream_mask_ = streams;
  // Declarations and shaders have no pool, so they take a device reference but make no
  // ObjectCreated call.
  AddRef();
  *out = d;
  return D3D_OK;
}

// Callers pass either source text or a file name and leave the other null. The fields are filled
// before the compile because the backend receives the shader object itself. On failure the caller
// still owns the shader and must delete it.
HRESULT Device::CreateShaderCommon(Shader* shader, bool pixel, const char* name, const std::string* source,
                                   const char* file) {
  shader->device_ = this;
  shader->pixel_ = pixel;
  shader->name_ = name ? name : "";
  // The counter is atomic and moves before the compile, so ids are unique but a failed compile
  // leaves a gap in them.
  shader->id_ = next_shader_id_.fetch_add(1);
  HRESULT hr = BackendCompileShader(*shader, source, file);
  if (FAILED(hr)) {
    shader->device_ = nullptr;
    return hr;
  }
  AddRef();
  return D3D_OK;
}

HRESULT Device::CreateVertexShader(const char* file, VertexShader** out) {
  if (!file || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  VertexShader* s = new VertexShader();
  HRESULT hr = CreateShaderCommon(s, false, file, nullptr, file);
  // The comma expression deletes the shader first and then returns the error code.
  // CreateShaderCommon has already cleared device_ by then.
  if (FAILED(hr)) return delete s, hr;
  *out = s;
  return D3D_OK;
}

HRESULT Device::CreatePixelShader(const char* file, PixelShader** out) {
  if (!file || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  PixelShader* s = new PixelShader();
  HRESULT hr = CreateShaderCommon(s, true, file, nullptr, file);
  if (FAILED(hr)) return delete s, hr;
  *out = s;
  return D3D_OK;
}

HRESULT Device::CreateVertexShaderFromSource(const char* name, const char* source, VertexShader** out) {
  if (!source || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The text is copied into a string that lives until the compile call returns. Here name is only
  // a label and may be null, in which case an empty name is stored.
  std::string text(source);
  VertexShader* s = new VertexShader();
  HRESULT hr = CreateShaderCommon(s, false, name, &text, nullptr);
  if (FAILED(hr)) return delete s, hr;
  *out = s;
  return D3D_OK;
}

HRESULT Device::CreatePixelShaderFromSource(const char* name, const char* source, PixelShader** out) {
  if (!source || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  std::string text(source);
  PixelShader* s = new PixelShader();
  HRESULT hr = CreateShaderCommon(s, true, name, &text, nullptr);
  if (FAILED(hr)) return delete s, hr;
  *out = s;
  return D3D_OK;
}

// ---- Copies -------------------------------------------------------------------------------

HRESULT Device::UpdateTexture(BaseTexture* source, BaseTexture* dest) {
  if (!source || !dest) return D3DERR_INVALIDCALL;
  detail::ImageStore &s = source->store(), &d = dest->store();
  if (s.pool != D3DPOOL_SYSTEMMEM || d.pool != D3DPOOL_DEFAULT || s.type != d.type || s.format != d.format ||
      s.width != d.width || s.height != d.height || s.levels < d.levels)
    return D3DERR_INVALIDCALL;
  {
    // scoped_lock takes both mutexes with deadlock avoidance, so two threads copying between
    // overlapping images can't block each other through lock order.
    std::scoped_lock lock(s.mutex, d.mutex);
    for (uint32_t face = 0; face < d.faces; ++face)
      for (uint32_t l = 0; l < d.levels; ++l) {
        // Each side uses its own level count in the index. With 9 source levels and 4 destination
        // levels, face 1 level 2 is read from entry 11 and written to entry 6.
        d.cpu[face * d.levels + l] = s.cpu[face * s.levels + l];
        // A source level that was never given memory would leave the destination empty, so it is
        // replaced by zeroes of the right size.
        if (d.cpu[face * d.levels + l].empty())
          d.cpu[face * d.levels + l].assign(LevelBytes(d.format, d.LevelWidth(l), d.LevelHeight(l)), 0);
        d.dirty[face * d.levels + l] = 1;
      }
    d.any_dirty.store(true, std::memory_order_release);
  }
  // The hook is called after both mutexes are released, so an override can lock the destination
  // itself.
  OnImageUnlocked(d, 0);
  return D3D_OK;
}

HRESULT Device::UpdateSurface(Surface* source, const RECT* source_rect, Surface* dest,
                              const void* dest_point) {
  // Only whole-surface copies are supported: a source rectangle or destination point is refused
  // rather than ignored.
  if (!source || !dest || source_rect || dest_point) return D3DERR_INVALIDCALL;
  detail::ImageStore &s = source->store(), &d = dest->store();
  if (s.format != d.format || source->Width() != dest->Width() || source->Height() != dest->Height() ||
      s.pool != D3DPOOL_SYSTEMMEM || d.pool != D3DPOOL_DEFAULT)
    return D3DERR_INVALIDCALL;
  {
    std::scoped_lock lock(s.mutex, d.mutex);
    // sub() selects the surface's entry in its store, so a single mip level or cube face can be
    // updated and only that entry becomes dirty.
    d.cpu[dest->sub()] = s.cpu[source->sub()];
    d.dirty[dest->sub()] = 1;
    d.any_dirty.store(true, std::memory_order_release);
  }
  OnImageUnlocked(d, dest->sub());
  return D3D_OK;
}

HRESULT Device::GetRenderTargetData(Surface* target, Surface* dest) {
  if (!target || !dest) return D3DERR_INVALIDCALL;
  detail::ImageStore& d = dest->store();
  if (d.pool != D3DPOOL_SYSTEMMEM || dest->Width() != target->Width() || dest->Height() != target->Height() ||
      target->store().multisample > D3DMULTISAMPLE_NONMASKABLE)
    return D3DERR_INVALIDCALL;
  // Bad arguments are reported before device loss. Unlike Clear or StretchRect, a read-back can't
  // pretend to succeed on a lost device, because the caller expects pixels in dest.
  if (BackendLost()) return D3DERR_DEVICELOST;
  return BackendReadTarget(*target, *dest);
}

HRESULT Device::GetFrontBufferData(UINT swap_chain, Surface* dest) {
  if (swap_chain != 0 || !dest) return D3DERR_INVALIDCALL;
  detail::ImageStore& d = dest->store();
  // The front buffer can be read only into a system-memory A8R8G8B8 surface.
  if (d.pool != D3DPOOL_SYSTEMMEM || d.format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
  if (BackendLost()) return D3DERR_DEVICELOST;
  return BackendReadFront(*dest);
}

HRESULT Device::StretchRect(Surface* source, const RECT* source_rect, Surface* dest, const RECT* dest_rect,
                            D3DTEXTUREFILTERTYPE filter) {
  if (!source || !dest || source == dest) return D3DERR_INVALIDCALL;
  detail::ImageStore &s = source->store(), &d = dest->store();
  if (s.pool != D3DPOOL_DEFAULT || d.pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if (!(d.usage & D3DUSAGE_RENDERTARGET) && !GetFormatInfo(d.format).depth) return D3DERR_INVALIDCALL;
  // A null rectangle stands for the full surface, so the backend receives explicit bounds for both
  // sides.
  RECT sr = source_rect ? *source_rect : RECT{0, 0, int32_t(source->Width()), int32_t(source->Height())};
  RECT dr = dest_rect ? *dest_rect : RECT{0, 0, int32_t(dest->Width()), int32_t(dest->Height())};
  // Requires a non-empty rectangle fully inside the surface. Mirrored rectangles, with left
  // greater than right, fail as well.
  auto inside = [](const RECT& r, Surface* s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= int32_t(s->Width()) && r.bottom <= int32_t(s->Height());
  };
  if (!inside(sr, source) || !inside(dr, dest)) return D3DERR_INVALIDCALL;
  if (BackendLost()) return D3D_OK;
  return BackendStretchRect(*source, sr, *dest, dr, filter);
}

HRESULT Device::ColorFill(Surface* surface, const RECT* rect, D3DCOLOR colour) {
  if (!surface || surface->store().pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  RECT r = rect ? *rect : RECT{0, 0, int32_t(surface->Width()), int32_t(surface->Height())};
  if (BackendLost()) return D3D_OK;
  return BackendColorFill(*surface, r, colour);
}

// ---- States ---------------------------------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
  if (render_states_[state] == value) return D3D_OK;
  render_states_[state] = value;
  dirty_ |= kStateGroups.bits[state];
  ++stats_.state_changes;
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const {
  if (state >= kRenderStateCount || !value) return D3DERR_INVALIDCALL;
  *value = render_states_[state];
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  // Sampler state types start at 1, so type 0 is refused along with numbers past the table.
  if (!ValidSampler(sampler) || type >= kSamplerStateCount || type == 0) return D3DERR_INVALIDCALL;
  if (sampler_states_[sampler][type] == value) return D3D_OK;
  sampler_states_[sampler][type] = value;
  // One bit stands for all the states of a sampler: changing the filter on sampler 3 sets 0x8.
  dirty_samplers_ |= 1u << sampler;
  ++stats_.state_changes;
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) const {
  if (!ValidSampler(sampler) || type >= kSamplerStateCount || !value) return D3DERR_INVALIDCALL;
  *value = sampler_states_[sampler][type];
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD sampler, BaseTexture* texture) {
  if (!ValidSampler(sampler)) return D3DERR_INVALIDCALL;
  if (textures_[sampler] == texture) return D3D_OK;
  // The slot holds a bind reference instead of an ordinary one, taken on the new texture before
  // the old one is let go. The other binding setters follow the same order.
  if (texture) texture->BindAddRef();
  if (textures_[sampler]) textures_[sampler]->BindRelease();
  textures_[sampler] = texture;
  dirty_textures_ |= 1u << sampler;
  ++stats_.texture_changes;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD sampler, BaseTexture** texture) {
  if (!ValidSampler(sampler) || !texture) return D3DERR_INVALIDCALL;
  *texture = textures_[sampler];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= 8 || type >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
  if (stage >= kFixedFunctionStages) return D3D_OK;  // stages the fixed-function subset does not use
  if (stage_states_[stage][type] == value) return D3D_OK;
  stage_states_[stage][type] = value;
  dirty_ |= kDirtyFixedFunction;
  ++stats_.state_changes;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const {
  // Stricter than the setter: stages from kFixedFunctionStages up to 7 are silently accepted there
  // but rejected here, since no value was stored for them.
  if (stage >= kFixedFunctionStages || type >= kTextureStageStateCount || !value) return D3DERR_INVALIDCALL;
  *value = stage_states_[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      world_ = *m;
      break;
    case D3DTS_VIEW:
      view_ = *m;
      break;
    case D3DTS_PROJECTION:
      projection_ = *m;
      break;
    default:
      return D3D_OK;  // texture transforms: not used by the fixed-function subset
  }
  // Matrices aren't compared with the old value, so setting an identical one still marks the
  // fixed-function state dirty.
  dirty_ |= kDirtyFixedFunction;
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) const {
  if (!m) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      *m = world_;
      return D3D_OK;
    case D3DTS_VIEW:
      *m = view_;
      return D3D_OK;
    case D3DTS_PROJECTION:
      *m = projection_;
      return D3D_OK;
    default:
      return D3DERR_INVALIDCALL;
  }
}

// ---- Vertex input and shaders ------------------------------------------------------------------

HRESULT Device::SetFVF(DWORD fvf) {
  if (fvf == fvf_ && !declaration_) return D3D_OK;
  if (declaration_) declaration_->BindRelease(), declaration_ = nullptr;
  fvf_ = fvf;
  // Streams are marked too, because the vertex layout decides how the bound buffers are read.
  dirty_ |= kDirtyVertexInput | kDirtyStreams;
  return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) const {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = declaration_ ? 0 : fvf_;
  return D3D_OK;
}

// Passing null unbinds the declaration without bringing back an earlier FVF, so draws fail until a
// layout is set again.
HRESULT Device::SetVertexDeclaration(VertexDeclaration* d) {
  if (d == declaration_) return D3D_OK;
  if (d) d->BindAddRef();
  if (declaration_) declaration_->BindRelease();
  declaration_ = d;
  if (d) fvf_ = 0;
  dirty_ |= kDirtyVertexInput | kDirtyStreams;
  return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(VertexDeclaration** d) {
  if (!d) return D3DERR_INVALIDCALL;
  *d = declaration_;
  if (*d) (*d)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride) {
  if (stream >= kMaxStreams) return D3DERR_INVALIDCALL;
  Stream& s = streams_[stream];
  if (s.buffer == buffer && s.offset == offset && s.stride == stride) return D3D_OK;
  // References change only when the buffer does; a new offset or stride on the same buffer just
  // updates the numbers. The stream's frequency is left as it was.
  if (buffer != s.buffer) {
    if (buffer) buffer->BindAddRef();
    if (s.buffer) s.buffer->BindRelease();
    s.buffer = buffer;
  }
  s.offset = offset;
  s.stride = stride;
  dirty_ |= kDirtyStreams;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, VertexBuffer** buffer, UINT* offset, UINT* stride) {
  if (stream >= kMaxStreams || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
  *buffer = streams_[stream].buffer;
  if (*buffer) (*buffer)->AddRef();
  *offset = streams_[stream].offset;
  *stride = streams_[stream].stride;
  return D3D_OK;
}

// The two top bits are flags and the low 30 bits a count that can't be zero. The flags can't be
// combined, and stream 0 can't carry per-instance data because DrawIndexedPrimitive reads the
// instance count from it. INDEXEDDATA | 100 on stream 0 asks for 100 instances.
HRESULT Device::SetStreamSourceFreq(UINT stream, UINT setting) {
  if (stream >= kMaxStreams) return D3DERR_INVALIDCALL;
  bool indexed = setting & D3DSTREAMSOURCE_INDEXEDDATA, instance = setting & D3DSTREAMSOURCE_INSTANCEDATA;
  if ((indexed && instance) || (setting & 0x3FFFFFFF) == 0 || (stream == 0 && instance))
    return D3DERR_INVALIDCALL;
  if (streams_[stream].frequency == setting) return D3D_OK;
  streams_[stream].frequency = setting;
  dirty_ |= kDirtyStreams;
  return D3D_OK;
}

HRESULT Device::GetStreamSourceFreq(UINT stream, UINT* setting) const {
  if (stream >= kMaxStreams || !setting) return D3DERR_INVALIDCALL;
  *setting = streams_[stream].frequency;
  return D3D_OK;
}

HRESULT Device::SetIndices(IndexBuffer* buffer) {
  if (buffer == indices_) return D3D_OK;
  if (buffer) buffer->BindAddRef();
  if (indices_) indices_->BindRelease();
  indices_ = buffer;
  dirty_ |= kDirtyIndices;
  return D3D_OK;
}

HRESULT Device::GetIndices(IndexBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = indices_;
  if (*buffer) (*buffer)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetVertexShader(VertexShader* shader) {
  if (shader == vertex_shader_) return D3D_OK;
  if (shader) shader->BindAddRef();
  if (vertex_shader_) vertex_shader_->BindRelease();
  vertex_shader_ = shader;
  dirty_ |= kDirtyShaders;
  ++stats_.shader_changes;
  return D3D_OK;
}

HRESULT Device::GetVertexShader(VertexShader** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = vertex_shader_;
  if (*shader) (*shader)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetPixelShader(PixelShader* shader) {
  if (shader == pixel_shader_) return D3D_OK;
  if (shader) shader->BindAddRef();
  if (pixel_shader_) pixel_shader_->BindRelease();
  pixel_shader_ = shader;
  dirty_ |= kDirtyShaders;
  ++stats_.shader_changes;
  return D3D_OK;
}

HRESULT Device::GetPixelShader(PixelShader** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = pixel_shader_;
  if (*shader) (*shader)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  // A register is four floats, or 16 bytes. The 64-bit sum keeps a huge count from wrapping round
  // to a small end value and passing the limit.
  if (!data || start + uint64_t(count) > kVertexFloatRegisters) return D3DERR_INVALIDCALL;
  std::memcpy(vs_float_[start], data, size_t(count) * 16);
  // Adds registers start up to, but not including, start + count. Setting 4 registers at 10 adds
  // the range 10 to 14.
  vs_float_dirty_.Add(start, start + count);
  ++stats_.constant_sets;
  return D3D_OK;
}

HRESULT Device::GetVertexShaderConstantF(UINT start, float* data, UINT count) const {
  if (!data || start + uint64_t(count) > kVertexFloatRegisters) return D3DERR_INVALIDCALL;
  std::memcpy(data, vs_float_[start], size_t(count) * 16);
  return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
  if (!data || start + uint64_t(count) > kBoolRegisters) return D3DERR_INVALIDCALL;
  // Any nonzero input is stored as 1, so the getter may return a different nonzero value from the
  // one passed in. Booleans share a single dirty flag for the whole set instead of a range.
  for (UINT i = 0; i < count; ++i) vs_bool_[start + i] = data[i] ? 1 : 0;
  vs_bool_dirty_ = true;
  ++stats_.constant_sets;
  return D3D_OK;
}

HRESULT Device::GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) const {
  if (!data || start + uint64_t(count) > kBoolRegisters) return D3DERR_INVALIDCALL;
  std::memcpy(data, vs_bool_ + start, count * sizeof(BOOL));
  return D3D_OK;
}

// Works like the vertex version, but with its own register limit and dirty range, so vertex and
// pixel constants can be refreshed separately.
HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  if (!data || start + uint64_t(count) > kPixelFloatRegisters) return D3DERR_INVALIDCALL;
  std::memcpy(ps_float_[start], data, size_t(count) * 16);
  ps_float_dirty_.Add(start, start + count);
  ++stats_.constant_sets;
  return D3D_OK;
}

HRESULT Device::GetPixelShaderConstantF(UINT start, float* data, UINT count) const {
  if (!data || start + uint64_t(count) > kPixelFloatRegisters) return D3DERR_INVALIDCALL;
  std::memcpy(data, ps_float_[start], size_t(count) * 16);
  return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
  if (!data || start + uint64_t(count) > kBoolRegisters) return D3DERR_INVALIDCALL;
  for (UINT i = 0; i < count; ++i) ps_bool_[start + i] = data[i] ? 1 : 0;
  ps_bool_dirty_ = true;
  ++stats_.constant_sets;
  return D3D_OK;
}

HRESULT Device::GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) const {
  if (!data || start + uint64_t(count) > kBoolRegisters) return D3DERR_INVALIDCALL;
  std::memcpy(data, ps_bool_ + start, count * sizeof(BOOL));
  return D3D_OK;
}

// ---- Drawing ----------------------------------------------------------------------------------

HRESULT Device::DrawCommon(DrawCall& call) {
  if (!in_scene_ || call.primitives == 0) return call.primitives ? D3DERR_INVALIDCALL : D3D_OK;
  if (!declaration_ && !fvf_) return D3DERR_INVALIDCALL;
  // Primitives were requested but no vertices resulted, which is how an unknown primitive type
  // shows up.
  if (call.vertex_count == 0) return D3DERR_INVALIDCALL;
  ++stats_.draw_calls;
  // Instances multiply the total: 100 primitives drawn 50 times add 5000. Draws on a lost device
  // are counted too, then dropped with a success code.
  stats_.primitives += uint64_t(call.primitives) * call.instances;
  if (call.instances > 1) ++stats_.instanced_draws;
  if (BackendLost()) return D3D_OK;
  BackendDraw(call);
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT count) {
  if (!streams_[0].buffer && !declaration_) return D3DERR_INVALIDCALL;
  DrawCall c{};
  c.type = type;
  c.indexed = false;
  c.vertex_count = VerticesForPrimitives(type, count);
  c.start = start_vertex;
  // Non-indexed draws run once, whatever frequency is set on stream 0.
  c.instances = 1;
  c.primitives = count;
  return DrawCommon(c);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t base_vertex, UINT min_index,
                                     UINT num_vertices, UINT start_index, UINT count) {
  if (!indices_) return D3DERR_INVALIDCALL;
  DrawCall c{};
  c.type = type;
  c.indexed = true;
  c.vertex_count = VerticesForPrimitives(type, count);
  c.start = start_index;
  c.base_vertex = base_vertex;
  c.min_index = min_index;
  c.num_vertices = num_vertices;
  UINT f = streams_[0].frequency;
  // Instancing applies only if stream 0 carries the INDEXEDDATA flag, and the low 30 bits then
  // give the number of copies.
  c.instances = (f & D3DSTREAMSOURCE_INDEXEDDATA) ? (f & 0x3FFFFFFF) : 1;
  c.primitives = count;
  uint32_t index_size = indices_->store().index_format == D3DFMT_INDEX32 ? 4 : 2;
  // The last index must lie inside the index buffer. A list of 10 triangles from index 30 ends at
  // index 60, which takes 120 bytes with 16-bit indices. For indexed draws vertex_count holds the
  // number of indices.
  if ((uint64_t(start_index) + c.vertex_count) * index_size > indices_->store().size)
    return D3DERR_INVALIDCALL;
  return DrawCommon(c);
}

// Draws from caller memory: the DrawCall carries the raw pointer, so the vertices have to stay
// valid for the duration of the call. A layout must still be set through SetFVF or
// SetVertexDeclaration.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) {
  if (!vertices || !stride) return D3DERR_INVALIDCALL;
  DrawCall c{};
  c.type = type;
  c.vertex_count = VerticesForPrimitives(type, count);
  c.instances = 1;
  c.primitives = count;
  c.up_vertices = vertices;
  c.up_stride = stride;
  HRESULT hr = DrawCommon(c);
  // Stream 0 is left unbound whether or not the draw succeeded, so the caller must bind its buffer
  // again before the next buffered draw.
  SetStreamSource(0, nullptr, 0, 0);
  return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices, UINT count,
                                       const void* indices, D3DFORMAT index_format, const void* vertices,
                                       UINT stride) {
  if (!vertices || !indices || !stride || (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  DrawCall c{};
  c.type = type;
  c.indexed = true;
  c.vertex_count = VerticesForPrimitives(type, count);
  c.min_index = min_index;
  c.num_vertices = num_vertices;
  c.instances = 1;
  c.primitives = count;
  c.up_vertices = vertices;
  c.up_stride = stride;
  c.up_indices = indices;
  c.up_index_format = index_format;
  HRESULT hr = DrawCommon(c);
  SetStreamSource(0, nullptr, 0, 0);
  // The index buffer binding is dropped as well, for the same reason as stream 0; a later
  // DrawIndexedPrimitive fails until SetIndices is called.
  SetIndices(nullptr);
  return hr;
}

// ---- Resource hooks (CPU path shared by the backends) --------------------------------------

void Device::OnImageUnlocked(detail::ImageStore&, uint32_t) {}

HRESULT Device::LockBuffer(detail::BufferStore& s, UINT offset, UINT size, void** data, DWORD flags) {
  if (!data) return D3DERR_INVALIDCALL;
  // Size 0 means up to the end: offset 200 in a 1000-byte buffer locks 800 bytes. An offset at or
  // past the end leaves the size at 0, which the next test rejects.
  if (size == 0) size = offset < s.size ? s.size - offset : 0;
  if (uint64_t(offset) + size > s.size || size == 0) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(s.mutex);
  // A buffer has one lock at a time, and a second request fails instead of waiting. The mutex
  // covers this bookkeeping only and is released before the caller writes through the pointer.
  if (s.locked) return D3DERR_INVALIDCALL;
  // On this path the discard and no-overwrite flags only feed the statistics; the old contents
  // stay in the CPU copy.
  if (flags & D3DLOCK_DISCARD) ++stats_.discard_locks;
  if (flags & D3DLOCK_NOOVERWRITE) ++stats_.nooverwrite_locks;
  // Dynamic buffers get their memory here on first use. Later locks reuse it, so the data stays in
  // the same place.
  if (s.cpu.empty()) s.cpu.assign(s.size, 0);
  s.locked = true;
  s.mapped = false;
  s.lock_offset = offset;
  s.lock_size = size;
  s.lock_flags = flags;
  *data = s.cpu.data() + offset;
  return D3D_OK;
}

HRESULT Device::UnlockBuffer(detail::BufferStore& s) {
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.locked) return D3DERR_INVALIDCALL;
  s.locked = false;
  // A read-only lock changed nothing, so neither the dirty range nor the flag is touched.
  if (s.lock_flags & D3DLOCK_READONLY) return D3D_OK;
  uint32_t lo = s.lock_offset, hi = s.lock_offset + s.lock_size;
  // lo at or above hi means nothing is pending, and the locked range is taken as it is. Otherwise
  // the range grows to cover both: 100 to 200 pending plus a lock of 400 to 500 gives 100 to 500,
  // including the gap.
  if (s.dirty_lo >= s.dirty_hi) {
    s.dirty_lo = lo, s.dirty_hi = hi;
  } else {
    s.dirty_lo = std::min(s.dirty_lo, lo), s.dirty_hi = std::max(s.dirty_hi, hi);
  }
  // The release store comes after the range update, so a thread that sees the flag with an acquire
  // load also sees the new range.
  s.any_dirty.store(true, std::memory_order_release);
  return D3D_OK;
}

// The base version only resets the handle to its empty value and releases nothing behind it.
void Device::DestroyBackendObject(detail::BackendHandle& handle, int) {
  handle = {};
}

}  // namespace platform::gfx
