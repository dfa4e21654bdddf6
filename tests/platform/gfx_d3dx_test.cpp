// The D3DX stand-ins, the adapter object and the video memory query.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gfx/d3dx.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/video_memory.h"
#include "support/temp_dir.h"

using namespace platform::gfx;
using testsupport::TempDir;

namespace {

// Each test gets its own device, made in SetUp and given back in TearDown. Surfaces and textures
// that a test creates on it are the test's own references, which it releases before its body ends.
class D3dxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    D3DPRESENT_PARAMETERS p;
    ASSERT_EQ(D3D_OK, NullDevice::Create(p, 0, &d_));
  }
  // googletest runs TearDown even when SetUp or the body has failed an ASSERT, which is why d_
  // starts out as null.
  void TearDown() override { SafeRelease(d_); }

  // A 3 x 2 surface: texel (x, y) = 0x80000000 | x << 16 | y << 8 | 0x40.
  Surface* MakeSurface(D3DFORMAT format) {
    Surface* s = nullptr;
    EXPECT_EQ(D3D_OK, d_->CreateOffscreenPlainSurface(3, 2, format, D3DPOOL_SYSTEMMEM, &s));
    D3DLOCKED_RECT lr;
    s->LockRect(&lr, nullptr, 0);
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 3; ++x) {
        // Shifts bind tighter than the bitwise or, so texel (2, 1) becomes 0x80020140. The 4-byte
        // step below limits this helper to 32-bit formats.
        uint32_t v = 0x80000000u | x << 16 | y << 8 | 0x40;
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    s->UnlockRect();
    return s;
  }

  static std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }

  NullDevice* d_ = nullptr;
};

TEST_F(D3dxTest, SavesBmpBottomUpWithoutAlphaForXFormats) {
  TempDir dir;
  Surface* s = MakeSurface(D3DFMT_X8R8G8B8);
  std::string path = dir.str() + "\\shot.BMP";  // backslashes are separators
  ASSERT_EQ(D3D_OK, D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, s, nullptr, nullptr));
  std::vector<uint8_t> f = ReadAll(dir / "shot.BMP");
  // The 54 bytes are the 14-byte file header and the 40-byte info header, so the pixels start at
  // f[54]. This has to be an ASSERT, because the checks below index into the vector.
  ASSERT_EQ(54u + 2 * 12, f.size());  // rows of 9 bytes padded to 12
  EXPECT_EQ('B', f[0]);
  // Offset 28 holds the bits per pixel: 24 means that the unused fourth byte of the X format was
  // dropped.
  EXPECT_EQ(24, f[28]);
  // First stored row is the bottom one (y = 1): texel (0, 1) = B 0x40, G 0x01, R 0x00.
  EXPECT_EQ(0x40, f[54]);
  EXPECT_EQ(0x01, f[55]);
  EXPECT_EQ(0x00, f[56]);
  EXPECT_FALSE(std::filesystem::exists(dir / "shot.BMP.part"));
  SafeRelease(s);
}

TEST_F(D3dxTest, SavesTgaWithAlpha) {
  TempDir dir;
  Surface* s = MakeSurface(D3DFMT_A8R8G8B8);
  std::string path = dir.str() + "/shot.tga";
  ASSERT_EQ(D3D_OK, D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_TGA, s, nullptr, nullptr));
  std::vector<uint8_t> f = ReadAll(path);
  // A TGA file has an 18-byte header and no row padding. Byte 2 is the image type, 2 for
  // uncompressed true colour, and byte 16 the bits per pixel.
  ASSERT_EQ(18u + 6 * 4, f.size());
  EXPECT_EQ(2, f[2]);
  EXPECT_EQ(32, f[16]);
  // Texels are stored blue, green, red, alpha. All six texels have alpha 0x80, so this holds
  // whichever row comes first.
  EXPECT_EQ(0x80, f[18 + 3]);  // alpha kept
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, s, nullptr, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXSaveSurfaceToFileA((dir.str() + "/missing/dir/x.tga").c_str(),
                                                       D3DXIFF_TGA, s, nullptr, nullptr));
  SafeRelease(s);
}

TEST_F(D3dxTest, LoadSurfaceFromSurfaceCopiesAndConverts) {
  Surface* src = MakeSurface(D3DFMT_A8R8G8B8);
  CubeTexture* cube = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateCubeTexture(3, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube));
  Surface* face = nullptr;
  cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face);
  // The faces are 3 x 3 but the source is 3 x 2. The rectangle picks an area of the source's size,
  // so nothing is scaled and D3DX_FILTER_NONE is enough.
  RECT top{0, 0, 3, 2};
  ASSERT_EQ(D3D_OK,
            D3DXLoadSurfaceFromSurface(face, nullptr, &top, src, nullptr, nullptr, D3DX_FILTER_NONE, 0));
  D3DLOCKED_RECT lr;
  cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &lr, nullptr, D3DLOCK_READONLY);
  uint32_t v = 0;
  // One pitch down and 8 bytes along is texel (2, 1), which is 0x80020140 in the source.
  std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + lr.Pitch + 8, 4);
  cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
  EXPECT_EQ(0xFF020140u, v);  // texel (2, 1), alpha forced by the X format
  // Scaled down by nearest texel into a 1 x 1 surface.
  Surface* one = nullptr;
  d_->CreateOffscreenPlainSurface(1, 1, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &one);
  EXPECT_EQ(D3D_OK,
            D3DXLoadSurfaceFromSurface(one, nullptr, nullptr, src, nullptr, nullptr, D3DX_FILTER_POINT, 0));
  SafeRelease(one);
  SafeRelease(face);
  SafeRelease(cube);
  SafeRelease(src);
}

TEST(GfxDirect3D, NullAdapterAnswersAndMakesDevices) {
  Direct3D* d3d = CreateNullDirect3D();
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(D3D_OK, d3d->GetAdapterIdentifier(0, 0, &id));
  EXPECT_EQ(D3DERR_INVALIDCALL, d3d->GetAdapterIdentifier(1, 0, &id));
  // The switch applies to one format and usage: D24S8 must now be refused by both adapter queries
  // while D16 still matches.
  d3d->null_adapter()->SetFormatSupported(D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, false);
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                   D3DRTYPE_SURFACE, D3DFMT_D24S8));
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8));
  EXPECT_EQ(D3D_OK,
            d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16));
  DWORD q = 0;
  EXPECT_EQ(D3D_OK, d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A16B16G16R16F, 0,
                                                    D3DMULTISAMPLE_4_SAMPLES, &q));
  D3DPRESENT_PARAMETERS p;
  p.EnableAutoDepthStencil = 1;
  // The device is created with D24X8, since D24S8 was switched off above.
  p.AutoDepthStencilFormat = D3DFMT_D24X8;
  Device* device = nullptr;
  ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MULTITHREADED, &p, &device));
  // The setting made on the adapter before CreateDevice must also show in the device's own answer.
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            device->CheckDeviceFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8));
  device->Release();
  d3d->Release();
}

TEST(GfxVideoMemory, OverrideIsReported) {
  OverrideVideoMemory(uint64_t(256) << 20);
  EXPECT_EQ(uint64_t(256) << 20, QueryVideoMemory());
  // An override of 0 is not reported as a size: the query must give a positive number again.
  OverrideVideoMemory(0);
  EXPECT_GT(QueryVideoMemory(), 0u);
}

}  // namespace
