#pragma once

// Resources of the graphics layer: reference-counted objects shaped like the
// Direct3D 9 ones (AddRef/Release, Lock/Unlock, GetDesc, GetSurfaceLevel).
//
// Ownership: every Create* hands out an object with one reference; Release
// drops one and the last one frees the object. The device holds its own
// reference on whatever is bound to it (textures, streams, index buffer,
// declaration, shaders, targets), so an object released while bound lives
// until it is unbound. A surface taken from a texture (GetSurfaceLevel,
// GetCubeMapSurface) shares the texture's count: holding the surface keeps the
// texture alive.
//
// Threads: creating, locking, unlocking and releasing resources is allowed on
// any thread (the race loader fills textures and buffers on its own thread);
// binding and drawing happen on the thread that created the device. Data
// written off that thread stays a CPU copy and is uploaded on the device's
// thread the first time the resource is used there.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace platform::gfx {

class Device;

// Base of all reference-counted objects.
//
// Besides the count that AddRef/Release move, an object bound to the device
// carries a binding count: an object released while bound is freed when the
// device unbinds it. A resource holds a reference on its device while its own
// count is above zero.
class Unknown {
 public:
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;
  virtual uint32_t AddRef();
  virtual uint32_t Release();  // returns the count left

  // Layer internals: references held by the device's bindings.
  virtual void BindAddRef();
  virtual void BindRelease();

 protected:
  Unknown() = default;
  virtual ~Unknown() = default;
  // The device this object holds a reference on (null for the device itself).
  virtual Device* OwnerDevice() const { return nullptr; }
  std::atomic<uint32_t> refs_{1};
  std::atomic<uint32_t> binds_{0};
};

// Releases `p` when not null and clears it (the usual release path).
template <class T>
void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

namespace detail {

// Handles of the backend (GL names); zero until the backend created them.
struct BackendHandle {
  uint32_t name = 0;    // texture, renderbuffer or buffer
  uint32_t target = 0;  // GL target of the texture
  bool renderbuffer = false;
};

// Texels of a texture, cube texture or stand-alone surface: every face and
// level, the CPU copy where the pool keeps one, and what still has to reach
// the backend.
struct ImageStore {
  Device* device = nullptr;
  D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;  // TEXTURE, CUBETEXTURE or SURFACE
  D3DFORMAT format = D3DFMT_UNKNOWN;
  uint32_t width = 0, height = 0, levels = 1, faces = 1;
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_MANAGED;
  D3DMULTISAMPLE_TYPE multisample = D3DMULTISAMPLE_NONE;
  bool lockable = true;                   // Lock is allowed
  bool cpu_backed = true;                 // keeps a CPU copy of every level
  std::vector<std::vector<uint8_t>> cpu;  // [face * levels + level]
  std::vector<uint8_t> locked;            // lock flag per subresource
  std::vector<uint8_t> dirty;             // CPU copy newer than the backend's
  std::atomic<bool> any_dirty{false};
  std::mutex mutex;  // guards cpu/locked/dirty across threads
  BackendHandle gl;

  uint32_t Subresources() const { return levels * faces; }
  uint32_t LevelWidth(uint32_t level) const;
  uint32_t LevelHeight(uint32_t level) const;
};

// Bytes of a vertex or index buffer.
struct BufferStore {
  Device* device = nullptr;
  D3DRESOURCETYPE type = D3DRTYPE_VERTEXBUFFER;
  uint32_t size = 0;
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_MANAGED;
  DWORD fvf = 0;
  D3DFORMAT index_format = D3DFMT_UNKNOWN;
  std::vector<uint8_t> cpu;  // CPU copy (all pools but dynamic buffers in use on the device thread)
  uint32_t dirty_lo = 0, dirty_hi = 0;  // byte range newer than the backend's copy
  std::atomic<bool> any_dirty{false};
  bool locked = false;
  bool mapped = false;  // locked through the backend (no CPU copy involved)
  uint32_t lock_offset = 0, lock_size = 0;
  DWORD lock_flags = 0;
  std::mutex mutex;
  BackendHandle gl;
};

}  // namespace detail

// Common part of textures and cube textures.
class BaseTexture : public Unknown {
 public:
  DWORD GetLevelCount() const { return store_.levels; }
  D3DRESOURCETYPE GetType() const { return store_.type; }
  D3DPOOL GetPool() const { return store_.pool; }
  D3DFORMAT GetFormat() const { return store_.format; }
  Device* GetDevice() const { return store_.device; }

  // Layer internals.
  detail::ImageStore& store() { return store_; }

 protected:
  BaseTexture() = default;
  ~BaseTexture() override;
  Device* OwnerDevice() const override { return store_.device; }
  friend class Device;
  friend class Surface;
  detail::ImageStore store_;
  std::vector<class Surface*> surfaces_;  // made on demand, one per subresource
  HRESULT SurfaceAt(uint32_t face, uint32_t level, class Surface** out);
  HRESULT LockSub(uint32_t sub, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockSub(uint32_t sub);
};

class Texture final : public BaseTexture {
 public:
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
  HRESULT GetSurfaceLevel(UINT level, class Surface** surface);
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect(UINT level);
  HRESULT AddDirtyRect(const RECT* rect);

 private:
  friend class Device;
  Texture() = default;
};

class CubeTexture final : public BaseTexture {
 public:
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, class Surface** surface);
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level);
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect);

 private:
  friend class Device;
  CubeTexture() = default;
};

// One 2D image: a level (and face) of a texture, a stand-alone render
// target, depth-stencil or system-memory surface, or the back buffer.
class Surface final : public Unknown {
 public:
  uint32_t AddRef() override;
  uint32_t Release() override;
  void BindAddRef() override;
  void BindRelease() override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc);
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect();
  // The texture this surface belongs to, or null for a stand-alone surface.
  BaseTexture* GetContainerTexture() const { return container_; }

  // Layer internals.
  detail::ImageStore& store() { return *store_; }
  uint32_t face() const { return face_; }
  uint32_t level() const { return level_; }
  uint32_t sub() const { return face_ * store_->levels + level_; }
  uint32_t Width() const { return store_->LevelWidth(level_); }
  uint32_t Height() const { return store_->LevelHeight(level_); }
  bool IsBackBuffer() const { return back_buffer_; }

 private:
  friend class Device;
  friend class BaseTexture;
  Surface() = default;
  ~Surface() override;
  Device* OwnerDevice() const override { return owned_ && !back_buffer_ ? owned_->device : nullptr; }
  BaseTexture* container_ = nullptr;           // shares its count
  std::unique_ptr<detail::ImageStore> owned_;  // stand-alone surfaces
  detail::ImageStore* store_ = nullptr;
  uint32_t face_ = 0, level_ = 0;
  bool back_buffer_ = false;
};

class VertexBuffer final : public Unknown {
 public:
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc);
  detail::BufferStore& store() { return store_; }

 private:
  friend class Device;
  VertexBuffer() = default;
  ~VertexBuffer() override;
  Device* OwnerDevice() const override { return store_.device; }
  detail::BufferStore store_;
};

class IndexBuffer final : public Unknown {
 public:
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc);
  detail::BufferStore& store() { return store_; }

 private:
  friend class Device;
  IndexBuffer() = default;
  ~IndexBuffer() override;
  Device* OwnerDevice() const override { return store_.device; }
  detail::BufferStore store_;
};

// Vertex attribute locations: every element of a declaration feeds the
// shader input at a fixed location chosen by its usage and usage index, so
// GLSL programs declare e.g. `layout(location = EC_TEXCOORD1) in vec2 uv1;`
// (the prelude defines the EC_* names). Two elements that map to the same
// location make CreateVertexDeclaration fail.
int AttributeLocation(uint8_t usage, uint8_t usage_index);  // -1 when the usage has no location

class VertexDeclaration final : public Unknown {
 public:
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);
  const std::vector<D3DVERTEXELEMENT9>& elements() const { return elements_; }
  uint32_t stream_mask() const { return stream_mask_; }
  detail::BackendHandle& gl() { return gl_; }

 private:
  friend class Device;
  VertexDeclaration() = default;
  ~VertexDeclaration() override;
  Device* OwnerDevice() const override { return device_; }
  Device* device_ = nullptr;
  std::vector<D3DVERTEXELEMENT9> elements_;  // without the end marker
  uint32_t stream_mask_ = 0;
  detail::BackendHandle gl_;  // vertex array object
};

// A vertex or pixel program made from one GLSL source (see Device::CreateVertexShader).
class Shader : public Unknown {
 public:
  const std::string& name() const { return name_; }
  bool is_pixel() const { return pixel_; }
  uint32_t id() const { return id_; }
  detail::BackendHandle& gl() { return gl_; }
  // Layer internals: composed text waiting to be compiled on the device thread.
  std::string& pending_source() { return pending_source_; }

 protected:
  friend class Device;
  Shader() = default;
  ~Shader() override;
  Device* OwnerDevice() const override { return device_; }
  Device* device_ = nullptr;
  std::string name_;
  bool pixel_ = false;
  uint32_t id_ = 0;  // unique per device, never reused
  detail::BackendHandle gl_;
  std::string pending_source_;
};

class VertexShader final : public Shader {
  friend class Device;
};
class PixelShader final : public Shader {
  friend class Device;
};

}  // namespace platform::gfx
