/*
 * Fills the font classes from open readers and answers lookups by code point, glyph name and
 * kerning key. A bitmap font parses its own format in Load, then FinishLoad mends indices that
 * point outside the loaded arrays; a vector font hands parsing to ReadVtfFile and splits the
 * result into layout metrics and meshes. Both constructors set the kind as their last step, so a
 * caller can tell from it whether loading completed. The lookups are binary searches or table
 * walks over the filled arrays and change nothing.
 */
#include "gui/fonts.h"

#include <algorithm>
#include <cstring>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"

namespace QorGui {

namespace {

// Must equal the size of Rsc_Font::metrics, as Load reads this many bytes straight into that
// array.
constexpr uint32_t kMetricsBytes = 112;
constexpr uint32_t kBtfGlyphBytes = 28;
constexpr uint32_t kBtfGlyphChunk = 1024;

template <class T>
bool ReadArray(IFileReader* in, std::vector<T>& out, uint32_t count) {
  // The vector is sized before the read, so after a short read it still has `count` elements;
  // callers must go by the result. A count of zero succeeds without touching the reader.
  out.resize(count);
  const uint64_t bytes = uint64_t(count) * sizeof(T);
  return bytes == 0 || in->Read(out.data(), uint32_t(bytes)) == bytes;
}

// The GUI's file reader as the vector font reader's source.
class ReaderSource : public VtfSource {
 public:
  explicit ReaderSource(IFileReader* r) : r_(r) {}
  uint32_t Read(void* destination, uint32_t count) override { return r_->Read(destination, count); }
  uint64_t Remaining() const override { return r_->Remaining(); }

 private:
  // Borrowed, not owned: the reader must outlive this wrapper, which the vector font constructor
  // keeps on its stack.
  IFileReader* r_;
};

}  // namespace

// ---- Common part ---------------------------------------------------------------------------

Rsc_Font::Rsc_Font() {
  // The class gives this array no initial value, so without the fill a font that failed to load
  // would hold indeterminate slots.
  std::fill(std::begin(planeTable), std::end(planeTable), -1);
}

float Rsc_Font::MetricFloat(int offset) const {
  // The metrics start as zeros, so a font whose metrics were never read reports a height of 0;
  // check for that before dividing by it.
  return ByteReader(metrics).F32(size_t(offset));
}

int32_t Rsc_Font::GlyphOf(uint32_t codePoint) const {
  const int32_t g = CharMapGlyph(codePoint, pages, blocks, planeTable);
  return g >= 0 ? g : defaultGlyph;
}

int32_t Rsc_Font::FindName(const char* name, size_t length) const {
  if (!name || names.empty()) return -1;
  // Byte-wise order of the zero-terminated names.
  auto compare = [&](const VtfNameEntry& e) {
    // Compared as unsigned bytes, so that bytes from 0x80 up sort after ASCII whether or not plain
    // char is signed.
    const auto* stored = reinterpret_cast<const unsigned char*>(nameText.data() + e.offset);
    const auto* wanted = reinterpret_cast<const unsigned char*>(name);
    for (size_t i = 0; i < length; ++i) {
      if (stored[i] != wanted[i]) return int(stored[i]) - int(wanted[i]);
      if (stored[i] == 0) return 0;  // unreachable for names without zeros
    }
    // All `length` bytes matched, so a stored name that goes on is the greater one: looking for
    // "AB" against "ABC" gives 1 and the search moves left. `name` itself needs no ending zero.
    return stored[length] == 0 ? 0 : 1;
  };
  // Relies on the entries being in ascending byte order as the file gave them; nothing here sorts
  // them.
  size_t lo = 0, hi = names.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int c = compare(names[mid]);
    // Entry n names glyph n, so the position is the result; an entry beyond the last glyph counts
    // as not found.
    if (c == 0) return mid < glyphs.size() ? int32_t(mid) : -1;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return -1;
}

bool Rsc_Font::FindKerning(uint32_t key, float* adjustment) const {
  // Needs the pairs in ascending key order, which the file must supply.
  auto it = std::lower_bound(kerning.begin(), kerning.end(), key,
                             [](const VtfKerningPair& p, uint32_t k) { return p.key < k; });
  // On a miss *adjustment keeps its old value, so the caller must test the result or preset it.
  if (it == kerning.end() || it->key != key) return false;
  *adjustment = it->adjustment;
  return true;
}

void Rsc_Font::FinishLoad(const char* path) {
  CharMapMends map;
  // The glyph array must be filled by now, since its count is the limit the map is checked
  // against.
  MendCharacterMap(pages, blocks, GlyphCount(), planeTable, &map);
  uint32_t badNames = 0;
  if (!nameText.empty()) {
    // Index of the closing zero. With 20 bytes of names it is 20, so an entry with offset 25 is
    // moved to 20 and reads as an empty string instead of running past the buffer.
    const uint32_t end = uint32_t(nameText.size() - 1);  // the zero the reader added
    for (VtfNameEntry& e : names)
      if (e.offset >= end) e.offset = end, ++badNames;
  }
  const int32_t def = ByteReader(metrics).S32(40);
  defaultGlyph = def >= 0 && uint32_t(def) < GlyphCount() ? def : -1;
  if (defaultGlyph < 0) DebugLog("Rsc_Font: \"%s\": default glyph %d does not exist\n", path, def);
  if (map.planes) DebugLog("Rsc_Font: \"%s\": %u pages above plane 16 ignored\n", path, map.planes);
  if (map.runs) DebugLog("Rsc_Font: \"%s\": %u block indices outside the blocks\n", path, map.runs);
  if (map.offsets) DebugLog("Rsc_Font: \"%s\": %u glyph offsets outside the glyphs\n", path, map.offsets);
  if (badNames) DebugLog("Rsc_Font: \"%s\": %u glyph names outside the name text\n", path, badNames);
}

// ---- Vector fonts ---------------------------------------------------------------------------

Rsc_VectorFont::Rsc_VectorFont(IFileReader* reader, const char* path) {
  if (!reader || !reader->IsOpen()) return;
  ReaderSource source(reader);
  VtfContents file;
  const char* why = "";
  // `file` is local, so returning here leaves the members as the base constructor set them.
  if (!ReadVtfFile(source, &file, &why, "Rsc_VectorFont", path)) {
    DebugLog("Rsc_VectorFont: \"%s\" not loaded: %s\n", path, why);
    return;
  }
  std::memcpy(metrics, file.metrics, sizeof metrics);
  pages = std::move(file.planes);
  blocks = std::move(file.blocks);
  std::copy(std::begin(file.planeMap), std::end(file.planeMap), std::begin(planeTable));
  glyphs.resize(file.glyphs.size());
  meshes.resize(file.glyphs.size());
  // Metrics and mesh of a glyph share one index; layout and drawing rely on both arrays having the
  // same length.
  for (size_t i = 0; i < file.glyphs.size(); ++i) {
    const VecFontGlyph& g = file.glyphs[i];
    glyphs[i] = {g.advanceX, g.advanceY, g.kerningClass};
    meshes[i] = {g.firstIndex, g.indexCount, g.firstVertex, g.vertexCount};
  }
  nameText = std::move(file.nameText);
  names = std::move(file.names);
  kerning = std::move(file.kerning);
  vertices = std::move(file.vertices);
  indices = std::move(file.indices);
  // Taken as the file reader worked it out; FinishLoad is not called for vector fonts.
  defaultGlyph = file.defaultGlyph;
  kind = kVectorFont;
}

// ---- Bitmap fonts ---------------------------------------------------------------------------

namespace {

struct BtfHeader {
  uint32_t pages, blocks, glyphs, nameBytes, names, kerning, images, pixelFormat;
  uint32_t width, height, pixelSize, scale;
};

// The header of either version; false when it is not a bitmap font.
bool ParseBtfHeader(const ByteReader& h, BtfHeader* out) {
  if (std::memcmp(h.Data(), "TNFB", 4) != 0) return false;
  const uint32_t version = h.U32(4);
  // Zeroed first, so version 0x10000, which lacks the two name counts, leaves them at 0 and Load
  // skips the names. Their absence also moves the later fields 8 bytes forward: kerning pairs from
  // 28 to 20.
  BtfHeader b{};
  b.pages = h.U32(8), b.blocks = h.U32(12), b.glyphs = h.U32(16);
  if (version == 0x10001) {
    b.nameBytes = h.U32(20), b.names = h.U32(24), b.kerning = h.U32(28), b.images = h.U32(32);
    b.pixelFormat = h.U32(36);
    b.width = h.U16(40), b.height = h.U16(42), b.pixelSize = h.U16(44), b.scale = h.U16(46);
  } else if (version == 0x10000) {
    b.kerning = h.U32(20), b.images = h.U32(24), b.pixelFormat = h.U32(28);
    b.width = h.U16(32), b.height = h.U16(34), b.pixelSize = h.U16(36), b.scale = h.U16(38);
  } else {
    return false;
  }
  *out = b;
  return true;
}

// Page pixel format -> image format and bytes per pixel; false when unknown.
bool PageFormat(uint32_t pixelFormat, uint32_t* format, uint32_t* bpp) {
  switch (pixelFormat) {
    case 0x48888:
      *format = kImageArgb32, *bpp = 4;
      return true;
    case 0x40888:
      *format = kImageXrgb32, *bpp = 4;
      return true;
    case 0x20555:
      *format = kImageXrgb16, *bpp = 2;
      return true;
    case 0x10008:
      *format = kImageAlpha8, *bpp = 1;
      return true;
    default:
      return false;
  }
}

}  // namespace

Rsc_BitmapFont::Rsc_BitmapFont(IFileReader* reader, RscManager_DX9* manager, const char* path) {
  if (!reader || !reader->IsOpen() || !manager) return;
  if (const char* why = Load(reader, manager, path)) {
    DebugLog("Rsc_BitmapFont: \"%s\" not loaded: %s\n", path, why);
    // Load may fail after making some pages. They are released here, and the list is cleared
    // because the destructor would otherwise release them a second time.
    for (Rsc_Image* image : pageImages) ReleaseResource(image);
    pageImages.clear();
    return;
  }
  FinishLoad(path);
  kind = kBitmapFont;
}

const char* Rsc_BitmapFont::Load(IFileReader* reader, RscManager_DX9* manager, const char* path) {
  auto fail = [](const char* why) { return why; };
  uint8_t h[64];
  BtfHeader b;
  if (reader->Read(h, sizeof h) != sizeof h || !ParseBtfHeader(ByteReader(h), &b))
    return fail("not a bitmap font");
  uint32_t imageFormat, bpp;
  if (!PageFormat(b.pixelFormat, &imageFormat, &bpp)) return fail("unknown page pixel format");
  // The pixel size divides every box coordinate below.
  if (b.pixelSize == 0) return fail("no pixel size");
  const bool mapped = b.pages != 0 && b.blocks != 0;
  const bool named = b.nameBytes != 0 && b.names != 0;
  // Widened before multiplying: 65535 x 65535 x 4 is about 17 GB, more than 32 bits hold.
  const uint64_t pageBytes = uint64_t(b.width) * b.height * bpp;
  // The counts must describe no more than the file holds, so nothing larger
  // than the file is ever allocated.
  const uint64_t need = kMetricsBytes + (mapped ? uint64_t(b.pages) * 1032 + uint64_t(b.blocks) * 132 : 0) +
                        uint64_t(b.glyphs) * kBtfGlyphBytes +
                        (named ? b.nameBytes + uint64_t(b.names) * 8 : 0) + uint64_t(b.kerning) * 8 +
                        uint64_t(b.images) * pageBytes;
  if (need > reader->Remaining()) return fail("the counts describe more than the file holds");

  if (reader->Read(metrics, kMetricsBytes) != kMetricsBytes) return fail("short font metrics");
  if (mapped && (!ReadArray(reader, pages, b.pages) || !ReadArray(reader, blocks, b.blocks)))
    return fail("short pages or blocks");

  // The percentage becomes a factor for x only: a scale of 50 halves a glyph's width and leaves
  // its height.
  const float S = float(b.scale) / 100.0f, P = float(b.pixelSize);
  const float W = float(b.width), H = float(b.height);
  glyphs.resize(b.glyphs);
  quads.resize(b.glyphs);
  uint32_t badPages = 0;
  uint8_t chunk[kBtfGlyphChunk * kBtfGlyphBytes];
  // Reads up to 1024 records (28,672 bytes) at a time into a stack buffer; 2,500 glyphs take
  // passes of 1024, 1024 and 452.
  for (uint32_t done = 0; done < b.glyphs;) {
    const uint32_t n = std::min(b.glyphs - done, kBtfGlyphChunk);
    if (reader->Read(chunk, n * kBtfGlyphBytes) != n * kBtfGlyphBytes) return fail("short glyphs");
    for (uint32_t i = 0; i < n; ++i) {
      const ByteReader r(chunk + i * kBtfGlyphBytes, kBtfGlyphBytes);
      GlyphQuad& q = quads[done + i];
      q.page = r.S16(0);
      // Marked as not drawn rather than failing the font, so the glyph keeps its advance.
      if (q.page >= int32_t(b.images)) q.page = -1, ++badPages;
      // Edges are pixel centres, so each side moves out by half a pixel. Left 2 and right 10 at
      // pixel size 20 and scale 100 give 0.075 and 0.525, nine pixels wide. As y points up, the
      // top adds the half and the bottom subtracts it.
      q.x0 = (float(r.S16(2)) - 0.5f) * S / P;
      q.y0 = (float(r.S16(4)) + 0.5f) / P;
      q.x1 = (float(r.S16(6)) + 0.5f) * S / P;
      q.y1 = (float(r.S16(8)) - 0.5f) / P;
      // The texture rectangle grows by the same half texel, keeping texels matched to the box; a
      // page without width or height gives 0 instead of a division by zero.
      q.u0 = W > 0 ? (float(r.U16(10)) - 0.5f) / W : 0;
      q.v0 = H > 0 ? (float(r.U16(12)) - 0.5f) / H : 0;
      q.u1 = W > 0 ? (float(r.U16(14)) + 0.5f) / W : 0;
      q.v1 = H > 0 ? (float(r.U16(16)) + 0.5f) / H : 0;
      glyphs[done + i] = {r.F32(20), r.F32(24), r.U16(18)};
    }
    done += n;
  }
  if (named) {
    // One byte more than the file holds, for the closing zero that FindName's comparisons and
    // FinishLoad's limit depend on.
    nameText.resize(size_t(b.nameBytes) + 1);
    if (reader->Read(nameText.data(), b.nameBytes) != b.nameBytes || !ReadArray(reader, names, b.names))
      return fail("short names");
    nameText[b.nameBytes] = 0;
  }
  if (!ReadArray(reader, kerning, b.kerning)) return fail("short kerning pairs");

  for (uint32_t i = 0; i < b.images; ++i) {
    ImageLoader page;
    page.width = b.width;
    page.height = b.height;
    page.bytesPerPixel = bpp;
    page.pitch = b.width * bpp;
    page.format = imageFormat;
    page.pixels.resize(size_t(pageBytes));
    if (reader->Read(page.pixels.data(), uint32_t(pageBytes)) != pageBytes) return fail("short page image");
    auto* image = static_cast<Rsc_Image*>(manager->CreateFromMemory(&page));
    if (!image) return fail("page image not made");
    // Stored at once, so that if a later page fails the constructor can release this one.
    pageImages.push_back(image);
  }
  if (badPages) DebugLog("Rsc_BitmapFont: \"%s\": %u glyphs on pages that do not exist\n", path, badPages);
  return nullptr;
}

Rsc_BitmapFont::~Rsc_BitmapFont() {
  // Gives back the one reference held per page; after a failed load the list is already empty.
  for (Rsc_Image* image : pageImages) ReleaseResource(image);
}

}  // namespace QorGui
