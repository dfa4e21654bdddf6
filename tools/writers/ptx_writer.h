#pragma once

// Writer of PTX texture files: a 16-byte header (flags with the compressed
// bit and the bit depth, width, height, level count with a user value) and
// per level an 8-byte header (data size, alternative size) followed by the
// level as the surface lays it out. Every field can be set, so damaged files
// are made on purpose.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct PtxLevel {
  std::vector<uint8_t> data;
  uint32_t altSize = 0;                  // 0: stored plainly
  std::optional<uint32_t> sizeOverride;  // written instead of data.size()
};

struct PtxFile {
  bool compressed = false;
  uint32_t depth = 32;  // 16, 24 or 32
  uint32_t width = 0, height = 0;
  uint32_t userValue = 0;                      // bits 8..31 of the level word
  std::optional<uint32_t> levelCountOverride;  // written instead of levels.size()
  std::vector<PtxLevel> levels;
};

std::string BuildPtx(const PtxFile& file);
bool WritePtx(const std::string& path, const PtxFile& file);

// An uncompressed 32-bit (A8R8G8B8) or 24-bit (X8R8G8B8, four bytes per
// texel) file of `levels` levels; `texel(x, y, level)` gives 0xAARRGGBB.
PtxFile MakeArgbPtx(uint32_t width, uint32_t height, uint32_t levels,
                    const std::function<uint32_t(uint32_t x, uint32_t y, uint32_t level)>& texel,
                    uint32_t depth = 32);

// A DXT1 (depth 16 or 24) or DXT5 (depth 32) file whose blocks are all the
// same bytes (8 or 16 per block).
PtxFile MakeDxtPtx(uint32_t width, uint32_t height, uint32_t levels, uint32_t depth,
                   const std::vector<uint8_t>& block);

}  // namespace testsupport
