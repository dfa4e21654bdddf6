#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "writers/tga_writer.h"

namespace demodata {

// 0xAARRGGBB of four 0..1 values.
inline uint32_t Argb(float a, float r, float g, float b) {
  auto byte = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A w x h TGA picture painted per pixel from (u, v) in 0..1.
template <class Paint>
std::string Picture(uint32_t w, uint32_t h, Paint paint) {
  testsupport::TgaImage img;
  img.width = w, img.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      img.argb.push_back(paint(float(x) / float(w - 1), float(y) / float(h - 1)));
  return testsupport::BuildTga(img);
}

}  // namespace demodata
