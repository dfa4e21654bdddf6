// Feeds arbitrary bytes to the vector font reader as a file: whatever loads
// must keep every look-up and every glyph's vertex and index range inside
// the font's arrays.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/font_text.h"
#include "render/vec_font.h"

namespace {

std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_vtf_" + std::to_string(::getpid()) + ".vtf";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  VecFont font;
  if (!font.Load(path.c_str())) return 0;
  volatile float sink = 0;
  for (uint32_t c = 0; c < 0x10000; c += 7) {
    const int32_t g = VecFontGlyphIndex(c, font);
    if (g < 0) continue;
    const VecFontGlyph& glyph = font.glyphs.at(size_t(g));
    for (uint32_t k = 0; k < glyph.indexCount; ++k) {
      const uint16_t i = font.indices[glyph.firstIndex + k];
      if (i >= glyph.vertexCount) __builtin_trap();
      sink = sink + font.vertices[glyph.firstVertex + i].x;
    }
  }
  font.EqualiseDigits();
  sink = sink + GetFontTextWidth("Ember Chase \x80\x81\n", font, 12.0f);
  return 0;
}
