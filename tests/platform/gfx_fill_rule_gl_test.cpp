// Quads whose edges lie exactly on pixel centres (every clip-space quad from
// -1 to 1 under Direct3D 9's pixel-centre convention) cover their top row and
// left column, and two quads meeting on a pixel-centre line share none of it.

#include <gtest/gtest.h>

#include "platform/gfx/device.h"
#include "support/render_test.h"

using namespace platform::gfx;

namespace {

struct Vertex {
  float x, y, z;
  D3DCOLOR colour;
};

const D3DVERTEXELEMENT9 kDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};
const char* kVs = R"(
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
out vec4 vColour;
void main() { gl_Position = vec4(inPos, 1.0); vColour = inColour; }
)";
const char* kPs = "in vec4 vColour;\nvoid main() { oC0 = vColour; }\n";

TEST(GlFillRule, ClipSpaceQuadsCoverEveryPixelOnce) {
  render_test::GlDeviceFixture fixture;
  std::string why;
  ASSERT_TRUE(fixture.Init(8, 8, D3DFMT_UNKNOWN, &why)) << why;
  Device* d = fixture.device();
  VertexDeclaration* decl = nullptr;
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  ASSERT_EQ(D3D_OK, d->CreateVertexDeclaration(kDecl, &decl));
  ASSERT_EQ(D3D_OK, d->CreateVertexShaderFromSource("fill_vs", kVs, &vs));
  ASSERT_EQ(D3D_OK, d->CreatePixelShaderFromSource("fill_ps", kPs, &ps));
  d->SetVertexDeclaration(decl);
  d->SetVertexShader(vs);
  d->SetPixelShader(ps);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->BeginScene();
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  // Upper half and lower half meet at clip y = 0, the centre line of row 4.
  auto quad = [&](float top, float bottom, D3DCOLOR c) {
    Vertex v[4] = {{-1, top, 0, c}, {1, top, 0, c}, {-1, bottom, 0, c}, {1, bottom, 0, c}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
  };
  quad(1, 0, 0xFF400000u);
  quad(0, -1, 0xFF004000u);
  d->EndScene();
  render_test::Image img = fixture.Read();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Rows 0..3 from the upper quad, 4..7 from the lower one, none from both.
      uint32_t want = y < 4 ? 0x400000u : 0x004000u;
      EXPECT_EQ(img.At(x, y) & 0xFFFFFFu, want) << x << "," << y;
    }
  SafeRelease(decl);
  SafeRelease(vs);
  SafeRelease(ps);
}

}  // namespace
