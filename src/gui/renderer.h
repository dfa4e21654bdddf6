#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// The GUI's renderer: everything the GUI shows is drawn through IRenderer.
// Coordinates are virtual-screen units (SetProjection) relative to the
// current origin, which the element tree moves as it walks down.
// Renderer_DX9 collects the triangles of many calls in dynamic buffers and
// draws a batch only when the texture changes, the buffers are full, a state
// must change or the GUI frame ends. Main thread only.

namespace QorGui {

class GuiContext;
class Rsc_Image;
class Rsc_Video;
class Rsc_Font;

// The 32-byte vertex of every GUI triangle.
struct GuiVertex {
  float x, y, z;           // z is always 0
  uint32_t colour;         // ARGB
  float u, v;              // texture coordinate
  float offsetX, offsetY;  // an extra shift in screen pixels (vector-font fringes)
};
static_assert(sizeof(GuiVertex) == 32);

// A rectangle x0, y0, x1, y1; a texture rectangle u0, v0, u1, v1 where
// (u0, v0) belongs to the corner (x0, y0).
struct GuiRect {
  float x0, y0, x1, y1;
};

class IRenderer {
 public:
  virtual ~IRenderer() = default;

  virtual void CreateDeviceObjects() {}
  virtual void ReleaseDeviceObjects() {}
  virtual void ResetSamplerStates() {}
  // Draws what is pending; the next frame starts from empty buffers.
  virtual void Flush() {}
  // Virtual width and height of the viewport (0: its size in pixels).
  virtual void SetProjection(float width, float height) = 0;
  virtual void SetWrap(bool wrap) = 0;
  virtual void GetOrigin(float* x, float* y) {
    *x = originX;
    *y = originY;
  }
  virtual void SetOrigin(float x, float y) {
    originX = x;
    originY = y;
  }
  // A rectangle whose flagged edges (1 left, 2 top, 4 right, 8 bottom) get a
  // band of the corner radius and a fade to transparent; corners between two
  // flagged edges are rounded in `segments` steps.
  virtual void DrawRect(const GuiRect& rect, uint32_t edges, float radius, float fade, int segments,
                        uint32_t colour) = 0;
  // Inverts what lies under the rectangle, times the colour.
  virtual void DrawInvertedRect(const GuiRect& rect, uint32_t colour) = 0;
  // A textured quad (null image: the colour alone); a reversed rectangle
  // mirrors the image.
  virtual void DrawImage(const GuiRect& rect, const GuiRect& uv, uint32_t colour, Rsc_Image* image) = 0;
  // A quadrilateral of four free corners (triangles 0-1-2, 0-2-3).
  virtual void DrawQuad(const float points[4][2], const float uvs[4][2], uint32_t colour,
                        Rsc_Image* image) = 0;
  // Indexed triangles; the indices count from the first vertex given.
  virtual void DrawIndexed(const GuiVertex* vertices, const uint16_t* indices, uint32_t vertexCount,
                           uint32_t indexCount, Rsc_Image* image) = 0;
  virtual void DrawVideo(const GuiRect& rect, const GuiRect& uv, uint32_t colour, Rsc_Video* video) = 0;
  // Laid-out text (text_layout.h) in the rectangle.
  virtual void DrawText(const Rsc_Font* font, const Rsc_Font* glyphFont, const void* text,
                        const GuiRect& rect, float size, uint32_t colour, uint32_t flags,
                        int32_t encoding) = 0;
  // One glyph at a point; alignment flags & 3 (0 left, 1 centred, 2 right
  // of the point) and & 0x30 (0x10 top, 0x20 middle, 0x30 bottom).
  virtual void DrawGlyph(const Rsc_Font* font, int32_t index, float x, float y, float size, uint32_t colour,
                         uint32_t flags) = 0;

  GuiContext* context = nullptr;
  float originX = 0, originY = 0;
};

// The renderer on the program's graphics device.
class Renderer_DX9 : public IRenderer {
 public:
  static constexpr uint32_t kMaxVertices = 0x8000;  // 0x100000 bytes per buffer
  static constexpr uint32_t kMaxIndices = 0x10000;  // 0x20000 bytes per buffer
  static constexpr int kTextChunk = 64;             // glyphs laid out at a time

  // Takes the program's device and makes the device objects.
  Renderer_DX9();
  // Unlocks the buffers and releases the device objects.
  ~Renderer_DX9() override;

  void CreateDeviceObjects() override;
  void ReleaseDeviceObjects() override;
  void ResetSamplerStates() override;
  void Flush() override;
  void SetProjection(float width, float height) override;
  void SetWrap(bool wrap) override;
  void DrawRect(const GuiRect& rect, uint32_t edges, float radius, float fade, int segments,
                uint32_t colour) override;
  void DrawInvertedRect(const GuiRect& rect, uint32_t colour) override;
  void DrawImage(const GuiRect& rect, const GuiRect& uv, uint32_t colour, Rsc_Image* image) override;
  void DrawQuad(const float points[4][2], const float uvs[4][2], uint32_t colour, Rsc_Image* image) override;
  void DrawIndexed(const GuiVertex* vertices, const uint16_t* indices, uint32_t vertexCount,
                   uint32_t indexCount, Rsc_Image* image) override;
  void DrawVideo(const GuiRect& rect, const GuiRect& uv, uint32_t colour, Rsc_Video* video) override;
  void DrawText(const Rsc_Font* font, const Rsc_Font* glyphFont, const void* text, const GuiRect& rect,
                float size, uint32_t colour, uint32_t flags, int32_t encoding) override;
  void DrawGlyph(const Rsc_Font* font, int32_t index, float x, float y, float size, uint32_t colour,
                 uint32_t flags) override;

  // The renderers that exist, for the reset of the device.
  static Renderer_DX9* FirstLive();
  Renderer_DX9* NextLive() const { return nextLive_; }

  // ---- Device objects and batch state ----------------------------------------
  platform::gfx::Device* device = nullptr;
  platform::gfx::VertexDeclaration* declaration = nullptr;
  platform::gfx::VertexShader* vertexShader = nullptr;
  enum PixelShaderKind { kTextured, kAlphaTexture, kColourOnly, kVideo, kPixelShaderKinds };
  platform::gfx::PixelShader* pixelShaders[kPixelShaderKinds] = {};
  // [0] the pair being filled, [1] the spare pair.
  platform::gfx::VertexBuffer* vertexBuffers[2] = {};
  platform::gfx::IndexBuffer* indexBuffers[2] = {};
  platform::gfx::Texture* currentTexture = nullptr;
  bool currentAlphaOnly = false;
  GuiVertex* lockedVertices = nullptr;
  uint16_t* lockedIndices = nullptr;
  uint32_t batchStartVertex = 0, vertexCount = 0;
  uint32_t batchStartIndex = 0, indexCount = 0;
  bool locked = false;
  bool statesSet = false;

 private:
  Renderer_DX9* nextLive_ = nullptr;
  Renderer_DX9* previousLive_ = nullptr;

  bool ApplyTexture(const Rsc_Image* image);
  bool ApplyTexture(platform::gfx::Texture* texture, bool alphaOnly);
  // Room for a piece of geometry; false when it is larger than the buffers.
  bool Reserve(uint32_t vertices, uint32_t indices);
  bool LockBuffers();
  void EndBatch();
  void UnlockBuffers();
  void DrawPending();
  platform::gfx::PixelShader* PixelShaderFor(platform::gfx::Texture* texture, bool alphaOnly) const;
  // Reserves and locks room for a piece; false when it cannot be drawn.
  bool BeginPiece(uint32_t vertices, uint32_t indices);
  void WriteQuad(const float points[4][2], const float uvs[4][2], uint32_t colour);
  void DrawGlyphAt(const Rsc_Font* font, int32_t index, float x, float y, float size, uint32_t colour);
  void DrawVectorGlyph(const class Rsc_VectorFont* font, int32_t index, float x, float y, float size,
                       uint32_t colour);
};

}  // namespace QorGui
