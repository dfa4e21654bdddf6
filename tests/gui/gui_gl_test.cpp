// The GUI on the OpenGL backend: a small tree (an image, a rounded box,
// vector text, bitmap text with a "${AButton}" glyph, a scrolling list)
// drawn through the GUI's own programs into the back buffer and compared
// with a golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/elements.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/text_layout.h"
#include "gui_fonts.h"
#include "render/renderer.h"
#include "support/render_test.h"
#include "support/temp_dir.h"
#include "writers/tga_writer.h"

namespace {

using namespace QorGui;
namespace gfx = platform::gfx;

constexpr int kW = 160, kH = 120;

// A gradient with a transparent hole in the middle.
std::string Picture() {
  testsupport::TgaImage img;
  img.width = img.height = 16;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const bool hole = x >= 6 && x < 10 && y >= 6 && y < 10;
      // x and y stop at 15, so x * 16 peaks at 0xF0 and stays inside its byte. Blue is 0x80
      // everywhere, which the test's corner check relies on. Texel (6, 6) is in the hole and
      // becomes 0x00606080: transparent, with its colour kept.
      img.argb.push_back((hole ? 0u : 0xFF000000u) | (x * 16) << 16 | (y * 16) << 8 | 0x80);
    }
  return testsupport::BuildTga(img);
}

// Supplies the list's rows as vector texts. The modulo repeats the five strings, so index 6 would
// show "8"; index must not be negative, because % keeps the sign.
struct Rows : Elem_List1::Dlg_Params {
  Element* CreateItem(Elem_List1* list, float x, float y, float w, float h, int32_t index) override {
    static const char* const kTexts[] = {"1", "8", "E", "C", "EC"};
    return CreateText(list, x, y, w, h, "Fonts\\VecFont.vtf", kTexts[index % 5], 0xFFFFD040u);
  }
};

class GuiGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(fixture_.Init(kW, kH, gfx::D3DFMT_UNKNOWN, &why)) << why;
    // Set before the manager and the renderer are made, as neither constructor is handed a device.
    DeviceD3D = fixture_.device();
    dir_.Write("FrontEnd2/Pictures/Test.tga", Picture());
    dir_.Write("FrontEnd2/Icons/Arrows.tga", Picture());
    dir_.Write("FrontEnd2/Fonts/VecFont.vtf", testsupport::BuildVtf(gui_fonts::VectorFontFile()));
    dir_.Write("FrontEnd2/Fonts/BmpFont.btf", testsupport::BuildBtf(gui_fonts::TextBitmapFontFile()));
    dir_.Write("FrontEnd2/Fonts/Glyphs.btf", testsupport::BuildBtf(gui_fonts::GlyphFontFile()));
    manager_ = std::make_unique<RscManager_DX9>();
    manager_->SetBaseFolder((dir_.str() + "/FrontEnd2").c_str());
    renderer_ = std::make_unique<Renderer_DX9>();
    ASSERT_NE(renderer_->vertexShader, nullptr);
    for (auto* ps : renderer_->pixelShaders) ASSERT_NE(ps, nullptr);
    context_ = std::make_unique<GuiContext>();
    context_->SetResourceManager(manager_.get());
    context_->SetRenderer(renderer_.get());
  }
  void TearDown() override {
    // The context goes first, while the manager and renderer it was given as raw pointers still
    // exist. Resources still on the manager's list are released next, before the manager itself.
    context_.reset();
    while (manager_->oldest) ReleaseResource(manager_->oldest);
    manager_.reset();
    renderer_.reset();
    // The fixture outlives TearDown, so the global is cleared before its device can go away.
    DeviceD3D = nullptr;
  }

  render_test::GlDeviceFixture fixture_;
  testsupport::TempDir dir_;
  std::unique_ptr<RscManager_DX9> manager_;
  std::unique_ptr<Renderer_DX9> renderer_;
  std::unique_ptr<GuiContext> context_;
};

TEST_F(GuiGlTest, ASmallTreeOfImagesTextsAndAList) {
  // A virtual screen of 320 x 240 units on the 160 x 120 back buffer.
  Elem_Project* root = Elem_Project::Create(context_.get());
  root->virtualWidth = 320;
  root->virtualHeight = 240;
  root->width = 320;
  root->height = 240;

  auto* box = new Elem_Box(root, context_.get());
  box->x = 8, box->y = 8, box->width = 150, box->height = 100;
  box->cornerRadius = 10, box->fadeWidth = 3, box->cornerSegments = 6;
  box->colour = 0xC0304050u;
  // At half a pixel a unit the image covers pixels 10 to 41 both ways, two pixels a texel. Pixel
  // (11, 11) therefore lies in texel (0, 0), and the hole covers pixels 22 to 29.
  Elem_Image* image = CreateImage(root, 20, 20, 64, 64, "Pictures\\Test.tga");
  image->colour = 0xFFFFFFFFu;

  Elem_Text* vector = CreateText(root, 100, 20, 200, 40, "Fonts\\VecFont.vtf", "EC 18", 0xFFFFFFFFu);
  vector->layoutFlags = kAlignLeft | kAlignTop;
  // 'E' and 'C' lie on different pages and the button is in another font, so this one line needs
  // three page images.
  Elem_Text* bitmap = CreateText(root, 100, 70, 210, 28, "Fonts\\BmpFont.btf", "E${AButton}C", 0xFF40C0FFu);
  bitmap->layoutFlags = kAlignLeft | kAlignTop;
  bitmap->flags &= ~kFlagTextShadow;
  // A font that failed to load stops the test here, not later as an unexplained picture
  // difference.
  ASSERT_EQ(bitmap->font->kind, Rsc_Font::kBitmapFont);
  ASSERT_EQ(bitmap->glyphFont->kind, Rsc_Font::kBitmapFont);

  Rows rows;
  // Item 3 lies past the first three rows (0 to 2), so the list must scroll to show it.
  rows.count = 5, rows.rows = 3, rows.selected = 3, rows.width = 120, rows.rowHeight = 30;
  Elem_List1* list = Elem_List1::Create(root, rows);
  list->x = 20, list->y = 120;

  gfx::Device* d = DeviceD3D;
  d->BeginScene();
  d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF182028u, 1.0f, 0);
  RenderRoots(context_.get());
  EXPECT_FALSE(renderer_->locked);
  d->EndScene();
  render_test::Image img = fixture_.Read();
  ASSERT_EQ(img.width, kW);

  EXPECT_EQ(img.At(1, 1) & 0xFFFFFF, 0x182028u);  // outside everything
  // The picture's hole shows the box through it; its corner texel is opaque.
  EXPECT_EQ(img.At(11, 11) & 0xFF, 0x80u);
  EXPECT_TRUE(render_test::MatchesGolden(img, render_test::GoldenDir("gui/golden"), "gui_tree", 2));
}

}  // namespace
