#pragma once

// The front end on a small game tree of its own: a data set with texts in
// three languages and the career, car and tip tables, a data folder of its
// own, the manual clock and a fixed user locale. The career's mission loads
// are recorded instead of run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/volumes.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "frontend/profile_files.h"
#include "gui/resource.h"
#include "platform/paths.h"
#include "platform/sys.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/race_state.h"
#include "support/chunk_writer.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "writers/dataset_writer.h"
#include "writers/tga_writer.h"

namespace fe_fixture {

using testsupport::DsCell;
using testsupport::DsFile;
using testsupport::DsRow;
using testsupport::DsTable;

inline DsRow Ints(int id, std::vector<int32_t> values) {
  DsRow r;
  r.id = id;
  for (int32_t v : values) r.cells.push_back(DsCell::Int(v));
  return r;
}

inline DsRow Texts(int id, std::vector<std::string> values) {
  return testsupport::DsTextRow(id, values);
}

inline DsTable Table(int id, std::vector<DsRow> rows) {
  DsTable t;
  t.id = id;
  t.name = "T" + std::to_string(id);
  t.rows = std::move(rows);
  return t;
}

// Texts 1..1200 of one language: "<prefix><number>"; the texts that name a
// profile say where the name goes ("en831 %s?").
inline DsRow LanguageRow(int id, const std::string& prefix) {
  std::vector<std::string> cells(1201);
  for (size_t n = 1; n < cells.size(); ++n) cells[n] = prefix + std::to_string(n);
  cells[1074] = prefix == "en" ? "sec" : prefix + "1074";
  for (int n : {490, 493, 831}) cells[size_t(n)] = prefix + std::to_string(n) + " %s?";
  return Texts(id, cells);
}

// Cases 1 (the free-roam career, one mission), 2 (two missions) and 3 (no
// missions); three cars, the second not released at the start; two tracks;
// locations 1 (route 1) and 2 (route 3) of one area; tips in columns 1..4 of categories 1, 2, 1, 2.
inline DsFile TestDataSet() {
  DsFile f;
  f.tables.push_back(Table(0, {LanguageRow(2, "de"), LanguageRow(3, "en"), LanguageRow(4, "fr")}));
  f.tables.push_back(
      Table(kCasesTable, {Ints(1, {0, 1, 1, 1}), Ints(3, {0, 1, 2, 3}), Ints(4, {0, 1, 0, 0}),
                          Texts(7, {"", "Free Roam", "Harbour", "Empty"}), Ints(14, {0, 0, 1, 1}),
                          Ints(15, {0, 1, 1, 1}), Texts(24, {"", "", "1,3", ""})}));
  f.tables.push_back(Table(kMissionsTable, {Texts(2, {"", "Patrol", "Harbour", "Night Run"}),
                                            Ints(31, {0, 1, 2, 2}), Ints(32, {0, 1, 2, 1})}));
  f.tables.push_back(Table(
      kCarsTable, {Ints(1, {0, 1, 1, 1}), Ints(4, {0, 50, 60, 40}), Ints(5, {0, 1, 0, 1}),
                   Ints(6, {0, 0, 1, 0}), Ints(7, {0, 1, 1, 2}), Texts(3, {"", "Coupe", "Hauler", "Van"})}));
  f.tables.push_back(
      Table(kTracksTable, {Ints(1, {0, 1, 1}), Ints(2, {0, 1, 1}), Ints(6, {0, 1, 0}), Ints(14, {0, 0, 2})}));
  f.tables.push_back(
      Table(kLocationsTable, {Ints(2, {0, 1, 1}), Ints(3, {0, 1, 3}), Ints(6, {0, 1, 1}), Ints(14, {0, 0, 0})}));
  f.tables.push_back(Table(79, {Ints(1, {0, 1, 1, 1, 1}), Texts(2, {"", "tip 1", "tip 2", "tip 3", "tip 4"}),
                                Ints(3, {0, 1, 2, 1, 2})}));
  return f;
}

// The pictures the spine shows, each a white 2 x 2 image.
inline void WritePictures(const testsupport::TempDir& game) {
  testsupport::TgaImage img;
  img.width = img.height = 2;
  img.argb.assign(4, 0xFFFFFFFFu);
  const std::string tga = testsupport::BuildTga(img);
  for (const char* f :
       {"BGrounds/HTG.tga", "BGrounds/Kreuze.tga", "BGrounds/Kreuze2.tga", "BGrounds/Balken_O.tga",
        "BGrounds/Balken_U.tga", "BGrounds/Fleck.tga", "Icons/Player1.tga", "Icons/Player2.tga",
        "Icons/Player3.tga", "Icons/Player4.tga", "Icons/CheckMark.tga", "Icons/CheckMarkRed.tga"})
    game.Write(std::string("FrontEnd2/") + f, tga);
}

// A press and release of `button` on controller slot `port` (1..4), each
// delivered at once.
inline void PressButton(QorGui::Controller_PC* controller, QorGui::ButtonID button, int port) {
  controller->currentButtons[port] = QorGui::ButtonBit(button);
  controller->Update(0.01f);
  controller->currentButtons[port] = 0;
  controller->Update(0.01f);
}

// Every element of the tree under `e` (e included) of type T, depth first.
template <class T>
void Collect(QorGui::Element* e, std::vector<T*>* out) {
  for (; e; e = e->nextSibling) {
    if (auto* t = dynamic_cast<T*>(e)) out->push_back(t);
    Collect<T>(e->firstChild, out);
  }
}
template <class T>
std::vector<T*> All(QorGui::Element* root) {
  std::vector<T*> out;
  if (root) Collect<T>(root->firstChild, &out);
  return out;
}

// The file an image shows, without its folders ("" when none loaded).
inline std::string ImageFile(const QorGui::Elem_Image* image) {
  if (!image || !image->image) return "";
  const std::string name = image->image->name;
  const size_t sep = name.find("::");
  return sep == std::string::npos ? name : name.substr(sep + 2);
}

// A game tree (the demo's) as the current folder, with a data folder of its
// own whose "Global.opt" chooses the language.
class TreeWithHome {
 public:
  explicit TreeWithHome(const std::filesystem::path& tree) : cwd_(tree) {
    ForgetUserDataFolder();
    saveFolder_ = platform::GameDataFolderIn(home_.str()) + "/SavedGame";
    std::filesystem::create_directories(saveFolder_);
  }
  ~TreeWithHome() { ForgetUserDataFolder(); }
  void SetLanguage(int32_t language) {
    std::ofstream(saveFolder_ + "/Global.opt", std::ios::binary)
        << testsupport::BuildChunkFile({{"DataInt", {0, language}}});
  }

 private:
  testsupport::TempDir home_;
  testsupport::ScopedEnv env_{"EMBERCHASE_DATA_HOME", home_.str().c_str()};
  testsupport::ScopedCurrentDir cwd_;
  std::string saveFolder_;
};

class FrontEndTest : public ::testing::Test {
 protected:
  FrontEndTest() {
    game_.Write("FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(TestDataSet()).str());
    WritePictures(game_);
    info_.langId = platform::MakeLangId(platform::kLangEnglish, 1);
    platform::OverrideSystemInfo(&info_);
    ForgetUserDataFolder();
    g_GlobalOptions[0] = kLanguageEnglish;
    g_IntroFlag = 0;
    g_QuitGame = false;
    EngineLink = EngineLinkRecord{};
    FE_OpenedScreens().clear();
    ResetVolumesToProgramStart();
    savedHooks_ = g_CareerHooks;
    g_CareerHooks.loadMission = [](MissionsCasesData& career, bool mode) {
      const CaseRecord* c = career.Current();
      MissionLoads().push_back({c ? c->Id : 0, mode, career.MadCopFlag});
    };
    MissionLoads().clear();
    // Race loads and unloads are recorded: no loader thread runs.
    savedFrontEndHooks_ = g_FrontEndHooks;
    g_FrontEndHooks.startRaceLoader = [](uint8_t quick) { RaceLoads().push_back(quick); };
    g_FrontEndHooks.unloadRace = [](int keep) { Unloads().push_back(keep); };
    RaceLoads().clear();
    Unloads().clear();
  }
  ~FrontEndTest() override {
    g_FrontEndHooks = savedFrontEndHooks_;
    if (g_FEInterface == fe_.get()) g_FEInterface = nullptr;
    fe_.reset();
    g_CareerHooks = savedHooks_;
    platform::OverrideSystemInfo(nullptr);
    ForgetUserDataFolder();
    EngineLink = EngineLinkRecord{};
    g_QuitGame = false;
  }

  FE_Interface& Make() {
    g_FEInterface = nullptr;
    fe_.reset();
    fe_ = std::make_unique<FE_Interface>();
    g_FEInterface = fe_.get();
    return *fe_;
  }

  // The user's locale from now on.
  void SetLocale(uint16_t langId) {
    info_.langId = langId;
    platform::OverrideSystemInfo(&info_);
  }

  // Ends the front end (before a device the test made goes).
  void Drop() {
    g_FEInterface = nullptr;
    fe_.reset();
  }

  // The data folder's path of a file ("SavedGame/Global.opt").
  std::string DataFile(const std::string& rel) const {
    return platform::GameDataFolderIn(home_.str()) + "/" + rel;
  }

  struct MissionLoad {
    int32_t caseId;
    int mode;
    uint8_t madCop;  // the flag while the mission loaded
  };
  static std::vector<MissionLoad>& MissionLoads() {
    static std::vector<MissionLoad> loads;
    return loads;
  }
  // The loader starts (1 a quick restart) and the unloads (their argument).
  static std::vector<uint8_t>& RaceLoads() {
    static std::vector<uint8_t> loads;
    return loads;
  }
  static std::vector<int>& Unloads() {
    static std::vector<int> unloads;
    return unloads;
  }

  testsupport::TempDir game_;
  testsupport::TempDir home_;
  testsupport::ScopedEnv env_{"EMBERCHASE_DATA_HOME", home_.str().c_str()};
  testsupport::ScopedCurrentDir cwd_{game_.path()};
  testsupport::ScopedManualClock clock_{1000};
  platform::SystemInfo info_;
  CareerHooks savedHooks_;
  FrontEndHooks savedFrontEndHooks_;
  std::unique_ptr<FE_Interface> fe_;
};

}  // namespace fe_fixture
