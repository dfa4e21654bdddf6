/*
 * Reads a vector font into memory and repairs its references, so that later look-ups and drawing
 * can index the arrays directly. ReadVtfFile checks the header and the counts against the source's
 * size before it allocates, reads the sections in file order, and only then mends, because the
 * tests need the complete arrays. A bad header, excessive counts or a short read fail the load,
 * while a bad reference is neutralised and logged. CharMapGlyph relies on MendCharacterMap having
 * run on the same arrays.
 */
#include "render/vtf_file.h"

#include <algorithm>
#include <cstring>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"

namespace {

constexpr uint32_t kVersion0 = 0x10000;
constexpr uint32_t kVersion1 = 0x10001;
constexpr uint32_t kHeaderBytes = 64;
constexpr uint32_t kMetricsBytes = 112;
constexpr uint32_t kVertexBytes = 16;

// Reads `count` elements of type T into `out`; false on a short read.
template <class T>
bool ReadArray(VtfSource& in, std::vector<T>& out, uint32_t count) {
  out.resize(count);
  if (count == 0) return true;
  // The bytes land directly in the elements, so T must have the file's exact layout, which the
  // size assertions in the header help to keep.
  const uint32_t bytes = count * uint32_t(sizeof(T));
  return in.Read(out.data(), bytes) == bytes;
}

// Vertex records in pieces through a small buffer, each converted.
bool ReadVertices(VtfSource& in, std::vector<VecFontVertex>& out, uint32_t count) {
  out.resize(count);
  VtfVertexRecord chunk[256];
  for (uint32_t done = 0; done < count;) {
    // Vertices cannot be read in place because a converted one is larger than its 16 stored bytes.
    // 600 of them arrive as pieces of 256, 256 and 88.
    const uint32_t n = std::min<uint32_t>(count - done, 256);
    if (in.Read(chunk, n * kVertexBytes) != n * kVertexBytes) return false;
    for (uint32_t i = 0; i < n; ++i) DecodeVectorFontPoint(&out[done + i], &chunk[i]);
    done += n;
  }
  return true;
}

}  // namespace

VecFontVertex* DecodeVectorFontPoint(VecFontVertex* out, const VtfVertexRecord* in) {
  out->x = in->x;
  out->y = in->y;
  // For example 0x8400 is 33792, which gives 33 - 32 = 1.
  out->nx = DecodeVectorFontValue(in->nx);
  out->ny = DecodeVectorFontValue(in->ny);
  out->ox = DecodeVectorFontValue(in->ox);
  out->oy = DecodeVectorFontValue(in->oy);
  out->fringe = !(in->ox == 0x8000 && in->oy == 0x8000);
  return out;
}

void MendCharacterMap(std::vector<VecFontPlane>& planes, std::vector<VecFontBlock>& blocks,
                      uint32_t glyphCount, int32_t (&planeMap)[kVecFontPlaneSlots], CharMapMends* mends) {
  std::fill(std::begin(planeMap), std::end(planeMap), -1);
  const int64_t blockCount = int64_t(blocks.size());
  for (size_t k = 0; k < planes.size(); ++k) {
    VecFontPlane& page = planes[k];
    if (page.plane >= uint32_t(kVecFontPlaneSlots)) {
      ++mends->planes;  // no code point reaches it
      continue;
    }
    // When two pages name the same plane, the later one takes the slot.
    planeMap[page.plane] = int32_t(k);
    for (int16_t& run : page.blocks) {
      if (run == -1) continue;
      // The sum is 64 bits wide so that a large firstBlock cannot wrap into range. With 12 blocks,
      // index 3 and firstBlock 10 give 13, which is outside, so the entry becomes -1. Negative
      // entries other than -1 are mended too, since -1 is the one mark for "none".
      const int64_t block = int64_t(run) + page.firstBlock;
      if (run < 0 || block < 0 || block >= blockCount) run = -1, ++mends->runs;
    }
  }
  for (VecFontBlock& blk : blocks)
    for (int8_t& off : blk.offsets) {
      if (off == -1) continue;
      // The same test one level down: offset 100 and firstGlyph 200 give glyph 300, which a font
      // of 250 glyphs lacks.
      const int64_t glyph = int64_t(off) + blk.firstGlyph;
      if (off < 0 || glyph < 0 || glyph >= int64_t(glyphCount)) off = -1, ++mends->offsets;
    }
}

// Code point 0x416 is in plane 0, run 1046 / 128 = 8, place 22 of that run. If the page holds 5
// for run 8 and has firstBlock 2, block 7 is used; an offset of 10 there with firstGlyph 300 gives
// glyph 310. Past the plane test nothing is checked against the array sizes, so the map must be
// mended first.
int32_t CharMapGlyph(uint32_t c, const std::vector<VecFontPlane>& planes,
                     const std::vector<VecFontBlock>& blocks, const int32_t (&planeMap)[kVecFontPlaneSlots]) {
  if ((c >> 16) >= uint32_t(kVecFontPlaneSlots)) return -1;
  const int32_t page = planeMap[c >> 16];
  if (page < 0) return -1;
  const VecFontPlane& pl = planes[size_t(page)];
  const int16_t run = pl.blocks[(c & 0xFFFF) / 128];
  if (run < 0) return -1;
  const VecFontBlock& blk = blocks[size_t(int64_t(run) + pl.firstBlock)];
  const int8_t off = blk.offsets[c & 127];
  if (off < 0) return -1;
  return int32_t(int64_t(off) + blk.firstGlyph);
}

bool ReadVtfFile(VtfSource& in, VtfContents* out, const char** why, const char* who, const char* path) {
  *out = VtfContents{};
  // VtfContents{} leaves zeros in planeMap, and 0 would name the first page, so the slots need -1
  // explicitly.
  std::fill(std::begin(out->planeMap), std::end(out->planeMap), -1);
  // Each failure from here on clears what was read so far, so a caller never sees half a font.
  auto fail = [&](const char* reason) {
    *why = reason;
    *out = VtfContents{};
    std::fill(std::begin(out->planeMap), std::end(out->planeMap), -1);
    return false;
  };

  uint8_t header[kHeaderBytes];
  if (in.Read(header, kHeaderBytes) != kHeaderBytes) return fail("no header");
  if (std::memcmp(header, "TNFV", 4) != 0) return fail("not a vector font");
  const ByteReader h(header);
  const uint32_t version = h.U32(4);
  if (version != kVersion0 && version != kVersion1) return fail("unknown version");
  uint32_t p = h.U32(8), b = h.U32(12);
  const uint32_t g = h.U32(16);
  uint32_t s1 = 0, s2 = 0, k, v, i;
  // The later version puts its two name counts in front of K, V and I, which moves those three by
  // 8 bytes.
  if (version == kVersion0) {
    k = h.U32(20), v = h.U32(24), i = h.U32(28);
  } else {
    s1 = h.U32(20), s2 = h.U32(24), k = h.U32(28), v = h.U32(32), i = h.U32(36);
  }
  if (g == 0 || v == 0 || i == 0) return fail("no glyphs, vertices or indices");
  // Pages and blocks are in the file only when it has both, and so are the
  // name text and the name entries: a count whose partner is 0 stands for
  // nothing in the file.
  const bool mapped = p != 0 && b != 0, named = s1 != 0 && s2 != 0;
  if (!mapped) p = b = 0;
  if (!named) s1 = s2 = 0;
  // The counts come from the file: they must describe no more bytes than it
  // holds, so nothing larger than the file is ever allocated.
  const uint64_t need = kMetricsBytes + uint64_t(p) * sizeof(VecFontPlane) +
                        uint64_t(b) * sizeof(VecFontBlock) + uint64_t(g) * sizeof(VecFontGlyph) + s1 +
                        uint64_t(s2) * sizeof(VtfNameEntry) + uint64_t(k) * sizeof(VtfKerningPair) +
                        uint64_t(v) * kVertexBytes + uint64_t(i) * 2;
  // The header is already read, so `need` leaves out its 64 bytes. One glyph with three vertices
  // and three indices, and no other sections, needs 112 + 24 + 48 + 6 = 190 bytes. The products
  // are 64 bits wide, since a 32-bit one could wrap to a small number and pass.
  if (need > in.Remaining()) return fail("the counts describe more than the file holds");

  out->version = version;
  if (in.Read(out->metrics, kMetricsBytes) != kMetricsBytes) return fail("short font metrics");
  if (mapped && (!ReadArray(in, out->planes, p) || !ReadArray(in, out->blocks, b)))
    return fail("short pages or blocks");
  if (!ReadArray(in, out->glyphs, g)) return fail("short glyphs");
  if (named) {
    // The extra byte holds a closing zero, so the last name ends even when the file's text does
    // not.
    out->nameText.resize(size_t(s1) + 1);
    if (in.Read(out->nameText.data(), s1) != s1) return fail("short name text");
    out->nameText[s1] = 0;
    if (!ReadArray(in, out->names, s2)) return fail("short name entries");
  }
  if (k != 0 && !ReadArray(in, out->kerning, k)) return fail("short kerning pairs");
  if (!ReadVertices(in, out->vertices, v)) return fail("short vertices");
  if (!ReadArray(in, out->indices, i)) return fail("short indices");

  // Repair what points outside the arrays; each kind is logged once per file.
  CharMapMends map;
  MendCharacterMap(out->planes, out->blocks, g, out->planeMap, &map);
  uint32_t badGlyphs = 0, cutGlyphs = 0, badNames = 0;
  for (VecFontGlyph& gl : out->glyphs) {
    // Both ranges are tested before the indices are read through them; `ok` in the loop condition
    // skips the loop when a range is bad. Indices count from the glyph's own first vertex, hence
    // the comparison with vertexCount.
    bool ok = uint64_t(gl.firstVertex) + gl.vertexCount <= v && uint64_t(gl.firstIndex) + gl.indexCount <= i;
    for (uint32_t n = 0; ok && n < gl.indexCount; ++n) ok = out->indices[gl.firstIndex + n] < gl.vertexCount;
    if (!ok) {
      // The advances stay, so the text after such a glyph keeps its place.
      gl.firstIndex = gl.indexCount = gl.firstVertex = 0;
      gl.vertexCount = 0;
      ++badGlyphs;
    } else if (gl.indexCount % 3 != 0) {
      // Seven indices become six: two triangles, with the odd index dropped.
      gl.indexCount -= gl.indexCount % 3;  // whole triangles only
      ++cutGlyphs;
    }
  }
  // With 20 bytes of text, an offset of 25 becomes 20, the position of the added zero.
  for (VtfNameEntry& e : out->names)
    if (e.offset >= s1) e.offset = s1, ++badNames;  // the added zero: an empty name
  const int32_t def = ByteReader(out->metrics).S32(40);
  // The sign is tested first because a negative number cast to unsigned would turn into a huge
  // one. In a font of 250 glyphs, 249 is the last index accepted.
  out->defaultGlyph = def >= 0 && uint32_t(def) < g ? def : -1;
  if (out->defaultGlyph < 0) DebugLog("%s: \"%s\": default glyph %d does not exist\n", who, path, def);
  if (map.planes) DebugLog("%s: \"%s\": %u planes above 16 ignored\n", who, path, map.planes);
  if (map.runs) DebugLog("%s: \"%s\": %u block indices outside the blocks\n", who, path, map.runs);
  if (map.offsets) DebugLog("%s: \"%s\": %u glyph offsets outside the glyphs\n", who, path, map.offsets);
  if (badGlyphs) DebugLog("%s: \"%s\": %u glyphs outside the vertices or indices\n", who, path, badGlyphs);
  if (cutGlyphs) DebugLog("%s: \"%s\": %u glyphs with a partial triangle\n", who, path, cutGlyphs);
  if (badNames) DebugLog("%s: \"%s\": %u glyph names outside the name text\n", who, path, badNames);
  return true;
}
