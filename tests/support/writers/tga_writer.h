#pragma once

// Writer of uncompressed true-colour TGA files (image type 2), 24 or 32 bits
// per texel, stored bottom-up as the game's images are. The header fields can
// be overridden to make files the readers must refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct TgaImage {
  uint32_t width = 0, height = 0;
  uint32_t bits = 32;          // 24 or 32
  std::vector<uint32_t> argb;  // width * height texels, row 0 at the top
  std::optional<uint8_t> imageTypeOverride;
  std::optional<uint16_t> widthOverride, heightOverride;
};

std::string BuildTga(const TgaImage& image);
bool WriteTga(const std::string& path, const TgaImage& image);

}  // namespace testsupport
