/*
 * Serialises textures to bytes and makes test images for that serialiser. The two Make functions
 * fill a PtxFile level by level, BuildPtx turns it into bytes, and WritePtx stores them. Overrides
 * change only the numbers written, never the data that follows.
 */
#include "writers/ptx_writer.h"

#include <fstream>

#include "writers/byte_writer.h"

namespace testsupport {

std::string BuildPtx(const PtxFile& f) {
  ByteWriter w;
  // Compressed with depth 32 gives 0x2001.
  w.U32((f.compressed ? 1u : 0u) | f.depth << 8);
  w.U32(f.width);
  w.U32(f.height);
  uint32_t count = f.levelCountOverride ? *f.levelCountOverride : uint32_t(f.levels.size());
  // The mask keeps a count above 255 out of the user value's bits; count 3 with user value 1 gives
  // 0x103.
  w.U32((count & 0xFF) | f.userValue << 8);
  for (const PtxLevel& l : f.levels) {
    w.U32(l.sizeOverride ? *l.sizeOverride : uint32_t(l.data.size()));
    w.U32(l.altSize);
    w.Raw(l.data.data(), l.data.size());
  }
  return w.str();
}

bool WritePtx(const std::string& path, const PtxFile& file) {
  std::ofstream out(path, std::ios::binary);
  std::string bytes = BuildPtx(file);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

PtxFile MakeArgbPtx(uint32_t width, uint32_t height, uint32_t levels,
                    const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& texel, uint32_t depth) {
  PtxFile f;
  f.depth = depth;
  f.width = width;
  f.height = height;
  for (uint32_t l = 0; l < levels; ++l) {
    // Each side halves per level but stops at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
    uint32_t w = width >> l ? width >> l : 1, h = height >> l ? height >> l : 1;
    PtxLevel level;
    level.data.reserve(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t v = texel(x, y, l);
        // Lowest byte first, so 0xAARRGGBB is stored as blue, green, red, alpha.
        for (int b = 0; b < 4; ++b) level.data.push_back(uint8_t(v >> (8 * b)));
      }
    f.levels.push_back(std::move(level));
  }
  return f;
}

PtxFile MakeDxtPtx(uint32_t width, uint32_t height, uint32_t levels, uint32_t depth,
                   const std::vector<uint8_t>& block) {
  PtxFile f;
  f.compressed = true;
  f.depth = depth;
  f.width = width;
  f.height = height;
  for (uint32_t l = 0; l < levels; ++l) {
    uint32_t w = width >> l ? width >> l : 1, h = height >> l ? height >> l : 1;
    // Partly covered 4x4 blocks count as whole ones: 6x6 texels need 4 blocks, 1x1 needs one.
    uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
    PtxLevel level;
    for (uint32_t b = 0; b < blocks; ++b) level.data.insert(level.data.end(), block.begin(), block.end());
    f.levels.push_back(std::move(level));
  }
  return f;
}

}  // namespace testsupport
