#pragma once

// Writer of uncompressed TGA files: true colour (image type 2) of 16, 24 or
// 32 bits per texel, or 8 bits (the texels' alpha; type 3, grey), stored
// bottom-up as the game's images are (or top row first), with an optional
// identification field and colour map. The header fields can be overridden to
// make files the readers must refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct TgaImage {
  uint32_t width = 0, height = 0;
  uint32_t bits = 32;             // 8, 16 (1-5-5-5), 24 or 32
  std::vector<uint32_t> argb;     // width * height texels, row 0 at the top
  bool topFirst = false;          // rows stored from the top (descriptor bit 0x20)
  std::string id;                 // the identification field
  uint16_t colourMapEntries = 0;  // a colour map of this many 24-bit entries (type 1 map)
  std::optional<uint8_t> imageTypeOverride, descriptorOverride;
  std::optional<uint16_t> widthOverride, heightOverride;
};

std::string BuildTga(const TgaImage& image);
bool WriteTga(const std::string& path, const TgaImage& image);

}  // namespace testsupport
