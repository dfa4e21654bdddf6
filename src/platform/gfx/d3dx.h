#pragma once

// The two D3DX helpers the game uses, on the layer's surfaces.

#include "platform/gfx/device.h"

namespace platform::gfx {

// Saves a surface (8-bit colour formats: A8R8G8B8, X8R8G8B8, R5G6B5,
// X1R5G5B5, A1R5G5B5, L8, A8) as an uncompressed BMP or TGA file: 32 bits per
// pixel with alpha, 24 without. Render targets and the back buffer are read
// back first. `path` may use '\' separators. The file is written whole or not
// at all (a temporary file renamed into place). Only BMP and TGA are written;
// palette and rectangle must be null.
HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, Surface* surface,
                               const void* palette, const RECT* rect);

// Copies `source` into `dest` (whole surfaces, or the given rectangles),
// converting between the 8-bit colour formats and scaling by nearest texel
// when the sizes differ (filter D3DX_FILTER_NONE/POINT; other filters are
// treated as POINT). The destination must be lockable (managed, system
// memory or dynamic); a render-target source is read back first.
HRESULT D3DXLoadSurfaceFromSurface(Surface* dest, const void* dest_palette, const RECT* dest_rect,
                                   Surface* source, const void* source_palette, const RECT* source_rect,
                                   DWORD filter, D3DCOLOR colour_key);

}  // namespace platform::gfx
