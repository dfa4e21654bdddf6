/*
 * Builds font files from glyph meshes, metrics and kerning pairs. SoftPolygon and SoftBox make
 * meshes with a fringe around the outline; BuildVtfFont orders the glyphs, packs their meshes and
 * derives the character map, names and kerning; BuildVtf writes the result out. The glyph's
 * position in the ordered list ties the parts together, so the order must be settled before
 * anything is derived from it. Count overrides change the header only, never the data behind it.
 */
#include "writers/vtf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "writers/byte_writer.h"

namespace testsupport {

// The four bytes must fit into `info`, so the largest offset is 108; memcpy makes any alignment
// fine.
void VtfFile::SetInfoFloat(int offset, float v) {
  std::memcpy(info + offset, &v, 4);
}

void VtfFile::SetInfoInt(int offset, int32_t v) {
  std::memcpy(info + offset, &v, 4);
}

// Bytes between these fields, such as 12 to 15, keep what they held.
void SetFontMetrics(uint8_t (&metrics)[112], float height, float top, float descent, float lineGap,
                    int32_t defaultGlyph) {
  std::memcpy(metrics + 0, &height, 4);
  std::memcpy(metrics + 4, &top, 4);
  std::memcpy(metrics + 8, &descent, 4);
  std::memcpy(metrics + 16, &lineGap, 4);
  std::memcpy(metrics + 40, &defaultGlyph, 4);
}

void VtfFile::SetMetrics(float height, float top, float descent, float lineGap, int32_t defaultGlyph) {
  SetFontMetrics(info, height, top, descent, lineGap, defaultGlyph);
}

void WriteCharMap(ByteWriter& w, const std::vector<VtfPlane>& planes, const std::vector<VtfBlock>& blocks) {
  for (const VtfPlane& p : planes) {
    w.U32(p.plane).I32(p.firstBlock);
    // A table shorter than 512 entries is filled up with -1, stored as 0xFFFF for "no block"; the
    // 128 offsets of a block are filled up the same way with 0xFF. A plane thus takes 1032 bytes
    // and a block 132.
    for (int k = 0; k < 512; ++k) w.U16(uint16_t(k < int(p.blocks.size()) ? p.blocks[size_t(k)] : -1));
  }
  for (const VtfBlock& b : blocks) {
    w.I32(b.firstGlyph);
    for (int k = 0; k < 128; ++k) w.U8(uint8_t(k < int(b.offsets.size()) ? b.offsets[size_t(k)] : -1));
  }
}

std::string BuildVtf(const VtfFile& f) {
  auto count = [](const std::optional<uint32_t>& o, size_t n) { return o ? *o : uint32_t(n); };
  ByteWriter w;
  w.FixedString(f.magic, 4);
  w.U32(f.version);
  w.U32(count(f.planeCount, f.planes.size()));
  w.U32(count(f.blockCount, f.blocks.size()));
  w.U32(count(f.glyphCount, f.glyphs.size()));
  // Only this version has the two name counts, and they sit before the last three counts, which
  // move by eight bytes.
  if (f.version == 0x10001) {
    w.U32(count(f.s1Count, f.extraBlock1.size()));
    w.U32(count(f.s2Count, f.extraBlock2.size()));
  }
  w.U32(count(f.extraCount, f.extras.size()));
  w.U32(count(f.vertexCount, f.vertices.size()));
  w.U32(count(f.indexCount, f.indices.size()));
  // The header is always 64 bytes: 24 zeros follow with the name counts, 32 without.
  w.Zeros(64 - w.size());
  w.Raw(f.info, sizeof f.info);
  // The pages and blocks are there only when the file has both, and so are
  // the name text and name entries.
  if (!f.planes.empty() && !f.blocks.empty()) WriteCharMap(w, f.planes, f.blocks);
  for (const VtfGlyph& g : f.glyphs)
    w.U32(g.firstIndex)
        .U32(g.indexCount)
        .U32(g.firstVertex)
        .U16(g.vertexCount)
        .U16(g.kerningClass)
        .F32(g.advanceX)
        .F32(g.advanceY);
  if (f.version == 0x10001 && !f.extraBlock1.empty() && !f.extraBlock2.empty()) {
    w.Raw(f.extraBlock1.data(), f.extraBlock1.size());
    for (uint64_t r : f.extraBlock2) w.U64(r);
  }
  for (const auto& e : f.extras) w.U32(e.first).U32(e.second);
  for (const VtfVertex& v : f.vertices) w.F32(v.x).F32(v.y).U16(v.nx).U16(v.ny).U16(v.ox).U16(v.oy);
  for (uint16_t i : f.indices) w.U16(i);
  return w.str();
}

bool WriteVtf(const std::string& path, const VtfFile& file) {
  std::ofstream out(path, std::ios::binary);
  std::string bytes = BuildVtf(file);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

uint16_t VtfValue(float v) {
  // Fixed point with 1024 steps per unit and an offset of 32: 0 becomes 32768, 1 becomes 33792 and
  // -1 becomes 31744. Values outside -32 to just under 32 are clamped.
  float s = std::round((v + 32.0f) * 1024.0f);
  return uint16_t(std::clamp(s, 0.0f, 65535.0f));
}

void VtfMesh::Append(const VtfMesh& other) {
  // Taken before the insert, since the other mesh counts its indices from 0: with 8 vertices here,
  // its index 3 becomes 11.
  const auto base = uint16_t(vertices.size());
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  for (uint16_t i : other.indices) indices.push_back(uint16_t(i + base));
}

VtfMesh SoftPolygon(const std::vector<std::pair<float, float>>& corners) {
  VtfMesh m;
  std::vector<std::pair<float, float>> c = corners;
  const size_t n = c.size();
  // Fewer than three corners give an empty mesh.
  if (n < 3) return m;
  float area = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto& a = c[i];
    const auto& b = c[(i + 1) % n];
    area += a.first * b.second - b.first * a.second;
  }
  // The corners may come in either order; the edge normals below point outwards only for this one.
  if (area < 0) std::reverse(c.begin(), c.end());  // counter-clockwise with y up
  // Outward normal of the edge from corner i to corner i + 1.
  auto edgeNormal = [&](size_t i) {
    const auto& a = c[i];
    const auto& b = c[(i + 1) % n];
    float dx = b.first - a.first, dy = b.second - a.second;
    float len = std::sqrt(dx * dx + dy * dy);
    return len > 0 ? std::pair<float, float>{dy / len, -dx / len} : std::pair<float, float>{0, 0};
  };
  m.vertices.resize(2 * n);
  for (size_t i = 0; i < n; ++i) {
    auto n1 = edgeNormal((i + n - 1) % n), n2 = edgeNormal(i);
    // Dividing the sum of both normals by 1 plus their dot product moves the corner one unit away
    // from both edges. At a square corner with normals (-1, 0) and (0, -1) the divisor is 1 and
    // the mitre (-1, -1); on a straight run it is 2 and the normal comes back unchanged.
    float d = 1.0f + n1.first * n2.first + n1.second * n2.second;
    if (d < 0.1f) d = 0.1f;  // a very sharp corner: a shorter mitre
    float mx = (n1.first + n2.first) / d, my = (n1.second + n2.second) / d;
    VtfVertex solid;
    solid.x = c[i].first;
    solid.y = c[i].second;
    solid.nx = VtfValue(mx);
    solid.ny = VtfValue(my);
    // The fringe vertex lies exactly on its corner; only ox and oy carry the outward mitre.
    VtfVertex fringe = solid;
    fringe.ox = VtfValue(mx);
    fringe.oy = VtfValue(my);
    m.vertices[i] = solid;
    m.vertices[n + i] = fringe;
  }
  // Clockwise with y up: clockwise on screen, where y points down.
  for (size_t i = 1; i + 1 < n; ++i) m.indices.insert(m.indices.end(), {0, uint16_t(i + 1), uint16_t(i)});
  for (size_t i = 0; i < n; ++i) {
    const auto s0 = uint16_t(i), s1 = uint16_t((i + 1) % n), f0 = uint16_t(n + i),
               f1 = uint16_t(n + (i + 1) % n);
    m.indices.insert(m.indices.end(), {s0, f1, f0, s0, s1, f1});
  }
  return m;
}

VtfMesh SoftBox(float x0, float y0, float x1, float y1, float skew) {
  // The shift grows with y, so points at y = 0 stay put: a skew of 0.2 moves a top edge at y = 10
  // by 2.
  return SoftPolygon(
      {{x0 + skew * y0, y0}, {x1 + skew * y0, y0}, {x1 + skew * y1, y1}, {x0 + skew * y1, y1}});
}

void BuildCharMap(const std::vector<uint32_t>& codePoints, std::vector<VtfPlane>* planes,
                  std::vector<VtfBlock>* blocks) {
  // Code points must ascend, because only the last plane and last block are ever extended, and a
  // block's glyphs must be numbered closely enough for an 8-bit offset.
  for (size_t g = 0; g < codePoints.size(); ++g) {
    const uint32_t cp = codePoints[g];
    // A glyph without a code point keeps its number but gets no entry in the map.
    if (cp == kNoCodePoint) continue;
    // A block per run of 128 code points, a plane per 65536.
    const uint32_t plane = cp >> 16, run = (cp & 0xFFFF) >> 7;
    if (planes->empty() || planes->back().plane != plane) {
      VtfPlane p;
      p.plane = plane;
      p.firstBlock = int32_t(blocks->size());
      planes->push_back(p);
    }
    VtfPlane& p = planes->back();
    if (p.blocks[run] < 0) {
      VtfBlock b;
      b.firstGlyph = int32_t(g);
      blocks->push_back(b);
      // Stored relative to the plane's first block, not as a position in the whole list.
      p.blocks[run] = int16_t(int32_t(blocks->size()) - 1 - p.firstBlock);
    }
    VtfBlock& b = blocks->back();
    b.offsets[cp & 127] = int8_t(int32_t(g) - b.firstGlyph);
  }
}

void BuildNameBlocks(const std::vector<std::string>& names, std::string* text,
                     std::vector<uint32_t>* offsets) {
  text->clear();
  offsets->clear();
  for (const std::string& n : names) {
    // The names "a" and "bc" give offsets 0 and 2, the ending zero being counted.
    offsets->push_back(uint32_t(text->size()));
    text->append(n);
    text->push_back('\0');
  }
}

std::vector<std::pair<uint32_t, float>> SortedKerning(const std::vector<KerningPair>& pairs) {
  std::vector<std::pair<uint32_t, float>> out;
  // The first class fills the upper half of the key, so pairs sort by first class and then by
  // second: classes 2 and 5 give 0x00020005.
  for (const KerningPair& k : pairs) out.push_back({uint32_t(k.first) << 16 | k.second, k.adjustment});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

VtfFile BuildVtfFont(std::vector<VtfFontGlyph> glyphs, uint32_t defaultCodePoint, float height, float top,
                     float descent, float lineGap, uint32_t version,
                     const std::vector<KerningPair>& kerning) {
  // This has to come first, as the default glyph, the character map and the name list all follow
  // the resulting order.
  OrderFontGlyphs(
      glyphs, [](const VtfFontGlyph& g) -> const std::string& { return g.name; },
      [](const VtfFontGlyph& g) { return g.codePoint; });
  VtfFile f;
  f.version = version;
  // Stays at glyph 0 when no unnamed glyph has the default code point.
  int32_t def = 0;
  std::vector<uint32_t> codePoints;
  std::vector<std::string> names;
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const VtfFontGlyph& in = glyphs[g];
    if (in.name.empty() && in.codePoint == defaultCodePoint) def = int32_t(g);
    VtfGlyph out;
    out.firstVertex = uint32_t(f.vertices.size());
    out.vertexCount = uint16_t(in.mesh.vertices.size());
    out.firstIndex = uint32_t(f.indices.size());
    out.indexCount = uint32_t(in.mesh.indices.size());
    out.kerningClass = in.kerningClass;
    out.advanceX = in.advanceX;
    out.advanceY = in.advanceY;
    f.glyphs.push_back(out);
    f.vertices.insert(f.vertices.end(), in.mesh.vertices.begin(), in.mesh.vertices.end());
    // Unlike in VtfMesh::Append, the indices are copied unchanged and count from the glyph's own
    // first vertex, so the 16-bit limit holds per glyph and not for the font.
    f.indices.insert(f.indices.end(), in.mesh.indices.begin(), in.mesh.indices.end());
    codePoints.push_back(in.name.empty() ? in.codePoint : kNoCodePoint);
    if (!in.name.empty()) names.push_back(in.name);
  }
  BuildCharMap(codePoints, &f.planes, &f.blocks);
  if (!names.empty()) {
    // Names override the requested version, because BuildVtf writes the name blocks only for this
    // one.
    f.version = 0x10001;
    std::string text;
    std::vector<uint32_t> offsets;
    BuildNameBlocks(names, &text, &offsets);
    f.extraBlock1.assign(text.begin(), text.end());
    for (uint32_t o : offsets) f.extraBlock2.push_back(o);
  }
  for (const auto& k : SortedKerning(kerning)) {
    uint32_t bits;
    // The adjustment travels as the raw bits of its float: -1.5 becomes 0xBFC00000.
    std::memcpy(&bits, &k.second, 4);
    f.extras.push_back({k.first, bits});
  }
  f.SetMetrics(height, top, descent, lineGap, def);
  return f;
}

}  // namespace testsupport
