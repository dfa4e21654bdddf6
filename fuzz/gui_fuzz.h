#pragma once

// What the GUI's fuzz targets share: a null graphics device as the program's
// device and a resource manager on it (made once per process), and a pass
// that lays out and draws texts in a font that loaded.

#include <cstdint>

#include "gui/fonts.h"
#include "gui/renderer.h"
#include "gui/resource.h"
#include "gui/text_layout.h"
#include "platform/gfx/null_device.h"
#include "render/renderer.h"

namespace gui_fuzz {

struct Services {
  platform::gfx::NullDevice* device = nullptr;
  QorGui::RscManager_DX9* manager = nullptr;
  QorGui::Renderer_DX9* renderer = nullptr;
};

inline Services& Get() {
  static Services s = [] {
    Services out;
    platform::gfx::D3DPRESENT_PARAMETERS params;
    params.BackBufferWidth = 64;
    params.BackBufferHeight = 64;
    platform::gfx::NullDevice::Create(params, 0, &out.device);
    DeviceD3D = out.device;
    out.device->BeginScene();
    out.manager = new QorGui::RscManager_DX9;
    out.renderer = new QorGui::Renderer_DX9;
    return out;
  }();
  return s;
}

// Lays out texts of every encoding (with placeholders, the font as its own
// glyph font) and draws them; every glyph that comes out must be one of the
// font's.
inline void Exercise(const QorGui::Rsc_Font& font) {
  using namespace QorGui;
  static const char* const kTexts[] = {"Ember ${AButton} Chase\n\rline ${Pin} two  wraps here",
                                       "\xE2\x82\xAC\xF0\x9F\x98\x80\xC3", "${}${", "\x80\x81\x98\xFF"};
  static const uint16_t kWide[] = {'A', 0x20AC, '$', '{', 'A', '}', 0xD83D, 0};
  const float rect[4] = {0, 0, 40, 40};
  for (int32_t encoding = 0; encoding <= kEncodingUtf16; ++encoding)
    for (const char* text : kTexts) {
      const void* t = encoding == kEncodingUtf16 ? static_cast<const void*>(kWide) : text;
      for (uint32_t flags : {0x000u, 0x321u, 0x312u, 0x133u}) {
        TextLayout l;
        InitTextLayout(&l, &font, &font, 7.0f, 0xFFFFFFFFu, flags, encoding, rect, t);
        LaidOutGlyph out[16];
        for (int n; (n = TextLayoutNext(out, 16, &l)) > 0;)
          for (int i = 0; i < n; ++i) {
            const uint32_t g = out[i].code >= kNamedGlyph ? out[i].code - kNamedGlyph : out[i].code;
            if (g >= font.GlyphCount()) __builtin_trap();
          }
        Get().renderer->DrawText(&font, &font, t, {0, 0, 40, 40}, 7.0f, 0xFFFFFFFFu, flags, encoding);
      }
    }
  for (uint32_t g = 0; g < font.GlyphCount() && g < 64; ++g)
    Get().renderer->DrawGlyph(&font, int32_t(g), 3, 3, 5, 0xFFFFFFFFu, 0x21);
  Get().renderer->Flush();
  Get().device->ClearDraws();
}

}  // namespace gui_fuzz
