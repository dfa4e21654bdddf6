#pragma once

// The graphics device: a Direct3D 9-shaped device (the calls, states,
// formats and conventions of Direct3D 9) with two backends:
//   - OpenGL 4.5 core on an SDL window (gl_device.h): real pixels on a GPU or
//     on Mesa's software rasterizer;
//   - a null device (null_device.h) that keeps every resource and state,
//     counts draws and state changes and can be told to lose the device.
//
// Conventions kept from Direct3D 9, whatever the backend:
//   - screen space: origin at the top-left, y down; clip-space depth 0..1;
//     pixel centres on integer coordinates, so the half-pixel offset that
//     Direct3D 9 code adds (-1/W, +1/H) lands quads exactly on pixels;
//   - texture row 0 is the top row; render targets are sampled the same way;
//   - cull modes as in Direct3D (D3DCULL_CCW removes triangles that appear
//     counter-clockwise on screen);
//   - D3DCOLOR vertex elements are BGRA bytes, read as (r, g, b, a) floats;
//   - constants are registers: the vertex stage has float registers c0..c255
//     and bool registers b0..b15, the pixel stage c0..c223 and b0..b15; the
//     two stages never share a register; constants are device state and
//     survive shader changes;
//   - samplers 0..15 with their own states (filter, address, border,
//     anisotropy, sRGB read); a depth texture bound to a sampler is read
//     with a depth comparison (shadow maps);
//   - default-pool resources must all be released before Reset, managed ones
//     survive it; Reset fails with D3DERR_INVALIDCALL while any default-pool
//     resource or a reference to the back buffer is still held.
//
// Shaders are GLSL files in the shader folder (see shader_source.h): a row
// of a shader table names its file, e.g. CreateVertexShader("vs_04.glsl").
// Every source is compiled with a prelude that declares the register files
// (`vc`, `vb` in the vertex stage, `pc`, `pb` in the pixel stage), the
// attribute locations EC_POSITION0 ... and the pixel output `oC0`; see
// shaders/ec_prelude.glsl.
//
// Threads: state setting and drawing on the thread that created the device;
// resources may be created, locked and released on any thread (resources.h).

#include <cstdint>
#include <string>
#include <thread>

#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

namespace platform::gfx {

// Counters kept by every backend; cleared by ResetStats.
struct DeviceStats {
  uint64_t draw_calls = 0;       // DrawPrimitive*, including UP draws
  uint64_t primitives = 0;       // primitives drawn (times instances)
  uint64_t instanced_draws = 0;  // draws with a stream frequency above 1
  uint64_t state_changes = 0;    // render, sampler and texture stage states that changed value
  uint64_t texture_changes = 0;  // SetTexture calls that changed the bound texture
  uint64_t shader_changes = 0;   // vertex and pixel shader binds that changed
  uint64_t constant_sets = 0;    // Set*ShaderConstant* calls
  uint64_t clears = 0;
  uint64_t presents = 0;
  uint64_t scenes = 0;         // BeginScene calls
  uint64_t discard_locks = 0;  // buffer locks with D3DLOCK_DISCARD
  uint64_t nooverwrite_locks = 0;
  uint64_t resets = 0;
  uint64_t evictions = 0;
};

class StateBlock;

class Device : public Unknown {
 public:
  // ---- Device, frame and presentation ------------------------------------
  // D3D_OK, D3DERR_DEVICELOST (wait), D3DERR_DEVICENOTRESET (release the
  // default pool and Reset) or another error (give up).
  HRESULT TestCooperativeLevel();
  // Rebuilds the back buffer with new parameters. Fails with
  // D3DERR_INVALIDCALL while default-pool resources or back-buffer
  // references are held, and with the backend's error otherwise.
  HRESULT Reset(D3DPRESENT_PARAMETERS* params);
  HRESULT BeginScene();
  HRESULT EndScene();
  // Shows the back buffer. The arguments must be null (whole buffer, own window).
  HRESULT Present(const RECT* source, const RECT* dest, void* window_override, const void* dirty_region);
  // Clears within the viewport (and the scissor rectangle while the scissor
  // test is on), all channels, whatever the write masks say.
  HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);
  HRESULT GetDeviceCaps(D3DCAPS9* caps) const;
  const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return params_; }
  HRESULT EvictManagedResources();
  UINT GetAvailableTextureMem() const;
  // The adapter's format support (same answers as the Direct3D object's checks).
  HRESULT CheckDeviceFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const;
  HRESULT CheckDeviceMultiSampleType(D3DFORMAT format, D3DMULTISAMPLE_TYPE type, DWORD* quality_levels) const;

  // ---- Targets and viewport ----------------------------------------------
  // Setting render target 0 also sets the viewport to the whole target.
  HRESULT SetRenderTarget(DWORD index, Surface* target);
  HRESULT GetRenderTarget(DWORD index, Surface** target);  // adds a reference
  HRESULT SetDepthStencilSurface(Surface* surface);
  HRESULT GetDepthStencilSurface(Surface** surface);  // D3DERR_NOTFOUND-like INVALIDCALL when none
  HRESULT GetBackBuffer(UINT swap_chain, UINT index, UINT type, Surface** surface);
  HRESULT SetViewport(const D3DVIEWPORT9* viewport);
  HRESULT GetViewport(D3DVIEWPORT9* viewport) const;
  HRESULT SetScissorRect(const RECT* rect);
  HRESULT GetScissorRect(RECT* rect) const;

  // ---- Resource creation (any thread) ------------------------------------
  // Levels 0 makes the whole mip chain. Render-target and depth textures must
  // be in the default pool; dynamic textures too.
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        Texture** texture, void* shared = nullptr);
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            CubeTexture** texture, void* shared = nullptr);
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** buffer,
                             void* shared = nullptr);
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IndexBuffer** buffer,
                            void* shared = nullptr);
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                             DWORD quality, BOOL lockable, Surface** surface, void* shared = nullptr);
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL discard,
                                    Surface** surface, void* shared = nullptr);
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      Surface** surface, void* shared = nullptr);
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, VertexDeclaration** declaration);
  // Shaders from a GLSL file of the shader folder (shader_source.h), e.g. "ps_48.glsl".
  // A file that cannot be read or compiled gives E_FAIL and a log line.
  HRESULT CreateVertexShader(const char* file, VertexShader** shader);
  HRESULT CreatePixelShader(const char* file, PixelShader** shader);
  // The same from source text; `name` only labels log lines.
  HRESULT CreateVertexShaderFromSource(const char* name, const char* source, VertexShader** shader);
  HRESULT CreatePixelShaderFromSource(const char* name, const char* source, PixelShader** shader);

  // ---- Copies --------------------------------------------------------------
  // System-memory texture into a default-pool texture of the same size and format.
  HRESULT UpdateTexture(BaseTexture* source, BaseTexture* dest);
  HRESULT UpdateSurface(Surface* source, const RECT* source_rect, Surface* dest, const void* dest_point);
  // Render target (or back buffer) into a system-memory surface of its size and format.
  HRESULT GetRenderTargetData(Surface* render_target, Surface* dest);
  // The last presented picture into a system-memory A8R8G8B8 surface.
  HRESULT GetFrontBufferData(UINT swap_chain, Surface* dest);
  // Copy between GPU surfaces with scaling; resolves multisampled surfaces.
  HRESULT StretchRect(Surface* source, const RECT* source_rect, Surface* dest, const RECT* dest_rect,
                      D3DTEXTUREFILTERTYPE filter);
  HRESULT ColorFill(Surface* surface, const RECT* rect, D3DCOLOR colour);

  // ---- States (device thread) ----------------------------------------------
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) const;
  HRESULT SetTexture(DWORD sampler, BaseTexture* texture);
  HRESULT GetTexture(DWORD sampler, BaseTexture** texture);  // adds a reference
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) const;
  // A state block holding every state of the device as it is now (only
  // D3DSBT_ALL; the other kinds give D3DERR_INVALIDCALL). See StateBlock.
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, StateBlock** block);

  // ---- Vertex input and shaders --------------------------------------------
  // Fixed-function vertex format; replaces the declaration (and the other way round).
  HRESULT SetFVF(DWORD fvf);
  HRESULT GetFVF(DWORD* fvf) const;
  HRESULT SetVertexDeclaration(VertexDeclaration* declaration);
  HRESULT GetVertexDeclaration(VertexDeclaration** declaration);
  HRESULT SetStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride);
  HRESULT GetStreamSource(UINT stream, VertexBuffer** buffer, UINT* offset, UINT* stride);
  // 1 (default), D3DSTREAMSOURCE_INDEXEDDATA | instances on the geometry
  // streams, D3DSTREAMSOURCE_INSTANCEDATA | 1 on the per-instance streams.
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting);
  HRESULT GetStreamSourceFreq(UINT stream, UINT* setting) const;
  HRESULT SetIndices(IndexBuffer* buffer);
  HRESULT GetIndices(IndexBuffer** buffer);
  HRESULT SetVertexShader(VertexShader* shader);
  HRESULT GetVertexShader(VertexShader** shader);
  HRESULT SetPixelShader(PixelShader* shader);
  HRESULT GetPixelShader(PixelShader** shader);
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count);  // count in float4 registers
  HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) const;
  HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count);
  HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) const;
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count);
  HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) const;
  HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count);
  HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) const;

  // ---- Drawing ---------------------------------------------------------------
  // Both shaders bound: the programs draw. Both null: the fixed-function
  // subset draws (SetFVF with XYZ or XYZRHW positions, diffuse, specular, up
  // to two texture coordinates, two texture stages with DISABLE, SELECTARG1/2,
  // MODULATE(2X/4X) and ADD on TEXTURE, DIFFUSE, CURRENT, SPECULAR and
  // TFACTOR; no lighting, no fog). One of the two null: nothing is drawn.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count);
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t base_vertex, UINT min_index, UINT num_vertices,
                               UINT start_index, UINT primitive_count);
  // From memory; unbinds stream 0 (and the index buffer) afterwards.
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride);
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices,
                                 UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                 const void* vertices, UINT stride);

  // Call after drawing with the backend's API directly (e.g. raw GL on the
  // device thread): the device forgets what it believes is bound.
  virtual void ForgetBackendState() { dirty_ = kDirtyAll, dirty_textures_ = dirty_samplers_ = 0xFFFF; }

  // ---- Inspection --------------------------------------------------------------
  const DeviceStats& stats() const { return stats_; }
  void ResetStats() { stats_ = DeviceStats{}; }
  bool InScene() const { return in_scene_; }
  // Live objects in the default pool (textures, surfaces, buffers).
  int LiveDefaultPoolObjects() const { return default_pool_objects_.load(); }
  // True on the thread that created the device.
  bool OnDeviceThread() const;

  // ---- Layer internals (resources call these) -----------------------------
  // New texels in the CPU copy of `store` (an unlock, UpdateTexture, UpdateSurface).
  virtual void OnImageUnlocked(detail::ImageStore& store, uint32_t sub);
  virtual HRESULT LockBuffer(detail::BufferStore& store, UINT offset, UINT size, void** data, DWORD flags);
  virtual HRESULT UnlockBuffer(detail::BufferStore& store);
  virtual void DestroyBackendObject(detail::BackendHandle& handle, int kind);
  void ObjectCreated(D3DPOOL pool) {
    if (pool == D3DPOOL_DEFAULT) default_pool_objects_.fetch_add(1);
  }
  void ObjectDestroyed(D3DPOOL pool) {
    if (pool == D3DPOOL_DEFAULT) default_pool_objects_.fetch_sub(1);
  }
  // Handle kinds for DestroyBackendObject.
  enum : int { kTextureObject, kRenderbufferObject, kBufferObject, kVertexArrayObject, kShaderObject };

 protected:
  Device();
  ~Device() override;
  // Called by the backends' creation functions once the backend is ready.
  HRESULT InitCommon(const D3DPRESENT_PARAMETERS& params);
  void ReleaseAllBindings();

  // What a draw call asks the backend for.
  struct DrawCall {
    D3DPRIMITIVETYPE type;
    bool indexed;
    UINT vertex_count;  // vertices (arrays) or indices (indexed) to draw
    UINT start;         // first vertex or first index
    int32_t base_vertex;
    UINT min_index, num_vertices;
    UINT instances;  // 1 without instancing
    UINT primitives;
    const void* up_vertices;  // UP draws: data in memory
    UINT up_stride;
    const void* up_indices;
    D3DFORMAT up_index_format;
  };

  // ---- Backend hooks -------------------------------------------------------
  virtual HRESULT BackendCooperativeLevel() { return D3D_OK; }
  virtual HRESULT BackendReset(const D3DPRESENT_PARAMETERS& params) = 0;
  virtual HRESULT BackendPresent() = 0;
  virtual void BackendClear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                            DWORD stencil) = 0;
  virtual void BackendDraw(const DrawCall& call) = 0;
  // Compiles `source` when given, else the file `file` of the shader folder.
  virtual HRESULT BackendCompileShader(Shader& shader, const std::string* source, const char* file) = 0;
  virtual HRESULT BackendReadTarget(Surface& source, Surface& dest) = 0;  // GPU image into CPU copy
  virtual HRESULT BackendReadFront(Surface& dest) = 0;
  virtual HRESULT BackendStretchRect(Surface& source, const RECT& source_rect, Surface& dest,
                                     const RECT& dest_rect, D3DTEXTUREFILTERTYPE filter) = 0;
  virtual HRESULT BackendColorFill(Surface& surface, const RECT& rect, D3DCOLOR colour) = 0;
  virtual bool BackendFormatSupported(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const = 0;
  virtual DWORD BackendMultisampleQualities(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const = 0;
  virtual void BackendCaps(D3DCAPS9* caps) const = 0;
  virtual bool BackendLost() const { return false; }  // draws and presents do nothing while true
  virtual void BackendAfterReset() {}                 // the new swap surfaces exist
  // The back buffer (and optional automatic depth surface) for the parameters.
  HRESULT CreateSwapSurfaces(const D3DPRESENT_PARAMETERS& params);
  void ReleaseSwapSurfaces();

  // ---- State shared by the backends ---------------------------------------
  // Dirty bits: what changed since the backend last applied it.
  enum : uint32_t {
    kDirtyTargets = 1u << 0,
    kDirtyViewport = 1u << 1,
    kDirtyScissor = 1u << 2,
    kDirtyShaders = 1u << 3,
    kDirtyVertexInput = 1u << 4,  // declaration / FVF
    kDirtyStreams = 1u << 5,
    kDirtyIndices = 1u << 6,
    kDirtyBlend = 1u << 7,
    kDirtyDepth = 1u << 8,
    kDirtyStencil = 1u << 9,
    kDirtyRaster = 1u << 10,  // cull, fill, colour write, depth bias, scissor enable
    kDirtyAlphaTest = 1u << 11,
    kDirtyPoints = 1u << 12,
    kDirtyFixedFunction = 1u << 13,
    kDirtyAll = 0xFFFFFFFFu,
  };
  uint32_t dirty_ = kDirtyAll;
  uint32_t dirty_textures_ = 0xFFFF;  // samplers whose texture changed
  uint32_t dirty_samplers_ = 0xFFFF;  // samplers whose states changed
  // Register ranges written since the backend uploaded them ([lo, hi) in registers).
  struct DirtyRange {
    uint32_t lo = 0, hi = 0;
    void Add(uint32_t a, uint32_t b) {
      if (lo >= hi) {
        lo = a, hi = b;
      } else {
        if (a < lo) lo = a;
        if (b > hi) hi = b;
      }
    }
    void Clear() { lo = hi = 0; }
    bool Empty() const { return lo >= hi; }
  };
  DirtyRange vs_float_dirty_, ps_float_dirty_;
  bool vs_bool_dirty_ = true, ps_bool_dirty_ = true;

  DWORD render_states_[kRenderStateCount] = {};
  DWORD sampler_states_[kMaxSamplers][kSamplerStateCount] = {};
  DWORD stage_states_[kFixedFunctionStages][kTextureStageStateCount] = {};
  BaseTexture* textures_[kMaxSamplers] = {};
  struct Stream {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0, stride = 0, frequency = 1;
  };
  Stream streams_[kMaxStreams];
  IndexBuffer* indices_ = nullptr;
  VertexDeclaration* declaration_ = nullptr;
  DWORD fvf_ = 0;
  VertexShader* vertex_shader_ = nullptr;
  PixelShader* pixel_shader_ = nullptr;
  alignas(16) float vs_float_[kVertexFloatRegisters][4] = {};
  alignas(16) float ps_float_[kPixelFloatRegisters][4] = {};
  BOOL vs_bool_[kBoolRegisters] = {};
  BOOL ps_bool_[kBoolRegisters] = {};
  D3DMATRIX world_{}, view_{}, projection_{};
  D3DVIEWPORT9 viewport_{};
  RECT scissor_{};
  Surface* targets_[kMaxRenderTargets] = {};
  Surface* depth_stencil_ = nullptr;
  Surface* back_buffer_ = nullptr;  // swap chain's back buffer (device reference)
  Surface* auto_depth_ = nullptr;   // automatic depth-stencil surface, when asked for
  D3DPRESENT_PARAMETERS params_{};
  DWORD behaviour_flags_ = 0;
  bool in_scene_ = false;
  DeviceStats stats_;
  std::atomic<int> default_pool_objects_{0};
  std::atomic<uint32_t> next_shader_id_{1};
  std::thread::id device_thread_;

 private:
  friend class StateBlock;
  HRESULT CreateShaderCommon(Shader* shader, bool pixel, const char* name, const std::string* source,
                             const char* file);
  HRESULT DrawCommon(DrawCall& call);
  void SetDefaultStates();
  HRESULT CreateImage(D3DRESOURCETYPE type, UINT width, UINT height, UINT levels, UINT faces, DWORD usage,
                      D3DFORMAT format, D3DPOOL pool, detail::ImageStore& store);
};

// A block of device state, as Direct3D 9's D3DSBT_ALL state blocks hold it:
// render, sampler and texture-stage states, the bound textures, vertex
// streams with their frequencies, the index buffer, the vertex declaration
// or FVF, both shaders, every shader constant, the transforms, the viewport
// and the scissor rectangle. Render targets and the depth-stencil surface
// are not part of it. It keeps a reference on every object it holds.
class StateBlock final : public Unknown {
 public:
  // Takes the device's present state into the block.
  HRESULT Capture();
  // Sets the device back to the block's state (the viewport only when it
  // fits the render target bound now).
  HRESULT Apply();

 private:
  friend class Device;
  explicit StateBlock(Device* device);
  ~StateBlock() override;
  Device* OwnerDevice() const override { return device_; }
  void ReleaseObjects();

  Device* device_;
  DWORD render_states_[kRenderStateCount] = {};
  DWORD sampler_states_[kMaxSamplers][kSamplerStateCount] = {};
  DWORD stage_states_[kFixedFunctionStages][kTextureStageStateCount] = {};
  BaseTexture* textures_[kMaxSamplers] = {};
  struct Stream {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0, stride = 0, frequency = 1;
  };
  Stream streams_[kMaxStreams];
  IndexBuffer* indices_ = nullptr;
  VertexDeclaration* declaration_ = nullptr;
  DWORD fvf_ = 0;
  VertexShader* vertex_shader_ = nullptr;
  PixelShader* pixel_shader_ = nullptr;
  float vs_float_[kVertexFloatRegisters][4] = {};
  float ps_float_[kPixelFloatRegisters][4] = {};
  BOOL vs_bool_[kBoolRegisters] = {};
  BOOL ps_bool_[kBoolRegisters] = {};
  D3DMATRIX world_{}, view_{}, projection_{};
  D3DVIEWPORT9 viewport_{};
  RECT scissor_{};
};

// Number of vertices a draw of `count` primitives of `type` uses.
UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count);

}  // namespace platform::gfx
