// The menus on the OpenGL backend, from the demo tree's data set, pictures
// and fonts, compared with golden pictures: the main menu in each language,
// and the start menu, the main menu with its focused item grown and a
// requester over it as a player sees them after a moment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../render/models/demo_tree.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "frontend/profile_files.h"
#include "frontend_fixture.h"
#include "gui/gui_context.h"
#include "platform/paths.h"
#include "render/renderer.h"
#include "state/views.h"
#include "support/chunk_writer.h"
#include "support/render_test.h"
#include "support/temp_dir.h"

namespace {

namespace gfx = platform::gfx;

constexpr int kW = 320, kH = 180;

TEST(MenusGlTest, TheMainMenuInEachLanguage) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  render_test::GlDeviceFixture fixture;
  std::string why;
  ASSERT_TRUE(fixture.Init(kW, kH, gfx::D3DFMT_UNKNOWN, &why)) << why;
  DeviceD3D = fixture.device();
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  const ViewRecord savedView = Views[0];
  Views[0].Viewport.Width = kW;
  Views[0].Viewport.Height = kH;
  const char* names[] = {"main_menu_de", "main_menu_en", "main_menu_fr"};
  for (int32_t language : {kLanguageGerman, kLanguageEnglish, kLanguageFrench}) {
    SCOPED_TRACE(language);
    tree.SetLanguage(language);
    auto fe = std::make_unique<FE_Interface>();
    g_FEInterface = fe.get();
    g_CircleAngle = 0;
    FE_MainDialog::Create(fe->root);
    gfx::Device* d = DeviceD3D;
    d->BeginScene();
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    QorGui::RenderRoots(fe->context);
    d->EndScene();
    const render_test::Image img = fixture.Read();
    EXPECT_TRUE(render_test::MatchesGolden(img, render_test::GoldenDir("frontend/golden"),
                                           names[language - kLanguageGerman], 3));
    g_FEInterface = nullptr;
    fe.reset();
  }
  Views[0] = savedView;
  DeviceD3D = nullptr;
}

// A GUI frame of the front end drawn into the fixture's target and read back.
render_test::Image DrawFrame(render_test::GlDeviceFixture& fixture, FE_Interface& fe) {
  gfx::Device* d = DeviceD3D;
  d->BeginScene();
  d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  QorGui::RenderRoots(fe.context);
  d->EndScene();
  return fixture.Read();
}

struct QuitQuestion : FE_Requester1::Dlg_Params {
  void OnAction(int, QorGui::Element*) override {}
  Dlg_Params* Clone() const override { return new QuitQuestion(*this); }
};

// The start menu; the main menu 0.3 s after it opened, its focused item
// grown by the focus animation; and a question over the main menu. The
// items stand apart, the focused one too; the title is whole; the question
// box hides the menu beneath it.
TEST(MenusGlTest, TheStartMenuTheMainMenuAndARequester) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  render_test::GlDeviceFixture fixture;
  std::string why;
  ASSERT_TRUE(fixture.Init(kW, kH, gfx::D3DFMT_UNKNOWN, &why)) << why;
  DeviceD3D = fixture.device();
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  const ViewRecord savedView = Views[0];
  Views[0].Viewport.Width = kW;
  Views[0].Viewport.Height = kH;
  tree.SetLanguage(kLanguageEnglish);
  auto fe = std::make_unique<FE_Interface>();
  g_FEInterface = fe.get();
  g_CircleAngle = 0;

  FE_StartMenu* start = FE_StartMenu::Create(fe->root);
  ASSERT_NE(start, nullptr);
  // The version text carries the build's date: a fixed one for the picture.
  for (QorGui::Elem_Text* t : fe_fixture::All<QorGui::Elem_Text>(start))
    if (t->text && std::strncmp(t->text, "Ember Chase 1.0", 15) == 0)
      t->SetText("Ember Chase 1.0  (build date)");
  EXPECT_TRUE(render_test::MatchesGolden(DrawFrame(fixture, *fe), render_test::GoldenDir("frontend/golden"),
                                         "start_menu_en", 3));
  start->Remove();
  fe->UpdateGui(0.0f);

  FE_MainDialog* menu = FE_MainDialog::Create(fe->root);
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 15; ++i) fe->UpdateGui(0.02f);
  EXPECT_TRUE(render_test::MatchesGolden(DrawFrame(fixture, *fe), render_test::GoldenDir("frontend/golden"),
                                         "main_menu_focused_en", 3));

  QuitQuestion question;
  char message[128];
  std::snprintf(message, sizeof message, fe->dataSet.GetText(493), "Demo");
  question.texts[0] = message;
  question.texts[1] = "[16]";
  question.texts[2] = "[17]";
  question.count = 2;
  question.focusButton = 2;
  ASSERT_NE(FE_Requester1::Create(question, menu), nullptr);
  for (int i = 0; i < 15; ++i) fe->UpdateGui(0.02f);
  EXPECT_TRUE(render_test::MatchesGolden(DrawFrame(fixture, *fe), render_test::GoldenDir("frontend/golden"),
                                         "requester_en", 3));

  g_FEInterface = nullptr;
  fe.reset();
  Views[0] = savedView;
  DeviceD3D = nullptr;
}

}  // namespace
