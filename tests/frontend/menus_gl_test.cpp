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
#include <optional>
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

// The demo tree's front end on a small OpenGL target: view 0 the target's
// size while the test runs.
class MenusGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
    std::string why;
    ASSERT_TRUE(fixture_.Init(kW, kH, gfx::D3DFMT_UNKNOWN, &why)) << why;
    DeviceD3D = fixture_.device();
    tree_.emplace(model_fixture::DemoTree());
    savedView_ = Views[0];
    Views[0].Viewport.Width = kW;
    Views[0].Viewport.Height = kH;
  }
  void TearDown() override {
    g_FEInterface = nullptr;
    fe_.reset();
    Views[0] = savedView_;
    DeviceD3D = nullptr;
  }
  // A front end in `language`, the circling pattern at its start.
  FE_Interface& Make(int32_t language) {
    g_FEInterface = nullptr;
    fe_.reset();
    tree_->SetLanguage(language);
    fe_ = std::make_unique<FE_Interface>();
    g_FEInterface = fe_.get();
    g_CircleAngle = 0;
    return *fe_;
  }
  // A GUI frame drawn into the target, compared with the golden `name`.
  ::testing::AssertionResult FrameMatches(const char* name) {
    gfx::Device* d = DeviceD3D;
    d->BeginScene();
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    QorGui::RenderRoots(fe_->context);
    d->EndScene();
    return render_test::MatchesGolden(fixture_.Read(), render_test::GoldenDir("frontend/golden"), name, 3);
  }

  render_test::GlDeviceFixture fixture_;
  std::optional<fe_fixture::TreeWithHome> tree_;
  ViewRecord savedView_;
  std::unique_ptr<FE_Interface> fe_;
};

TEST_F(MenusGlTest, TheMainMenuInEachLanguage) {
  const char* names[] = {"main_menu_de", "main_menu_en", "main_menu_fr"};
  for (int32_t language : {kLanguageGerman, kLanguageEnglish, kLanguageFrench}) {
    SCOPED_TRACE(language);
    FE_MainDialog::Create(Make(language).root);
    EXPECT_TRUE(FrameMatches(names[language - kLanguageGerman]));
  }
}

struct QuitQuestion : FE_Requester1::Dlg_Params {
  void OnAction(int, QorGui::Element*) override {}
  Dlg_Params* Clone() const override { return new QuitQuestion(*this); }
};

// The start menu; the main menu 0.3 s after it opened, its focused item
// grown by the focus animation; and a question over the main menu. The
// items stand apart, the focused one too; the title is whole; the question
// box hides the menu beneath it.
TEST_F(MenusGlTest, TheStartMenuTheMainMenuAndARequester) {
  FE_Interface& fe = Make(kLanguageEnglish);
  FE_StartMenu* start = FE_StartMenu::Create(fe.root);
  ASSERT_NE(start, nullptr);
  // The version text carries the build's date: a fixed one for the picture.
  for (QorGui::Elem_Text* t : fe_fixture::All<QorGui::Elem_Text>(start))
    if (t->text && std::strncmp(t->text, "Ember Chase 1.0", 15) == 0) t->SetText("Ember Chase 1.0  (build date)");
  EXPECT_TRUE(FrameMatches("start_menu_en"));
  start->Remove();
  fe.UpdateGui(0.0f);

  FE_MainDialog* menu = FE_MainDialog::Create(fe.root);
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 15; ++i) fe.UpdateGui(0.02f);
  EXPECT_TRUE(FrameMatches("main_menu_focused_en"));

  QuitQuestion question;
  char message[128];
  std::snprintf(message, sizeof message, fe.dataSet.GetText(493), "Demo");
  question.texts[0] = message;
  question.texts[1] = "[16]";
  question.texts[2] = "[17]";
  question.count = 2;
  question.focusButton = 2;
  ASSERT_NE(FE_Requester1::Create(question, menu), nullptr);
  for (int i = 0; i < 15; ++i) fe.UpdateGui(0.02f);
  EXPECT_TRUE(FrameMatches("requester_en"));
}

}  // namespace
