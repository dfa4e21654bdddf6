#pragma once

// A GUI renderer that only records what it is asked to draw, into a fixed
// array (it allocates nothing, so the frame benchmark can count the GUI's
// own allocations), for tests of the element tree and the elements.

#include <cstdint>

#include "gui/renderer.h"

namespace testsupport {

class RecordingRenderer : public QorGui::IRenderer {
 public:
  enum Kind {
    kReset,
    kFlush,
    kProjection,
    kWrap,
    kRect,
    kInverted,
    kImage,
    kQuad,
    kIndexed,
    kVideo,
    kText,
    kGlyph
  };
  struct Call {
    Kind kind = kReset;
    QorGui::GuiRect rect = {};       // as given (relative to the origin)
    float originX = 0, originY = 0;  // the origin at the call
    uint32_t colour = 0;
    const void* what = nullptr;  // image, font, video or text
    float size = 0;              // text size; projection width
    uint32_t flags = 0;          // layout or edge flags; wrap on
  };
  static constexpr int kCapacity = 8192;

  void Clear() { count = 0; }
  int Count(Kind kind) const {
    int n = 0;
    for (int i = 0; i < count; ++i) n += calls[i].kind == kind;
    return n;
  }

  void ResetSamplerStates() override { Add({kReset, {}, 0, 0, 0, nullptr, 0, 0}); }
  void Flush() override { Add({kFlush, {}, 0, 0, 0, nullptr, 0, 0}); }
  void SetProjection(float w, float h) override { Add({kProjection, {0, 0, w, h}, 0, 0, 0, nullptr, w, 0}); }
  void SetWrap(bool wrap) override { Add({kWrap, {}, 0, 0, 0, nullptr, 0, wrap ? 1u : 0u}); }
  void DrawRect(const QorGui::GuiRect& r, uint32_t edges, float, float, int, uint32_t colour) override {
    Add({kRect, r, originX, originY, colour, nullptr, 0, edges});
  }
  void DrawInvertedRect(const QorGui::GuiRect& r, uint32_t colour) override {
    Add({kInverted, r, originX, originY, colour, nullptr, 0, 0});
  }
  void DrawImage(const QorGui::GuiRect& r, const QorGui::GuiRect&, uint32_t colour,
                 QorGui::Rsc_Image* image) override {
    Add({kImage, r, originX, originY, colour, image, 0, 0});
  }
  void DrawQuad(const float[4][2], const float[4][2], uint32_t colour, QorGui::Rsc_Image* image) override {
    Add({kQuad, {}, originX, originY, colour, image, 0, 0});
  }
  void DrawIndexed(const QorGui::GuiVertex*, const uint16_t*, uint32_t, uint32_t,
                   QorGui::Rsc_Image* image) override {
    Add({kIndexed, {}, originX, originY, 0, image, 0, 0});
  }
  void DrawVideo(const QorGui::GuiRect& r, const QorGui::GuiRect&, uint32_t colour,
                 QorGui::Rsc_Video* video) override {
    Add({kVideo, r, originX, originY, colour, video, 0, 0});
  }
  void DrawText(const QorGui::Rsc_Font* font, const QorGui::Rsc_Font*, const void* text,
                const QorGui::GuiRect& r, float size, uint32_t colour, uint32_t flags, int32_t) override {
    Add({kText, r, originX, originY, colour, text ? text : font, size, flags});
  }
  void DrawGlyph(const QorGui::Rsc_Font* font, int32_t, float x, float y, float size, uint32_t colour,
                 uint32_t flags) override {
    Add({kGlyph, {x, y, x, y}, originX, originY, colour, font, size, flags});
  }

  Call calls[kCapacity];
  int count = 0;

 private:
  void Add(const Call& c) {
    if (count < kCapacity) calls[count++] = c;
  }
};

}  // namespace testsupport
