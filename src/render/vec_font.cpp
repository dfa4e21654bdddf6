#include "render/vec_font.h"

#include <algorithm>
#include <cstring>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"

namespace {

constexpr uint32_t kVersion0 = 0x10000;
constexpr uint32_t kVersion1 = 0x10001;
constexpr uint32_t kHeaderBytes = 64;
constexpr uint32_t kInfoBytes = 112;
constexpr uint32_t kExtraBytes = 8;
constexpr uint32_t kVertexBytes = 16;

// Reads `count` elements of type T into `out`; false on a short read.
template <class T>
bool ReadArray(GameFile* f, std::vector<T>& out, uint32_t count) {
  out.resize(count);
  if (count == 0) return true;
  const uint32_t bytes = count * uint32_t(sizeof(T));
  return ReadGameFile(f, out.data(), bytes) == bytes;
}

// Vertex records in pieces through a small buffer, each converted.
bool ReadVertices(GameFile* f, std::vector<VecFontVertex>& out, uint32_t count) {
  out.resize(count);
  VtfVertexRecord chunk[256];
  for (uint32_t done = 0; done < count;) {
    uint32_t n = std::min<uint32_t>(count - done, 256);
    if (ReadGameFile(f, chunk, n * kVertexBytes) != n * kVertexBytes) return false;
    for (uint32_t i = 0; i < n; ++i) DecodeVectorFontPoint(&out[done + i], &chunk[i]);
    done += n;
  }
  return true;
}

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
  std::vector<VecFontExtra>().swap(extras);
  std::vector<VecFontVertex>().swap(vertices);
  std::vector<uint16_t>().swap(indices);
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
  auto fail = [&](const char* why) {
    DebugLog("VecFont: \"%s\" not loaded: %s\n", path, why);
    CloseGameFile(f);
    Free();
    return false;
  };

  uint8_t header[kHeaderBytes];
  if (ReadGameFile(f, header, kHeaderBytes) != kHeaderBytes) return fail("no header");
  if (std::memcmp(header, "TNFV", 4) != 0) return fail("not a vector font");
  const ByteReader h(header);
  const uint32_t version = h.U32(4);
  if (version != kVersion0 && version != kVersion1) return fail("unknown version");
  const uint32_t p = h.U32(8), b = h.U32(12), g = h.U32(16);
  uint32_t s1 = 0, s2 = 0, e, v, i;
  if (version == kVersion0) {
    e = h.U32(20), v = h.U32(24), i = h.U32(28);
  } else {
    s1 = h.U32(20), s2 = h.U32(24), e = h.U32(28), v = h.U32(32), i = h.U32(36);
  }
  if ((p == 0) != (b == 0)) return fail("planes and blocks do not match");
  if (g == 0 || v == 0 || i == 0) return fail("no glyphs, vertices or indices");
  // The counts come from the file: they must describe no more bytes than it
  // holds, so nothing larger than the file is ever allocated.
  const uint64_t need = uint64_t(kHeaderBytes) + kInfoBytes + uint64_t(p) * sizeof(VecFontPlane) +
                        uint64_t(b) * sizeof(VecFontBlock) + uint64_t(g) * sizeof(VecFontGlyph) + s1 +
                        uint64_t(s2) * 8 + uint64_t(e) * kExtraBytes + uint64_t(v) * kVertexBytes +
                        uint64_t(i) * 2;
  if (need > f->size) return fail("the counts describe more than the file holds");

  if (ReadGameFile(f, info, kInfoBytes) != kInfoBytes) return fail("short font info");
  if (p != 0 && (!ReadArray(f, planes, p) || !ReadArray(f, blocks, b))) return fail("short planes or blocks");
  if (!ReadArray(f, glyphs, g)) return fail("short glyphs");
  if (s1 != 0) SkipGameFile(f, s1);
  if (s2 != 0) SkipGameFile(f, s2 * 8);
  if (e != 0 && !ReadArray(f, extras, e)) return fail("short extra records");
  if (!ReadVertices(f, vertices, v)) return fail("short vertices");
  if (!ReadArray(f, indices, i)) return fail("short indices");
  CloseGameFile(f);

  planeCount = p, blockCount = b, glyphCount = g, extraCount = e, vertexCount = v, indexCount = i;

  // Mend what points outside the arrays; each kind is logged once per file.
  uint32_t badPlanes = 0, badRuns = 0, badOffsets = 0, badGlyphs = 0, cutGlyphs = 0;
  for (uint32_t k = 0; k < p; ++k) {
    if (planes[k].plane >= uint32_t(kVecFontPlaneSlots)) {
      ++badPlanes;  // no code point reaches it
      continue;
    }
    planeMap[planes[k].plane] = int32_t(k);
    for (int16_t& run : planes[k].blocks) {
      if (run == -1) continue;
      int64_t block = int64_t(run) + planes[k].firstBlock;
      if (run < 0 || block < 0 || block >= int64_t(b)) run = -1, ++badRuns;
    }
  }
  for (VecFontBlock& blk : blocks)
    for (int8_t& off : blk.offsets) {
      if (off == -1) continue;
      int64_t glyph = int64_t(off) + blk.firstGlyph;
      if (off < 0 || glyph < 0 || glyph >= int64_t(g)) off = -1, ++badOffsets;
    }
  for (VecFontGlyph& gl : glyphs) {
    bool ok = uint64_t(gl.firstVertex) + gl.vertexCount <= v && uint64_t(gl.firstIndex) + gl.indexCount <= i;
    for (uint32_t k = 0; ok && k < gl.indexCount; ++k) ok = indices[gl.firstIndex + k] < gl.vertexCount;
    if (!ok) {
      gl.firstIndex = gl.indexCount = gl.firstVertex = 0;
      gl.vertexCount = 0;
      ++badGlyphs;
    } else if (gl.indexCount % 3 != 0) {
      gl.indexCount -= gl.indexCount % 3;  // whole triangles only
      ++cutGlyphs;
    }
  }
  const int32_t def = ByteReader(info).S32(40);
  defaultGlyph = def >= 0 && uint32_t(def) < g ? def : -1;
  if (defaultGlyph < 0) DebugLog("VecFont: \"%s\": default glyph %d does not exist\n", path, def);
  if (badPlanes) DebugLog("VecFont: \"%s\": %u planes above 16 ignored\n", path, badPlanes);
  if (badRuns) DebugLog("VecFont: \"%s\": %u block indices outside the blocks\n", path, badRuns);
  if (badOffsets) DebugLog("VecFont: \"%s\": %u glyph offsets outside the glyphs\n", path, badOffsets);
  if (badGlyphs) DebugLog("VecFont: \"%s\": %u glyphs outside the vertices or indices\n", path, badGlyphs);
  if (cutGlyphs) DebugLog("VecFont: \"%s\": %u glyphs with a partial triangle\n", path, cutGlyphs);
  return true;
}

int32_t VecFontOwnGlyph(uint32_t c, const VecFont& font) {
  if (font.Empty() || (c >> 16) >= uint32_t(kVecFontPlaneSlots)) return -1;
  int32_t plane = font.planeMap[c >> 16];
  if (plane < 0) return -1;
  const VecFontPlane& pl = font.planes[size_t(plane)];
  int16_t run = pl.blocks[(c & 0xFFFF) / 128];
  if (run < 0) return -1;
  const VecFontBlock& blk = font.blocks[size_t(int64_t(run) + pl.firstBlock)];
  int8_t off = blk.offsets[c & 127];
  if (off < 0) return -1;
  return int32_t(int64_t(off) + blk.firstGlyph);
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
    widest = any ? std::max(widest, glyphs[size_t(g)].advanceX) : glyphs[size_t(g)].advanceX;
    any = true;
  }
  if (!any) return;
  for (uint32_t c = '0'; c <= '9'; ++c) {
    int32_t g = VecFontOwnGlyph(c, *this);
    if (g < 0) continue;
    VecFontGlyph& gl = glyphs[size_t(g)];
    const float shift = (widest - gl.advanceX) * 0.5f;
    for (uint32_t k = 0; k < gl.vertexCount; ++k) vertices[gl.firstVertex + k].x += shift;
    gl.advanceX = widest;
  }
}
