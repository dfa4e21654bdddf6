// The GUI's batched renderer on the null device: batches that break only on
// texture changes and full buffers, the buffer pair discarded and swapped
// when a batch starts from empty, mirrored images, the projection, indexed
// geometry that is refused when it would reach outside itself, inverted
// rectangles, vector and bitmap text, videos, and the device objects around
// a reset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gui/fonts.h"
#include "gui/renderer.h"
#include "gui/text_layout.h"
#include "gui/video_theora.h"
#include "gui_fixture.h"
#include "gui_fonts.h"
#include "render/rounded_rect.h"
#include "writers/tga_writer.h"

namespace {

using namespace QorGui;
namespace gfx = platform::gfx;
using gui_fixture::NullDeviceScope;

// Members are built in this order and destroyed in reverse, so the null device exists before the
// manager and the renderer and outlives both. A test draws through the renderer, then compares the
// renderer's own counters and locked buffers with the draws and lock counts that the null device
// recorded. Images made by Image() are owned by the fixture.
struct RendererTest : ::testing::Test {
  NullDeviceScope device;
  RscManager_DX9 manager;
  Renderer_DX9 renderer;

  // The buffers must exist already after construction, since the tests read them directly. Draws
  // and statistics are cleared so that work done while constructing does not show up in a test's
  // counts.
  void SetUp() override {
    ASSERT_NE(renderer.vertexBuffers[0], nullptr);
    device->ClearDraws();
    device->ResetStats();
  }
  // Makes a 2 x 2 image with every byte 0xFF. The pitch is 2 texels: 8 bytes and 16 in total for
  // ARGB, 2 bytes and 4 in total for the alpha format. The reference from CreateFromMemory goes
  // into images_ and TearDown gives it back, so a test must not release the image itself.
  Rsc_Image* Image(uint32_t format = kImageArgb32) {
    ImageLoader l;
    l.width = l.height = 2;
    l.bytesPerPixel = format == kImageAlpha8 ? 1 : 4;
    l.pitch = 2 * l.bytesPerPixel;
    l.format = format;
    l.pixels.assign(l.pitch * 2, 0xFF);
    auto* image = static_cast<Rsc_Image*>(manager.CreateFromMemory(&l));
    images_.push_back(image);
    return image;
  }
  void TearDown() override {
    for (Rsc_Image* i : images_) ReleaseResource(i);
  }
  // First vertex of the batch being filled, inside the locked buffer. Tests read it before the
  // Flush that ends the batch; after a texture change it points at the new batch, not at the first
  // one.
  const GuiVertex* Pending() const { return renderer.lockedVertices + renderer.batchStartVertex; }
  size_t Draws() const { return device->draws().size(); }

 private:
  std::vector<Rsc_Image*> images_;
};

TEST_F(RendererTest, QuadsOfOneTextureFillTheBuffersInOneBatch) {
  Rsc_Image* image = Image();
  const GuiRect r{0, 0, 10, 10}, uv{0, 0, 1, 1};
  // 8192 quads of 4 vertices make 32768, which is 0x8000 and exactly the room in the vertex
  // buffer. A full buffer alone draws nothing: the batch goes out when the next quad finds no
  // room.
  for (int q = 0; q < 8192; ++q) renderer.DrawImage(r, uv, 0xFFFFFFFF, image);
  EXPECT_EQ(Draws(), 0u);
  EXPECT_EQ(renderer.vertexCount, 0x8000u);
  EXPECT_EQ(device->stats().discard_locks, 2u);  // vertex and index buffer
  gfx::VertexBuffer* first = renderer.vertexBuffers[0];
  // This quad does not fit, so the 8192 pending ones are drawn as 16384 triangles. The new batch
  // starts at vertex 0 of the other pair with 4 vertices, and its two discard locks bring the
  // count from 2 to 4.
  renderer.DrawImage(r, uv, 0xFFFFFFFF, image);  // the 8193rd
  ASSERT_EQ(Draws(), 1u);
  EXPECT_EQ(device->draws()[0].primitives, 16384u);
  EXPECT_EQ(renderer.vertexCount, 4u);
  EXPECT_EQ(device->stats().discard_locks, 4u);
  EXPECT_NE(renderer.vertexBuffers[0], first);  // the pairs swapped
  renderer.Flush();
  EXPECT_EQ(Draws(), 2u);
  EXPECT_EQ(device->draws()[1].primitives, 2u);
  // An explicit Flush sets the vertex count back to 0 and marks the states as not set, so the next
  // drawing starts from empty and has to set them again.
  EXPECT_EQ(renderer.vertexCount, 0u);
  EXPECT_FALSE(renderer.statesSet);
}

TEST_F(RendererTest, AlternatingTexturesDrawOncePerImageAndAppendWithoutOverwriting) {
  Rsc_Image* a = Image();
  Rsc_Image* b = Image();
  const GuiRect r{0, 0, 10, 10}, uv{0, 0, 1, 1};
  // The order is a, b, a, b, a, b, so the texture differs at each call and no two quads can share
  // a draw.
  for (int i = 0; i < 6; ++i) renderer.DrawImage(r, uv, 0xFFFFFFFF, i % 2 ? b : a);
  renderer.Flush();
  ASSERT_EQ(Draws(), 6u);
  EXPECT_EQ(device->draws()[1].textures[0], static_cast<Rsc_Image_DX9*>(b)->texture);
  // Two quads of 6 indices come before the third batch, hence start 12. A texture change ends the
  // batch without going back to the start of the buffers.
  EXPECT_EQ(device->draws()[2].start, 12u);  // later batches follow in the same buffers
  EXPECT_EQ(device->stats().discard_locks, 2u);
  // The first batch takes the two discard locks. The five after it lock both buffers without
  // overwriting, 5 x 2 = 10, because earlier parts of the same buffers may still be in use for
  // drawing.
  EXPECT_EQ(device->stats().nooverwrite_locks, 10u);
}

TEST_F(RendererTest, ImagesMirrorWhenTheirRectangleIsReversedAndMoveWithTheOrigin) {
  Rsc_Image* image = Image();
  renderer.SetOrigin(100, 200);
  // Left is 10 and right is 0. The corners are put in order as x 0 to 10 and the u values trade
  // places instead, so the quad keeps its winding and the picture is mirrored. With the origin
  // added it covers x 100 to 110 and y 200 to 205.
  renderer.DrawImage({10, 0, 0, 5}, {0.25f, 0.5f, 0.75f, 1}, 0xFF112233, image);
  const GuiVertex* v = Pending();
  // Corners: left-bottom, left-top, right-top, right-bottom.
  EXPECT_EQ(v[0].x, 100);
  EXPECT_EQ(v[0].y, 205);
  EXPECT_EQ(v[0].u, 0.75f);  // mirrored horizontally
  EXPECT_EQ(v[0].v, 1.0f);
  EXPECT_EQ(v[2].x, 110);
  EXPECT_EQ(v[2].u, 0.25f);
  EXPECT_EQ(v[1].colour, 0xFF112233u);
  // Top 10 and bottom 0 are reversed this time. The image is the same, so the quad joins the batch
  // and its left-bottom corner is vertex 4 of the pending ones.
  renderer.DrawImage({0, 10, 5, 0}, {0, 0, 1, 1}, 0, image);
  EXPECT_EQ(Pending()[4].v, 0.0f);  // mirrored vertically: the bottom gets v 0
}

TEST_F(RendererTest, ThePixelProgramFollowsTheImage) {
  Rsc_Image* colour = Image();
  Rsc_Image* alpha = Image(kImageAlpha8);
  // Rectangle, texture coordinates and colour are equal in the three calls, so a different pixel
  // program can come only from the image: colour, alpha or none. Each change also breaks the
  // batch, which gives three draws.
  renderer.DrawImage({0, 0, 1, 1}, {0, 0, 1, 1}, 0, colour);
  renderer.DrawImage({0, 0, 1, 1}, {0, 0, 1, 1}, 0, alpha);
  renderer.DrawImage({0, 0, 1, 1}, {0, 0, 1, 1}, 0, nullptr);
  renderer.Flush();
  ASSERT_EQ(Draws(), 3u);
  EXPECT_EQ(device->draws()[0].pixel_shader, renderer.pixelShaders[Renderer_DX9::kTextured]);
  EXPECT_EQ(device->draws()[1].pixel_shader, renderer.pixelShaders[Renderer_DX9::kAlphaTexture]);
  EXPECT_EQ(device->draws()[2].pixel_shader, renderer.pixelShaders[Renderer_DX9::kColourOnly]);
  // Without an image the texture stage has to be emptied, or the alpha image of the draw before
  // would stay bound.
  EXPECT_EQ(device->draws()[2].textures[0], nullptr);
}

TEST_F(RendererTest, TheProjectionMapsVirtualUnitsOntoTheViewport) {
  float c[5][4];
  // Zero sizes fall back to the viewport's 640 x 480. Clip space is 2 wide, so a unit is 2/640 and
  // half a pixel is 1/640: x 0 lands on -1 - 1/640 and x 640 on 1 - 1/640. The y scale is negative
  // because y grows downwards in the GUI and upwards in clip space.
  renderer.SetProjection(0, 0);
  device->GetVertexShaderConstantF(0, &c[0][0], 5);
  EXPECT_FLOAT_EQ(c[0][0], 2.0f / 640);
  EXPECT_FLOAT_EQ(c[0][3], -1.0f - 1.0f / 640);
  EXPECT_FLOAT_EQ(c[1][1], -2.0f / 480);
  EXPECT_FLOAT_EQ(c[1][3], 1.0f + 1.0f / 480);
  EXPECT_FLOAT_EQ(c[4][0], 2.0f / 640);
  EXPECT_FLOAT_EQ(c[4][1], -2.0f / 480);
  // Twice the virtual size halves the scale, so x 1280 still lands on 1 - 1/640. Row 4 holds the
  // size of a viewport pixel in clip space and must not follow the virtual size.
  renderer.SetProjection(1280, 960);
  device->GetVertexShaderConstantF(0, &c[0][0], 5);
  EXPECT_FLOAT_EQ(c[0][0], 2.0f / 1280);
  EXPECT_FLOAT_EQ(c[0][3], -1.0f - 1.0f / 640);  // the half pixel stays a pixel's
  EXPECT_FLOAT_EQ(c[4][0], 2.0f / 640);
}

TEST_F(RendererTest, RectanglesUseTheSharedGeometry) {
  renderer.SetOrigin(5, 7);
  for (int segments : {0, 4}) {
    // The plan gets the rectangle with the origin already added: 0 + 5, 0 + 7, 100 + 5 and 50 + 7.
    // The renderer gets it without and must arrive at the same geometry.
    const RoundedRectShape plan = PlanRoundedRect(5, 7, 105, 57, 15, 10, 2, segments);
    // Both rectangles are untextured and land in one batch, so the counts are compared as
    // differences from before the call.
    const uint32_t before = renderer.vertexCount;
    const uint32_t beforeIndices = renderer.indexCount;
    renderer.DrawRect({0, 0, 100, 50}, 15, 10, 2, segments, 0xFF808080);
    EXPECT_EQ(renderer.vertexCount - before, plan.vertexCount);
    EXPECT_EQ(renderer.indexCount - beforeIndices, plan.indexCount);
    EXPECT_EQ(renderer.lockedVertices[before].x, plan.x0);  // the inner rectangle, origin added
  }
  // A rectangle too narrow for radius and fade gives way: no inner
  // rectangle turns inside out.
  renderer.DrawRect({0, 0, 10, 40}, 15, 10, 2, 4, 0xFF808080);
  EXPECT_EQ(renderer.statesSet, true);
}

TEST_F(RendererTest, IndexedGeometryIsRefusedWhenItReachesOutsideItself) {
  const GuiVertex v[3] = {
      {0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}};
  // Five indices hold one whole triangle; the last two are dropped. The origin is added to the
  // copied vertices, so x 1 becomes 11.
  const uint16_t partial[5] = {0, 1, 2, 2, 1};
  renderer.SetOrigin(10, 20);
  renderer.DrawIndexed(v, partial, 3, 5, nullptr);
  EXPECT_EQ(renderer.indexCount, 3u);  // whole triangles only
  EXPECT_EQ(Pending()[1].x, 11.0f);
  // Three vertices allow the indices 0 to 2. Index 3 makes the whole call do nothing, as drawing
  // it would pick up a vertex of some other shape in the buffer.
  const uint16_t outside[3] = {0, 1, 3};
  renderer.DrawIndexed(v, outside, 3, 3, nullptr);
  EXPECT_EQ(renderer.indexCount, 3u);
  // Larger than the buffers: nothing, and nothing written past them.
  std::vector<GuiVertex> many(Renderer_DX9::kMaxVertices + 1, v[0]);
  const uint16_t tri[3] = {0, 1, 2};
  renderer.DrawIndexed(many.data(), tri, uint32_t(many.size()), 3, nullptr);
  EXPECT_EQ(renderer.vertexCount, 3u);
  // Three vertices are in the batch already, so this mesh's index 0 is stored as 0 + 3 = 3. It is
  // the fourth index in the buffer, after the three accepted first.
  renderer.DrawIndexed(v, partial, 3, 3, nullptr);
  EXPECT_EQ(renderer.lockedIndices[3], 3u);  // counted from the vertices already in the batch
}

TEST_F(RendererTest, InvertedRectanglesBlendWithTheInverseOfWhatLiesUnder) {
  std::vector<std::pair<gfx::DWORD, gfx::DWORD>> blends;
  // The states are read while each draw happens. After the last Flush the device holds the final
  // states alone, and the change in between could not be seen.
  device->SetDrawObserver([&](const gfx::NullDevice& d, const gfx::NullDevice::DrawRecord&) {
    gfx::DWORD src, dst;
    d.GetRenderState(gfx::D3DRS_SRCBLEND, &src);
    d.GetRenderState(gfx::D3DRS_DESTBLEND, &dst);
    blends.push_back({src, dst});
  });
  renderer.DrawRect({0, 0, 1, 1}, 0, 0, 0, 0, 0xFFFFFFFF);
  renderer.DrawInvertedRect({0, 0, 10, 10}, 0xFFFFFFFF);
  renderer.DrawRect({0, 0, 1, 1}, 0, 0, 0, 0, 0xFFFFFFFF);
  renderer.Flush();
  ASSERT_EQ(blends.size(), 3u);
  EXPECT_EQ(blends[0],
            (std::pair<gfx::DWORD, gfx::DWORD>{gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_INVSRCALPHA}));
  // The result is source x (1 - destination) + 0. With a white source, a destination of 0.25
  // becomes 0.75.
  EXPECT_EQ(blends[1], (std::pair<gfx::DWORD, gfx::DWORD>{gfx::D3DBLEND_INVDESTCOLOR, gfx::D3DBLEND_ZERO}));
  EXPECT_EQ(blends[2], blends[0]);
  // Starts at 1 so that the 0 expected below has to come from the device: Flush leaves blending
  // switched off.
  gfx::DWORD blending = 1;
  device->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &blending);
  EXPECT_EQ(blending, 0u);
}

TEST_F(RendererTest, VectorTextCopiesTheGlyphMeshesWithClearFringes) {
  auto font = gui_fonts::VectorFont();
  renderer.DrawText(font.get(), nullptr, "E", {0, 0, 100, 100}, 10, 0xFF204060, 0, kEncodingCp1252);
  const auto& mesh = font->meshes[size_t(font->GlyphOf('E'))];
  ASSERT_EQ(renderer.vertexCount, mesh.vertexCount);
  for (uint32_t k = 0; k < mesh.vertexCount; ++k) {
    const VecFontVertex& s = font->vertices[mesh.firstVertex + k];
    const GuiVertex& v = Pending()[k];
    EXPECT_FLOAT_EQ(v.x, s.x * 10);
    // Glyph meshes have y pointing up and the screen has it pointing down, hence the sign. Size 10
    // scales the mesh directly.
    EXPECT_FLOAT_EQ(v.y, -s.y * 10);
    // Fringe vertices keep red, green and blue and lose their alpha, so the edge fades out without
    // shifting towards another colour.
    EXPECT_EQ(v.colour, s.fringe ? 0x00204060u : 0xFF204060u);
    EXPECT_FLOAT_EQ(v.offsetX, -s.nx / 2 + (s.fringe ? s.ox : 0));
  }
  // The space and unknown characters without meshes draw nothing.
  const uint32_t before = renderer.vertexCount;
  renderer.DrawText(font.get(), nullptr, " ", {0, 0, 100, 100}, 10, 0xFF204060, 0, kEncodingCp1252);
  EXPECT_EQ(renderer.vertexCount, before);
}

TEST_F(RendererTest, BitmapTextGoesPageByPageAndNamedGlyphsInWhite) {
  testsupport::MemoryFileReader r(testsupport::BuildBtf(gui_fonts::TextBitmapFontFile()));
  Rsc_BitmapFont font(&r, &manager, "text.btf");
  testsupport::MemoryFileReader g(testsupport::BuildBtf(gui_fonts::GlyphFontFile()));
  Rsc_BitmapFont glyphs(&g, &manager, "glyphs.btf");
  // 'E' page 2, 'x' (the default '?') page 0, 'C' page 1: three draws for
  // nine glyphs; the space has no page.
  renderer.DrawText(&font, &glyphs, "ExC ExC ExC", {0, 0, 500, 100}, 10, 0xFF204060, 0, kEncodingCp1252);
  renderer.Flush();
  EXPECT_EQ(Draws(), 3u);
  device->ClearDraws();
  // A named glyph ends the page's run and takes the text colour with full
  // red, green and blue; black stays black.
  std::vector<uint32_t> colours;
  renderer.DrawText(&font, &glyphs, "E${AButton}E", {0, 0, 500, 100}, 10, 0x80204060, 0, kEncodingCp1252);
  // A glyph is a quad of 4 vertices with one colour, so every fourth vertex is enough. The read
  // comes before Flush, while the vertices are still counted.
  for (uint32_t k = 0; k < renderer.vertexCount; k += 4) colours.push_back(renderer.lockedVertices[k].colour);
  renderer.Flush();
  EXPECT_EQ(colours, (std::vector<uint32_t>{0x80204060u, 0x80FFFFFFu, 0x80204060u}));
  // Both E's are on the same page, yet they are not merged across the named glyph between them:
  // page, glyph, page makes three draws.
  EXPECT_EQ(Draws(), 3u);
  renderer.DrawText(&font, &glyphs, "${AButton}", {0, 0, 500, 100}, 10, 0xFF000000, 0, kEncodingCp1252);
  EXPECT_EQ(renderer.lockedVertices[0].colour, 0xFF000000u);
}

TEST_F(RendererTest, GlyphsAlignOnTheirPoint) {
  auto font = gui_fonts::VectorFont();
  const int32_t e = font->GlyphOf('E');
  // The mesh's first vertex has an offset of its own. Taking it out leaves just the shift that the
  // flags cause.
  const float x0 = font->vertices[font->meshes[size_t(e)].firstVertex].x * 10;
  struct Case {
    uint32_t flags;
    float dx, dy;
  };
  // Flags 1 and 2 move the glyph left by 3.75 and 7.5, the second being twice the first. Flags
  // 0x10, 0x20 and 0x30 move it vertically, with positive values going down.
  for (const Case& c : {Case{0, 0, 0}, Case{1, -3.75f, 0}, Case{2, -7.5f, 0}, Case{0x10, 0, 8},
                        Case{0x20, 0, 5}, Case{0x30, 0, -4.5f}}) {
    // Ends the batch of the case before, so that Pending()[0] is this glyph's first vertex.
    renderer.Flush();
    renderer.DrawGlyph(font.get(), e, 50, 60, 10, 0xFFFFFFFF, c.flags);
    EXPECT_FLOAT_EQ(Pending()[0].x, 50 + c.dx + x0) << c.flags;
    EXPECT_FLOAT_EQ(Pending()[0].y, 60 + c.dy - font->vertices[font->meshes[size_t(e)].firstVertex].y * 10);
  }
  const uint32_t before = renderer.vertexCount;
  // One past the last glyph, a negative index and a missing font are each ignored and add no
  // vertices.
  renderer.DrawGlyph(font.get(), int32_t(font->GlyphCount()), 0, 0, 10, 0, 0);
  renderer.DrawGlyph(font.get(), -1, 0, 0, 10, 0, 0);
  renderer.DrawGlyph(nullptr, 0, 0, 0, 10, 0, 0);
  EXPECT_EQ(renderer.vertexCount, before);
}

TEST_F(RendererTest, AVideoDrawsItsThreePlanesWithTheVideoProgram) {
  struct TestVideo : Rsc_Video_DX9 {
    void Update() override {}
  };
  TestVideo video;
  // The loop variable is a reference, so CreateTexture stores each texture in the video itself.
  // The test made these planes and releases them at its end.
  for (gfx::Texture*& plane : video.planes)
    device->CreateTexture(4, 4, 1, gfx::D3DUSAGE_DYNAMIC, gfx::D3DFMT_L8, gfx::D3DPOOL_DEFAULT, &plane);
  Rsc_Image* image = Image();
  renderer.DrawImage({0, 0, 1, 1}, {0, 0, 1, 1}, 0, image);
  // A video needs its own program and three textures, so it cannot join a batch: the image before
  // it is drawn first and the image after it starts a new one.
  renderer.DrawVideo({0, 0, 64, 32}, {0, 0, 1, 1}, 0xFFFFFFFF, &video);
  renderer.DrawImage({0, 0, 1, 1}, {0, 0, 1, 1}, 0, image);
  renderer.Flush();
  ASSERT_EQ(Draws(), 3u);  // what was pending, the video, the next image
  const auto& d = device->draws()[1];
  EXPECT_EQ(d.pixel_shader, renderer.pixelShaders[Renderer_DX9::kVideo]);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(d.textures[s], video.planes[s]);
  EXPECT_EQ(device->draws()[2].pixel_shader, renderer.pixelShaders[Renderer_DX9::kTextured]);
  // The planes in the later stages must be unbound after the video, since an image sets just stage
  // 0.
  EXPECT_EQ(device->draws()[2].textures[1], nullptr);
  // A video without planes draws nothing.
  struct PlainVideo : Rsc_Video {
    void Update() override {}
    void GetTime() override {}
    bool LockPlanes(VideoPlaneLock*) override { return false; }
    void UnlockPlanes(VideoPlaneLock*) override {}
    bool LockAudio(VideoAudioLock*, uint32_t) override { return false; }
    void UnlockAudio(VideoAudioLock*) override {}
  } plain;
  renderer.DrawVideo({0, 0, 64, 32}, {0, 0, 1, 1}, 0xFFFFFFFF, &plain);
  renderer.Flush();
  EXPECT_EQ(Draws(), 3u);
  for (gfx::Texture*& plane : video.planes) gfx::SafeRelease(plane);
}

TEST_F(RendererTest, DeviceObjectsGoBeforeAResetAndComeBackAfterIt) {
  renderer.DrawRect({0, 0, 1, 1}, 0, 0, 0, 0, 0xFFFFFFFF);
  const int before = device->LiveDefaultPoolObjects();
  renderer.ReleaseDeviceObjects();
  // The four objects are the two pairs of vertex and index buffers. Direct3D 9 refuses to reset a
  // device while default-pool objects are alive, so they must go first.
  EXPECT_EQ(device->LiveDefaultPoolObjects(), before - 4);
  // The rectangle above left the buffers locked with a batch pending. Releasing ends the lock and
  // drops that batch: no draw is recorded for it below.
  EXPECT_FALSE(renderer.locked);
  renderer.DrawRect({0, 0, 1, 1}, 0, 0, 0, 0, 0xFFFFFFFF);  // nothing to draw into: nothing happens
  renderer.Flush();
  EXPECT_EQ(Draws(), 0u);
  renderer.CreateDeviceObjects();
  renderer.DrawRect({0, 0, 1, 1}, 0, 0, 0, 0, 0xFFFFFFFF);
  renderer.Flush();
  // Just the rectangle drawn after the buffers came back is counted; nothing from before is
  // replayed.
  EXPECT_EQ(Draws(), 1u);
}

}  // namespace
