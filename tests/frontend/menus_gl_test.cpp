// The main menu on the OpenGL backend in each language, from the demo tree's
// data set, pictures and fonts, compared with a golden picture per language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../render/models/demo_tree.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_animators.h"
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

}  // namespace
