/*
 * Saves surfaces as BMP or TGA images and copies one surface into another with format conversion
 * and scaling. Both paths first call ReadArgb, which unpacks the source into a top-down array of
 * 32-bit ARGB values. The save then builds the complete file in memory before writing it, while
 * the copy picks one array element for each destination texel.
 */
#include "platform/gfx/d3dx.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/gfx/formats.h"

namespace platform::gfx {
namespace {

// The surface's texels as 0xAARRGGBB, reading a render target back when needed.
HRESULT ReadArgb(Surface* s, std::vector<uint32_t>* out, uint32_t* w, uint32_t* h, bool* has_alpha) {
  D3DSURFACE_DESC desc;
  s->GetDesc(&desc);
  *w = desc.Width, *h = desc.Height;
  *has_alpha = desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_A1R5G5B5 || desc.Format == D3DFMT_A8 ||
               desc.Format == D3DFMT_A8B8G8R8 || desc.Format == D3DFMT_A4R4G4B4;
  uint32_t probe = 0;
  uint8_t zero[4] = {};
  // Converting one zeroed texel tells whether the format is supported, before anything is
  // allocated or locked.
  if (!ReadTexelArgb(desc.Format, zero, &probe)) return D3DERR_INVALIDCALL;
  Surface* readable = s;
  Surface* copy = nullptr;
  // A surface that cannot be locked is copied to a system-memory surface of the same size and
  // format. This function owns that copy and must release it on every way out.
  if (!s->store().lockable) {
    Device* d = s->store().device;
    HRESULT hr =
        d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy);
    if (FAILED(hr)) return hr;
    hr = d->GetRenderTargetData(s, copy);
    if (FAILED(hr)) {
      copy->Release();
      return hr;
    }
    readable = copy;
  }
  D3DLOCKED_RECT lr;
  HRESULT hr = readable->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  if (SUCCEEDED(hr)) {
    uint32_t bytes = GetFormatInfo(desc.Format).bytes;
    // The array has no row padding, so texel (x, y) is at y * w + x, whereas the locked rows are
    // lr.Pitch bytes apart.
    out->resize(size_t(*w) * *h);
    for (uint32_t y = 0; y < *h; ++y)
      for (uint32_t x = 0; x < *w; ++x)
        ReadTexelArgb(desc.Format,
                      static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + size_t(x) * bytes,
                      &(*out)[size_t(y) * *w + x]);
    readable->UnlockRect();
  }
  if (copy) copy->Release();
  return hr;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
// Low half first, so the bytes come out little-endian whatever the host: 0x12345678 is stored as
// 78 56 34 12.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF), Put16(b, v >> 16);
}

}  // namespace

HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, Surface* surface,
                               const void* palette, const RECT* rect) {
  if (!path || !surface || palette || rect || (format != D3DXIFF_BMP && format != D3DXIFF_TGA))
    return D3DERR_INVALIDCALL;
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  bool alpha = false;
  HRESULT hr = ReadArgb(surface, &px, &w, &h, &alpha);
  if (FAILED(hr)) return hr;
  uint32_t bpp = alpha ? 4 : 3;
  std::vector<uint8_t> file;
  if (format == D3DXIFF_BMP) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels at 3 bytes make 15, rounded up to 16.
    uint32_t row = (w * bpp + 3) & ~3u;
    file.push_back('B'), file.push_back('M');
    // The pixels start after 54 bytes of headers: 14 for the file header and 40 for the info
    // header.
    Put32(file, 54 + row * h);
    Put32(file, 0);
    Put32(file, 54);
    Put32(file, 40);
    Put32(file, w);
    Put32(file, h);  // positive: rows bottom-up
    Put16(file, 1);
    Put16(file, uint16_t(bpp * 8));
    Put32(file, 0);
    Put32(file, row * h);
    Put32(file, 2835), Put32(file, 2835), Put32(file, 0), Put32(file, 0);
    // Testing before the decrement lets the unsigned counter run from h - 1 down to 0 and skips
    // the loop when h is 0.
    for (uint32_t y = h; y-- > 0;) {
      size_t start = file.size();
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t v = px[size_t(y) * w + x];
        // Blue, green, red, then alpha if present: the low byte of 0xAARRGGBB goes first.
        file.push_back(uint8_t(v)), file.push_back(uint8_t(v >> 8)), file.push_back(uint8_t(v >> 16));
        if (alpha) file.push_back(uint8_t(v >> 24));
      }
      while (file.size() - start < row) file.push_back(0);
    }
  } else {
    uint8_t header[18] = {};
    // Type 2 is uncompressed true colour.
    header[2] = 2;
    header[12] = uint8_t(w), header[13] = uint8_t(w >> 8), header[14] = uint8_t(h),
    header[15] = uint8_t(h >> 8);
    header[16] = uint8_t(bpp * 8);
    // The low four bits give the number of alpha bits per pixel; the clear bit 5 puts the origin
    // at the bottom, matching the row order below. TGA rows take no padding.
    header[17] = alpha ? 8 : 0;  // bottom-up rows
    file.assign(header, header + 18);
    for (uint32_t y = h; y-- > 0;)
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t v = px[size_t(y) * w + x];
        file.push_back(uint8_t(v)), file.push_back(uint8_t(v >> 8)), file.push_back(uint8_t(v >> 16));
        if (alpha) file.push_back(uint8_t(v >> 24));
      }
  }
  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  return platform::WriteFileAtomically(path, bytes) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT D3DXLoadSurfaceFromSurface(Surface* dest, const void* dest_palette, const RECT* dest_rect,
                                   Surface* source, const void* source_palette, const RECT* source_rect,
                                   DWORD, D3DCOLOR) {
  if (!dest || !source || dest_palette || source_palette) return D3DERR_INVALIDCALL;
  std::vector<uint32_t> px;
  uint32_t sw = 0, sh = 0;
  bool alpha = false;
  // The source is read and unlocked before the destination is locked, so the two locks never
  // overlap.
  HRESULT hr = ReadArgb(source, &px, &sw, &sh, &alpha);
  if (FAILED(hr)) return hr;
  D3DSURFACE_DESC dd;
  dest->GetDesc(&dd);
  RECT sr = source_rect ? *source_rect : RECT{0, 0, int32_t(sw), int32_t(sh)};
  RECT dr = dest_rect ? *dest_rect : RECT{0, 0, int32_t(dd.Width), int32_t(dd.Height)};
  // The source rectangle must be non-empty and inside the surface, which keeps every index into px
  // in range. The destination rectangle is left to LockRect to judge.
  if (sr.left < 0 || sr.top < 0 || sr.right > int32_t(sw) || sr.bottom > int32_t(sh) || sr.left >= sr.right ||
      sr.top >= sr.bottom)
    return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT lr;
  hr = dest->LockRect(&lr, &dr, 0);
  if (FAILED(hr)) return hr;
  uint32_t bytes = GetFormatInfo(dd.Format).bytes;
  int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  bool ok = true;
  for (int32_t y = 0; y < dh && ok; ++y)
    for (int32_t x = 0; x < dw && ok; ++x) {
      // Integer division rounds down to the nearest texel: shrinking 4 texels to 2 reads columns 0
      // and 2, and stretching 2 to 4 reads 0, 0, 1, 1. The divisors cannot be zero, as the loop
      // bodies run only for positive sizes.
      int32_t sx = sr.left + x * (sr.right - sr.left) / dw, sy = sr.top + y * (sr.bottom - sr.top) / dh;
      // A texel that cannot be written ends both loops, but the surface is still unlocked before
      // the error is returned.
      ok = WriteTexelArgb(dd.Format, px[size_t(sy) * sw + size_t(sx)],
                          static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch + size_t(x) * bytes);
    }
  dest->UnlockRect();
  return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

}  // namespace platform::gfx
