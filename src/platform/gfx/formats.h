#pragma once

// Memory layout of the surface formats: bytes per texel or per 4x4 block,
// row pitch and level sizes, exactly as Direct3D 9 lays the data out, so
// that files holding levels "as the surface stores them" load by plain copy.

#include <cstddef>
#include <cstdint>

#include "platform/gfx/types.h"

namespace platform::gfx {

struct FormatInfo {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  uint8_t bytes = 0;  // per texel, or per 4x4 block when block compressed
  bool compressed = false;
  bool depth = false;
  bool stencil = false;
  bool floating = false;  // float channels (FP16/FP32)
  bool colour = false;    // a colour format textures and targets can use
};

// Info of a format; `format == D3DFMT_UNKNOWN` in the result for formats the layer does not know.
const FormatInfo& GetFormatInfo(D3DFORMAT format);
bool IsKnownFormat(D3DFORMAT format);

// Row pitch in bytes of a level `width` texels wide (a row of 4x4 blocks for DXT).
uint32_t RowPitch(D3DFORMAT format, uint32_t width);
// Number of rows in memory (rows of blocks for DXT).
uint32_t RowCount(D3DFORMAT format, uint32_t height);
// Bytes of a whole level.
size_t LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height);
// Size of mip level `level` of a dimension (never below 1).
inline uint32_t MipSize(uint32_t size, uint32_t level) {
  uint32_t s = level < 32 ? size >> level : 0;
  return s ? s : 1;
}
// Full mip chain length for a size (what Levels = 0 asks for).
uint32_t FullMipCount(uint32_t width, uint32_t height);

// Decodes one 4x4 block of DXT1 or DXT5 into 16 texels of 0xAARRGGBB (row by row).
void DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]);

// Reads one texel of an uncompressed colour format as 0xAARRGGBB (X formats give alpha 0xFF).
// Returns false for formats it cannot convert (float, depth, compressed).
bool ReadTexelArgb(D3DFORMAT format, const uint8_t* texel, uint32_t* argb);
bool WriteTexelArgb(D3DFORMAT format, uint32_t argb, uint8_t* texel);

}  // namespace platform::gfx
