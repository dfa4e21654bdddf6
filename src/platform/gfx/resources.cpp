/*
 * Implements lifetime, locking and description for textures, surfaces, buffers, declarations and
 * shaders. Two counts govern lifetime, one for callers and one for device bindings, and an object
 * goes when both are zero; a surface inside a texture forwards both to the texture. Image locks
 * hand out pointers into a CPU copy, and unlocking after a write marks that subresource dirty and
 * tells the device. Buffer locks are passed to the device, which does the work. Destructors return
 * backend objects through the device, so it must still exist when they run.
 */
#include "platform/gfx/resources.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/device.h"
#include "platform/gfx/formats.h"

namespace platform::gfx {

// ---- Unknown ---------------------------------------------------------------

uint32_t Unknown::AddRef() {
  return refs_.fetch_add(1) + 1;
}

// The owner is fetched first because the delete destroys the member that names it, and released
// last because the destructor still calls into the device. With bindings left the object survives,
// and BindRelease deletes it later.
uint32_t Unknown::Release() {
  uint32_t n = refs_.fetch_sub(1) - 1;
  if (n == 0) {
    Device* owner = OwnerDevice();
    if (binds_.load() == 0) delete this;
    if (owner) owner->Release();
  }
  return n;
}

void Unknown::BindAddRef() {
  binds_.fetch_add(1);
}

// Does not release the owner device: Release already gave that reference back when the caller
// count reached zero.
void Unknown::BindRelease() {
  if (binds_.fetch_sub(1) == 1 && refs_.load() == 0) delete this;
}

namespace detail {
uint32_t ImageStore::LevelWidth(uint32_t level) const {
  return MipSize(width, level);
}
uint32_t ImageStore::LevelHeight(uint32_t level) const {
  return MipSize(height, level);
}
}  // namespace detail

namespace {

// Shared by textures and surfaces. Every check comes before out is written, so a refused lock
// leaves the caller's structure as it was. Only D3DLOCK_READONLY is looked at among the flags;
// existing texels are kept whatever else is asked.
HRESULT LockImage(detail::ImageStore& s, uint32_t sub, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
  if (!out || sub >= s.Subresources()) return D3DERR_INVALIDCALL;
  if (!s.lockable) return D3DERR_INVALIDCALL;
  // Subresources are laid out as face * levels + level, so the remainder gives the level: with 5
  // levels, 13 is face 2, level 3.
  uint32_t level = sub % s.levels;
  uint32_t w = s.LevelWidth(level), h = s.LevelHeight(level);
  const FormatInfo& f = GetFormatInfo(s.format);
  uint32_t pitch = RowPitch(s.format, w);
  size_t offset = 0;
  if (rect) {
    // Right and bottom are exclusive and may equal the level's size; empty and inverted rectangles
    // are refused.
    if (rect->left < 0 || rect->top < 0 || rect->right > int32_t(w) || rect->bottom > int32_t(h) ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    if (f.compressed) {
      // Compressed texels come in 4 x 4 blocks, so the corner must sit on a block boundary. With a
      // pitch of 32 and 8-byte blocks, left 4 and top 8 give 2 * 32 + 1 * 8 = 72.
      if ((rect->left | rect->top) & 3) return D3DERR_INVALIDCALL;
      offset = size_t(rect->top / 4) * pitch + size_t(rect->left / 4) * f.bytes;
    } else {
      offset = size_t(rect->top) * pitch + size_t(rect->left) * f.bytes;
    }
  }
  // Held for the bookkeeping only. The caller writes through pBits after it is released, and the
  // locked flag is what turns away a second lock of the same subresource meanwhile.
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.locked[sub]) return D3DERR_INVALIDCALL;
  std::vector<uint8_t>& data = s.cpu[sub];
  // The CPU copy is allocated on first use and starts as zeros.
  if (data.empty()) data.assign(LevelBytes(s.format, w, h), 0);
  // 1 means locked for writing, 2 for reading only; UnlockImage uses the difference to decide
  // whether anything needs uploading.
  s.locked[sub] = (flags & D3DLOCK_READONLY) ? 2 : 1;
  out->Pitch = int32_t(pitch);
  out->pBits = data.data() + offset;
  return D3D_OK;
}

// A read-only lock ends without marking anything dirty or telling the device. After a write the
// whole subresource counts as dirty, even if only a rectangle was locked.
HRESULT UnlockImage(detail::ImageStore& s, uint32_t sub) {
  if (sub >= s.Subresources()) return D3DERR_INVALIDCALL;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.locked[sub]) return D3DERR_INVALIDCALL;
    bool written = s.locked[sub] == 1;
    s.locked[sub] = 0;
    if (!written) return D3D_OK;
    s.dirty[sub] = 1;
    s.any_dirty.store(true, std::memory_order_release);
  }
  // Called with the mutex released, because a std::mutex cannot be taken again by the thread
  // holding it and the device may need this one.
  s.device->OnImageUnlocked(s, sub);
  return D3D_OK;
}

void FillDesc(detail::ImageStore& s, uint32_t level, D3DSURFACE_DESC* desc) {
  desc->Format = s.format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = s.usage;
  desc->Pool = s.pool;
  desc->MultiSampleType = s.multisample;
  desc->MultiSampleQuality = 0;
  desc->Width = s.LevelWidth(level);
  desc->Height = s.LevelHeight(level);
}

// Marks every level of one face that has a CPU copy; an empty one has no texels to send. Unlike
// UnlockImage it does not notify the device.
void MarkAllDirty(detail::ImageStore& s, uint32_t face) {
  std::lock_guard<std::mutex> lock(s.mutex);
  for (uint32_t l = 0; l < s.levels; ++l)
    if (!s.cpu[face * s.levels + l].empty()) s.dirty[face * s.levels + l] = 1;
  s.any_dirty.store(true, std::memory_order_release);
}

}  // namespace

// ---- Textures ----------------------------------------------------------------

BaseTexture::~BaseTexture() {
  // Surfaces made by SurfaceAt own no image, so deleting them touches no backend object. Slots
  // never asked for are null, which delete accepts.
  for (Surface* s : surfaces_) delete s;
  if (store_.device) {
    store_.device->DestroyBackendObject(store_.gl, Device::kTextureObject);
    store_.device->ObjectDestroyed(store_.pool);
  }
}

// Makes each surface once and returns the same pointer afterwards. The mutex keeps two threads
// from creating the same one.
HRESULT BaseTexture::SurfaceAt(uint32_t face, uint32_t level, Surface** out) {
  if (!out || face >= store_.faces || level >= store_.levels) return D3DERR_INVALIDCALL;
  uint32_t sub = face * store_.levels + level;
  {
    std::lock_guard<std::mutex> lock(store_.mutex);
    if (surfaces_.empty()) surfaces_.assign(store_.Subresources(), nullptr);
    if (!surfaces_[sub]) {
      Surface* s = new Surface();
      s->container_ = this;
      s->store_ = &store_;
      s->face_ = face;
      s->level_ = level;
      // The texture's count decides how long this surface lives, so its own starts at zero rather
      // than the usual one.
      s->refs_.store(0);
      surfaces_[sub] = s;
    }
    *out = surfaces_[sub];
  }
  // The caller's reference lands on the texture, and releasing the surface gives it back.
  AddRef();
  return D3D_OK;
}

HRESULT BaseTexture::LockSub(uint32_t sub, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  return LockImage(store_, sub, locked, rect, flags);
}

HRESULT BaseTexture::UnlockSub(uint32_t sub) {
  return UnlockImage(store_, sub);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= store_.levels) return D3DERR_INVALIDCALL;
  FillDesc(store_, level, desc);
  return D3D_OK;
}
HRESULT Texture::GetSurfaceLevel(UINT level, Surface** surface) {
  return SurfaceAt(0, level, surface);
}
// A plain texture has one face, so the level number is already the subresource index.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= store_.levels) return D3DERR_INVALIDCALL;
  return LockSub(level, locked, rect, flags);
}
HRESULT Texture::UnlockRect(UINT level) {
  if (level >= store_.levels) return D3DERR_INVALIDCALL;
  return UnlockSub(level);
}
// The rectangle is ignored: all levels with a CPU copy are marked whole.
HRESULT Texture::AddDirtyRect(const RECT*) {
  MarkAllDirty(store_, 0);
  return D3D_OK;
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= store_.levels) return D3DERR_INVALIDCALL;
  FillDesc(store_, level, desc);
  return D3D_OK;
}
HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, Surface** surface) {
  return SurfaceAt(face, level, surface);
}
HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
  // The level has to be checked before the index is formed. With 3 levels, face 0 level 3 would
  // give 3, which is a valid index but belongs to face 1 level 0.
  if (face > 5 || level >= store_.levels) return D3DERR_INVALIDCALL;
  return LockSub(face * store_.levels + level, locked, rect, flags);
}
HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  if (face > 5 || level >= store_.levels) return D3DERR_INVALIDCALL;
  return UnlockSub(face * store_.levels + level);
}
HRESULT CubeTexture::AddDirtyRect(D3DCUBEMAP_FACES face, const RECT*) {
  if (face > 5) return D3DERR_INVALIDCALL;
  MarkAllDirty(store_, face);
  return D3D_OK;
}

// ---- Surfaces ------------------------------------------------------------------

Surface::~Surface() {
  if (owned_ && owned_->device) {
    owned_->device->DestroyBackendObject(
        owned_->gl, owned_->gl.renderbuffer ? Device::kRenderbufferObject : Device::kTextureObject);
    if (!back_buffer_) owned_->device->ObjectDestroyed(owned_->pool);
  }
}

uint32_t Surface::AddRef() {
  if (container_) {
    refs_.fetch_add(1);
    return container_->AddRef();
  }
  return Unknown::AddRef();
}

// The surface's own count moves first, since releasing the container may delete the texture and
// this surface with it. The value returned is the texture's count.
uint32_t Surface::Release() {
  if (container_) {
    refs_.fetch_sub(1);
    return container_->Release();
  }
  return Unknown::Release();
}

// Binding one level pins the whole texture, because the texels belong to it.
void Surface::BindAddRef() {
  if (container_)
    container_->BindAddRef();
  else
    Unknown::BindAddRef();
}

void Surface::BindRelease() {
  if (container_)
    container_->BindRelease();
  else
    Unknown::BindRelease();
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  FillDesc(*store_, level_, desc);
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  return LockImage(*store_, sub(), locked, rect, flags);
}

HRESULT Surface::UnlockRect() {
  return UnlockImage(*store_, sub());
}

// ---- Buffers -------------------------------------------------------------------

VertexBuffer::~VertexBuffer() {
  if (store_.device) {
    store_.device->DestroyBackendObject(store_.gl, Device::kBufferObject);
    store_.device->ObjectDestroyed(store_.pool);
  }
}
// Goes through the device's virtual LockBuffer, which lets a backend replace how locks behave.
HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  return store_.device->LockBuffer(store_, offset, size, data, flags);
}
HRESULT VertexBuffer::Unlock() {
  return store_.device->UnlockBuffer(store_);
}
HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  // Vertex data has no single format; its layout is described by FVF, where one was given.
  desc->Format = D3DFMT_UNKNOWN;
  desc->Type = D3DRTYPE_VERTEXBUFFER;
  desc->Usage = store_.usage;
  desc->Pool = store_.pool;
  desc->Size = store_.size;
  desc->FVF = store_.fvf;
  return D3D_OK;
}

IndexBuffer::~IndexBuffer() {
  if (store_.device) {
    store_.device->DestroyBackendObject(store_.gl, Device::kBufferObject);
    store_.device->ObjectDestroyed(store_.pool);
  }
}
HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  return store_.device->LockBuffer(store_, offset, size, data, flags);
}
HRESULT IndexBuffer::Unlock() {
  return store_.device->UnlockBuffer(store_);
}
HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = store_.index_format;
  desc->Type = D3DRTYPE_INDEXBUFFER;
  desc->Usage = store_.usage;
  desc->Pool = store_.pool;
  desc->Size = store_.size;
  return D3D_OK;
}

// ---- Declarations and shaders -----------------------------------------------

int AttributeLocation(uint8_t usage, uint8_t index) {
  switch (usage) {
    case D3DDECLUSAGE_POSITION:
      return index == 0 ? 0 : index == 1 ? 15 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
      return index == 0 ? 1 : -1;
    case D3DDECLUSAGE_BLENDINDICES:
      return index == 0 ? 2 : -1;
    case D3DDECLUSAGE_NORMAL:
      return index == 0 ? 3 : index == 1 ? 2 : -1;  // NORMAL1 shares with BLENDINDICES0
    case D3DDECLUSAGE_PSIZE:
      return index == 0 ? 4 : -1;
    case D3DDECLUSAGE_COLOR:
      return index < 2 ? 5 + index : -1;
    case D3DDECLUSAGE_TEXCOORD:
      return index < 8 ? 7 + index : -1;
    case D3DDECLUSAGE_TANGENT:
      return index == 0 ? 1 : -1;  // shares with BLENDWEIGHT0
    case D3DDECLUSAGE_FOG:
      return index == 0 ? 4 : -1;  // shares with PSIZE0
    default:
      return -1;
  }
}

VertexDeclaration::~VertexDeclaration() {
  if (device_) device_->DestroyBackendObject(gl_, Device::kVertexArrayObject);
}

// Pass null elements to learn the size first. The count includes the end marker, so 3 elements
// report 4. It is only written, not read as a capacity, so the array must have room for that many.
HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  UINT n = UINT(elements_.size()) + 1;
  if (elements) {
    std::copy(elements_.begin(), elements_.end(), elements);
    elements[n - 1] = D3DDECL_END();
  }
  *count = n;
  return D3D_OK;
}

// A shader with no device set has no backend object to give back.
Shader::~Shader() {
  if (device_) device_->DestroyBackendObject(gl_, Device::kShaderObject);
}

}  // namespace platform::gfx
