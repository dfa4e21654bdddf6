/*
 * Turns a TgaImage into the bytes of an uncompressed TGA file: header, identification field,
 * zeroed colour map, then the texels; WriteTga saves those bytes to a path. Overrides change
 * header fields only, so the texel data still follows the image's real size.
 */
#include "writers/tga_writer.h"

#include <fstream>

#include "writers/byte_writer.h"

namespace testsupport {

std::string BuildTga(const TgaImage& img) {
  ByteWriter w;
  const uint8_t type = img.imageTypeOverride ? *img.imageTypeOverride : img.bits == 8 ? 3 : 2;
  w.U8(uint8_t(img.id.size())).U8(img.colourMapEntries ? 1 : 0).U8(type);
  w.U16(0).U16(img.colourMapEntries).U8(img.colourMapEntries ? 24 : 0);
  w.U16(0).U16(0);
  w.U16(img.widthOverride ? *img.widthOverride : uint16_t(img.width));
  w.U16(img.heightOverride ? *img.heightOverride : uint16_t(img.height));
  w.U8(uint8_t(img.bits));
  const uint8_t alphaBits = img.bits == 32 ? 8 : img.bits == 16 ? 1 : 0;
  w.U8(img.descriptorOverride ? *img.descriptorOverride : uint8_t(alphaBits | (img.topFirst ? 0x20 : 0)));
  w.Chars(img.id);
  w.Zeros(size_t(img.colourMapEntries) * 3);
  for (uint32_t r = 0; r < img.height; ++r) {
    // The image keeps row 0 at the top, so a bottom-up file begins with the last row: with height
    // 4, r = 0 writes row 3.
    const uint32_t row = img.topFirst ? r : img.height - 1 - r;
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint32_t v = img.argb[size_t(row) * img.width + x];
      switch (img.bits) {
        case 8:
          w.U8(uint8_t(v >> 24));
          break;
        case 16:
          // Keeps the top bit of alpha and the top five bits of each colour: 0xFF8040C0 becomes
          // 0xC118.
          w.U16(uint16_t((v >> 31) << 15 | ((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31)));
          break;
        default:
          w.U8(uint8_t(v)).U8(uint8_t(v >> 8)).U8(uint8_t(v >> 16));
          if (img.bits == 32) w.U8(uint8_t(v >> 24));
      }
    }
  }
  return w.str();
}

bool WriteTga(const std::string& path, const TgaImage& image) {
  std::ofstream out(path, std::ios::binary);
  std::string bytes = BuildTga(image);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace testsupport
