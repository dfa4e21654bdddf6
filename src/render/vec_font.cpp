/*
 * Fills a font from a ".vtf" file and answers which glyph draws a code point. Load empties the
 * font, has ReadVtfFile parse and mend the file through GameFileSource, then moves the arrays
 * over. The look-ups follow planeMap, planes and blocks, and need no range tests of their own
 * because the reader has mended that map. EqualiseDigits changes the loaded glyphs and vertices in
 * place, so its effect lasts until the next Load or Free.
 */
#include "render/vec_font.h"

#include <algorithm>
#include <cstring>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"

namespace {

// The game file layer as the reader's source.
class GameFileSource : public VtfSource {
 public:
  explicit GameFileSource(GameFile* f) : f_(f) {}
  uint32_t Read(void* destination, uint32_t count) override { return ReadGameFile(f_, destination, count); }
  uint64_t Remaining() const override { return f_->left; }

 private:
  // Borrowed: Load opens and closes the file, so the source is of use only between the two.
  GameFile* f_;
};

}  // namespace

VecFont::VecFont() {
  std::fill(std::begin(planeMap), std::end(planeMap), -1);
}

VecFont::~VecFont() = default;

float VecFont::InfoFloat(int offset) const {
  return ByteReader(info).F32(size_t(offset));
}

void VecFont::Free() {
  std::memset(info, 0, sizeof info);
  // Swapping with empty vectors gives the memory back.
  std::vector<VecFontPlane>().swap(planes);
  std::vector<VecFontBlock>().swap(blocks);
  std::vector<VecFontGlyph>().swap(glyphs);
  std::vector<VtfKerningPair>().swap(extras);
  std::vector<VecFontVertex>().swap(vertices);
  std::vector<uint16_t>().swap(indices);
  // The map holds positions in `planes`, so both are emptied together; a stale entry would index a
  // vector that has no elements.
  std::fill(std::begin(planeMap), std::end(planeMap), -1);
  planeCount = blockCount = glyphCount = extraCount = vertexCount = indexCount = 0;
  defaultGlyph = -1;
}

bool VecFont::Load(const char* path) {
  Free();
  GameFile* f = OpenGameFile(path);
  if (!f) {
    DebugLog("VecFont: cannot open \"%s\"\n", path);
    return false;
  }
  GameFileSource source(f);
  VtfContents file;
  const char* why = "";
  const bool ok = ReadVtfFile(source, &file, &why, "VecFont", path);
  // The file can close before the result is looked at, because `file` holds its own copies of what
  // was read.
  CloseGameFile(f);
  if (!ok) {
    DebugLog("VecFont: \"%s\" not loaded: %s\n", path, why);
    return false;
  }
  std::memcpy(info, file.metrics, sizeof info);
  planes = std::move(file.planes);
  blocks = std::move(file.blocks);
  glyphs = std::move(file.glyphs);
  extras = std::move(file.kerning);
  vertices = std::move(file.vertices);
  indices = std::move(file.indices);
  std::copy(std::begin(file.planeMap), std::end(file.planeMap), std::begin(planeMap));
  // Counted from the members, since the vectors in `file` have been moved from by now.
  planeCount = uint32_t(planes.size()), blockCount = uint32_t(blocks.size());
  glyphCount = uint32_t(glyphs.size()), extraCount = uint32_t(extras.size());
  vertexCount = uint32_t(vertices.size()), indexCount = uint32_t(indices.size());
  defaultGlyph = file.defaultGlyph;
  return true;
}

int32_t VecFontOwnGlyph(uint32_t c, const VecFont& font) {
  if (font.Empty()) return -1;
  return CharMapGlyph(c, font.planes, font.blocks, font.planeMap);
}

int32_t VecFontGlyphIndex(uint32_t c, const VecFont& font) {
  int32_t g = VecFontOwnGlyph(c, font);
  return g >= 0 ? g : font.DefaultGlyph();
}

void VecFont::EqualiseDigits() {
  float widest = 0;
  bool any = false;
  for (uint32_t c = '0'; c <= '9'; ++c) {
    int32_t g = VecFontOwnGlyph(c, *this);
    if (g < 0) continue;
    // The first digit found sets the start value, so the initial 0 never competes with an advance.
    widest = any ? std::max(widest, glyphs[size_t(g)].advanceX) : glyphs[size_t(g)].advanceX;
    any = true;
  }
  if (!any) return;
  for (uint32_t c = '0'; c <= '9'; ++c) {
    int32_t g = VecFontOwnGlyph(c, *this);
    if (g < 0) continue;
    VecFontGlyph& gl = glyphs[size_t(g)];
    // Half of the missing width goes in front: with a widest advance of 0.6, a digit of 0.4 moves
    // right by 0.1 and then advances 0.6. A glyph that two digits share has the widest advance at
    // its second turn, so it shifts by 0.
    const float shift = (widest - gl.advanceX) * 0.5f;
    for (uint32_t k = 0; k < gl.vertexCount; ++k) vertices[gl.firstVertex + k].x += shift;
    gl.advanceX = widest;
  }
}
