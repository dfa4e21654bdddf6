#pragma once

// Render tests: an offscreen OpenGL device (SDL's offscreen video driver,
// Mesa's software rasterizer where there is no GPU), read-back of what was
// drawn, and comparison with small golden pictures.
//
// Goldens are 32-bit TGA files in folders of the source tree's tests/
// (GoldenDir). A missing golden fails the comparison and nothing is written,
// so a test never passes against its own output. Run the tests with
// EC_UPDATE_GOLDENS=1 to write the pictures they produce as the new goldens
// (review them before committing).

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/device.h"

namespace render_test {

// A picture as 0xAARRGGBB words, row by row from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// Owns a hidden window and a GL device on it (this thread is the device thread).
class GlDeviceFixture {
 public:
  GlDeviceFixture() = default;
  ~GlDeviceFixture();
  GlDeviceFixture(const GlDeviceFixture&) = delete;
  GlDeviceFixture& operator=(const GlDeviceFixture&) = delete;

  // A back buffer of width x height (X8R8G8B8) with an automatic depth-stencil
  // surface of `depth` (D3DFMT_UNKNOWN: none). False (with the reason) when
  // no context can be had.
  bool Init(int width, int height, platform::gfx::D3DFORMAT depth, std::string* why);
  platform::gfx::Device* device() const { return device_; }

  // What a render target (null: the back buffer) holds now.
  Image Read(platform::gfx::Surface* target = nullptr);

 private:
  void* window_ = nullptr;
  platform::gfx::Device* device_ = nullptr;
};

// Converts a locked system-memory surface of an 8-bit colour format.
Image ImageFromSurface(platform::gfx::Surface* surface);

// A 16-bit float.
float HalfToFloat(uint16_t h);
// A system-memory A16B16G16R16F surface (a copy of an HDR scene target) with
// its values squeezed into 8 bits: 2x / (1 + 2x) per channel, alpha opaque.
Image ToneMappedHdr(platform::gfx::Surface* surface);

bool WriteTga(const std::string& path, const Image& image);
bool ReadTga(const std::string& path, Image* image);

// The folder `folder` (e.g. "render/golden") of the source tree's tests/, as
// an absolute path fixed at build time, so it does not depend on how the
// compiler was handed the test's file name nor on where the test runs.
// EC_GOLDEN_DIR overrides it.
std::string GoldenDir(const char* folder);

// Every channel of every pixel within `tolerance` of the golden `<dir>/<name>.tga`.
// Fails when the golden is missing; with EC_UPDATE_GOLDENS=1 writes the image
// as the golden instead of comparing.
::testing::AssertionResult MatchesGolden(const Image& image, const std::string& dir, const std::string& name,
                                         int tolerance);

}  // namespace render_test
