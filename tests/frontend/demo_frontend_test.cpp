// The front end on the demo tree: every text the menus show exists in the
// three languages, their pictures load, the start menu offers its entries, and
// the career, car and tip tables read as the screens expect.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include "../render/models/demo_tree.h"

#include "frontend/car_catalog.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_controls.h"
#include "frontend/dialogs/fe_profile_sel.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_builders.h"
#include "frontend/fe_interface.h"
#include "frontend/profile_files.h"
#include "frontend_fixture.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/gui_fixture.h"
#include "gui/resource.h"
#include "gui/text_layout.h"
#include "platform/gfx/direct3d.h"
#include "render/renderer.h"
#include "support/chunk_writer.h"

namespace {

TEST(DemoFrontEndTest, TextsPicturesAndTablesOfTheSpine) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  gui_fixture::NullDeviceScope device;
  const int texts[] = {1,    3,    4,    5,    7,    9,    16,   17,   20,  21,  22,  25,  28,  57,
                       60,   79,   81,   94,   95,   129,  130,  137,  181, 184, 185, 186, 187, 190,
                       192,  196,  198,  260,  261,  262,  370,  390,  396, 410, 457, 460, 467, 483,
                       484,  486,  490,  492,  493,  494,  496,  519,  534, 550, 593, 594, 710, 715,
                       723,  739,  754,  761,  780,  799,  830,  831,  845, 847, 848, 849, 850, 1029,
                       1033, 1034, 1066, 1073, 1074, 1076, 1082, 1174, 1175};
  for (int32_t language : {kLanguageGerman, kLanguageEnglish, kLanguageFrench}) {
    SCOPED_TRACE(language);
    tree.SetLanguage(language);
    auto fe = std::make_unique<FE_Interface>();
    g_FEInterface = fe.get();
    ASSERT_EQ(fe->language, language);
    for (int n : texts) {
      const std::string text = fe->dataSet.GetText(n);
      EXPECT_FALSE(text.empty() || text == ">>LEER<<") << n;
    }
    EXPECT_FALSE(NextLoadingTip(kFrontEndSingle).empty());
    if (language == kLanguageEnglish) {
      for (const char* f :
           {"BGrounds\\HTG.tga",          "BGrounds\\Kreuze.tga",      "BGrounds\\Kreuze2.tga",
            "BGrounds\\Balken_O.tga",     "BGrounds\\Balken_U.tga",    "BGrounds\\Fleck.tga",
            "Icons\\Player1.tga",         "Icons\\Player2.tga",        "Icons\\Player3.tga",
            "Icons\\Player4.tga",         "Icons\\CheckMark.tga",      "Icons\\CheckMarkRed.tga",
            "Animations\\Options_BG.tga", "Animations\\Options.tga",   "Logos\\Logo.tga",
            "Logos\\Logo_WreckR2.tga",    "Animations\\Roster_BG.tga", "Animations\\Roster.tga",
            "BGrounds\\Fleck02.tga",      "BGrounds\\Ecken_L.tga",     "BGrounds\\Ecken_R.tga"}) {
        QorGui::Resource* r = fe->resources->GetResource(f, nullptr);
        EXPECT_NE(r, nullptr) << f;
        QorGui::ReleaseResource(r);
      }
      // The start menu: its seven entries.
      FE_StartMenu* menu = FE_StartMenu::Create(fe->root);
      int entries = 0;
      for (QorGui::Elem_Text* t : fe_fixture::All<QorGui::Elem_Text>(menu)) entries += t->id > 0;
      EXPECT_EQ(entries, 7);
      // The credits file.
      EXPECT_TRUE(std::filesystem::exists(model_fixture::DemoTree() / "Videos" / "Credits"));
      // The career: three active cases, the free roam first; the catalogue.
      EXPECT_EQ(fe->career->ActiveCaseCount, 3);
      EXPECT_EQ(fe->career->Cases[0].Id, kCareerCaseId);
      CarCatalog catalog;
      catalog.Build(fe->dataSet, nullptr, 1, false);
      EXPECT_EQ(catalog.EntryCount(), 2);
      EXPECT_EQ(catalog.ClassCount(), 2);
      EXPECT_EQ(catalog.entries[0].name, "Demo Coupe");
    }
    g_FEInterface = nullptr;
  }
}

// A single race on the demo tree with the most opponents the options allow
// (seven): the player's car carries the player's text (25), and each
// computer car a driver of its own.
TEST(DemoFrontEndTest, EachOpponentOfTheFullestSingleRaceHasADriverOfItsOwn) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  gui_fixture::NullDeviceScope device;
  tree.SetLanguage(kLanguageEnglish);
  auto fe = std::make_unique<FE_Interface>();
  g_FEInterface = fe.get();
  Profile_New(*fe, "Sam");
  fe->profile.SetRaceOption(kRaceOptionOpponents, 7);
  fe->raceSetup.ChooseOpponents();
  ASSERT_EQ(fe->raceSetup.CarCount, 8);
  EXPECT_EQ(fe->raceSetup.Cars[0].Name, "Player");
  std::set<std::string> names;
  for (int i = 1; i < 8; ++i) {
    EXPECT_FALSE(fe->raceSetup.Cars[i].Name.empty()) << i;
    names.insert(fe->raceSetup.Cars[i].Name);
  }
  EXPECT_EQ(names.size(), 7u);
  g_FEInterface = nullptr;
}

// The language screen on the demo tree: it opens on the row of the language
// in use, and each row names the language whose texts its choice loads.
TEST(DemoFrontEndTest, EachLanguageRowLoadsTheLanguageItNames) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  gui_fixture::NullDeviceScope device;
  struct Row {
    const char* name;  // what the row shows
    int32_t language;
    const char* brake;  // text 233 in that language
  };
  const Row rows[] = {{"Deutsch", kLanguageGerman, "Bremse"},
                      {"English", kLanguageEnglish, "Brake"},
                      {"Francais", kLanguageFrench, "Freiner"}};
  auto shown = [](const QorGui::Element* e) {
    auto* t = dynamic_cast<const QorGui::Elem_Text*>(e);
    return std::string(t && t->text ? t->text : "");
  };
  for (const Row& from : rows) {
    for (const Row& to : rows) {
      SCOPED_TRACE(std::string(from.name) + " to " + to.name);
      tree.SetLanguage(from.language);
      auto fe = std::make_unique<FE_Interface>();
      g_FEInterface = fe.get();
      ASSERT_EQ(fe->language, from.language);
      FE_Language::Create(fe->root);
      QorGui::Controller_PC* c = fe->controller;
      ASSERT_NE(c->focus[0], nullptr);
      EXPECT_EQ(shown(c->focus[0]), from.name) << "it opens on the language in use";
      for (int i = 0; i < 3 && shown(c->focus[0]) != to.name; ++i)
        fe_fixture::PressButton(c, QorGui::kButtonDown, 1);
      for (int i = 0; i < 3 && shown(c->focus[0]) != to.name; ++i)
        fe_fixture::PressButton(c, QorGui::kButtonUp, 1);
      ASSERT_EQ(shown(c->focus[0]), to.name);
      fe_fixture::PressButton(c, QorGui::kButtonConfirm, 1);
      EXPECT_EQ(fe->language, to.language);
      EXPECT_EQ(g_GlobalOptions[0], to.language);
      EXPECT_STREQ(fe->dataSet.GetText(233), to.brake);
      g_FEInterface = nullptr;
    }
  }
}

// The name entry on the demo tree's fonts: its input field is fitted to its
// text as a text element is (the height of its line, the line kept where its
// alignment put it), and keeps its width for what is typed.
TEST(DemoFrontEndTest, TheNameEntrysFieldIsFittedToItsText) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  gui_fixture::NullDeviceScope device;
  tree.SetLanguage(kLanguageEnglish);
  auto fe = std::make_unique<FE_Interface>();
  g_FEInterface = fe.get();
  struct Params : FE_EnterPlayerName::Dlg_Params {
    bool OnEnterPlayernameCompleted(QorGui::Element*, const char*) override { return true; }
    bool OnEnterPlayernameCanceled(QorGui::Element*) override { return true; }
    Dlg_Params* Clone() const override { return new Params(*this); }
  } params;
  params.title = "[484]";
  params.defaultText = "Demo";
  FE_EnterPlayerName* entry = FE_EnterPlayerName::Create(&params, fe->root);
  ASSERT_NE(entry, nullptr);
  QorGui::Elem_EditText* field = entry->field;
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->font, nullptr);
  // The same text as a text element in the field's first box, fitted.
  QorGui::Elem_Text* text =
      QorGui::CreateText(field->parent, 210, 332, 363, 42, "Fonts\\VecFont.vtf", "Demo", 0xFFFFFFFFu);
  ASSERT_NE(text, nullptr);
  text->layoutFlags = field->layoutFlags;
  text->FitToText();
  EXPECT_GT(field->height, 0.0f);
  EXPECT_FLOAT_EQ(field->height, text->height);
  EXPECT_FLOAT_EQ(field->y, text->y);
  EXPECT_FLOAT_EQ(field->width, 363.0f);
  g_FEInterface = nullptr;
}

// The screens behind the menus on the demo tree: every row, value and action
// has its text in the three languages, the graphics setup its texts in
// "SetUp_Loka.ini", the pictures load, and every choice has more than one
// entry to choose from.
TEST(DemoFrontEndTest, TheOptionScreensFindTheirTextsPicturesAndChoices) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  gui_fixture::NullDeviceScope device;
  Direct3DObject = platform::gfx::CreateNullDirect3D();
  std::vector<std::string> refs;
  auto addRows = [&](const OptionRow* rows, int count) {
    for (int i = 0; i < count; ++i) {
      refs.push_back("[" + std::to_string(rows[i].name) + "]");
      for (int v = 0; v < rows[i].valueTextCount; ++v) refs.push_back(rows[i].valueTexts[v]);
    }
  };
  addRows(kGameOptionRows, 14);
  addRows(kRaceOptionRows, 8);
  addRows(kSplitOptionRows, 6);
  for (const ControlAction& a : kControlActions) refs.push_back("[" + std::to_string(a.text) + "]");
  for (const char* r : {"[12]", "[13]", "[744]", "[855]", "[856]", "[956]", "[957]", "[385]", "[835]",
                        "[827]", "[828]", "[244]", "[367]", "[843]", "[853]"})
    refs.push_back(r);
  for (int32_t language : {kLanguageGerman, kLanguageEnglish, kLanguageFrench}) {
    SCOPED_TRACE(language);
    tree.SetLanguage(language);
    auto fe = std::make_unique<FE_Interface>();
    g_FEInterface = fe.get();
    for (const std::string& r : refs) {
      const std::string text = fe->dataSet.GetTextRef(r.c_str());
      EXPECT_FALSE(text.empty() || text == ">>LEER<<" || text == r) << r;
    }
    FE_GfxSetup* setup = FE_GfxSetup::Create(fe->root);
    ASSERT_FALSE(setup->readFailed);
    EXPECT_EQ(setup->settings.size(), 10u);
    for (const auto& [key, s] : setup->settings) {
      EXPECT_NE(s.caption, "???") << key;
      for (const std::string& c : s.choices) EXPECT_NE(c, "???") << key;
    }
    setup->Remove();
    if (language != kLanguageEnglish) {
      g_FEInterface = nullptr;
      continue;
    }
    for (const char* f :
         {"Animations\\SingleRace_BG.tga", "Animations\\SingleRace.tga", "Animations\\SplitScreen_BG.tga",
          "Animations\\SplitScreen.tga", "Animations\\CarSel_BG.tga", "Animations\\CarSel.tga",
          "Animations\\SceneSel_BAB_BG.tga", "Animations\\SceneSel_BAB.tga",
          "Animations\\SceneSel_City_BG.tga", "Animations\\SceneSel_City.tga",
          "BGrounds\\ControlsConfigArea.tga", "BGrounds\\MusicManagerArea.tga", "Icons\\Arrows.tga"}) {
      QorGui::Resource* r = fe->resources->GetResource(f, nullptr);
      EXPECT_NE(r, nullptr) << f;
      QorGui::ReleaseResource(r);
    }
    // Two classes of cars, each with its picture.
    FE_CarSel1* cars = FE_CarSel1::Create(fe->root, nullptr);
    EXPECT_EQ(cars->catalog.ClassCount(), 2);
    for (const CarCatalogEntry& e : cars->catalog.entries) {
      QorGui::Resource* r = fe->resources->GetResource(FE_CarPictureFile(e).c_str(), nullptr);
      EXPECT_NE(r, nullptr) << e.name;
      QorGui::ReleaseResource(r);
    }
    cars->Remove();
    // Circuits in two scenes, and a sprint; locations in two areas.
    FE_TrackSel1* tracks = FE_TrackSel1::Create(fe->root);
    EXPECT_EQ(tracks->groupCount, 2);
    EXPECT_GE(tracks->groups[0].count, 2);
    tracks->Remove();
    fe->profile.SetRaceOption(3, 1);
    tracks = FE_TrackSel1::Create(fe->root);
    EXPECT_EQ(tracks->groupCount, 1);
    tracks->Remove();
    FE_TargetSel1* locations = FE_TargetSel1::Create(fe->root);
    EXPECT_EQ(locations->groupCount, 2);
    EXPECT_GE(locations->groups[0].count, 2);
    locations->Remove();
    g_FEInterface = nullptr;
  }
  delete Direct3DObject;
  Direct3DObject = nullptr;
}

// The controls screen on the demo tree: the binding list lies on the panel
// of the area picture behind it. Every visible row, the first ten and the
// last ten after scrolling to the end, lies on the picture's panel, and its
// texts, grown as far as a focused row grows (a third, pulsing by 15 %), end
// above the picture's bottom; where the last settings row ("Dead zone")
// reaches into the picture, the picture is clear.
TEST(DemoFrontEndTest, TheBindingListLiesOnTheControlsArea) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  gui_fixture::NullDeviceScope device;
  tree.SetLanguage(kLanguageEnglish);
  auto fe = std::make_unique<FE_Interface>();
  g_FEInterface = fe.get();
  FE_ControlsConfigPC* screen = FE_ControlsConfigPC::Create(1, fe->root);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->list, nullptr);
  QorGui::Elem_Image* area = nullptr;
  for (QorGui::Elem_Image* i : fe_fixture::All<QorGui::Elem_Image>(fe->root))
    if (i->image && std::strstr(i->image->name, "ControlsConfigArea")) area = i;
  ASSERT_NE(area, nullptr);
  auto* picture = dynamic_cast<QorGui::Rsc_Image_DX9*>(area->image);
  ASSERT_TRUE(picture && picture->texture);
  float ax, ay;
  QorGui::GetAbsolutePosition(area, fe->context, &ax, &ay);
  // The picture's alpha at a height of the screen, across its middle.
  auto alphaAt = [&](float y) {
    namespace gfx = platform::gfx;
    gfx::D3DLOCKED_RECT locked{};
    if (FAILED(picture->texture->LockRect(0, &locked, nullptr, gfx::D3DLOCK_READONLY))) return 0u;
    const int row = std::clamp(int((y - ay) / area->height * float(picture->height)), 0, picture->height - 1);
    uint32_t c;
    std::memcpy(&c, static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch + picture->width / 2 * 4,
                4);
    picture->texture->UnlockRect(0);
    return c >> 24;
  };

  // The settings rows end where the list begins; the picture is clear
  // beside the last of them.
  float lx, ly;
  QorGui::GetAbsolutePosition(screen->list, fe->context, &lx, &ly);
  for (float y = ay; y < ly - 1; y += 1) EXPECT_EQ(alphaAt(y), 0u) << "at " << y;

  constexpr float kLargestGrowth = 1.33f * 1.15f;
  auto checkVisibleRows = [&](const char* when) {
    SCOPED_TRACE(when);
    int visible = 0;
    for (QorGui::Element* row = screen->list->firstChild; row; row = row->nextSibling) {
      if (row->id < FE_ControlsConfigPC::kListIdBase || !(row->flags & 0x01)) continue;
      ++visible;
      float rx, ry;
      QorGui::GetAbsolutePosition(row, fe->context, &rx, &ry);
      SCOPED_TRACE(row->id);
      EXPECT_GE(ry, ay);
      EXPECT_LE(ry + row->height, ay + area->height);
      EXPECT_GT(alphaAt(ry + 1), 0x80u) << "on the panel at the row's top";
      EXPECT_GT(alphaAt(ry + row->height - 1), 0x80u) << "and at its bottom";
      for (QorGui::Element* t = row->firstChild; t; t = t->nextSibling) {
        float tx, ty;
        QorGui::GetAbsolutePosition(t, fe->context, &tx, &ty);
        // (At the top the list meets the settings rows, into which the
        // first row may grow as they grow into it.)
        const float middle = ty + t->height / 2, half = t->height / 2 * kLargestGrowth;
        EXPECT_LE(middle + half, ay + area->height);
        EXPECT_GE(tx, ax);
        EXPECT_LE(tx + t->width, ax + area->width);
      }
    }
    EXPECT_EQ(visible, 10);
  };
  checkVisibleRows("the list as it opens");

  // Down to the list's last row; its texts grow with the focus.
  QorGui::Controller_PC* c = fe->controller;
  for (int i = 0; i < 40 && c->focus[0] && c->focus[0]->id != FE_ControlsConfigPC::kListIdBase + 19; ++i)
    fe_fixture::PressButton(c, QorGui::kButtonDown, 1);
  ASSERT_NE(c->focus[0], nullptr);
  ASSERT_EQ(c->focus[0]->id, FE_ControlsConfigPC::kListIdBase + 19);
  for (int i = 0; i < 10; ++i) QorGui::UpdateAnimators(fe->context, fe->root, 0.05f);
  EXPECT_GT(c->focus[0]->firstChild->textScale, 1.2f) << "the focused row has grown";
  checkVisibleRows("scrolled to the last row");
  g_FEInterface = nullptr;
}

// The lock after a locked entry of the track and location lists: laid out
// as the list row draws it, it keeps within its own row: below the top of
// the row's slot in the list, standing on the row's baseline.
TEST(DemoFrontEndTest, TheLockOfALockedRowKeepsWithinItsRow) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  gui_fixture::NullDeviceScope device;
  tree.SetLanguage(kLanguageEnglish);
  auto fe = std::make_unique<FE_Interface>();
  g_FEInterface = fe.get();
  int locks = 0;
  auto checkLocks = [&](QorGui::Element* screen) {
    for (QorGui::Elem_Text* t : fe_fixture::All<QorGui::Elem_Text>(screen)) {
      if (!t->text || !std::strstr(t->text, "${Schloss}") || !t->font || !t->glyphFont) continue;
      SCOPED_TRACE(t->text);
      float x, y;
      QorGui::GetAbsolutePosition(t, fe->context, &x, &y);
      const float rect[4] = {x, y, x + t->width, y + t->height};
      QorGui::TextLayout layout;
      QorGui::InitTextLayout(&layout, t->font, t->glyphFont, t->size * t->textScale, t->colour,
                             t->layoutFlags, QorGui::kEncodingCp1252, rect, t->text);
      QorGui::LaidOutGlyph glyphs[64];
      for (int n; (n = QorGui::TextLayoutNext(glyphs, 64, &layout)) > 0;)
        for (int k = 0; k < n; ++k) {
          const QorGui::LaidOutGlyph& g = glyphs[k];
          if (g.code < QorGui::kNamedGlyph) continue;
          ASSERT_EQ(t->glyphFont->kind, QorGui::Rsc_Font::kBitmapFont);
          const auto* glyphFont = static_cast<const QorGui::Rsc_BitmapFont*>(t->glyphFont);
          const QorGui::Rsc_BitmapFont::GlyphQuad& q = glyphFont->quads[g.code - QorGui::kNamedGlyph];
          // (The glyph's box has y up.)
          const float top = g.y - q.y0 * g.size, bottom = g.y - q.y1 * g.size;
          ++locks;
          EXPECT_LT(top, bottom);
          EXPECT_GE(top, y) << "below the row above";
          EXPECT_LE(bottom, g.y + 0.1f * g.size) << "on the row's baseline";
        }
    }
  };
  FE_TrackSel1* tracks = FE_TrackSel1::Create(fe->root);
  checkLocks(tracks);
  tracks->Remove();
  FE_TargetSel1* locations = FE_TargetSel1::Create(fe->root);
  checkLocks(locations);
  locations->Remove();
  EXPECT_GT(locks, 0) << "the demo has locked entries";
  g_FEInterface = nullptr;
}

}  // namespace
