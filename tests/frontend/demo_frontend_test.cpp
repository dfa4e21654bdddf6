// The front end on the demo tree: every text the spine shows exists in the
// three languages, its pictures load, the start menu offers its entries, and
// the career, car and tip tables read as the screens expect.
#include <gtest/gtest.h>

#include <cstring>
#include "../render/models/demo_tree.h"

#include "frontend/car_catalog.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_builders.h"
#include "frontend/fe_interface.h"
#include "frontend/profile_files.h"
#include "frontend_fixture.h"
#include "gui/gui_fixture.h"
#include "support/chunk_writer.h"

namespace {

TEST(DemoFrontEndTest, TextsPicturesAndTablesOfTheSpine) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  testsupport::TempDir home;
  testsupport::ScopedEnv env("EMBERCHASE_DATA_HOME", home.str().c_str());
  testsupport::ScopedCurrentDir cwd(model_fixture::DemoTree());
  ForgetUserDataFolder();
  gui_fixture::NullDeviceScope device;
  const std::string saveFolder = platform::GameDataFolderIn(home.str()) + "/SavedGame";
  std::filesystem::create_directories(saveFolder);
  const int texts[] = {1,   79,  94,  95,  129, 130, 181, 184, 185, 186, 187,  190,  192,  196,  198, 390,
                       494, 519, 550, 593, 594, 710, 715, 780, 845, 847, 1066, 1073, 1074, 1076, 1082};
  for (int32_t language : {kLanguageGerman, kLanguageEnglish, kLanguageFrench}) {
    SCOPED_TRACE(language);
    std::ofstream(saveFolder + "/Global.opt", std::ios::binary)
        << testsupport::BuildChunkFile({{"DataInt", {0, language}}});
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
           {"BGrounds\\HTG.tga", "BGrounds\\Kreuze.tga", "BGrounds\\Kreuze2.tga", "BGrounds\\Balken_O.tga",
            "BGrounds\\Balken_U.tga", "BGrounds\\Fleck.tga", "Icons\\Player1.tga", "Icons\\Player2.tga",
            "Icons\\Player3.tga", "Icons\\Player4.tga", "Icons\\CheckMark.tga", "Icons\\CheckMarkRed.tga",
            "Animations\\Options_BG.tga", "Animations\\Options.tga"}) {
        QorGui::Resource* r = fe->resources->GetResource(f, nullptr);
        EXPECT_NE(r, nullptr) << f;
        QorGui::ReleaseResource(r);
      }
      // The start menu: the background, its title and its two entries.
      FE_StartMenu* menu = FE_StartMenu::Create(fe->root);
      auto requesters = fe_fixture::All<FE_Requester1>(menu);
      ASSERT_EQ(requesters.size(), 1u);
      int entries = 0;
      for (QorGui::Elem_Text* t : fe_fixture::All<QorGui::Elem_Text>(requesters[0])) entries += t->id > 0;
      EXPECT_EQ(entries, 2);
      // The career: two active cases, the free roam first; the catalogue.
      EXPECT_EQ(fe->career->ActiveCaseCount, 2);
      EXPECT_EQ(fe->career->Cases[0].Id, kCareerCaseId);
      CarCatalog catalog;
      catalog.Build(fe->dataSet, nullptr, 1, false);
      EXPECT_EQ(catalog.EntryCount(), 2);
      EXPECT_EQ(catalog.ClassCount(), 2);
      EXPECT_EQ(catalog.entries[0].name, "Demo Coupe");
    }
    g_FEInterface = nullptr;
  }
  ForgetUserDataFolder();
}

}  // namespace
