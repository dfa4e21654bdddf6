#pragma once

// Writer of vector font files (".vtf"): the 64-byte header with magic
// "TNFV", version 0x10000 or 0x10001 and the counts; the 112-byte font info;
// planes, blocks, glyphs; the two extra blocks of version 0x10001; extra
// records; 16-byte vertex records; 16-bit indices. Every count can be
// overridden, so damaged files are made on purpose.
//
// Above the raw file: a font builder that lays out planes and blocks from
// glyphs keyed by code point, and soft-edged shapes (a solid convex polygon
// with a fringe ring) as glyph meshes.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "writers/byte_writer.h"

namespace testsupport {

struct VtfVertex {
  float x = 0, y = 0;
  uint16_t nx = 0x8000, ny = 0x8000, ox = 0x8000, oy = 0x8000;  // value / 1024 - 32
};

struct VtfGlyph {
  uint32_t firstIndex = 0, indexCount = 0, firstVertex = 0;
  uint16_t vertexCount = 0, kerningClass = 0xFFFF;
  float advanceX = 0, advanceY = 0;
};

struct VtfPlane {
  uint32_t plane = 0;
  int32_t firstBlock = 0;
  std::vector<int16_t> blocks = std::vector<int16_t>(512, -1);  // 512 entries
};

struct VtfBlock {
  int32_t firstGlyph = 0;
  std::vector<int8_t> offsets = std::vector<int8_t>(128, -1);  // 128 entries
};

struct VtfFile {
  std::string magic = "TNFV";
  uint32_t version = 0x10000;
  uint8_t info[112] = {};
  std::vector<VtfPlane> planes;
  std::vector<VtfBlock> blocks;
  std::vector<VtfGlyph> glyphs;
  std::vector<uint8_t> extraBlock1;   // version 0x10001: S1 bytes of glyph names
  std::vector<uint64_t> extraBlock2;  // version 0x10001: S2 name entries (offset in the low word)
  std::vector<std::pair<uint32_t, uint32_t>> extras;  // kerning pairs: key, adjustment's bits
  std::vector<VtfVertex> vertices;
  std::vector<uint16_t> indices;
  // Written instead of the real counts.
  std::optional<uint32_t> planeCount, blockCount, glyphCount, s1Count, s2Count, extraCount, vertexCount,
      indexCount;

  // Font info: height at 0, top offset at 4, descent at 8, line gap at 16,
  // default glyph at 40.
  void SetInfoFloat(int offset, float v);
  void SetInfoInt(int offset, int32_t v);
  void SetMetrics(float height, float top, float descent, float lineGap, int32_t defaultGlyph);
};

std::string BuildVtf(const VtfFile& file);
bool WriteVtf(const std::string& path, const VtfFile& file);

// A stored 16-bit value for v (rounded, limited to -32 .. 32 - 1/1024).
uint16_t VtfValue(float v);

// ---- Building fonts ---------------------------------------------------------

// One glyph's mesh: vertices and indices relative to its first vertex.
struct VtfMesh {
  std::vector<VtfVertex> vertices;
  std::vector<uint16_t> indices;
  void Append(const VtfMesh& other);
};

// A convex polygon (x, y with y up, any winding) as a solid inside and a
// fringe ring one pixel wide on screen: each corner twice, solid and fringe,
// with the corner's mitred outline normal; triangles wound as the device's
// default culling keeps them once y points down on screen.
VtfMesh SoftPolygon(const std::vector<std::pair<float, float>>& corners);
// An axis-parallel box as SoftPolygon; `skew` moves x by skew x y (italics).
VtfMesh SoftBox(float x0, float y0, float x1, float y1, float skew = 0.0f);

struct VtfFontGlyph {
  uint32_t codePoint = 0;  // unmapped when the glyph has a name
  float advanceX = 0, advanceY = 0;
  VtfMesh mesh;
  std::string name;                // a named glyph ("AButton")
  uint16_t kerningClass = 0xFFFF;  // none
};

// A kerning pair between two kerning classes, in font units.
struct KerningPair {
  uint16_t first, second;
  float adjustment;
};

// Named glyphs first, in byte order of their names (name entry n names glyph
// n), then the others in code-point order, with planes and blocks that find
// them; the default glyph is the glyph of `defaultCodePoint` (or glyph 0 when
// none has it). Names make the file version 0x10001. Kerning pairs are
// written sorted.
VtfFile BuildVtfFont(std::vector<VtfFontGlyph> glyphs, uint32_t defaultCodePoint, float height, float top,
                     float descent, float lineGap, uint32_t version = 0x10000,
                     const std::vector<KerningPair>& kerning = {});

// ---- Shared with the bitmap font writer ------------------------------------------

// The 112-byte metrics block of both font kinds: height at 0, top offset at
// 4, descent at 8, line gap at 16, default glyph at 40.
void SetFontMetrics(uint8_t (&metrics)[112], float height, float top, float descent, float lineGap,
                    int32_t defaultGlyph);
// Writes pages (planes) of 1032 bytes and blocks of 132 bytes.
void WriteCharMap(ByteWriter& w, const std::vector<VtfPlane>& planes, const std::vector<VtfBlock>& blocks);
// Planes and blocks that map each code point to its glyph (glyphs whose code
// point is kNoCodePoint are not mapped). Code points must rise with the
// glyph index among the mapped glyphs.
constexpr uint32_t kNoCodePoint = 0xFFFFFFFFu;
void BuildCharMap(const std::vector<uint32_t>& codePoints, std::vector<VtfPlane>* planes,
                  std::vector<VtfBlock>* blocks);
// Orders glyphs as the fonts want them: named ones by name, then the rest
// by code point. `name` and `codePoint` give a glyph's name and code point.
template <class G, class Name, class Code>
void OrderFontGlyphs(std::vector<G>& glyphs, Name name, Code code) {
  std::stable_sort(glyphs.begin(), glyphs.end(), [&](const G& a, const G& b) {
    const bool na = !name(a).empty(), nb = !name(b).empty();
    if (na != nb) return na;
    return na ? name(a) < name(b) : code(a) < code(b);
  });
}
// The name text and entries of the ordered glyphs' names.
void BuildNameBlocks(const std::vector<std::string>& names, std::string* text,
                     std::vector<uint32_t>* offsets);
// Kerning pairs as stored: key (first << 16 | second), adjustment; sorted.
std::vector<std::pair<uint32_t, float>> SortedKerning(const std::vector<KerningPair>& pairs);

}  // namespace testsupport
