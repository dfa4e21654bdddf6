/*
 * Sets up an OpenGL device on a hidden window, copies what was drawn into plain ARGB images and
 * compares these with stored pictures. A test calls Init first, draws through the device, then
 * takes an image with Read; ConvertSurface walks the pixels both for that and for ToneMappedHdr.
 * MatchesGolden then writes or reads a TGA file, depending on the environment. Failures come back
 * as false, an empty image or a failed assertion.
 */
#include "render_test.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/gfx/formats.h"
#include "platform/gfx/gl_device.h"

namespace render_test {

using namespace platform::gfx;

GlDeviceFixture::~GlDeviceFixture() {
  // The device goes before the window it was created on.
  SafeRelease(device_);
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

bool GlDeviceFixture::Init(int width, int height, D3DFORMAT depth, std::string* why) {
  SDL_Window* w = CreateHiddenGlWindow(width, height);
  if (!w) {
    *why = std::string("no window: ") + SDL_GetError();
    return false;
  }
  // Stored before the device is made, so the destructor also destroys the window when
  // CreateGlDevice fails.
  window_ = w;
  D3DPRESENT_PARAMETERS p;
  p.BackBufferWidth = UINT(width);
  p.BackBufferHeight = UINT(height);
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
  p.AutoDepthStencilFormat = depth;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  HRESULT hr = CreateGlDevice(w, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &p, &device_);
  if (FAILED(hr)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "CreateGlDevice failed: 0x%08x", unsigned(hr));
    *why = buf;
    return false;
  }
  return true;
}

float HalfToFloat(uint16_t h) {
  uint32_t sign = h >> 15, exp = (h >> 10) & 0x1F, man = h & 0x3FF;
  // Exponent 0 has no implicit leading bit; otherwise 0x400 adds it. 0x3C00 has exponent 15 and
  // mantissa 0: 1024 * 2^-10 = 1. Exponent 31 gets no special case, so 0x7C00 gives 65536 and the
  // quotient in ToneMappedHdr stays finite.
  float v = exp == 0 ? std::ldexp(float(man), -24) : std::ldexp(float(man | 0x400), int(exp) - 25);
  return sign ? -v : v;
}

namespace {

// The image of a locked surface, each pixel from its texel's bytes.
template <typename Convert>
Image ConvertSurface(Surface* s, Convert convert) {
  Image img;
  D3DSURFACE_DESC desc;
  s->GetDesc(&desc);
  D3DLOCKED_RECT lr;
  // A failed lock gives an image of 0 x 0, since the size is set only afterwards.
  if (FAILED(s->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return img;
  img.width = int(desc.Width);
  img.height = int(desc.Height);
  img.argb.resize(size_t(img.width) * size_t(img.height));
  const uint32_t bytes = GetFormatInfo(desc.Format).bytes;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // Rows are stepped by the pitch, which may be larger than the width times the texel size.
      const uint8_t* t =
          static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch) + size_t(x) * bytes;
      img.argb[size_t(y) * size_t(img.width) + size_t(x)] = convert(desc.Format, t);
    }
  s->UnlockRect();
  return img;
}

}  // namespace

Image ToneMappedHdr(Surface* s) {
  return ConvertSurface(s, [](D3DFORMAT, const uint8_t* t) {
    uint16_t px[3];
    // Copies the first three of the four halves, red, green and blue; alpha is left out because
    // the word starts opaque.
    std::memcpy(px, t, sizeof px);
    uint32_t word = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      // Negative values become 0, so the divisor is at least 1. A channel of 0.5 doubles to 1, and
      // 1 / 2 * 255 + 0.5 truncates to 128.
      float v = std::fmax(HalfToFloat(px[c]), 0.0f) * 2.0f;
      word |= uint32_t(v / (1.0f + v) * 255.0f + 0.5f) << (16 - 8 * c);
    }
    return word;
  });
}

Image ImageFromSurface(Surface* s) {
  return ConvertSurface(s, [](D3DFORMAT format, const uint8_t* t) {
    uint32_t v = 0;
    ReadTexelArgb(format, t, &v);
    return v;
  });
}

Image GlDeviceFixture::Read(Surface* target) {
  Image img;
  Surface* rt = target;
  // GetBackBuffer hands out a reference, which is released below; a target passed in stays the
  // caller's.
  if (!rt) device_->GetBackBuffer(0, 0, 0, &rt);
  D3DSURFACE_DESC desc;
  rt->GetDesc(&desc);
  Surface* copy = nullptr;
  // GetRenderTargetData needs a system-memory surface of the same size and format. If either call
  // fails, the image stays empty.
  if (SUCCEEDED(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                     &copy, nullptr)) &&
      SUCCEEDED(device_->GetRenderTargetData(rt, copy)))
    img = ImageFromSurface(copy);
  SafeRelease(copy);
  if (!target) rt->Release();
  return img;
}

bool WriteTga(const std::string& path, const Image& img) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  uint8_t h[18] = {};
  h[2] = 2;
  // Sizes are stored low byte first: a width of 640 (0x280) becomes 0x80, 0x02.
  h[12] = uint8_t(img.width), h[13] = uint8_t(img.width >> 8);
  h[14] = uint8_t(img.height), h[15] = uint8_t(img.height >> 8);
  h[16] = 32;
  h[17] = 0x28;  // top-down, 8 alpha bits
  f.write(reinterpret_cast<const char*>(h), sizeof h);
  for (uint32_t v : img.argb) {
    // Low byte first, so the file holds blue, green, red, alpha.
    uint8_t px[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    f.write(reinterpret_cast<const char*>(px), 4);
  }
  return bool(f);
}

bool ReadTga(const std::string& path, Image* img) {
  std::ifstream f(path, std::ios::binary);
  uint8_t h[18];
  if (!f.read(reinterpret_cast<char*>(h), sizeof h) || h[2] != 2 || h[16] != 32) return false;
  // Byte 0 is the length of an optional identification field between header and pixels.
  f.ignore(h[0]);
  img->width = h[12] | h[13] << 8;
  img->height = h[14] | h[15] << 8;
  img->argb.assign(size_t(img->width) * size_t(img->height), 0);
  bool top_down = h[17] & 0x20;
  for (int y = 0; y < img->height; ++y) {
    // Bottom-up files are turned over: with a height of 4, the first row read goes to row 3.
    int row = top_down ? y : img->height - 1 - y;
    for (int x = 0; x < img->width; ++x) {
      uint8_t px[4];
      if (!f.read(reinterpret_cast<char*>(px), 4)) return false;
      img->argb[size_t(row) * size_t(img->width) + size_t(x)] =
          px[0] | px[1] << 8 | px[2] << 16 | uint32_t(px[3]) << 24;
    }
  }
  return true;
}

std::string GoldenDir(const char* folder) {
  // An empty variable counts as unset.
  if (const char* env = std::getenv("EC_GOLDEN_DIR"); env && *env) return env;
  return (std::filesystem::path(EC_TESTS_SOURCE_DIR) / folder).string();
}

::testing::AssertionResult MatchesGolden(const Image& image, const std::string& dir, const std::string& name,
                                         int tolerance) {
  std::string path = dir + "/" + name + ".tga";
  if (const char* update = std::getenv("EC_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    std::error_code ec;
    // The error is not looked at here, because a folder that could not be made shows up as a
    // failed WriteTga.
    std::filesystem::create_directories(dir, ec);
    if (!WriteTga(path, image)) return ::testing::AssertionFailure() << "cannot write golden " << path;
    return ::testing::AssertionSuccess() << "golden rewritten: " << path;
  }
  Image golden;
  if (!ReadTga(path, &golden))
    return ::testing::AssertionFailure()
           << "no golden " << path << " (EC_UPDATE_GOLDENS=1 writes it from this run; review it)";
  // Must come before the pixel loop, which indexes both images with the same coordinates.
  if (golden.width != image.width || golden.height != image.height)
    return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height
                                         << " against golden " << golden.width << "x" << golden.height;
  int bad = 0;
  std::string first;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      uint32_t a = image.At(x, y), b = golden.At(x, y);
      for (int c = 0; c < 32; c += 8)
        if (std::abs(int((a >> c) & 255) - int((b >> c) & 255)) > tolerance) {
          if (!bad++) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "first at (%d,%d): 0x%08x, golden 0x%08x", x, y, a, b);
            first = buf;
          }
          break;
        }
    }
  if (bad) return ::testing::AssertionFailure() << bad << " pixels differ from " << path << "; " << first;
  return ::testing::AssertionSuccess();
}

}  // namespace render_test
