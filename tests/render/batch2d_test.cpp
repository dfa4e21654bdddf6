// The 2D batch on the null device: projections, quads, meshes, rounded
// rectangles, state changes, flushing at capacity and the buffer exchange
// at present.
#include <algorithm>
#include <cmath>

#include "batch_fixture.h"
#include "render/frame.h"
#include "render/textures.h"

namespace {

using namespace batch_fixture;

void ExpectRegisters(const float (&want)[7][4], const char* what) {
  float got[7][4];
  DeviceD3D->GetVertexShaderConstantF(0, &got[0][0], 7);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(got[r][c], want[r][c]) << what << " c" << r << "." << c;
}

TEST_F(Batch2DTest, ProjectionsFromTheCurrentViewsHudList) {
  Set2DPixelProjection();
  const float px[7][4] = {{2.0f / 640, 0, 0, -1 - 1.0f / 640},
                          {0, -2.0f / 480, 0, 1 + 1.0f / 480},
                          {0, 0, 1, 0},
                          {0, 0, 0, 1},
                          {1, 0, 0, 0},
                          {0, 1, 0, 0},
                          {2.0f / 640, -2.0f / 480, 0, 0}};
  ExpectRegisters(px, "pixels");
  Set2DVirtualProjection();
  float virt[7][4];
  std::copy(&px[0][0], &px[0][0] + 28, &virt[0][0]);
  virt[0][0] = 2.0f / 800;  // HUD units across, the half pixel of the viewport
  virt[1][1] = -2.0f / 600;
  ExpectRegisters(virt, "HUD units");

  // A list without metrics yet (the front end before any race): the view's
  // viewport in pixels, for both.
  Views[0].ViewHud = HUDList{};
  Views[0].Viewport.Width = 320;
  Views[0].Viewport.Height = 200;
  Set2DVirtualProjection();
  float got[7][4];
  DeviceD3D->GetVertexShaderConstantF(0, &got[0][0], 7);
  EXPECT_FLOAT_EQ(got[0][0], 2.0f / 320);
  EXPECT_FLOAT_EQ(got[1][3], 1 + 1.0f / 200);
  EXPECT_FLOAT_EQ(got[6][1], -2.0f / 200);
}

TEST_F(Batch2DTest, QuadCornersAndMirroredCoordinates) {
  DrawQuad2D(0x80112233u, nullptr, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, true);
  DrawQuad2D(0x80112233u, nullptr, 30, 40, 10, 20, 0.1f, 0.2f, 0.3f, 0.4f, true);
  const std::vector<Vertex2D> v = Pending();
  ASSERT_EQ(v.size(), 8u);
  const float want[4][4] = {
      {10, 40, 0.1f, 0.4f}, {10, 20, 0.1f, 0.2f}, {30, 20, 0.3f, 0.2f}, {30, 40, 0.3f, 0.4f}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v[k].x, want[k][0]);
    EXPECT_EQ(v[k].y, want[k][1]);
    EXPECT_EQ(v[k].u, want[k][2]);
    EXPECT_EQ(v[k].v, want[k][3]);
    EXPECT_EQ(v[k].colour, 0x80112233u);
    EXPECT_EQ(v[k].z + v[k].dx + v[k].dy, 0.0f);
    // Reversed corners: the same quad with mirrored coordinates.
    EXPECT_EQ(v[4 + k].x, want[k][0]);
    EXPECT_EQ(v[4 + k].y, want[k][1]);
    EXPECT_FLOAT_EQ(v[4 + k].u, 0.4f - want[k][2]);
    EXPECT_FLOAT_EQ(v[4 + k].v, 0.6f - want[k][3]);
  }
  EXPECT_EQ(PendingIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  for (const Triangle& t : PendingTriangles()) EXPECT_GT(ScreenWinding(t), 0);
  EXPECT_TRUE(Null()->draws().empty());
  Flush2DBatch();
  ASSERT_EQ(Null()->draws().size(), 1u);
  EXPECT_EQ(Null()->draws()[0].primitives, 4u);
  EXPECT_FALSE(Batch2D.locked);
  EXPECT_FALSE(Batch2D.statesApplied);
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_ALPHABLENDENABLE], 0u);
}

TEST_F(Batch2DTest, ShadersStatesAndOneDrawPerTextureChange) {
  gfx::Texture* a = CreateSolidColorTexture(0xFFFF0000u);
  gfx::Texture* b = CreateSolidColorTexture(0xFF00FF00u);
  ShadowsFlag = true;
  DrawQuad2D(~0u, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true);
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_SRCBLEND], uint32_t(gfx::D3DBLEND_SRCALPHA));
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_DESTBLEND], uint32_t(gfx::D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_ZENABLE], 0u);
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_ZWRITEENABLE], 0u);
  DrawQuad2D(~0u, a, 0, 0, 1, 1, 0, 0, 1, 1, true);  // draws the colour quad
  DrawQuad2D(~0u, a, 2, 2, 3, 3, 0, 0, 1, 1, true);  // same texture: appended
  ShadowsFlag = false;
  DrawQuad2D(~0u, b, 0, 0, 1, 1, 0, 0, 1, 1, true);  // draws the two quads of a
  Set2DMaskTexture(a, 0, 0, 10, 20, 0.5f, 0, 1, 1);  // draws b's quad
  DrawQuad2D(~0u, b, 0, 0, 1, 1, 0, 0, 1, 1, false);

  const auto& d = Null()->draws();
  ASSERT_EQ(d.size(), 4u);
  const gfx::PixelShader* want[4] = {PixelShaders[45][0], PixelShaders[46][0], PixelShaders[46][1],
                                     PixelShaders[47][1]};
  const gfx::BaseTexture* tex[4] = {nullptr, a, b, b};
  const uint32_t prims[4] = {2, 4, 2, 2};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(d[k].indexed);
    EXPECT_EQ(d[k].declaration, VertexDecls[25]);
    EXPECT_EQ(d[k].vertex_shader, VertexShaders[37]);
    EXPECT_EQ(d[k].pixel_shader, want[k]);
    EXPECT_EQ(d[k].textures[0], tex[k]);
    EXPECT_EQ(d[k].primitives, prims[k]);
  }
  EXPECT_EQ(d[3].textures[1], a);
  // The mask maps x 0..10 onto u 0.5..1 and y 0..20 onto v 0..1.
  float mask[2][4];
  DeviceD3D->GetVertexShaderConstantF(4, &mask[0][0], 2);
  EXPECT_FLOAT_EQ(mask[0][0], 0.05f);
  EXPECT_FLOAT_EQ(mask[0][3], 0.5f);
  EXPECT_FLOAT_EQ(mask[1][1], 0.05f);
  EXPECT_FLOAT_EQ(mask[1][3], 0.0f);
  // Unbinding it: identity rows, sampler 1 empty; a second unbind does nothing.
  Set2DMaskTexture(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
  DeviceD3D->GetVertexShaderConstantF(4, &mask[0][0], 2);
  EXPECT_EQ(mask[0][0], 1.0f);
  EXPECT_EQ(mask[0][3], 0.0f);
  EXPECT_EQ(Batch2D.maskTexture, nullptr);
  DeviceD3D->ResetStats();
  Set2DMaskTexture(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(DeviceD3D->stats().constant_sets, 0u);
  ReleaseTexture(a);
  ReleaseTexture(b);
}

TEST_F(Batch2DTest, FullBuffersDrawAndStartAgainFromEmpty) {
  constexpr uint32_t kQuads = k2DBatchVertexCount / 4;  // exactly fills the vertices
  for (uint32_t q = 0; q < kQuads; ++q) DrawQuad2D(~0u, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true);
  EXPECT_EQ(Batch2D.vertexEnd, k2DBatchVertexCount);
  EXPECT_TRUE(Null()->draws().empty());
  EXPECT_EQ(DeviceD3D->stats().discard_locks, 2u);  // vertex and index buffer, once
  DrawQuad2D(~0u, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true);
  ASSERT_EQ(Null()->draws().size(), 1u);
  EXPECT_EQ(Null()->draws()[0].primitives, 2 * kQuads);
  EXPECT_EQ(Batch2D.vertexStart, 0u);
  EXPECT_EQ(Batch2D.vertexEnd, 4u);
  EXPECT_EQ(PendingIndices()[0], 0);
  EXPECT_EQ(DeviceD3D->stats().discard_locks, 4u);
  // Once drawn mid-frame, the next piece appends without overwriting.
  Flush2DBatch();
  DrawQuad2D(~0u, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, false);
  EXPECT_EQ(DeviceD3D->stats().nooverwrite_locks, 2u);
  EXPECT_EQ(Null()->draws().back().start, 6u);

  // More than the buffers hold at once is refused.
  EXPECT_FALSE(Reserve2DBatch(k2DBatchVertexCount + 1, 3));
  EXPECT_FALSE(Reserve2DBatch(3, k2DBatchIndexCount + 1));
  EXPECT_NE(log_.find("do not fit the 2D batch"), std::string::npos);
  EXPECT_TRUE(Reserve2DBatch(k2DBatchVertexCount, k2DBatchIndexCount));
}

TEST_F(Batch2DTest, PresentExchangesTheBufferPairsWithoutDrawing) {
  gfx::VertexBuffer* first = Batch2D.vertexBuffers[0];
  gfx::VertexBuffer* second = Batch2D.vertexBuffers[1];
  ASSERT_NE(first, second);
  DrawQuad2D(~0u, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true);
  BeginSceneFrame();
  EndSceneAndPresent();
  EXPECT_TRUE(Null()->draws().empty());
  EXPECT_EQ(Batch2D.vertexBuffers[0], second);
  EXPECT_EQ(Batch2D.vertexBuffers[1], first);
  EXPECT_FALSE(Batch2D.locked);
  EXPECT_FALSE(Batch2D.statesApplied);
  EXPECT_EQ(Batch2D.vertexEnd + Batch2D.indexEnd, 0u);
  DeviceD3D->ResetStats();
  BeginSceneFrame();
  DrawQuad2D(~0u, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, false);  // the next frame starts with a discard
  EXPECT_EQ(DeviceD3D->stats().discard_locks, 2u);
  EXPECT_EQ(Null()->draws().size(), 1u);

  // The frame's end unbinds every stage; a mask still set is bound again.
  gfx::Texture* mask = CreateSolidColorTexture(~0u);
  Set2DMaskTexture(mask, 0, 0, 1, 1, 0, 0, 1, 1);
  EndSceneAndPresent();
  BeginSceneFrame();
  DrawQuad2D(~0u, mask, 0, 0, 1, 1, 0, 0, 1, 1, false);
  EXPECT_EQ(Null()->draws().back().textures[1], mask);
  EXPECT_EQ(Null()->draws().back().pixel_shader, PixelShaders[47][1]);
  Set2DMaskTexture(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
  ReleaseTexture(mask);
}

TEST_F(Batch2DTest, BatchDrawsNothingWithoutBuffers) {
  Release2DBatchBuffers();
  EXPECT_FALSE(Bind2DTexture(nullptr));
  DrawQuad2D(~0u, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, false);
  DrawRoundedRect2D(0, 0, 10, 10, 15, 2, 1, 4, ~0u, false);
  EXPECT_TRUE(Null()->draws().empty());
}

TEST_F(Batch2DTest, MeshIndicesAreRelativeAndCompletedToWholeTriangles) {
  struct Case {
    uint32_t indices, written;
  };
  // Partial triangles are completed; an odd count gets one degenerate
  // triangle more.
  const Case cases[] = {{6, 6}, {3, 6}, {9, 12}, {4, 6}, {5, 6}, {7, 12}, {1, 6}};
  Vertex2D mesh[5] = {};
  for (int k = 0; k < 5; ++k) mesh[k].x = float(k);
  const uint16_t idx[9] = {0, 1, 2, 2, 3, 4, 4, 3, 1};
  DrawQuad2D(~0u, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true);  // the mesh starts at vertex 4
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indices);
    const uint32_t before = Batch2D.indexEnd;
    DrawMesh2D(mesh, nullptr, idx, 5, c.indices, true);
    ASSERT_EQ(Batch2D.indexEnd - before, c.written);
    const uint16_t first = uint16_t(Batch2D.vertexEnd - 5);
    for (uint32_t k = 0; k < c.written; ++k)
      EXPECT_EQ(Batch2D.indices[before + k], idx[std::min(k, c.indices - 1)] + first);
  }
  EXPECT_EQ(Batch2D.vertices[4 + 3].x, 3.0f);
}

// ---- Rounded rectangles ------------------------------------------------------

struct Bounds {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Bounds Extent(const std::vector<Triangle>& tris) {
  Bounds b;
  for (const Triangle& t : tris)
    for (const Vertex2D& v : t) {
      b.x0 = std::min(b.x0, v.x), b.x1 = std::max(b.x1, v.x);
      b.y0 = std::min(b.y0, v.y), b.y1 = std::max(b.y1, v.y);
    }
  return b;
}

TEST_F(Batch2DTest, RoundedRectangleShrinksRadiusThenFringeToFit) {
  struct Case {
    const char* name;
    float x0, y0, x1, y1;
    uint32_t edges;
    float r, f;
    int g;
    uint32_t vertices, indices;
    float innerHeight;  // of the inner rectangle (vertices 0 and 1)
    int degenerate;     // triangles of no area: a flat inner rectangle, odd segment counts
  };
  const Case cases[] = {
      // 8 high: radius 2 and fringe 2 about an inner rectangle of height 0.
      {"flat bar", 0, 0, 100, 8, 15, 10, 2, 8, 4 + 4 * 4 + 4 * 14, 6 + 4 * 12 + 4 * 72, 0, 10},
      // 2 high: no radius, fringe 1.
      {"thin bar", 0, 0, 100, 2, 15, 10, 2, 8, 4 + 4 * 2 + 4 * 7, 6 + 4 * 6 + 4 * 24, 0, 6},
      // Odd segment counts begin each corner with a degenerate triangle.
      {"three segments", 0, 0, 60, 40, 15, 6, 2, 3, 4 + 16 + 4 * 4, 6 + 48 + 4 * (27 + 3), 40 - 16, 4},
      // Only left and right: no radius, no corners, fringes end square.
      {"sides only", 0, 0, 60, 40, kEdgeLeft | kEdgeRight, 6, 2, 8, 4 + 2 * 2, 6 + 2 * 6, 40, 0},
      // Nothing flagged: the plain rectangle.
      {"plain", 5, 5, 1, 1, 0, 6, 2, 8, 4, 6, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t v0 = Batch2D.vertexEnd, i0 = Batch2D.indexEnd;
    DrawRoundedRect2D(c.x0, c.y0, c.x1, c.y1, c.edges, c.r, c.f, c.g, 0xFF808080u, true);
    EXPECT_EQ(Batch2D.vertexEnd - v0, c.vertices);
    EXPECT_EQ(Batch2D.indexEnd - i0, c.indices);
    EXPECT_FLOAT_EQ(Batch2D.vertices[v0].y - Batch2D.vertices[v0 + 1].y, c.innerHeight);
    std::vector<Triangle> tris = PendingTriangles();
    Flush2DBatch();
    const Bounds b = Extent(tris);
    EXPECT_FLOAT_EQ(b.x0, std::min(c.x0, c.x1));
    EXPECT_FLOAT_EQ(b.x1, std::max(c.x0, c.x1));
    EXPECT_FLOAT_EQ(b.y0, std::min(c.y0, c.y1));
    EXPECT_FLOAT_EQ(b.y1, std::max(c.y0, c.y1));
    int degenerate = 0;
    for (const Triangle& t : tris) {
      const float w = ScreenWinding(t);
      if (std::fabs(w) < 1e-4f)
        ++degenerate;
      else
        EXPECT_GT(w, 0) << "a triangle the default culling removes";
      for (const Vertex2D& v : t) EXPECT_TRUE((v.colour >> 24) == 0xFF || (v.colour >> 24) == 0);
    }
    EXPECT_EQ(degenerate, c.degenerate);
  }
}

TEST_F(Batch2DTest, SquareCornersShareTheirFringeVertexOnTheDiagonal) {
  // 0 segments: no radius; neighbouring fringes meet at the outer corner.
  DrawRoundedRect2D(0, 0, 20, 10, 15, 5, 2, 0, 0xFFFFFFFFu, true);
  std::vector<Triangle> tris = PendingTriangles();
  std::vector<std::pair<float, float>> clear;
  for (const Triangle& t : tris)
    for (const Vertex2D& v : t)
      if ((v.colour >> 24) == 0 &&
          std::find(clear.begin(), clear.end(), std::make_pair(v.x, v.y)) == clear.end())
        clear.emplace_back(v.x, v.y);
  std::sort(clear.begin(), clear.end());
  EXPECT_EQ(clear, (std::vector<std::pair<float, float>>{{0, 0}, {0, 10}, {20, 0}, {20, 10}}));
  EXPECT_EQ(tris.size(), 2u + 4 * 2);
  for (const Triangle& t : tris) EXPECT_GT(ScreenWinding(t), 0);
}

}  // namespace
