// The OpenGL backend against the Direct3D 9 conventions the renderer relies on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/gfx/d3dx.h"
#include "platform/gfx/device.h"
#include "platform/gfx/formats.h"
#include "support/render_test.h"
#include "support/temp_dir.h"

using namespace platform::gfx;
using render_test::Image;

namespace {

// The field order and sizes are mirrored by hand in kQuadDecl, and sizeof(QuadVertex), 24 bytes,
// is the stride of the draws that use it. Moving or adding a field means changing the declaration
// too.
struct QuadVertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};

// The colour starts at 12, after three floats, and the texture coordinates at 16, after its four
// bytes. A D3DCOLOR element reaches the shader as red, green, blue, alpha in 0..1, so 0xFFFF80FF
// arrives as about (1, 0.502, 1, 1).
const D3DVERTEXELEMENT9 kQuadDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Inputs are tied to the vertex declaration by usage and index through the EC_ locations, not by
// name. The declaration may offer more than the shader reads: kQuadDecl also has texture
// coordinates, which this one ignores.
const char* kColourVs = R"(
#include "test/screen2d.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
out vec4 vColour;
void main() { gl_Position = ProjectScreen(inPos); vColour = inColour; }
)";
// Works with any vertex shader that writes vColour. The name oC0 is used without a declaration, as
// are vc, vb, pc and pb in the sources further down, so these strings are not complete GLSL
// programs by themselves.
const char* kColourPs = "in vec4 vColour;\nvoid main() { oC0 = vColour; }\n";

// Shift 24 gives alpha, 16 red, 8 green and 0 blue. The cast to uint8_t drops the higher bits:
// Channel(0xFFFF80FF, 8) is 0x80.
uint8_t Channel(uint32_t argb, int shift) {
  return uint8_t(argb >> shift);
}

// Fixture for drawing into an 8 x 8 back buffer and reading the pixels back. SetUp takes the
// device from fixture_, makes the shared declaration and the textured shader pair, and loads the
// pixel projection. A test then usually opens a scene, clears, picks shaders, textures and states,
// draws with DrawQuad, ends the scene and only then calls fixture_.Read(). States and constants
// stay on the device between draws, so a test has to undo what would disturb its own later passes.
class GlDeviceTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 8;

  void SetUp() override {
    std::string why;
    // A failure here ends SetUp and googletest skips the test body, so the tests can use d_
    // without checking it. The reason that Init leaves in the string goes into the report.
    ASSERT_TRUE(fixture_.Init(kSize, kSize, D3DFMT_D24S8, &why)) << why;
    d_ = fixture_.device();
    ASSERT_EQ(D3D_OK, d_->CreateVertexDeclaration(kQuadDecl, &decl_));
    ASSERT_EQ(D3D_OK, d_->CreateVertexShader("test/textured_vs.glsl", &textured_vs_));
    ASSERT_EQ(D3D_OK, d_->CreatePixelShader("test/textured_ps.glsl", &textured_ps_));
    SetPixelProjection(kSize, kSize);
  }

  void TearDown() override {
    // The device is not released here, because it was only borrowed from fixture_. fixture_ itself
    // is destroyed after TearDown, so these objects are released first.
    SafeRelease(decl_);
    SafeRelease(textured_vs_);
    SafeRelease(textured_ps_);
  }

  // The HUD's pixel projection, half-pixel terms included.
  void SetPixelProjection(int w, int h) {
    // The rows are dotted with (x, y, z, 1). With w = 8, x = 0 gives -1 - 1/8 = -1.125, half a
    // pixel left of the clip edge, as one pixel is 0.25 wide. Direct3D 9 has pixel centres at
    // whole coordinates, so this shift puts whole vertex positions on pixel edges: a quad from 2
    // to 6 covers exactly pixels 2, 3, 4 and 5.
    float c[16] = {2.0f / w, 0, 0, -1.0f - 1.0f / w, 0, -2.0f / h, 0, 1.0f + 1.0f / h, 0, 0, 1, 0, 0,
                   0,        0, 1};
    // The count is in registers of four floats, so this fills vertex constants c0 to c3, and a
    // test's own vertex constants must start above them. The matrix depends on the target's size
    // and has to be set again for a target that is not 8 x 8.
    d_->SetVertexShaderConstantF(0, c, 4);
  }

  // A quad from (x0, y0) to (x1, y1) in pixels with texture coordinates 0..1.
  void DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR colour) {
    // The corners run clockwise on screen from the top left, and the fan makes the triangles 0-1-2
    // and 0-2-3 from them. Depth is fixed at 0, so tests that need another depth build their own
    // vertices.
    QuadVertex v[4] = {{x0, y0, 0, colour, 0, 0},
                       {x1, y0, 0, colour, 1, 0},
                       {x1, y1, 0, colour, 1, 1},
                       {x0, y1, 0, colour, 0, 1}};
    // The declaration is set for each draw, but shaders, textures and states are the caller's to
    // set first. The ASSERT below returns from this helper only; the calling test carries on.
    d_->SetVertexDeclaration(decl_);
    ASSERT_EQ(D3D_OK, d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(QuadVertex)));
  }

  Texture* MakeTexture(D3DFORMAT format, int w, int h, const void* data, size_t bytes) {
    Texture* t = nullptr;
    EXPECT_EQ(D3D_OK, d_->CreateTexture(UINT(w), UINT(h), 1, 0, format, D3DPOOL_MANAGED, &t));
    D3DLOCKED_RECT lr;
    EXPECT_EQ(D3D_OK, t->LockRect(0, &lr, nullptr, 0));
    // One memcpy fills the whole level, so the data must have the same row length as the lock.
    // Compressed formats count rows of blocks: a 4 x 4 DXT1 texture is one row of 8 bytes, while 4
    // x 4 in A8R8G8B8 is four rows of 16.
    EXPECT_EQ(size_t(lr.Pitch) * RowCount(format, UINT(h)), bytes);
    std::memcpy(lr.pBits, data, bytes);
    t->UnlockRect(0);
    // The caller owns the returned reference.
    return t;
  }

  // With point filters a pixel shows one unmixed texel, which is what allows the exact comparisons
  // in the tests. Clamping keeps samples at the border from wrapping to the opposite side. The mip
  // filter is left as it is.
  void PointSampling(DWORD sampler = 0) {
    d_->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d_->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d_->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d_->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }

  render_test::GlDeviceFixture fixture_;
  Device* d_ = nullptr;
  VertexDeclaration* decl_ = nullptr;
  VertexShader* textured_vs_ = nullptr;
  PixelShader* textured_ps_ = nullptr;
};

// Vertex and pixel c5 get different values and both are shown as colour: red comes from vertex
// c5.x = 1 and green from pixel c5.y = 0.5. If the pixel upload overwrote the vertex register, red
// would read 0; the other way round, green would.
TEST_F(GlDeviceTest, SameRegisterNumberHoldsSeparateValuesPerStage) {
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("regs_vs", R"(
#include "test/screen2d.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
out vec4 vFromVertex;
void main() { gl_Position = ProjectScreen(inPos); vFromVertex = vec4(vc[5].x, vb[3] ? 1.0 : 0.0, vc[200].z, 1.0); }
)",
                                                     &vs));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("regs_ps", R"(
in vec4 vFromVertex;
void main() { oC0 = vec4(vFromVertex.x, pc[5].y, pb[3] ? 1.0 : vFromVertex.z, 1.0); }
)",
                                                    &ps));
  // Register 200 is included so that a high vertex constant number is checked as well as a low
  // one.
  const float vertex5[4] = {1, 0, 0, 0}, pixel5[4] = {0, 0.5f, 0, 0}, vertex200[4] = {0, 0, 1, 0};
  const BOOL yes = 1, no = 0;
  d_->SetVertexShaderConstantF(5, vertex5, 1);
  d_->SetPixelShaderConstantF(5, pixel5, 1);
  d_->SetVertexShaderConstantF(200, vertex200, 1);
  d_->SetVertexShaderConstantB(3, &yes, 1);
  d_->SetPixelShaderConstantB(3, &no, 1);
  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  d_->SetVertexShader(vs);
  d_->SetPixelShader(ps);
  // The left half is drawn before the program change and the right half after it, with no constant
  // set again in between. The loop over x = 1 and x = 6 below reads one pixel from each half.
  DrawQuad(0, 0, 4, 8, 0xFFFFFFFF);
  // Another program in between: the registers are device state and stay.
  d_->SetVertexShader(textured_vs_);
  d_->SetPixelShader(textured_ps_);
  d_->SetVertexShader(vs);
  d_->SetPixelShader(ps);
  DrawQuad(4, 0, 8, 8, 0xFFFFFFFF);
  d_->EndScene();
  Image img = fixture_.Read();
  for (int x : {1, 6}) {
    uint32_t p = img.At(x, 3);
    EXPECT_EQ(255, Channel(p, 16)) << x;      // vertex c5.x
    // 0.5 is 127.5 in eight bits and may round either way, hence the tolerance of 1.
    EXPECT_NEAR(128, Channel(p, 8), 1) << x;  // pixel c5.y, not the vertex one
    EXPECT_EQ(255, Channel(p, 0)) << x;       // vertex c200.z passed through; pixel b3 false
  }
  SafeRelease(vs);
  SafeRelease(ps);
}

TEST_F(GlDeviceTest, TexturedVertexColouredQuadLandsOnPixelCentres) {
  // Red grows with x and green with y through 32, 96, 160 and 224, so the 16 texels all differ. A
  // picture that is mirrored or moved by one texel is then off by 64 in red or, after the halving,
  // by about 32 in green.
  uint32_t texels[16];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      texels[y * 4 + x] = 0xFF000000u | uint32_t(x * 64 + 32) << 16 | uint32_t(y * 64 + 32) << 8 | 0xC0;
  Texture* tex = MakeTexture(D3DFMT_A8R8G8B8, 4, 4, texels, sizeof texels);
  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1, 0);
  d_->SetVertexShader(textured_vs_);
  d_->SetPixelShader(textured_ps_);
  d_->SetTexture(0, tex);
  PointSampling();
  const D3DCOLOR colour = 0xFFFF80FF;  // halves green
  // The quad is as many pixels wide and high as the texture has texels, so pixel (2, 1) must show
  // texel (0, 0) and pixel (5, 4) texel (3, 3). The odd top edge and even left edge keep the two
  // axes from being confused.
  DrawQuad(2, 1, 6, 5, colour);
  d_->EndScene();
  Image img = fixture_.Read();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint32_t p = img.At(x, y);
      if (x >= 2 && x < 6 && y >= 1 && y < 5) {
        uint32_t t = texels[(y - 1) * 4 + (x - 2)];
        EXPECT_EQ(Channel(t, 16), Channel(p, 16)) << x << "," << y;
        // The vertex colour's green is 128 of 255, so a texel with green 160 comes out as 160 *
        // 128 / 255, about 80. Red and blue are multiplied by 1 and must match exactly.
        EXPECT_NEAR(Channel(t, 8) * 128 / 255.0, Channel(p, 8), 1) << x << "," << y;
        EXPECT_EQ(Channel(t, 0), Channel(p, 0)) << x << "," << y;
      } else {
        EXPECT_EQ(0xFF202020u, p) << "outside the quad at " << x << "," << y;
      }
    }
  EXPECT_TRUE(
      render_test::MatchesGolden(img, render_test::GoldenDir("platform/gfx_golden"), "textured_quad", 1));
  // The sampler is cleared before the texture is released, so that no sampler still names it. The
  // other tests here do the same.
  d_->SetTexture(0, nullptr);
  SafeRelease(tex);
}

// Anisotropic minification without mip filtering (the skid marks' sampler,
// which the cars' ground shadows drawn after them inherit): the top level
// read as with linear minification, as Direct3D's few taps of that level
// would. The software rasteriser's anisotropic filter would instead walk
// each pixel's whole footprint in the top level, here a strip of 512 x 8
// texels, and for a far, tilted shadow millions of texels per pixel.
TEST_F(GlDeviceTest, AnisotropicMinificationWithoutMipFilteringReadsTheTopLevelLinearly) {
  constexpr int kSide = 64;
  std::vector<uint32_t> texels(kSide * kSide);
  // Single black and white texels alternate. Averaging a wide footprint would come out close to
  // grey, while linear reading depends on where exactly the sample falls, so the two are easy to
  // tell apart.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) texels[size_t(y * kSide + x)] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  Texture* tex = MakeTexture(D3DFMT_A8R8G8B8, kSide, kSide, texels.data(), texels.size() * 4);
  // The lambda sets the whole sampler state on each call, so the two pictures can differ only
  // through the minification filter.
  auto draw = [&](DWORD minFilter) {
    d_->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    d_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d_->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 2);
    d_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // 64 repeats across 8 pixels, one down them.
    const float k = float(kSize);
    // Across, 64 repeats of 64 texels over 8 pixels make 512 texels per pixel; down, 64 texels
    // over 8 pixels make 8. The offsets 0.013 and 0.021 are about 0.83 and 1.34 texels, which
    // keeps the samples off the texel centres, so linear filtering really has to mix black and
    // white.
    QuadVertex v[4] = {{0, 0, 0, 0xFFFFFFFF, 0.013f, 0.021f},
                       {k, 0, 0, 0xFFFFFFFF, 64.013f, 0.021f},
                       {k, k, 0, 0xFFFFFFFF, 64.013f, 1.021f},
                       {0, k, 0, 0xFFFFFFFF, 0.013f, 1.021f}};
    d_->BeginScene();
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1, 0);
    d_->SetVertexShader(textured_vs_);
    d_->SetPixelShader(textured_ps_);
    d_->SetTexture(0, tex);
    d_->SetVertexDeclaration(decl_);
    EXPECT_EQ(D3D_OK, d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(QuadVertex)));
    d_->EndScene();
    return fixture_.Read();
  };
  const Image linear = draw(D3DTEXF_LINEAR);
  const Image anisotropic = draw(D3DTEXF_ANISOTROPIC);
  // The comparison has no tolerance: the anisotropic setting has to give the very same picture as
  // the linear one, not a similar one.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) EXPECT_EQ(linear.At(x, y), anisotropic.At(x, y)) << x << "," << y;
  d_->SetTexture(0, nullptr);
  SafeRelease(tex);
}

// Draws without shaders from vertices that are already in screen coordinates, so neither the
// projection constants nor a matrix takes part. This checks the half-pixel rule by itself, apart
// from the correction in SetPixelProjection.
TEST_F(GlDeviceTest, FixedFunctionPretransformedQuadCoversExactPixels) {
  struct Tl {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
  };
  // Direct3D 9 screen quads start half a pixel up-left of the first pixel centre.
  Tl v[4] = {{0.5f, 0.5f, 0, 1, 0xFF00FF00},
             {3.5f, 0.5f, 0, 1, 0xFF00FF00},
             {3.5f, 2.5f, 0, 1, 0xFF00FF00},
             {0.5f, 2.5f, 0, 1, 0xFF00FF00}};
  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  // Null shaders select the fixed-function path, which takes its vertex layout from the FVF code
  // and its colour from the texture stage states.
  d_->SetVertexShader(nullptr);
  d_->SetPixelShader(nullptr);
  // The flags must describe Tl: four floats of position with rhw, then the diffuse colour.
  d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  // Direct3D's default for stage 0 multiplies with the texture. No texture is bound here, so
  // colour and alpha are both taken from the diffuse value alone.
  d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  d_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  ASSERT_EQ(D3D_OK, d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(Tl)));
  d_->EndScene();
  Image img = fixture_.Read();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      // Pixel centres lie on whole coordinates, so the span 0.5 to 3.5 holds 1, 2 and 3, and 0.5
      // to 2.5 holds 1 and 2. The loops also look at one row or column beyond each side, where a
      // shift of one pixel would show.
      bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(inside ? 0xFF00FF00u : 0xFF000000u, img.At(x, y)) << x << "," << y;
    }
}

// The renderer's sampling is compared with the CPU decoders, texel by texel. Each format is drawn
// one texel to one pixel into a 4 x 4 target, and the expected values come from ReadTexelArgb or
// DecodeDxtBlock on the same bytes.
TEST_F(GlDeviceTest, CompressedAnd1555TexturesSampleAsDecoded) {
  // DXT1: red and blue end points, one index per row (0, 1, 2/3 mix, 1/3 mix).
  const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  // DXT5: alpha ramp 255..0 over the eight codes, white colour.
  uint8_t dxt5[16] = {255, 0};
  uint64_t alpha_bits = 0;
  // Each texel has a 3-bit code, texel 0 in the lowest bits: texel 9 puts code 1 at bit 27. The 16
  // codes fill 48 bits, which the next loop stores low byte first in bytes 2 to 7, behind the two
  // alpha end points.
  for (int i = 0; i < 16; ++i) alpha_bits |= uint64_t(i % 8) << (3 * i);
  for (int i = 0; i < 6; ++i) dxt5[2 + i] = uint8_t(alpha_bits >> (8 * i));
  // With both end colours the same, the colour indices left at zero do not matter and only alpha
  // varies.
  dxt5[8] = 0xFF, dxt5[9] = 0xFF, dxt5[10] = 0xFF, dxt5[11] = 0xFF;
  // X1R5G5B5: four texels per row.
  uint16_t x1555[16];
  // Bits 0 to 2 of i switch red, green and blue fully on, and i * 2 adds weaker blues. For i = 5
  // that is 0x7C00 | 0x001F | 10 = 0x7C1F. Bit 15, the X bit, stays 0 throughout.
  for (int i = 0; i < 16; ++i)
    x1555[i] = uint16_t((i & 1 ? 0x7C00 : 0) | (i & 2 ? 0x03E0 : 0) | (i & 4 ? 0x001F : 0) | (i * 2 & 0x1F));

  Texture* target = nullptr;
  // This target has an alpha channel, so the alpha decoded from DXT5 can be read back along with
  // the colours.
  ASSERT_EQ(D3D_OK,
            d_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target));
  Surface* target_surface = nullptr;
  target->GetSurfaceLevel(0, &target_surface);
  struct Case {
    const char* name;
    D3DFORMAT format;
    const void* data;
    size_t bytes;
  } cases[] = {{"DXT1", D3DFMT_DXT1, dxt1, sizeof dxt1},
               {"DXT5", D3DFMT_DXT5, dxt5, sizeof dxt5},
               {"X1R5G5B5", D3DFMT_X1R5G5B5, x1555, sizeof x1555}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture* tex = MakeTexture(c.format, 4, 4, c.data, c.bytes);
    d_->SetRenderTarget(0, target_surface);
    // The projection has to match the 4 x 4 target. With the 8 x 8 one from SetUp, the same quad
    // would fill only half the width and height.
    SetPixelProjection(4, 4);
    d_->BeginScene();
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    d_->SetVertexShader(textured_vs_);
    d_->SetPixelShader(textured_ps_);
    d_->SetTexture(0, tex);
    PointSampling();
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
    d_->EndScene();
    Image img = fixture_.Read(target_surface);
    uint32_t expected[16];
    if (c.format == D3DFMT_X1R5G5B5) {
      // For the 16-bit format each texel is decoded by itself, whereas a DXT block yields all 16
      // at once.
      for (int i = 0; i < 16; ++i)
        ReadTexelArgb(c.format, reinterpret_cast<const uint8_t*>(&x1555[i]), &expected[i]);
    } else {
      DecodeDxtBlock(c.format, static_cast<const uint8_t*>(c.data), expected);
    }
    // Texel i lies at column i % 4 and row i / 4. The tolerance of 3 leaves room for the decoder
    // and the GL implementation to round mixed values differently.
    for (int i = 0; i < 16; ++i)
      for (int shift : {0, 8, 16, 24})
        EXPECT_NEAR(Channel(expected[i], shift), Channel(img.At(i % 4, i / 4), shift), 3)
            << "texel " << i << " channel " << shift;
    d_->SetTexture(0, nullptr);
    SafeRelease(tex);
  }
  SafeRelease(target_surface);
  SafeRelease(target);
}

TEST_F(GlDeviceTest, HalfFloatTargetKeepsValuesAboveOne) {
  Texture* hdr = nullptr;
  ASSERT_EQ(D3D_OK,
            d_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &hdr));
  Surface* hdr_surface = nullptr;
  Surface* back = nullptr;
  hdr->GetSurfaceLevel(0, &hdr_surface);
  // GetRenderTarget hands out a reference, used to bind the back buffer again for the second pass
  // and released at the end.
  d_->GetRenderTarget(0, &back);
  VertexShader* vs = nullptr;
  PixelShader* bright = nullptr;
  PixelShader* scale = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("colour_vs", kColourVs, &vs));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("bright", "void main() { oC0 = pc[0]; }\n", &bright));
  ASSERT_EQ(
      D3D_OK,
      d_->CreatePixelShaderFromSource(
          "scale",
          "uniform sampler2D s0;\nin vec4 vColour;\nvoid main() { oC0 = texture(s0, vec2(0.5)) * pc[1]; }\n",
          &scale));
  // The factors bring both bright values below 1: 2.5 * 0.25 = 0.625 and 6.0 * 0.125 = 0.75. Blue
  // was already in range and passes unchanged.
  const float value[4] = {2.5f, 6.0f, 0.25f, 1.0f}, quarter[4] = {0.25f, 0.125f, 1.0f, 1.0f};
  d_->SetPixelShaderConstantF(0, value, 1);
  d_->SetPixelShaderConstantF(1, quarter, 1);
  d_->BeginScene();
  d_->SetRenderTarget(0, hdr_surface);
  d_->SetVertexShader(vs);
  d_->SetPixelShader(bright);
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  // The float surface must stop being the render target before its texture is sampled, since
  // reading a texture while drawing into it is undefined. Both targets are 8 x 8, so the
  // projection can stay.
  d_->SetRenderTarget(0, back);
  d_->SetPixelShader(scale);
  d_->SetTexture(0, hdr);
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  d_->EndScene();
  uint32_t p = fixture_.Read().At(4, 4);
  EXPECT_NEAR(159, Channel(p, 16), 1);  // 2.5 / 4
  EXPECT_NEAR(191, Channel(p, 8), 1);   // 6.0 / 8
  EXPECT_NEAR(64, Channel(p, 0), 1);
  d_->SetTexture(0, nullptr);
  d_->SetRenderTarget(0, back);
  SafeRelease(back);
  SafeRelease(hdr_surface);
  SafeRelease(hdr);
  SafeRelease(vs);
  SafeRelease(bright);
  SafeRelease(scale);
}

// The first pass stores depth 0.5 in a depth texture, and the second binds it to a comparison
// sampler and shows the results for 0.4 and 0.6 as red and green.
TEST_F(GlDeviceTest, DepthTextureIsReadWithComparison) {
  Texture* shadow = nullptr;
  ASSERT_EQ(D3D_OK,
            d_->CreateTexture(8, 8, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24X8, D3DPOOL_DEFAULT, &shadow));
  Surface* colour = nullptr;
  // Direct3D 9 wants a colour target at slot 0 even for a depth-only pass. This one only fills the
  // slot, since colour writes are switched off while it is bound.
  ASSERT_EQ(D3D_OK, d_->CreateRenderTarget(8, 8, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, 0, &colour));
  Surface *shadow_surface = nullptr, *back = nullptr, *depth = nullptr;
  shadow->GetSurfaceLevel(0, &shadow_surface);
  d_->GetRenderTarget(0, &back);
  d_->GetDepthStencilSurface(&depth);
  VertexShader* depth_vs = nullptr;
  PixelShader *nothing = nullptr, *compare = nullptr;
  // The shader replaces z after the projection, so the 0.5 in the vertices is the depth that ends
  // up in the texture.
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("depth_vs", R"(
#include "test/screen2d.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
out vec4 vColour;
void main() { gl_Position = ProjectScreen(vec3(inPos.xy, 0.0)); gl_Position.z = inPos.z; vColour = vec4(1.0); }
)",
                                                     &depth_vs));
  ASSERT_EQ(D3D_OK,
            d_->CreatePixelShaderFromSource("nothing", "void main() { oC0 = vec4(1.0); }\n", &nothing));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("compare", R"(
uniform sampler2DShadow s7;
void main() {
  float nearer = texture(s7, vec3(0.5, 0.5, 0.4));
  float farther = texture(s7, vec3(0.5, 0.5, 0.6));
  oC0 = vec4(nearer, farther, 0.0, 1.0);
}
)",
                                                    &compare));
  d_->BeginScene();
  d_->SetRenderTarget(0, colour);
  d_->SetDepthStencilSurface(shadow_surface);
  d_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // Starting from the far value 1.0 lets the quad at 0.5 pass the depth test and write its own
  // depth.
  d_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  d_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  d_->SetVertexShader(depth_vs);
  d_->SetPixelShader(nothing);
  QuadVertex v[4] = {
      {0, 0, 0.5f, 0, 0, 0}, {8, 0, 0.5f, 0, 0, 0}, {8, 8, 0.5f, 0, 0, 0}, {0, 8, 0.5f, 0, 0, 0}};
  d_->SetVertexDeclaration(decl_);
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(QuadVertex));
  // All four colour channels are switched on again, or the comparison pass below would leave no
  // trace in the back buffer.
  d_->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
  d_->SetRenderTarget(0, back);
  // The depth texture has to be detached from the device before it is sampled, so the original
  // depth surface goes back first.
  d_->SetDepthStencilSurface(depth);
  d_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  // Only the pixel shader changes. The vertex shader of the depth pass stays in use, and with the
  // depth test off its z has no influence.
  d_->SetPixelShader(compare);
  d_->SetTexture(7, shadow);
  // Point filtering makes each lookup a single comparison, so the results are exactly 0 or 1 and
  // not a blend of neighbours.
  d_->SetSamplerState(7, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d_->SetSamplerState(7, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  d_->EndScene();
  uint32_t p = fixture_.Read().At(3, 3);
  EXPECT_EQ(255, Channel(p, 16));  // 0.4 is in front of the stored 0.5
  EXPECT_EQ(0, Channel(p, 8));     // 0.6 is behind it
  d_->SetTexture(7, nullptr);
  for (Unknown* u : std::initializer_list<Unknown*>{back, depth, shadow_surface, colour, shadow, depth_vs,
                                                    nothing, compare})
    u->Release();
}

// Stream 0 holds one small square and stream 1 an offset for each instance, so one indexed draw
// puts the square at several places. The second half repeats this with a single instance and a
// start offset in the instance stream.
TEST_F(GlDeviceTest, StreamFrequencyDrawsInstances) {
  struct Corner {
    float x, y, z;
    D3DCOLOR colour;
  };
  // The third element reads stream 1, and its usage index 5 is what connects it to EC_TEXCOORD5 in
  // the shader.
  const D3DVERTEXELEMENT9 decl[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
      {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 5},
      D3DDECL_END(),
  };
  VertexDeclaration* d = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexDeclaration(decl, &d));
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("instanced", R"(
#include "test/screen2d.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD5) in vec2 inOffset;
out vec4 vColour;
void main() { gl_Position = ProjectScreen(inPos + vec3(inOffset, 0.0)); vColour = inColour; }
)",
                                                     &vs));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("colour", kColourPs, &ps));
  VertexBuffer *geometry = nullptr, *instances = nullptr;
  IndexBuffer* indices = nullptr;
  ASSERT_EQ(D3D_OK,
            d_->CreateVertexBuffer(4 * sizeof(Corner), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &geometry));
  ASSERT_EQ(D3D_OK, d_->CreateVertexBuffer(8 * 8, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &instances));
  ASSERT_EQ(D3D_OK, d_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices));
  void* p = nullptr;
  geometry->Lock(0, 0, &p, 0);
  Corner corners[4] = {
      {0, 0, 0, 0xFFFF0000}, {2, 0, 0, 0xFFFF0000}, {2, 2, 0, 0xFFFF0000}, {0, 2, 0, 0xFFFF0000}};
  std::memcpy(p, corners, sizeof corners);
  geometry->Unlock();
  instances->Lock(0, 0, &p, 0);
  // Eight records of two floats. Three instances use (0, 0), (3, 3) and (6, 6); the remaining
  // records repeat the last one.
  float offsets[16] = {0, 0, 3, 3, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
  std::memcpy(p, offsets, sizeof offsets);
  instances->Unlock();
  indices->Lock(0, 0, &p, 0);
  uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(p, idx, sizeof idx);
  indices->Unlock();

  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  d_->SetVertexDeclaration(d);
  d_->SetVertexShader(vs);
  d_->SetPixelShader(ps);
  d_->SetStreamSource(0, geometry, 0, sizeof(Corner));
  d_->SetStreamSource(1, instances, 0, 8);
  d_->SetIndices(indices);
  // The low bits of the first frequency give the number of instances, here 3. The 1 on the second
  // stream moves it on by one record per instance rather than per vertex.
  d_->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 3);
  d_->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
  d_->ResetStats();
  ASSERT_EQ(D3D_OK, d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2));
  // The frequencies stay on the device until changed, so they go back to 1 before any ordinary
  // draw.
  d_->SetStreamSourceFreq(0, 1);
  d_->SetStreamSourceFreq(1, 1);
  d_->EndScene();
  EXPECT_EQ(1u, d_->stats().instanced_draws);
  // Two triangles in each of three instances. The counters were reset just before the draw, so
  // nothing else is in the sum.
  EXPECT_EQ(6u, d_->stats().primitives);
  Image img = fixture_.Read();
  // Reads the top-left pixel of each 2 x 2 square, at (0, 0), (3, 3) and (6, 6). The two black
  // checks that follow lie outside the squares.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(0xFFFF0000u, img.At(i * 3 + 1 > 7 ? 7 : i * 3, i * 3)) << "instance " << i;
  EXPECT_EQ(0xFF000000u, img.At(2, 0));
  EXPECT_EQ(0xFF000000u, img.At(0, 7));

  // One instance is still instanced data: every vertex takes the record the
  // instance stream starts at (here the second one).
  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  // The offset of 8 bytes skips the first record, so the square must land at (3, 3).
  d_->SetStreamSource(1, instances, 8, 8);
  // A count of 1 is easily mistaken for an ordinary draw. Then each vertex would fetch its own
  // offset from stream 1 and the square would be pulled out of shape.
  d_->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 1);
  d_->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
  ASSERT_EQ(D3D_OK, d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2));
  d_->SetStreamSourceFreq(0, 1);
  d_->SetStreamSourceFreq(1, 1);
  d_->EndScene();
  img = fixture_.Read();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 3 && x < 5 && y >= 3 && y < 5;
      EXPECT_EQ(inside ? 0xFFFF0000u : 0xFF000000u, img.At(x, y)) << x << "," << y;
    }
  d_->SetStreamSource(0, nullptr, 0, 0);
  d_->SetStreamSource(1, nullptr, 0, 0);
  d_->SetIndices(nullptr);
  for (Unknown* u : std::initializer_list<Unknown*>{d, vs, ps, geometry, instances, indices}) u->Release();
}

// The same grey texel is drawn twice, in the left half as stored and in the right half with sRGB
// decoding.
TEST_F(GlDeviceTest, SamplerSrgbReadDecodesTexels) {
  uint32_t grey = 0xFF808080;
  Texture* tex = MakeTexture(D3DFMT_A8R8G8B8, 1, 1, &grey, 4);
  EXPECT_EQ(D3D_OK, d_->CheckDeviceFormat(D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8));
  d_->BeginScene();
  d_->SetVertexShader(textured_vs_);
  d_->SetPixelShader(textured_ps_);
  d_->SetTexture(0, tex);
  PointSampling();
  DrawQuad(0, 0, 4, 8, 0xFFFFFFFF);
  // The texture stays bound and only the sampler state changes between the draws, so the decoding
  // has to follow the sampler and not a setting fixed in the texture.
  d_->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, 1);
  DrawQuad(4, 0, 8, 8, 0xFFFFFFFF);
  d_->EndScene();
  Image img = fixture_.Read();
  EXPECT_EQ(0x80, Channel(img.At(1, 1), 16));
  EXPECT_NEAR(55, Channel(img.At(6, 1), 16), 1);  // sRGB 0.502 is linear 0.216
  d_->SetTexture(0, nullptr);
  SafeRelease(tex);
}

TEST_F(GlDeviceTest, ResourcesMadeOnAnotherThreadAppearOnTheDeviceThread) {
  Texture* tex = nullptr;
  VertexBuffer* vb = nullptr;
  // The ASSERTs in here leave only the lambda, so a failure does not stop the test itself. That is
  // why both pointers are checked after the join.
  std::thread loader([&] {
    uint32_t colour = 0xFF3366CC;
    ASSERT_EQ(D3D_OK, d_->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex));
    D3DLOCKED_RECT lr;
    ASSERT_EQ(D3D_OK, tex->LockRect(0, &lr, nullptr, 0));
    std::memcpy(lr.pBits, &colour, 4);
    tex->UnlockRect(0);
    ASSERT_EQ(D3D_OK,
              d_->CreateVertexBuffer(4 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb));
    void* p = nullptr;
    ASSERT_EQ(D3D_OK, vb->Lock(0, 0, &p, 0));
    QuadVertex v[4] = {{0, 0, 0, 0xFFFFFFFF, 0, 0},
                       {8, 0, 0, 0xFFFFFFFF, 1, 0},
                       {8, 8, 0, 0xFFFFFFFF, 1, 1},
                       {0, 8, 0, 0xFFFFFFFF, 0, 1}};
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
  });
  // Both pointers are written by the loader and may be read only once it has finished. A GL
  // context belongs to one thread at a time, so the contents written there have to reach GL when
  // this thread draws.
  loader.join();
  ASSERT_TRUE(tex && vb);
  d_->BeginScene();
  d_->SetVertexShader(textured_vs_);
  d_->SetPixelShader(textured_ps_);
  d_->SetVertexDeclaration(decl_);
  d_->SetTexture(0, tex);
  d_->SetStreamSource(0, vb, 0, sizeof(QuadVertex));
  ASSERT_EQ(D3D_OK, d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2));
  d_->EndScene();
  EXPECT_EQ(0xFF3366CCu, fixture_.Read().At(4, 4));
  d_->SetTexture(0, nullptr);
  d_->SetStreamSource(0, nullptr, 0, 0);
  // Released on another thread: the GL names are freed on the device thread later.
  std::thread([&] {
    tex->Release();
    vb->Release();
  }).join();
  // One more scene runs after the releases, so that the device thread gets to work again once the
  // objects are gone.
  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  d_->EndScene();
}

// One clockwise triangle is drawn under each cull mode. D3DCULL_CCW removes counter-clockwise
// triangles and so keeps this one, and D3DCULL_CW removes it. GL counts y upwards where Direct3D's
// screen counts it downwards, so the meaning of the winding is easily turned round.
TEST_F(GlDeviceTest, CullModesFollowScreenWinding) {
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("colour_vs", kColourVs, &vs));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("colour_ps", kColourPs, &ps));
  // Clockwise on screen (y down): top-left, top-right, bottom-left.
  QuadVertex cw[3] = {{0, 0, 0, 0xFFFFFFFF, 0, 0}, {8, 0, 0, 0xFFFFFFFF, 0, 0}, {0, 8, 0, 0xFFFFFFFF, 0, 0}};
  struct Case {
    DWORD cull;
    bool drawn;
  } cases[] = {{D3DCULL_NONE, true}, {D3DCULL_CCW, true}, {D3DCULL_CW, false}};
  for (const Case& c : cases) {
    d_->BeginScene();
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    d_->SetVertexShader(vs);
    d_->SetPixelShader(ps);
    d_->SetVertexDeclaration(decl_);
    d_->SetRenderState(D3DRS_CULLMODE, c.cull);
    d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(QuadVertex));
    d_->EndScene();
    // Pixel (1, 1) lies well inside the triangle, whose long edge runs from the top right to the
    // bottom left, so edge rules play no part.
    EXPECT_EQ(c.drawn ? 0xFFFFFFFFu : 0xFF000000u, fixture_.Read().At(1, 1)) << "cull " << c.cull;
  }
  SafeRelease(vs);
  SafeRelease(ps);
}

// The two alphas, 0x7F and 0x80, are neighbours on either side of the reference 0x80. An error of
// a single step in the conversion to or from floats would put one of the halves on the wrong side.
TEST_F(GlDeviceTest, AlphaTestComparesTheEightBitAlpha) {
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("colour_vs", kColourVs, &vs));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("colour_ps", kColourPs, &ps));
  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  d_->SetVertexShader(vs);
  d_->SetPixelShader(ps);
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  d_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  DrawQuad(0, 0, 4, 8, 0x7FFFFFFF);
  DrawQuad(4, 0, 8, 8, 0x80FFFFFF);
  d_->EndScene();
  Image img = fixture_.Read();
  EXPECT_EQ(0xFF000000u, img.At(1, 1));
  // The quad's alpha of 0x80 does not show in the result, because the back buffer is X8R8G8B8 and
  // reads back as opaque.
  EXPECT_EQ(0xFFFFFFFFu, img.At(6, 1));
  SafeRelease(vs);
  SafeRelease(ps);
}

// One program pair drawn with the test off, on and ALWAYS in turn within a
// scene (the device links the pixel program with and without its alpha test
// and swaps between them); a program that discards on its own still does so
// with the test off.
TEST_F(GlDeviceTest, AlphaTestFollowsItsStateFromDrawToDraw) {
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  PixelShader* cut = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("colour_vs", kColourVs, &vs));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("colour_ps", kColourPs, &ps));
  ASSERT_EQ(D3D_OK,
            d_->CreatePixelShaderFromSource(
                "cut_ps", "in vec4 vColour;\nvoid main() { if (vColour.r < 0.5) discard; oC0 = vColour; }\n",
                &cut));
  struct Case {
    const char* what;
    PixelShader* program;
    DWORD enable, func;
    D3DCOLOR colour;
    // Each row changes the pixel program, the switch or the comparison against the one before, so
    // a setting left over from the previous draw gives a wrong picture. The two ALWAYS and NEVER
    // rows use alphas that GREATEREQUAL would decide the other way.
    bool drawn;
  } cases[] = {
      {"test off, alpha below", ps, 0, D3DCMP_GREATEREQUAL, 0x7FFFFFFF, true},
      {"test on, alpha below", ps, 1, D3DCMP_GREATEREQUAL, 0x7FFFFFFF, false},
      {"test off again", ps, 0, D3DCMP_GREATEREQUAL, 0x7FFFFFFF, true},
      {"test on, ALWAYS", ps, 1, D3DCMP_ALWAYS, 0x00FFFFFF, true},
      {"test on, NEVER", ps, 1, D3DCMP_NEVER, 0xFFFFFFFF, false},
      {"own discard, test off", cut, 0, D3DCMP_GREATEREQUAL, 0xFF00FFFF, false},
      {"own discard, test off, kept", cut, 0, D3DCMP_GREATEREQUAL, 0xFFFFFFFF, true},
  };
  d_->BeginScene();
  d_->SetVertexShader(vs);
  d_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  int x = 0;
  for (const Case& c : cases) {
    d_->SetPixelShader(c.program);
    d_->SetRenderState(D3DRS_ALPHATESTENABLE, c.enable);
    d_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    // Clearing before each case leaves black wherever the quad is rejected, so no earlier white
    // can be taken for a drawn one.
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    DrawQuad(0, 0, float(kSize), float(kSize), c.colour);
    // The scene is closed for reading and opened again for the next case; the last one opened is
    // closed after the loop.
    d_->EndScene();
    // Only red, green and blue are compared. A rejected quad leaves the black of the clear, which
    // is 0 without the alpha.
    const uint32_t expected = c.drawn ? (c.colour & 0x00FFFFFFu) : 0;
    EXPECT_EQ(expected, fixture_.Read().At(x, 1) & 0x00FFFFFFu) << c.what;
    d_->BeginScene();
    // The quad covers the whole target, so any pixel serves. The column simply moves along with
    // the cases.
    x = (x + 1) % kSize;
  }
  d_->EndScene();
  SafeRelease(vs);
  SafeRelease(ps);
  SafeRelease(cut);
}

// Separate alpha blending: the colour blends by the source's alpha while
// the target's alpha keeps the larger of the two (what the minimap's
// target collects as its coverage).
TEST_F(GlDeviceTest, SeparateAlphaBlendKeepsTheLargerAlpha) {
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("colour_vs", kColourVs, &vs));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("colour_ps", kColourPs, &ps));
  Texture* texture = nullptr;
  // The test needs a target that stores alpha, which the X8R8G8B8 back buffer does not.
  ASSERT_EQ(D3D_OK, d_->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &texture));
  Surface* target = nullptr;
  texture->GetSurfaceLevel(0, &target);
  Surface* back = nullptr;
  d_->GetRenderTarget(0, &back);
  d_->SetRenderTarget(0, target);
  d_->BeginScene();
  // The target starts as black with alpha 0x80, which lies between the alphas of the two quads.
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80000000, 1, 0);
  d_->SetVertexShader(vs);
  d_->SetPixelShader(ps);
  d_->SetRenderState(D3DRS_ZENABLE, 0);
  d_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
  d_->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
  d_->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
  // The maximum ignores the two blend factors. On the left it gives max(0x40, 0x80) = 0x80. If
  // alpha were blended like the colour, the result would be about 0x70 instead.
  d_->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX);
  DrawQuad(0, 0, 4, 8, 0x40FF0000);  // weaker than the target's alpha
  DrawQuad(4, 0, 8, 8, 0xC000FF00);  // stronger
  d_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
  d_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  d_->EndScene();
  d_->SetRenderTarget(0, back);
  const Image img = fixture_.Read(target);
  const uint32_t left = img.At(1, 1), right = img.At(6, 1);
  EXPECT_EQ(Channel(left, 24), 0x80) << std::hex << left;
  // Red is 255 * 0x40 / 255 over black, so the colour shows the source's own alpha. On the right,
  // green shows 0xC0 for the same reason.
  EXPECT_NEAR(Channel(left, 16), 0x40, 1) << std::hex << left;
  EXPECT_EQ(Channel(right, 24), 0xC0) << std::hex << right;
  EXPECT_NEAR(Channel(right, 8), 0xC0, 1) << std::hex << right;
  SafeRelease(back);
  SafeRelease(target);
  SafeRelease(texture);
  SafeRelease(vs);
  SafeRelease(ps);
}

// Red is presented, then blue is drawn and not presented. The front buffer must still give red
// while the back buffer already holds blue, so the two cannot share one image.
TEST_F(GlDeviceTest, FrontBufferHoldsTheLastPresentedPicture) {
  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  d_->EndScene();
  ASSERT_EQ(D3D_OK, d_->Present(nullptr, nullptr, nullptr, nullptr));
  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  d_->EndScene();
  Surface* shot = nullptr;
  // Direct3D 9 delivers the front buffer into an A8R8G8B8 surface in system memory.
  ASSERT_EQ(D3D_OK, d_->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &shot));
  ASSERT_EQ(D3D_OK, d_->GetFrontBufferData(0, shot));
  EXPECT_EQ(0xFFFF0000u, render_test::ImageFromSurface(shot).At(3, 3));
  EXPECT_EQ(0xFF0000FFu, fixture_.Read().At(3, 3));
  SafeRelease(shot);
}

TEST_F(GlDeviceTest, StretchRectScalesBetweenTargets) {
  Surface* small = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateRenderTarget(2, 2, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &small));
  ASSERT_EQ(D3D_OK, d_->ColorFill(small, nullptr, 0xFF00FF00));
  // The right and bottom edges of a RECT are exclusive, so this is the single texel (0, 0).
  RECT corner{0, 0, 1, 1};
  ASSERT_EQ(D3D_OK, d_->ColorFill(small, &corner, 0xFFFF0000));
  Surface* back = nullptr;
  d_->GetBackBuffer(0, 0, 0, &back);
  // Each of the 2 x 2 texels grows to 4 x 4 pixels, and point filtering keeps their borders sharp.
  // If the copy were turned upside down, red would appear at (1, 6) instead of (1, 1).
  ASSERT_EQ(D3D_OK, d_->StretchRect(small, nullptr, back, nullptr, D3DTEXF_POINT));
  Image img = fixture_.Read();
  EXPECT_EQ(0xFFFF0000u, img.At(1, 1));  // the top-left texel fills the top-left quarter
  EXPECT_EQ(0xFF00FF00u, img.At(6, 1));
  EXPECT_EQ(0xFF00FF00u, img.At(1, 6));
  SafeRelease(back);
  SafeRelease(small);
}

}  // namespace

namespace {

TEST_F(GlDeviceTest, MultisampledTargetResolvesThroughStretchRect) {
  DWORD levels = 0;
  // Where the driver offers no four-sample target the test is skipped and does not count as a
  // failure.
  if (FAILED(d_->CheckDeviceMultiSampleType(D3DFMT_A16B16G16R16F, D3DMULTISAMPLE_4_SAMPLES, &levels)))
    GTEST_SKIP() << "no 4x multisampling here";
  // A multisampled surface cannot be bound as a texture in Direct3D 9. It has to be resolved into
  // a single-sampled one of the same size and format before a shader can read it.
  Surface* ms = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateRenderTarget(8, 8, D3DFMT_A16B16G16R16F, D3DMULTISAMPLE_4_SAMPLES, 0, 0, &ms));
  Texture* scene = nullptr;
  ASSERT_EQ(D3D_OK,
            d_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &scene));
  Surface *resolved = nullptr, *back = nullptr, *depth = nullptr;
  scene->GetSurfaceLevel(0, &resolved);
  d_->GetRenderTarget(0, &back);
  d_->GetDepthStencilSurface(&depth);
  d_->SetRenderTarget(0, ms);
  d_->SetDepthStencilSurface(nullptr);  // the single-sampled depth buffer does not fit
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  ASSERT_EQ(D3D_OK, d_->StretchRect(ms, nullptr, resolved, nullptr, D3DTEXF_NONE));
  // The back buffer and its depth surface go back together, so that their sizes and sample counts
  // agree again for the draw that shows the result.
  d_->SetRenderTarget(0, back);
  d_->SetDepthStencilSurface(depth);
  d_->BeginScene();
  d_->SetVertexShader(textured_vs_);
  d_->SetPixelShader(textured_ps_);
  d_->SetTexture(0, scene);
  PointSampling();
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  d_->EndScene();
  EXPECT_EQ(0xFF00FF00u, fixture_.Read().At(5, 5));
  d_->SetTexture(0, nullptr);
  for (Unknown* u : std::initializer_list<Unknown*>{back, depth, resolved, scene, ms}) u->Release();
}

// A pass into a multisampled A8R8G8B8 target with a multisampled depth
// surface of its own and colour writes limited to red, green and blue: the
// depth test keeps the nearer quad, the alpha of the clear stays, and the
// resolve brings it into a texture of the same size.
TEST_F(GlDeviceTest, MultisampledPassWithItsOwnDepthAndColourMaskResolvesIntoATexture) {
  DWORD levels = 0;
  if (FAILED(d_->CheckDeviceMultiSampleType(D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, &levels)))
    GTEST_SKIP() << "no 4x multisampling here";
  Texture* picture = nullptr;
  ASSERT_EQ(D3D_OK,
            d_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &picture));
  Surface *resolve = nullptr, *ms = nullptr, *msDepth = nullptr, *back = nullptr, *depth = nullptr;
  picture->GetSurfaceLevel(0, &resolve);
  ASSERT_EQ(D3D_OK, d_->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, 0, &ms));
  // The depth surface has the same four samples as the colour target, as the two have to match
  // while they are bound together.
  ASSERT_EQ(D3D_OK,
            d_->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES, 0, 1, &msDepth));
  d_->GetRenderTarget(0, &back);
  d_->GetDepthStencilSurface(&depth);
  VertexShader* depthVs = nullptr;
  PixelShader* colourPs = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("depth_vs", R"(
#include "test/screen2d.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
out vec4 vColour;
void main() { gl_Position = ProjectScreen(vec3(inPos.xy, 0.0)); gl_Position.z = inPos.z; vColour = inColour; }
)",
                                                     &depthVs));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("colour", kColourPs, &colourPs));
  d_->BeginScene();
  d_->SetRenderTarget(0, ms);
  d_->SetDepthStencilSurface(msDepth);
  // The clear still writes alpha 0xFF because the colour mask is set only after it. That is the
  // alpha expected at the end.
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  d_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  d_->SetRenderState(D3DRS_COLORWRITEENABLE,
                     D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
  d_->SetVertexShader(depthVs);
  d_->SetPixelShader(colourPs);
  d_->SetVertexDeclaration(decl_);
  // DrawQuad always draws at depth 0, so this lambda builds the vertices with a depth of its own.
  auto quad = [&](float z, D3DCOLOR colour) {
    QuadVertex v[4] = {
        {0, 0, z, colour, 0, 0}, {8, 0, z, colour, 0, 0}, {8, 8, z, colour, 0, 0}, {0, 8, z, colour, 0, 0}};
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(QuadVertex));
  };
  // The nearer quad is drawn first. Without a working depth test the green one, drawn last, would
  // cover it.
  quad(0.4f, 0x00FF0000);  // red, alpha 0: the alpha is not written
  quad(0.6f, 0xFF00FF00);  // green behind it
  d_->EndScene();
  // The mask and the depth test stay on the device until changed, so they are put back along with
  // the targets.
  d_->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
  d_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d_->SetRenderTarget(0, back);
  d_->SetDepthStencilSurface(depth);
  ASSERT_EQ(D3D_OK, d_->StretchRect(ms, nullptr, resolve, nullptr, D3DTEXF_NONE));
  Surface* copy = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy));
  // GetRenderTargetData needs a system memory surface of the same size and format, so the resolved
  // picture is read through a copy.
  ASSERT_EQ(D3D_OK, d_->GetRenderTargetData(resolve, copy));
  // Red from the nearer quad and alpha 0xFF from the clear. Had the mask let the quad's alpha
  // through, this would be 0x00FF0000.
  EXPECT_EQ(render_test::ImageFromSurface(copy).At(4, 4), 0xFFFF0000u);
  for (Unknown* u :
       std::initializer_list<Unknown*>{copy, back, depth, msDepth, ms, resolve, picture, depthVs, colourPs})
    u->Release();
}

TEST_F(GlDeviceTest, ScreenshotOfTheBackBufferIsWritten) {
  testsupport::TempDir dir;
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1, 0);
  Surface* back = nullptr;
  d_->GetBackBuffer(0, 0, 0, &back);
  std::string path = dir.str() + "/shot.tga";
  ASSERT_EQ(D3D_OK, D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_TGA, back, nullptr, nullptr));
  back->Release();
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  // 18 bytes of header and 8 * 8 * 3 = 192 bytes of pixels, 210 in all.
  ASSERT_EQ(18u + kSize * kSize * 3, bytes.size());  // X8R8G8B8: 24 bits
  // Bytes are stored blue, green, red. All pixels have the same colour, so the order of the rows
  // does not matter.
  EXPECT_EQ(0x30, bytes[18]);
  EXPECT_EQ(0x20, bytes[19]);
  EXPECT_EQ(0x10, bytes[20]);
}

}  // namespace

namespace {

// Direction of the centre of texel (r, c) of a cube face of edge n, by
// Direct3D's face conventions (u across the row, v down the face).
const char* kCubeDirection = R"(
vec3 TexelDirection(int face, float r, float c, float n) {
  float u = (c - (n - 1.0) / 2.0) / (n / 2.0), v = (r - (n - 1.0) / 2.0) / (n / 2.0);
  if (face == 0) return vec3(1.0, -v, -u);
  if (face == 1) return vec3(-1.0, -v, u);
  if (face == 2) return vec3(u, 1.0, v);
  if (face == 3) return vec3(u, -1.0, -v);
  if (face == 4) return vec3(u, -v, 1.0);
  return vec3(-u, -v, -1.0);
}
)";

// Draws into a 16 x 6 target: pixel (4r + c, face) samples the cube on
// sampler 0 in the direction of texel (r, c) of that face of an edge-4 cube.
Image SampleCubeTexels(Device* d, BaseTexture* cube) {
  // Pixel (9, 2) stands for face 2, row 9 / 4 = 2, column 9 % 4 = 1. TexelDirection then has u =
  // (1 - 1.5) / 2 = -0.25 and v = (2 - 1.5) / 2 = 0.25 and returns (-0.25, 1, 0.25). The callers
  // read the face number as the image row, so row n of the target must be the one with
  // gl_FragCoord.y between n and n + 1.
  std::string ps_source = std::string("uniform samplerCube s0;\n") + kCubeDirection + R"(
void main() {
  int x = int(gl_FragCoord.x), face = int(gl_FragCoord.y);
  oC0 = texture(s0, TexelDirection(face, float(x / 4), float(x % 4), 4.0));
}
)";
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  // EXPECT is used throughout, because googletest's ASSERT macros can only return from functions
  // without a result.
  EXPECT_EQ(D3D_OK, d->CreateVertexShaderFromSource("cube_vs", kColourVs, &vs));
  EXPECT_EQ(D3D_OK, d->CreatePixelShaderFromSource("cube_ps", ps_source.c_str(), &ps));
  Texture* target = nullptr;
  EXPECT_EQ(D3D_OK,
            d->CreateTexture(16, 6, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target));
  Surface *surface = nullptr, *back = nullptr, *depth = nullptr;
  target->GetSurfaceLevel(0, &surface);
  d->GetRenderTarget(0, &back);
  d->GetDepthStencilSurface(&depth);
  d->SetRenderTarget(0, surface);
  d->SetDepthStencilSurface(nullptr);  // smaller than the target
  // The same matrix as in SetPixelProjection, for 16 x 6. It overwrites vertex constants c0 to c3
  // and is not put back, so a test that draws after this call has to set its own projection again.
  float c[16] = {2.0f / 16, 0, 0, -1.0f - 1.0f / 16, 0, -2.0f / 6, 0, 1.0f + 1.0f / 6, 0, 0, 1, 0, 0,
                 0,         0, 1};
  d->SetVertexShaderConstantF(0, c, 4);
  // Point filters let each direction return exactly one stored texel, which the callers compare
  // without tolerance.
  for (DWORD s : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER})
    d->SetSamplerState(0, D3DSAMPLERSTATETYPE(s), D3DTEXF_POINT);
  d->BeginScene();
  d->SetVertexShader(vs);
  d->SetPixelShader(ps);
  d->SetTexture(0, cube);
  QuadVertex v[4] = {{0, 0, 0, 0xFFFFFFFF, 0, 0},
                     {16, 0, 0, 0xFFFFFFFF, 0, 0},
                     {16, 6, 0, 0xFFFFFFFF, 0, 0},
                     {0, 6, 0, 0xFFFFFFFF, 0, 0}};
  VertexDeclaration* decl = nullptr;
  d->CreateVertexDeclaration(kQuadDecl, &decl);
  d->SetVertexDeclaration(decl);
  EXPECT_EQ(D3D_OK, d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(QuadVertex)));
  d->EndScene();
  d->SetTexture(0, nullptr);
  d->SetVertexDeclaration(nullptr);
  // The caller's target and depth surface are bound again before the result is read, so the cube
  // tests find the device's targets as they left them.
  d->SetRenderTarget(0, back);
  d->SetDepthStencilSurface(depth);
  // Read the target through a system-memory copy.
  Surface* copy = nullptr;
  EXPECT_EQ(D3D_OK, d->CreateOffscreenPlainSurface(16, 6, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy));
  EXPECT_EQ(D3D_OK, d->GetRenderTargetData(surface, copy));
  Image img = render_test::ImageFromSurface(copy);
  for (Unknown* u : std::initializer_list<Unknown*>{copy, back, depth, surface, target, decl, vs, ps})
    u->Release();
  return img;
}

// A cube filled face by face through LockRect, as Direct3D code fills one,
// samples each texel in the direction Direct3D gives it.
TEST_F(GlDeviceTest, CubeFacesLockedAsDirect3DSampleInItsDirections) {
  CubeTexture* cube = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube));
  // Face, row and column each have a colour channel of their own: red 10 to 210, green and blue 20
  // to 200. A wrong texel therefore tells in the failure message where it was read from.
  auto texel = [](int face, int r, int c) {
    return 0xFF000000u | uint32_t(face * 40 + 10) << 16 | uint32_t(r * 60 + 20) << 8 | uint32_t(c * 60 + 20);
  };
  for (int face = 0; face < 6; ++face) {
    D3DLOCKED_RECT lr;
    // Rows are found by the pitch that the lock returns, which need not be four texels of four
    // bytes.
    ASSERT_EQ(D3D_OK, cube->LockRect(D3DCUBEMAP_FACES(face), 0, &lr, nullptr, 0));
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + r * lr.Pitch)[c] = texel(face, r, c);
    cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
  }
  Image img = SampleCubeTexels(d_, cube);
  for (int face = 0; face < 6; ++face)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(texel(face, r, c), img.At(r * 4 + c, face))
            << "face " << face << " row " << r << " col " << c;
  cube->Release();
}

// A cube face drawn into as a render target keeps Direct3D's orientation:
// its top-left texels are the ones the face's top-left direction finds.
TEST_F(GlDeviceTest, CubeFaceTargetsKeepTheirOrientation) {
  CubeTexture* cube = nullptr;
  ASSERT_EQ(D3D_OK,
            d_->CreateCubeTexture(4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube));
  Surface* back = nullptr;
  d_->GetRenderTarget(0, &back);
  for (int face = 0; face < 6; ++face) {
    Surface* s = nullptr;
    ASSERT_EQ(D3D_OK, cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &s));
    d_->SetRenderTarget(0, s);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | uint32_t(face * 40 + 10) << 16, 1, 0);
    RECT top_left{0, 0, 1, 1};
    // Only texel (0, 0) of each face gets the blue mark. On a face that is mirrored or upside down
    // the mark turns up in another corner, and the red value tells the faces apart.
    d_->Clear(1, &top_left, D3DCLEAR_TARGET, 0xFF0000FFu | uint32_t(face * 40 + 10) << 16, 1, 0);
    s->Release();
  }
  // The last face must stop being the render target before the cube is sampled.
  d_->SetRenderTarget(0, back);
  Image img = SampleCubeTexels(d_, cube);
  for (int face = 0; face < 6; ++face)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        // The blue mark is expected at row 0, column 0 of each face and nowhere else.
        uint32_t want = 0xFF000000u | uint32_t(face * 40 + 10) << 16 | (r == 0 && c == 0 ? 0xFFu : 0u);
        EXPECT_EQ(want, img.At(r * 4 + c, face)) << "face " << face << " row " << r << " col " << c;
      }
  for (Unknown* u : std::initializer_list<Unknown*>{back, cube}) u->Release();
}

}  // namespace

namespace {

// UpdateTexture takes effect at once: what is drawn into the target later
// stays, and the copy shows where nothing was drawn over it.
TEST_F(GlDeviceTest, UpdatedTargetTextureKeepsWhatIsDrawnIntoItLater) {
  Texture *staging = nullptr, *target = nullptr;
  // UpdateTexture copies from system memory to the default pool, which is why the two textures are
  // created in different pools.
  ASSERT_EQ(D3D_OK, d_->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging));
  ASSERT_EQ(D3D_OK, d_->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &target));
  D3DLOCKED_RECT lr;
  ASSERT_EQ(D3D_OK, staging->LockRect(0, &lr, nullptr, 0));
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFF0000FF;
  staging->UnlockRect(0);
  Surface *surface = nullptr, *back = nullptr;
  target->GetSurfaceLevel(0, &surface);
  d_->GetRenderTarget(0, &back);

  // Draws the target texture over the whole back buffer and reads it. The back buffer is the
  // render target afterwards, so the test binds the texture's surface again before it draws into
  // it.
  auto show = [&] {
    d_->SetRenderTarget(0, back);
    d_->BeginScene();
    d_->SetVertexShader(textured_vs_);
    d_->SetPixelShader(textured_ps_);
    d_->SetTexture(0, target);
    PointSampling();
    DrawQuad(0, 0, kSize, kSize, 0xFFFFFFFF);
    d_->EndScene();
    d_->SetTexture(0, nullptr);
    return fixture_.Read();
  };
  ASSERT_EQ(D3D_OK, d_->UpdateTexture(staging, target));
  EXPECT_EQ(0xFF0000FFu, show().At(3, 3));

  // The copy is followed at once by a clear of the left half, with nothing sampled in between. If
  // the copy were put off until the texture is next used, its blue would cover the red.
  ASSERT_EQ(D3D_OK, d_->UpdateTexture(staging, target));
  d_->SetRenderTarget(0, surface);
  RECT left{0, 0, kSize / 2, kSize};
  d_->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  Image img = show();
  EXPECT_EQ(0xFFFF0000u, img.At(1, 3));  // drawn after the copy
  EXPECT_EQ(0xFF0000FFu, img.At(6, 3));  // the copy

  // The same with the copy made on the loader's thread.
  d_->SetRenderTarget(0, surface);
  // Green marks the old contents. Blue on the right later proves that the copy from the other
  // thread arrived, and red on the left that it took effect before the clear.
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  // The join fixes the order: the copy call has returned before the next clear is made.
  std::thread([&] { EXPECT_EQ(D3D_OK, d_->UpdateTexture(staging, target)); }).join();
  d_->SetRenderTarget(0, surface);
  d_->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  img = show();
  EXPECT_EQ(0xFFFF0000u, img.At(1, 3));
  EXPECT_EQ(0xFF0000FFu, img.At(6, 3));
  for (Unknown* u : std::initializer_list<Unknown*>{back, surface, target, staging}) u->Release();
}

}  // namespace

namespace {

// The renderer's append pattern on a dynamic buffer: the first lock of a
// frame discards, later ones add behind what was written without touching it,
// and a draw made before a discard keeps what it drew.
TEST_F(GlDeviceTest, DynamicBufferDiscardThenAppendKeepsEarlierVertices) {
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexShaderFromSource("colour_vs", kColourVs, &vs));
  ASSERT_EQ(D3D_OK, d_->CreatePixelShaderFromSource("colour_ps", kColourPs, &ps));
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(D3D_OK, d_->CreateVertexBuffer(64 * sizeof(QuadVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                           D3DPOOL_DEFAULT, &vb));
  // Locks the whole buffer and writes a 2 x 2 square as four vertices from vertex number first on.
  // With D3DLOCK_NOOVERWRITE the caller promises to leave alone the vertices already written, so
  // first must lie behind them.
  auto write = [&](DWORD flags, int first, float x0, float y0, D3DCOLOR colour) {
    void* p = nullptr;
    ASSERT_EQ(D3D_OK, vb->Lock(0, 0, &p, flags));
    QuadVertex* v = static_cast<QuadVertex*>(p) + first;
    v[0] = {x0, y0, 0, colour, 0, 0};
    v[1] = {x0 + 2, y0, 0, colour, 0, 0};
    v[2] = {x0 + 2, y0 + 2, 0, colour, 0, 0};
    v[3] = {x0, y0 + 2, 0, colour, 0, 0};
    vb->Unlock();
  };
  d_->BeginScene();
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  d_->SetVertexShader(vs);
  d_->SetPixelShader(ps);
  d_->SetVertexDeclaration(decl_);
  d_->SetStreamSource(0, vb, 0, sizeof(QuadVertex));
  // The red square takes vertices 0 to 3 and the green one 4 to 7. Both are written before the
  // first draw, so the second lock must not lose the vertices of the first.
  write(D3DLOCK_DISCARD, 0, 0, 0, 0xFFFF0000);
  write(D3DLOCK_NOOVERWRITE, 4, 4, 0, 0xFF00FF00);
  // Two fan triangles use four vertices, so the start vertices 0 and 4 select one square each.
  ASSERT_EQ(D3D_OK, d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2));
  ASSERT_EQ(D3D_OK, d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 4, 2));
  // The next frame's discard: a fresh store, the drawn quads stay.
  write(D3DLOCK_DISCARD, 0, 0, 4, 0xFF0000FF);
  // The blue square took over vertices 0 to 3. If the discard had reused the memory of the earlier
  // draw while that was still waiting, the red square would be missing from the top left.
  ASSERT_EQ(D3D_OK, d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2));
  d_->EndScene();
  d_->SetStreamSource(0, nullptr, 0, 0);
  Image img = fixture_.Read();
  EXPECT_EQ(0xFFFF0000u, img.At(1, 1));
  EXPECT_EQ(0xFF00FF00u, img.At(5, 1));
  EXPECT_EQ(0xFF0000FFu, img.At(1, 5));
  EXPECT_EQ(0xFF000000u, img.At(5, 5));
  // Only the green square was written with D3DLOCK_NOOVERWRITE. The counters are not reset in this
  // test, so the setup must not take such a lock either.
  EXPECT_EQ(1u, d_->stats().nooverwrite_locks);
  for (Unknown* u : std::initializer_list<Unknown*>{vb, vs, ps}) u->Release();
}

}  // namespace
