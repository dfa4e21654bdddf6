// The demo tree's GUI files: every picture, font and menu sound the GUI asks
// for loads, the glyph font names the buttons and marks the texts use, and
// the title screen's legend lays out with its two button pictures.
#include <gtest/gtest.h>

#include <cstring>
#include "../render/models/demo_tree.h"

#include "audio/mixer.h"
#include "gui/fonts.h"
#include "gui/text_layout.h"
#include "gui_fixture.h"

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

}  // namespace
