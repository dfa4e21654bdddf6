// The basic elements: images, texts (data-set references, sizes, shadows,
// focus colours), the text input (fresh suggestions, width limit, keys,
// caret), boxes, the scrolling list (window, scrolling, scroll parts, corner
// frames, animators, items removed under it) and the resource cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/elements.h"
#include "gui/fonts.h"
#include "gui/text_layout.h"
#include "gui_fixture.h"
#include "gui_fonts.h"
#include "support/temp_dir.h"
#include "writers/tga_writer.h"

namespace {

using namespace QorGui;
using gui_fixture::Gui;
using gui_fixture::Log;
using gui_fixture::NullDeviceScope;
using gui_fixture::Probe;
using testsupport::RecordingRenderer;

std::string SmallTga() {
  testsupport::TgaImage img;
  img.width = img.height = 2;
  img.argb.assign(4, 0xFFFFFFFF);
  return testsupport::BuildTga(img);
}

struct ElementsTest : ::testing::Test {
  testsupport::TempDir dir;
  NullDeviceScope device;
  RscManager_DX9 manager;
  IDataSet data;
  Log log;
  Gui g;
  Element* root = nullptr;

  void SetUp() override {
    for (const char* f :
         {"Icons/Arrows.tga", "BGrounds/Ecke_LO.tga", "BGrounds/Ecke_RO.tga", "BGrounds/Ecke_RU.tga",
          "BGrounds/Ecke_LU.tga", "BGrounds/BoxLeftTop.tga", "BGrounds/Fleck.tga"})
      dir.Write(std::string("FrontEnd2/") + f, SmallTga());
    dir.Write("FrontEnd2/Fonts/VecFont.vtf", testsupport::BuildVtf(gui_fonts::VectorFontFile()));
    dir.Write("FrontEnd2/Fonts/Glyphs.btf", testsupport::BuildBtf(gui_fonts::GlyphFontFile()));
    testsupport::VtfFile flat = gui_fonts::VectorFontFile();
    flat.SetInfoFloat(0, 0.0f);
    dir.Write("FrontEnd2/Fonts/Flat.vtf", testsupport::BuildVtf(flat));
    dir.Write("FrontEnd2/Sounds/MenuStep.wav", "RIFF");
    manager.SetBaseFolder((dir.str() + "/FrontEnd2").c_str());
    g.context.SetResourceManager(&manager);
    KTB::CF_NDTabelle texts;
    KTB::CF_NDRow row;
    row.Resize(20);
    row.GetCell(17).SetString("Seventeen");
    texts.SetRow(3, row);
    data.AddTable(0, texts);
    data.SetLanguage(3);
    g.context.dataSet = &data;
    root = new Dialog(nullptr, &g.context);
    root->pad = 1;
  }
  void TearDown() override {
    SetListAnimatorMakers({});
    root->Remove();
  }
  void Draw(Element* e) {
    g.renderer.Clear();
    e->Draw(&g.renderer);
  }
};

TEST_F(ElementsTest, TextsComeFromTheDataSetAndSizeThemselvesToTheFont) {
  Elem_Text* t = CreateText(root, 10, 20, 300, 42, "Fonts\\VecFont.vtf", "[17]", 0xFFCEA42F);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->text, "Seventeen");
  ASSERT_NE(t->font, nullptr);
  ASSERT_NE(t->glyphFont, nullptr);
  EXPECT_EQ(t->glyphFont->kind, Rsc_Font::kBitmapFont);
  EXPECT_FLOAT_EQ(t->size, 42.0f);  // height over the font's height of 1
  EXPECT_EQ(t->layoutFlags, 0x10u);
  EXPECT_STREQ(CreateText(root, 0, 0, 10, 10, "Fonts\\VecFont.vtf", "[1a]", 0)->text, "[1a]");
  // A font that does not load: size 10, nothing drawn.
  Elem_Text* none = CreateText(root, 0, 0, 100, 42, "Fonts\\Missing.vtf", "x", 0);
  EXPECT_EQ(none->font, nullptr);
  EXPECT_FLOAT_EQ(none->size, 10.0f);
  Draw(none);
  EXPECT_EQ(g.renderer.count, 0);
  // A font of height 0 gives the size a font that does not load gives.
  EXPECT_FLOAT_EQ(CreateText(root, 0, 0, 100, 42, "Fonts\\Flat.vtf", "x", 0)->size, 10.0f);
  // A file of another kind is no font.
  EXPECT_EQ(CreateText(root, 0, 0, 10, 10, "Icons\\Arrows.tga", "x", 0)->font, nullptr);
  EXPECT_EQ(CreateText(nullptr, 0, 0, 10, 10, "Fonts\\VecFont.vtf", "x", 0), nullptr);
}

// Fitting keeps the text where its alignment put it: a centred text on the
// old box's centre, a right-aligned one on its right edge, likewise
// vertically; a wrapping text keeps its width and grows a line per break.
TEST_F(ElementsTest, TextsFitTheirBoxToTheirText) {
  Elem_Text* probe = CreateText(root, 0, 0, 0, 42, "Fonts\\VecFont.vtf", "ab", 0);
  const float rect[4] = {0, 0, 0, 0};
  TextLayout l;
  InitTextLayout(&l, probe->font, probe->glyphFont, probe->size, 0, kAlignCentre, kEncodingCp1252, rect,
                 "ab");
  const float w = l.widest, h = l.totalHeight;
  ASSERT_GT(w, 0);
  struct Case {
    uint32_t flags;
    float x, y, width, height;
  };
  for (const Case& c :
       {Case{0x10, 100, 50, w, h}, Case{0x11, 100 + (300 - w) / 2, 50, w, h}, Case{0x12, 400 - w, 50, w, h},
        Case{0x20, 100, 50 + (42 - h) / 2, w, h}, Case{0x32, 400 - w, 92 - h, w, h}}) {
    Elem_Text* t = CreateText(root, 100, 50, 300, 42, "Fonts\\VecFont.vtf", "ab", 0);
    t->layoutFlags = c.flags;
    t->FitToText();
    EXPECT_FLOAT_EQ(t->x, c.x) << std::hex << c.flags;
    EXPECT_FLOAT_EQ(t->y, c.y) << std::hex << c.flags;
    EXPECT_FLOAT_EQ(t->width, c.width) << std::hex << c.flags;
    EXPECT_FLOAT_EQ(t->height, c.height) << std::hex << c.flags;
  }
  Elem_Text* wrapped = CreateText(root, 100, 50, w * 1.5f, 42, "Fonts\\VecFont.vtf", "ab ab ab", 0);
  wrapped->layoutFlags = kWordWrap | kMultiLine | kAlignCentre;
  wrapped->FitToText();
  EXPECT_FLOAT_EQ(wrapped->x, 100);
  EXPECT_FLOAT_EQ(wrapped->width, w * 1.5f);
  EXPECT_FLOAT_EQ(wrapped->height, 3 * h);
  // Without a font nothing is measured.
  Elem_Text* none = CreateText(root, 10, 10, 100, 42, "Fonts\\Missing.vtf", "ab", 0);
  none->FitToText();
  EXPECT_EQ(none->width, 0);
  EXPECT_EQ(none->height, 0);
}

TEST_F(ElementsTest, TextsDrawAShadowThenTheTextInTheFocusColourWhenAsked) {
  Elem_Text* t = CreateText(root, 10, 20, 300, 42, "Fonts\\VecFont.vtf", "EC", 0xFF102030);
  t->focusColour = 0xFFFFFFFF;
  t->textScale = 1.5f;
  Draw(t);
  ASSERT_EQ(g.renderer.count, 2);
  const RecordingRenderer::Call& shadow = g.renderer.calls[0];
  EXPECT_EQ(shadow.colour, 0xFF000000u);
  EXPECT_FLOAT_EQ(shadow.rect.x0, 10 + 2.0f * 2);  // offset x (scale - 1) x 2 + 1
  EXPECT_FLOAT_EQ(shadow.rect.y0, 20 + 1.5f * 2);
  EXPECT_FLOAT_EQ(shadow.size, 42 * 1.5f);
  EXPECT_EQ(g.renderer.calls[1].colour, 0xFF102030u);
  // Focused with the focus-colour flag, without the shadow flag.
  t->flags = (t->flags | kFlagFocused | kFlagFocusColour) & ~kFlagTextShadow;
  Draw(t);
  ASSERT_EQ(g.renderer.count, 1);
  EXPECT_EQ(g.renderer.calls[0].colour, 0xFFFFFFFFu);
  t->flags &= ~kFlagFocusColour;
  Draw(t);
  EXPECT_EQ(g.renderer.calls[0].colour, 0xFF102030u);
}

TEST_F(ElementsTest, ImagesHoldTheirPictureAndWrapWhenAsked) {
  Elem_Image* i = CreateImage(root, 1, 2, 30, 40, "Icons\\Arrows.tga");
  ASSERT_NE(i->image, nullptr);
  EXPECT_EQ(i->image->refCount, 1);  // the element's own reference only
  i->wrap = true;
  i->uv = {0, 0, 4, 4};
  Draw(i);
  ASSERT_EQ(g.renderer.count, 3);
  EXPECT_EQ(g.renderer.calls[0].kind, RecordingRenderer::kWrap);
  EXPECT_EQ(g.renderer.calls[0].flags, 1u);
  EXPECT_EQ(g.renderer.calls[1].rect.x1, 31.0f);
  EXPECT_EQ(g.renderer.calls[2].flags, 0u);
  Rsc_Image* other = CreateImage(root, 0, 0, 1, 1, "BGrounds\\Fleck.tga")->image;
  i->SetImage(other);
  EXPECT_EQ(other->refCount, 2);
  EXPECT_FALSE(i->wrap);
  EXPECT_EQ(i->uv.x1, 1.0f);
  // A sound's name is no picture.
  EXPECT_EQ(CreateImage(root, 0, 0, 1, 1, "Sounds\\MenuStep.wav")->image, nullptr);
}

struct Observer : Elem_EditTextObserver {
  std::vector<std::string> events;
  void OnTextEntered(const char* text) override { events.push_back(std::string("entered ") + text); }
  void OnTextCanceled() override { events.push_back("canceled"); }
};

TEST_F(ElementsTest, TheTextInputEditsWithinItsWidth) {
  Elem_EditText* in = CreateEditText(root, 0, 0, 30, 10, "EC8");  // 3 units at size 10
  Observer o;
  in->observer = &o;
  EXPECT_EQ(in->colour, 0xFFE0E020u);
  EXPECT_FLOAT_EQ(in->size, 10);
  // The first frames ignore keys.
  in->OnCharEvent('E');
  in->OnButtonDownEvent(kButtonHome, 1);
  EXPECT_STREQ(in->Text(), "EC8");
  for (int i = 0; i < 3; ++i) in->OnUpdate(0.01f);
  // Enter right away accepts the suggestion.
  in->OnCharEvent(13);
  // The first typed letter replaces the suggestion.
  in->OnCharEvent('E');
  EXPECT_STREQ(in->Text(), "E");
  EXPECT_FALSE(in->fresh);
  in->OnCharEvent('x');  // the font lacks it
  in->OnCharEvent('C');
  in->OnCharEvent('E');
  in->OnCharEvent('C');  // 3 units: the next one does not fit
  EXPECT_STREQ(in->Text(), "ECEC");
  in->OnCharEvent('E');
  EXPECT_STREQ(in->Text(), "ECEC");
  EXPECT_EQ(in->caret, 4);
  in->OnButtonDownEvent(kButtonLeft, 1);
  in->OnButtonDownEvent(kButtonLeft, 1);
  in->OnCharEvent(8);  // Backspace: the character before the caret
  EXPECT_STREQ(in->Text(), "EEC");
  in->OnButtonDownEvent(kButtonDelete, 1);  // the character at the caret
  EXPECT_STREQ(in->Text(), "EC");
  in->OnButtonDownEvent(kButtonHome, 1);
  EXPECT_EQ(in->caret, 0);
  in->OnCharEvent(8);
  in->OnButtonDownEvent(kButtonLeft, 1);
  EXPECT_EQ(in->caret, 0);
  in->OnButtonDownEvent(kButtonEnd, 1);
  in->OnButtonDownEvent(kButtonRight, 1);
  EXPECT_EQ(in->caret, 2);
  in->OnButtonDownEvent(kButtonDelete, 1);
  EXPECT_STREQ(in->Text(), "EC");
  in->OnCharEvent(27);
  EXPECT_EQ(o.events, (std::vector<std::string>{"entered EC8", "canceled"}));
  // Other buttons are swallowed: no navigation, nothing passed up.
  auto* parent = new Probe(root, &g.context, "parent", &log);
  Elem_EditText* child = CreateEditText(parent, 0, 0, 30, 10, "");
  child->lockFrames = 0;
  child->OnButtonDownEvent(kButtonDown, 1);
  EXPECT_TRUE(log.empty());
  // Enter on an empty text reports nothing; a new text keeps the caret inside.
  child->OnCharEvent(13);
  in->SetText("E");
  EXPECT_EQ(in->caret, 1);
  in->SetText(nullptr);
  EXPECT_STREQ(in->Text(), "E");
}

TEST_F(ElementsTest, TheCaretBlinksAfterTheTextBeforeIt) {
  Elem_EditText* in = CreateEditText(root, 100, 50, 200, 10, "EC");
  in->layoutFlags = kAlignCentre;
  in->fresh = false;
  in->caret = 1;
  auto caretRects = [&] {
    Draw(in);
    std::vector<RecordingRenderer::Call> rects;
    for (int i = 0; i < g.renderer.count; ++i)
      if (g.renderer.calls[i].kind == RecordingRenderer::kRect) rects.push_back(g.renderer.calls[i]);
    return rects;
  };
  EXPECT_TRUE(caretRects().empty());  // hidden for the first 1/3.6 s
  in->OnUpdate(0.3f);
  auto rects = caretRects();
  ASSERT_EQ(rects.size(), 1u);
  // Centred: x + (width - whole) / 2 + the part before the caret.
  EXPECT_FLOAT_EQ(rects[0].rect.x0, 100 + (200 - 15) * 0.5f + 7.5f);
  EXPECT_FLOAT_EQ(rects[0].rect.y0, 50 - 10);
  EXPECT_EQ(rects[0].colour, 0x80FFFFFFu);
  in->OnUpdate(0.3f);
  EXPECT_TRUE(caretRects().empty());
}

TEST_F(ElementsTest, BoxesDrawRoundedOrInverted) {
  auto* box = new Elem_Box(root, &g.context);
  EXPECT_EQ(box->colour, 0x80202020u);
  Draw(box);
  ASSERT_EQ(g.renderer.count, 1);
  EXPECT_EQ(g.renderer.calls[0].kind, RecordingRenderer::kRect);
  EXPECT_EQ(g.renderer.calls[0].flags, 15u);
  box->inverted = true;
  Draw(box);
  EXPECT_EQ(g.renderer.calls[0].kind, RecordingRenderer::kInverted);
}

struct Items : Elem_List1::Dlg_Params {
  Element* CreateItem(Elem_List1* list, float x, float y, float w, float h, int32_t) override {
    auto* e = new Element(list, list->context);
    e->x = x, e->y = y, e->width = w, e->height = h;
    return e;
  }
};

struct Makers {
  static int arrows, flyIns, focus;
  static std::vector<bool> shown;
  struct Anim : IAnimator {
    void Update(float) override {}
  };
  static ListAnimatorMakers Get() {
    ListAnimatorMakers m;
    m.arrow = [](bool) -> IAnimator* {
      ++arrows;
      return new Anim;
    };
    m.setArrowShown = [](Elem_Image*, bool s) { shown.push_back(s); };
    m.flyIn = [](float, float, float) -> IAnimator* {
      ++flyIns;
      return new Anim;
    };
    m.focus = []() -> IAnimator* {
      ++focus;
      return new Anim;
    };
    return m;
  }
};
int Makers::arrows = 0, Makers::flyIns = 0, Makers::focus = 0;
std::vector<bool> Makers::shown;

TEST_F(ElementsTest, AListShowsAWindowOfItsRowsAroundTheSelection) {
  Makers::arrows = Makers::flyIns = Makers::focus = 0;
  Makers::shown.clear();
  SetListAnimatorMakers(Makers::Get());
  Items p;
  p.count = 10, p.rows = 4, p.idBase = 100, p.selected = 6, p.width = 300, p.rowHeight = 40;
  p.cornerFrame = p.flyIn = true;
  Elem_List1* list = Elem_List1::Create(root, p);
  EXPECT_EQ(list->firstVisible, 3);
  EXPECT_FLOAT_EQ(list->height, 160);
  for (int i = 0; i < 10; ++i) {
    Element* item = list->items[size_t(i)];
    const bool visible = i >= 3 && i <= 6;
    EXPECT_EQ(bool(item->flags & kFlagVisible), visible) << i;
    EXPECT_EQ(bool(item->flags & kFlagSelectable), visible) << i;
    EXPECT_EQ(item->id, 100 + i);
    if (visible) {
      EXPECT_FLOAT_EQ(item->y, float(i - 3) * 40) << i;
    }
  }
  EXPECT_EQ(Makers::arrows, 2);
  EXPECT_EQ(Makers::flyIns, 8);
  EXPECT_EQ(Makers::focus, 10);
  EXPECT_EQ(Makers::shown, (std::vector<bool>{true, true}));
  // Scroll parts: arrows at the right, the track beside the rows.
  EXPECT_FLOAT_EQ(list->upArrow->x, 293);
  EXPECT_FLOAT_EQ(list->downArrow->y, 128);
  EXPECT_FLOAT_EQ(list->track->height, 88);
  EXPECT_FLOAT_EQ(list->thumb->height, 4 * 82.0f / 10);
  EXPECT_FLOAT_EQ(list->thumb->y, 36 + 3 + (82 - 32.8f) * 3 / 6);
  // The corner frames stand 18 units further right beside a scroll bar.
  Element* frame = list->thumb->nextSibling;
  EXPECT_FLOAT_EQ(frame->x, -35 + 8);  // the shadow first
  EXPECT_FLOAT_EQ(frame->nextSibling->x, 300 - 35 + 18 + 8);

  // Down from the last item does nothing but pass the button up.
  SetFocus(list, &g.controller, -1);
  EXPECT_EQ(g.controller.focus[1], list->items[6]);  // the list hands the focus to its selection
  auto* parent = new Probe(root, &g.context, "parent", &log, true);
  Items q;
  q.count = 10, q.rows = 4, q.selected = 9, q.width = 300, q.rowHeight = 40;
  Elem_List1* last = Elem_List1::Create(parent, q);
  last->OnButtonDownEvent(kButtonDown, 1);
  EXPECT_EQ(last->selected, 9);
  EXPECT_EQ(log, (Log{"parent:button 6 pad 1"}));
}

TEST_F(ElementsTest, AListScrollsItsWindowWithTheSelection) {
  Items p;
  p.count = 6, p.rows = 3, p.width = 100, p.rowHeight = 10;
  Elem_List1* list = Elem_List1::Create(root, p);
  SetFocus(list->items[0], &g.controller, -1);
  for (int i = 0; i < 4; ++i) list->OnButtonDownEvent(kButtonDown, 1);
  EXPECT_EQ(list->selected, 4);
  EXPECT_EQ(list->firstVisible, 2);
  EXPECT_EQ(g.controller.focus[1], list->items[4]);
  EXPECT_FALSE(list->items[1]->flags & kFlagVisible);
  EXPECT_TRUE(list->items[4]->flags & kFlagVisible);
  EXPECT_FLOAT_EQ(list->items[2]->y, 0);
  EXPECT_FLOAT_EQ(list->items[4]->y, 20);
  for (int i = 0; i < 3; ++i) list->OnButtonDownEvent(kButtonUp, 1);
  EXPECT_EQ(list->firstVisible, 1);
  EXPECT_TRUE(list->items[1]->flags & kFlagVisible);
  EXPECT_FALSE(list->items[4]->flags & kFlagVisible);
  EXPECT_FLOAT_EQ(list->items[1]->y, 0);
}

TEST_F(ElementsTest, AListWithTheIdOfItsFirstItemHandsTheFocusToThatItem) {
  // Id base 0 and the list's own id 0: the list must not find itself.
  Items p;
  p.count = 6, p.rows = 3, p.width = 100, p.rowHeight = 10;
  Elem_List1* list = Elem_List1::Create(root, p);
  ASSERT_EQ(list->id, 0);
  SetFocus(list, &g.controller, -1);
  EXPECT_EQ(g.controller.focus[1], list->items[0]);
}

TEST_F(ElementsTest, AListWithoutScrollingHasNoScrollParts) {
  Items p;
  p.count = 3, p.rows = 4, p.width = 300, p.rowHeight = 40, p.cornerFrame = true;
  Elem_List1* list = Elem_List1::Create(root, p);
  EXPECT_EQ(list->upArrow, nullptr);
  EXPECT_EQ(list->track, nullptr);
  Element* frame = list->firstChild->nextSibling;  // the second shadow: top right
  EXPECT_FLOAT_EQ(frame->x, 300 - 35 + 8);
}

TEST_F(ElementsTest, ItemsRemovedUnderAListAreForgotten) {
  Items p;
  p.count = 6, p.rows = 3, p.width = 100, p.rowHeight = 10;
  Elem_List1* list = Elem_List1::Create(root, p);
  SetFocus(list->items[0], &g.controller, -1);
  list->items[1]->Remove();
  list->items[3]->Remove();
  list->track->Remove();
  for (int i = 0; i < 5; ++i) list->OnButtonDownEvent(kButtonDown, 1);
  for (int i = 0; i < 5; ++i) list->OnButtonDownEvent(kButtonUp, 1);
  EXPECT_EQ(list->items[1], nullptr);
  EXPECT_EQ(list->track, nullptr);
  EXPECT_EQ(list->selected, 0);
}

TEST_F(ElementsTest, TheCacheHoldsTheSharedResourcesUntilItGoes) {
  Elem_Cache1* cache = Elem_Cache1::Create(root);
  EXPECT_FALSE(cache->flags & kFlagVisible);
  int held = 0;
  for (Resource* r : cache->resources) held += r != nullptr;
  EXPECT_EQ(held, 4);  // the two pictures and two fonts written here
  Resource* font = cache->resources[3];
  Elem_Text* t = CreateText(root, 0, 0, 10, 10, "Fonts\\VecFont.vtf", "x", 0);
  EXPECT_EQ(t->font, font);
  EXPECT_EQ(font->refCount, 2);
  t->Remove();
  cache->Remove();
  EXPECT_EQ(manager.oldest, nullptr);
}

}  // namespace
