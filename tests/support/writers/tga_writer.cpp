/*
 * Encodes a TgaImage as TGA bytes and writes them to disk; the overrides reach only the header,
 * while the texel loop keeps to the real width and height.
 */
#include "support/writers/tga_writer.h"

#include <fstream>

#include "support/byte_writer.h"

namespace testsupport {

std::string BuildTga(const TgaImage& img) {
  ByteWriter w;
  w.U8(0).U8(0).U8(img.imageTypeOverride ? *img.imageTypeOverride : 2);
  w.Zeros(5);  // no colour map
  w.U16(0).U16(0);
  w.U16(img.widthOverride ? *img.widthOverride : uint16_t(img.width));
  w.U16(img.heightOverride ? *img.heightOverride : uint16_t(img.height));
  w.U8(uint8_t(img.bits));
  w.U8(img.bits == 32 ? 8 : 0);  // alpha bits; origin at the bottom
  // Bottom row first; a zero height writes no row.
  for (uint32_t row = img.height; row-- > 0;)
    for (uint32_t x = 0; x < img.width; ++x) {
      uint32_t v = img.argb[size_t(row) * img.width + x];
      // 0xAARRGGBB goes out as blue, green, red.
      w.U8(uint8_t(v)).U8(uint8_t(v >> 8)).U8(uint8_t(v >> 16));
      if (img.bits == 32) w.U8(uint8_t(v >> 24));
    }
  return w.str();
}

bool WriteTga(const std::string& path, const TgaImage& image) {
  std::ofstream out(path, std::ios::binary);
  std::string bytes = BuildTga(image);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // A failed open also gives false, as the write then does nothing.
  return bool(out);
}

}  // namespace testsupport
