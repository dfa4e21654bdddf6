// The demo tree's GUI files: every picture, font and menu sound the GUI asks
// for loads, the glyph font names the buttons and marks the texts use, and
// the title screen's legend lays out with its two button pictures.
#include <gtest/gtest.h>

#include <cstring>
#include "../render/models/demo_tree.h"

#include "audio/mixer.h"
#include "gui/fonts.h"
#include "gui/resource.h"
#include "gui/text_layout.h"
#include "gui_fixture.h"
#include "render/textures.h"

namespace {

using namespace QorGui;

TEST(DemoGuiTest, EveryGuiFileOfTheDemoTreeLoads) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  testsupport::ScopedCurrentDir cwd(model_fixture::DemoTree());
  gui_fixture::NullDeviceScope device;
  platform::sound::ManualSoundDevice output;
  platform::sound::UseManualSoundDevice(&output);
  ASSERT_EQ(platform::sound::DirectSoundCreate8(22050, 2, &g_DirectSound), platform::sound::DS_OK);
  {
    RscManager_DX9 manager;
    manager.SetBaseFolder("FrontEnd2");
    const char* const files[] = {
        "BGrounds\\BoxLeftTop.tga", "BGrounds\\BoxRightBott.tga", "BGrounds\\Fleck.tga",
        "BGrounds\\HTG.tga",        "BGrounds\\Ecke_LO.tga",      "BGrounds\\Ecke_RO.tga",
        "BGrounds\\Ecke_RU.tga",    "BGrounds\\Ecke_LU.tga",      "Icons\\Arrows.tga",
        "Fonts\\VecFont.vtf",       "Fonts\\VecFont_B.vtf",       "Fonts\\BmpFont.btf",
        "Fonts\\Glyphs.btf",        "Sounds\\MenuClick.wav",      "Sounds\\MenuStep.wav",
        "Sounds\\MenuCancel.wav",   "Sounds\\MenuScroll.wav"};
    for (const char* f : files) {
      Resource* r = manager.GetResource(f, nullptr);
      EXPECT_NE(r, nullptr) << f;
      ReleaseResource(r);
    }
    auto* glyphs = static_cast<Rsc_Font*>(manager.GetResource("Fonts\\Glyphs.btf", nullptr));
    for (const char* name : {"AButton", "BButton", "XButton", "YButton", "Schloss", "FChen", "HChen", "Pin"})
      EXPECT_GE(glyphs->FindName(name, std::strlen(name)), 0) << name;
    auto* text = static_cast<Rsc_Font*>(manager.GetResource("Fonts\\BmpFont.btf", nullptr));
    EXPECT_FALSE(text->kerning.empty());
    EXPECT_TRUE(HasGlyph(text, 'e'));
    const float rect[4] = {0, 0, 1280, 36};
    TextLayout l;
    InitTextLayout(&l, text, glyphs, 30, 0xFFFFFFFF, kAlignCentre, kEncodingCp1252, rect,
                   "${AButton} Select  ${BButton} Back");
    LaidOutGlyph out[64];
    const int n = TextLayoutNext(out, 64, &l);
    int named = 0;
    for (int i = 0; i < n; ++i) named += out[i].code >= kNamedGlyph;
    EXPECT_EQ(named, 2);
    ReleaseResource(glyphs);
    ReleaseResource(text);
  }
  g_DirectSound->Release();
  g_DirectSound = nullptr;
  platform::sound::UseManualSoundDevice(nullptr);
}

// The demo's pictures hold what the screens draw from them where they draw
// it: the split-screen speed-limit sign in its cell of the bottom panel's
// picture (a red ring round a white disc, no other icon there); the lock of
// a locked list row a coloured picture (the GUI paints an alpha-only glyph
// in white), no taller than the menu font's capitals, standing on the
// baseline, so it keeps to its row.
TEST(DemoGuiTest, TheDemoPicturesHoldWhatTheScreensDrawFromThem) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  testsupport::ScopedCurrentDir cwd(model_fixture::DemoTree());
  gui_fixture::NullDeviceScope device;
  namespace gfx = platform::gfx;
  auto texel = [](gfx::Texture* t, uint32_t w, uint32_t h, float u, float v) {
    gfx::D3DLOCKED_RECT locked{};
    if (FAILED(t->LockRect(0, &locked, nullptr, gfx::D3DLOCK_READONLY))) return 0u;
    const uint32_t x = std::min(uint32_t(u * float(w)), w - 1), y = std::min(uint32_t(v * float(h)), h - 1);
    uint32_t c;
    std::memcpy(&c, static_cast<const uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch) + x * 4, 4);
    t->UnlockRect(0);
    return c;
  };
  // The sign, drawn from (0.5, 0.5) to (0.625, 1) of "info_btm.tga".
  gfx::Texture* info = LoadPtx("stdstuff/info_btm.PTX", nullptr);
  ASSERT_NE(info, nullptr);
  gfx::D3DSURFACE_DESC desc{};
  info->GetLevelDesc(0, &desc);
  auto sign = [&](float su, float sv) {
    return texel(info, desc.Width, desc.Height, 0.5f + su * 0.125f, 0.5f + sv * 0.5f);
  };
  EXPECT_EQ(sign(0.5f, 0.5f), 0xFFFFFFFFu) << "white in the middle";
  for (float at : {0.1f, 0.9f}) {
    const uint32_t ring = sign(at, 0.5f), ringV = sign(0.5f, at);
    for (uint32_t c : {ring, ringV}) {
      EXPECT_GT(c >> 24, 0xC0u) << std::hex << c;
      EXPECT_GT((c >> 16) & 0xFF, 3 * ((c >> 8) & 0xFF)) << "red ring " << std::hex << c;
    }
  }
  EXPECT_EQ(sign(0.02f, 0.02f) >> 24, 0u) << "round: clear in the corners";
  ReleaseTexture(info);

  // The lock.
  {
    RscManager_DX9 manager;
    manager.SetBaseFolder("FrontEnd2");
    auto* glyphs = static_cast<Rsc_BitmapFont*>(manager.GetResource("Fonts\\Glyphs.btf", nullptr));
    ASSERT_NE(glyphs, nullptr);
    const int32_t lock = glyphs->FindName("Schloss", 7);
    ASSERT_GE(lock, 0);
    const Rsc_BitmapFont::GlyphQuad& q = glyphs->quads[size_t(lock)];
    EXPECT_LE(q.y0, 0.65f) << "no taller than the menu font's capitals (0.63 of the size)";
    EXPECT_GE(q.y1, -0.05f) << "on the baseline";
    ASSERT_GE(q.page, 0);
    auto* page = static_cast<Rsc_Image_DX9*>(glyphs->pageImages[size_t(q.page)]);
    EXPECT_TRUE(page->hasColour);
    bool brass = false;
    for (float u = q.u0; u <= q.u1; u += 0.25f / float(page->width))
      for (float v = q.v0; v <= q.v1; v += 0.25f / float(page->height)) {
        const uint32_t c = texel(page->texture, uint32_t(page->width), uint32_t(page->height), u, v);
        brass = brass || ((c >> 24) > 0x80 && ((c >> 16) & 0xFF) > (c & 0xFF) + 0x40);
      }
    EXPECT_TRUE(brass) << "a coloured lock, not a white one";
    ReleaseResource(glyphs);
  }
}

}  // namespace
