/*
 * Answers layout questions about surface formats and converts texels between their stored form and
 * 0xAARRGGBB. The size functions and the known-format test rest on GetFormatInfo, which searches
 * one constant table, so a format added there gets its pitch, row count and level size at once.
 * The block decoder and the two texel converters work from their own cases instead and need
 * extending separately. Nothing here keeps state, and callers must supply buffers large enough for
 * the texel or block concerned.
 */
#include "platform/gfx/formats.h"

#include <algorithm>

namespace platform::gfx {
namespace {

// For the three DXT rows the byte count is that of a 4x4 block, so it must be read together with
// the compressed flag. Index formats are neither colour nor depth, which keeps them out of
// textures and targets.
constexpr FormatInfo kFormats[] = {
    // format, bytes, compressed, depth, stencil, floating, colour
    {D3DFMT_A8R8G8B8, 4, false, false, false, false, true},
    {D3DFMT_X8R8G8B8, 4, false, false, false, false, true},
    {D3DFMT_A8B8G8R8, 4, false, false, false, false, true},
    {D3DFMT_X8B8G8R8, 4, false, false, false, false, true},
    {D3DFMT_R5G6B5, 2, false, false, false, false, true},
    {D3DFMT_X1R5G5B5, 2, false, false, false, false, true},
    {D3DFMT_A1R5G5B5, 2, false, false, false, false, true},
    {D3DFMT_A4R4G4B4, 2, false, false, false, false, true},
    {D3DFMT_A8, 1, false, false, false, false, true},
    {D3DFMT_L8, 1, false, false, false, false, true},
    {D3DFMT_A8L8, 2, false, false, false, false, true},
    {D3DFMT_G16R16, 4, false, false, false, false, true},
    {D3DFMT_A16B16G16R16, 8, false, false, false, false, true},
    {D3DFMT_R16F, 2, false, false, false, true, true},
    {D3DFMT_G16R16F, 4, false, false, false, true, true},
    {D3DFMT_A16B16G16R16F, 8, false, false, false, true, true},
    {D3DFMT_R32F, 4, false, false, false, true, true},
    {D3DFMT_G32R32F, 8, false, false, false, true, true},
    {D3DFMT_A32B32G32R32F, 16, false, false, false, true, true},
    {D3DFMT_DXT1, 8, true, false, false, false, true},
    {D3DFMT_DXT3, 16, true, false, false, false, true},
    {D3DFMT_DXT5, 16, true, false, false, false, true},
    {D3DFMT_D16, 2, false, true, false, false, false},
    {D3DFMT_D24X8, 4, false, true, false, false, false},
    {D3DFMT_D24S8, 4, false, true, true, false, false},
    {D3DFMT_D32, 4, false, true, false, false, false},
    {D3DFMT_D32F_LOCKABLE, 4, false, true, false, true, false},
    {D3DFMT_INDEX16, 2, false, false, false, false, false},
    {D3DFMT_INDEX32, 4, false, false, false, false, false},
};

// Returned by reference for formats not in the table. Its byte count is 0, so RowPitch and
// LevelBytes give 0 for such a format rather than failing.
const FormatInfo kUnknown{};

// Repeats the top bits in the freed low bits, so that 0 stays 0 and full scale becomes 255. For
// example 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132; a plain shift would stop at 248.
uint32_t Expand5(uint32_t v) {
  return (v << 3) | (v >> 2);
}
uint32_t Expand6(uint32_t v) {
  return (v << 2) | (v >> 4);
}
uint32_t Expand4(uint32_t v) {
  return (v << 4) | v;
}

}  // namespace

const FormatInfo& GetFormatInfo(D3DFORMAT format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return f;
  return kUnknown;
}

bool IsKnownFormat(D3DFORMAT format) {
  return GetFormatInfo(format).format != D3DFMT_UNKNOWN;
}

uint32_t RowPitch(D3DFORMAT format, uint32_t width) {
  const FormatInfo& f = GetFormatInfo(format);
  // Partly filled blocks still take a whole block: a DXT1 row 6 texels wide has (6 + 3) / 4 = 2
  // blocks, so 16 bytes. Mip levels narrower than 4 texels keep one block.
  if (f.compressed) return std::max(1u, (width + 3) / 4) * f.bytes;
  return width * f.bytes;
}

uint32_t RowCount(D3DFORMAT format, uint32_t height) {
  return GetFormatInfo(format).compressed ? std::max(1u, (height + 3) / 4) : height;
}

size_t LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height) {
  return size_t(RowPitch(format, width)) * RowCount(format, height);
}

uint32_t FullMipCount(uint32_t width, uint32_t height) {
  uint32_t n = 1;
  uint32_t s = std::max(width, height);
  // Halves the larger side until it reaches 1, so 256x64 gives 9 levels. A size of 0 still gives
  // 1.
  while (s > 1) {
    s >>= 1;
    ++n;
  }
  return n;
}

void DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]) {
  uint32_t alpha[16];
  const uint8_t* colour = block;
  bool dxt1 = format == D3DFMT_DXT1;
  if (format == D3DFMT_DXT5) {
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t table[8] = {a0, a1};
    // The order of the two end values selects the table. With a0 = 255 and a1 = 0, six steps lie
    // between them, the first (6 * 255) / 7 = 218. Otherwise there are four steps, and the last
    // two entries are fixed at 0 and 255.
    if (a0 > a1) {
      for (int i = 1; i < 7; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
      for (int i = 1; i < 5; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
      table[6] = 0;
      table[7] = 255;
    }
    uint64_t bits = 0;
    // Gathers 48 bits, low byte first: three per texel, with texel 0 in the lowest bits.
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) alpha[i] = table[(bits >> (3 * i)) & 7];
    colour = block + 8;
  } else if (format == D3DFMT_DXT3) {
    for (int i = 0; i < 16; ++i) alpha[i] = Expand4((block[i / 2] >> ((i & 1) * 4)) & 15);
    colour = block + 8;
  } else {
    for (int i = 0; i < 16; ++i) alpha[i] = 255;
  }
  uint32_t c0 = colour[0] | colour[1] << 8, c1 = colour[2] | colour[3] << 8;
  uint32_t r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
  r[0] = Expand5(c0 >> 11), g[0] = Expand6((c0 >> 5) & 63), b[0] = Expand5(c0 & 31);
  r[1] = Expand5(c1 >> 11), g[1] = Expand6((c1 >> 5) & 63), b[1] = Expand5(c1 & 31);
  // DXT1 uses the order of the raw 16-bit colours as a flag: when c0 is not above c1, entry 2 is
  // the midpoint and entry 3 is transparent black. DXT3 and DXT5 take the four-colour form
  // whatever the order, since their alpha is stored apart.
  if (c0 > c1 || !dxt1) {
    r[2] = (2 * r[0] + r[1]) / 3, g[2] = (2 * g[0] + g[1]) / 3, b[2] = (2 * b[0] + b[1]) / 3;
    r[3] = (r[0] + 2 * r[1]) / 3, g[3] = (g[0] + 2 * g[1]) / 3, b[3] = (b[0] + 2 * b[1]) / 3;
  } else {
    r[2] = (r[0] + r[1]) / 2, g[2] = (g[0] + g[1]) / 2, b[2] = (b[0] + b[1]) / 2;
    r[3] = g[3] = b[3] = 0;
    a[3] = 0;
  }
  uint32_t idx = colour[4] | colour[5] << 8 | colour[6] << 16 | uint32_t(colour[7]) << 24;
  for (int i = 0; i < 16; ++i) {
    uint32_t k = (idx >> (2 * i)) & 3;
    uint32_t al = dxt1 ? a[k] : alpha[i];
    out[i] = al << 24 | r[k] << 16 | g[k] << 8 | b[k];
  }
}

bool ReadTexelArgb(D3DFORMAT format, const uint8_t* t, uint32_t* argb) {
  switch (format) {
    // Texels are little-endian words, so the bytes lie in memory as blue, green, red, alpha.
    case D3DFMT_A8R8G8B8:
      *argb = t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24;
      return true;
    case D3DFMT_X8R8G8B8:
      *argb = t[0] | t[1] << 8 | t[2] << 16 | 0xFF000000u;
      return true;
    case D3DFMT_A8B8G8R8:
      *argb = t[2] | t[1] << 8 | t[0] << 16 | uint32_t(t[3]) << 24;
      return true;
    case D3DFMT_X8B8G8R8:
      *argb = t[2] | t[1] << 8 | t[0] << 16 | 0xFF000000u;
      return true;
    case D3DFMT_R5G6B5: {
      uint32_t v = t[0] | t[1] << 8;
      *argb = 0xFF000000u | Expand5(v >> 11) << 16 | Expand6((v >> 5) & 63) << 8 | Expand5(v & 31);
      return true;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      uint32_t v = t[0] | t[1] << 8;
      uint32_t a = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 0xFF : 0;
      *argb = a << 24 | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
      return true;
    }
    case D3DFMT_A4R4G4B4: {
      uint32_t v = t[0] | t[1] << 8;
      *argb = Expand4(v >> 12) << 24 | Expand4((v >> 8) & 15) << 16 | Expand4((v >> 4) & 15) << 8 |
              Expand4(v & 15);
      return true;
    }
    case D3DFMT_L8:
      *argb = 0xFF000000u | t[0] * 0x010101u;
      return true;
    case D3DFMT_A8:
      *argb = uint32_t(t[0]) << 24;
      return true;
    case D3DFMT_A8L8:
      *argb = uint32_t(t[1]) << 24 | t[0] * 0x010101u;
      return true;
    default:
      return false;
  }
}

bool WriteTexelArgb(D3DFORMAT format, uint32_t argb, uint8_t* t) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      t[0] = uint8_t(b), t[1] = uint8_t(g), t[2] = uint8_t(r),
      t[3] = format == D3DFMT_X8R8G8B8 ? 0xFF : uint8_t(a);
      return true;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
      t[0] = uint8_t(r), t[1] = uint8_t(g), t[2] = uint8_t(b),
      t[3] = format == D3DFMT_X8B8G8R8 ? 0xFF : uint8_t(a);
      return true;
    case D3DFMT_R5G6B5: {
      uint32_t v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
      t[0] = uint8_t(v), t[1] = uint8_t(v >> 8);
      return true;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      uint32_t v =
          (a >= 128 || format == D3DFMT_X1R5G5B5 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
      t[0] = uint8_t(v), t[1] = uint8_t(v >> 8);
      return true;
    }
    case D3DFMT_L8:
      // The weights add up to 256, so white gives 255 * 256 >> 8 = 255 and grey levels keep their
      // value.
      t[0] = uint8_t((r * 77 + g * 150 + b * 29) >> 8);
      return true;
    case D3DFMT_A8:
      t[0] = uint8_t(a);
      return true;
    default:
      return false;
  }
}

}  // namespace platform::gfx
