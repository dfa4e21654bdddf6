// Chunk files and profiles: the format, damaged chunks, the checks of every
// index a profile carries, the file names and the listing, a save and load
// round trip.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "audio/script_sound.h"
#include "frame/debug_log.h"
#include "frontend/chunk_file.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend_fixture.h"
#include "platform/fs.h"
#include "support/chunk_writer.h"

namespace {

using fe_fixture::FrontEndTest;
using testsupport::BuildChunkFile;
using testsupport::SaveChunk;

class ProfileFilesTest : public FrontEndTest {
 protected:
  ProfileFilesTest() {
    DebugLogSetCapture([this](std::string_view line) { log_ += std::string(line); });
  }
  ~ProfileFilesTest() override { DebugLogSetCapture(nullptr); }

  void WriteSave(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(DataFile("SavedGame"));
    std::ofstream(DataFile("SavedGame/" + name), std::ios::binary) << bytes;
  }
  // Reads `bytes` as the current profile's file.
  bool LoadBytes(const std::string& bytes) {
    fe_->player.ProfileName = kUnnamedProfile;
    WriteSave("Heron42v6.sav", bytes);
    return Profile_Load(*fe_);
  }
  CaseRecord& Case(int32_t id) { return fe_->career->Cases[size_t(fe_->career->FindCase(id))]; }
  std::string ReadSave(const std::string& name) {
    std::ifstream in(DataFile("SavedGame/" + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string log_;
};

TEST_F(ProfileFilesTest, ANewProfileHasTheDefaults) {
  FE_Interface& fe = Make();
  // The front end's first profile, before one is made or loaded (a race
  // from the command line plays with it), has won no race; nor has a new
  // one, whatever the one before had won.
  EXPECT_EQ(fe.profile.RaceOption(kRaceOptionRacesWon), 0);
  fe.profile.SetRaceOption(kRaceOptionRacesWon, 4);
  ScriptSoundCount = 2;  // sounds of the profile before
  Profile_New(fe, "Ann");
  EXPECT_EQ(fe.profile.RaceOption(kRaceOptionRacesWon), 0);
  EXPECT_EQ(ScriptSoundCount, 0);
  EXPECT_EQ(fe.player.ProfileName, "Ann");
  EXPECT_EQ(fe.profile.GameOption(kGameOptionMusicVolume), 20);
  EXPECT_EQ(fe.profile.RaceOption(kRaceOptionOpponents), 5);
  EXPECT_EQ(fe.profile.slots[kProfileSplitSelsSlot + 3], 2);
  EXPECT_EQ(fe.profile.slots[kProfileWorkingSlot + 7], 10);
  EXPECT_EQ(fe.career->StartCarIndex, 1);  // the first released car
  EXPECT_EQ(fe.raceSetup.PlayerCar, 1);
  EXPECT_FALSE(fe.career->IsCarReleased(2));
}

// A chunk whose size is below 36, not a multiple of 4 or runs past the end
// ends the reading; what was read before stays.
TEST_F(ProfileFilesTest, ADamagedChunkEndsTheReadingAndKeepsWhatWasRead) {
  for (uint32_t size : {35u, 38u, 1000u}) {
    FE_Interface& fe = Make();
    const std::string file = BuildChunkFile(
        {{"GameOptions", {0, 11, 1, 22}}, {"RaceOptions", {0, 99, 5, 99}, size}, {"PlayerStats", {0, 77}}});
    EXPECT_FALSE(LoadBytes(file)) << size;
    EXPECT_EQ(fe.profile.GameOption(0), 11) << size;
    EXPECT_EQ(fe.profile.GameOption(1), 22) << size;
    EXPECT_EQ(fe.profile.RaceOption(0), 1) << size;  // the default
    EXPECT_EQ(fe.profile.PlayerStat(0), 0) << size;
    EXPECT_NE(log_.find("Heron42v6.sav: damaged chunk of " + std::to_string(size)), std::string::npos)
        << log_;
  }
  FE_Interface& fe = Make();
  EXPECT_TRUE(LoadBytes(BuildChunkFile({{"GameOptions", {0, 11}}, {"PlayerStats", {0, 77}}})));
  EXPECT_EQ(fe.profile.PlayerStat(0), 77);
}

// A file without the header is not read; the log says what was wrong, and a
// profile is kept aside, so a new profile of its name never replaces it.
TEST_F(ProfileFilesTest, AFileWithoutTheHeaderIsNotReadAndKeptAside) {
  FE_Interface& fe = Make();
  const std::string wrongMagic = BuildChunkFile({{"GameOptions", {0, 11}}}, "SAVG");
  EXPECT_FALSE(LoadBytes(wrongMagic));
  EXPECT_NE(log_.find("Heron42v6.sav has a damaged header (it is no chunk file); not read"),
            std::string::npos)
      << log_;
  EXPECT_NE(log_.find("Heron42v6.sav cannot be read; it is kept as "), std::string::npos) << log_;
  EXPECT_EQ(ReadSave("Heron42v6.sav.damaged"), wrongMagic);
  EXPECT_FALSE(LoadBytes("GVA"));
  EXPECT_NE(log_.find("Heron42v6.sav is shorter than its 16-byte header"), std::string::npos) << log_;
  EXPECT_EQ(ReadSave("Heron42v6.sav.damaged2"), "GVA");
  EXPECT_EQ(fe.profile.GameOption(0), 0);
  // A damaged chunk part-way: what was read stays, the file is kept too.
  const std::string cut = BuildChunkFile({{"GameOptions", {0, 11}}, {"RaceOptions", {0, 9}, 1000}});
  EXPECT_FALSE(LoadBytes(cut));
  EXPECT_EQ(fe.profile.GameOption(0), 11);
  EXPECT_EQ(ReadSave("Heron42v6.sav.damaged3"), cut);

  // The name check of a new profile and the preview move it aside as well;
  // the new profile's save leaves the kept file alone.
  WriteSave("Heron42v6416E6E.sav", wrongMagic);  // the profile "Ann"
  std::vector<int64_t> preview;
  EXPECT_FALSE(Profile_ReadPreview("Ann", &preview));
  EXPECT_FALSE(FE_ProfileFileExists("Ann"));
  Profile_New(fe, "Ann");
  ASSERT_TRUE(Profile_Save(fe));
  EXPECT_TRUE(FE_ProfileFileExists("Ann"));
  const std::string kept = Profile_MakeFileName("Ann") + ".damaged";
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(kept, &bytes));
  EXPECT_EQ(bytes, wrongMagic);

  // A missing file is no damage: nothing is said or moved.
  log_.clear();
  EXPECT_FALSE(FE_ProfileFileExists("Nobody"));
  EXPECT_EQ(log_, "");

  // "Global.opt" with a damaged header is named and read as the defaults.
  WriteSave("Global.opt", "GVAX0000000000000000");
  g_GlobalOptions[0] = kLanguageEnglish;
  EXPECT_FALSE(GlobalOptions::Load());
  EXPECT_EQ(g_GlobalOptions[0], kLanguageEnglish);
  EXPECT_NE(log_.find("Global.opt has a damaged header"), std::string::npos) << log_;
}

TEST_F(ProfileFilesTest, KeysChooseTheirSlotsAndOthersAreSkipped) {
  FE_Interface& fe = Make();
  ASSERT_TRUE(LoadBytes(BuildChunkFile({
      {"gameoptions", {15, 7, 16, 8, -1, 9}},  // any case of the name
      {"SplitSels", {6, 3}},                   // the key's low two bits
      {"Collectables", {3, 5, 12, 1}},         // stored as 0/1, key 12 skipped
      {"PreviewData", {2, 5, 1, 4, 0, 0}},     // key 2: 64-bit value 1 << 32 | 5
      {"Unknown", {1, 2, 3}},
      {"PlayerStats64", {1, 9, 9, 0, 3, 0}},  // only key 0
  })));
  EXPECT_EQ(fe.profile.GameOption(15), 7);
  EXPECT_EQ(fe.profile.slots[kProfileSplitSelsSlot + 2], 3);
  EXPECT_EQ(fe.profile.slots[kProfileCollectablesSlot + 3], 1);
  EXPECT_EQ(fe.profile.Get64(kProfilePreviewSlot + 4), (int64_t(1) << 32) | 5);
  EXPECT_EQ(fe.profile.Get64(kProfilePlayerStats64Slot), 3);
}

// Every option that chooses a table entry, counts laps or opponents, names a
// port or is a percentage, and every split-screen car, takes its default
// when a file holds a value outside its range (logged); one inside stays.
TEST_F(ProfileFilesTest, OptionsOutsideTheirRangesTakeTheirDefaults) {
  struct Case {
    const char* chunk;
    int32_t key, bad, good;
    int slot;
    int32_t fallback;
    const char* logged;
  };
  const int race = kProfileRaceOptionsSlot, game = kProfileGameOptionsSlot, split = kProfileSplitSelsSlot;
  const Case cases[] = {
      {"RaceOptions", kRaceOptionTraffic, 4, 3, race + kRaceOptionTraffic, 2, "traffic level 4"},
      {"RaceOptions", kRaceOptionOpponentStrength, -1, 0, race + kRaceOptionOpponentStrength, 1,
       "opponent strength -1"},
      {"RaceOptions", kRaceOptionLaps, 0, 30, race + kRaceOptionLaps, 3, "laps 0"},
      {"RaceOptions", kRaceOptionOpponents, 8, 7, race + kRaceOptionOpponents, 5, "opponent count 8"},
      {"RaceOptions", kRaceOptionPlayerPort, 4, 3, race + kRaceOptionPlayerPort, 0, "player port 4"},
      {"GameOptions", kGameOptionCameraMode, 6, 5, game + kGameOptionCameraMode, 1, "camera mode 6"},
      {"GameOptions", kGameOptionEffectsVolume, 101, 100, game + kGameOptionEffectsVolume, 80,
       "effects volume 101"},
      {"GameOptions", kGameOptionMusicVolume, -5, 0, game + kGameOptionMusicVolume, 20, "music volume -5"},
      {"GameOptions", kGameOptionThirdVolume, 1000, 55, game + kGameOptionThirdVolume, 80,
       "third volume 1000"},
      {"GameOptions", kGameOptionScriptVolume, -100, 1, game + kGameOptionScriptVolume, 100,
       "script-sound volume -100"},
      {"SplitSels", 1, 99, 3, split + 1, 2, "split-screen car 99"},
      {"SplitSels", 2, 0, 1, split + 2, 2, "split-screen car 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    FE_Interface& fe = Make();
    log_.clear();
    ASSERT_TRUE(LoadBytes(BuildChunkFile({{c.chunk, {c.key, c.bad}}})));
    EXPECT_EQ(fe.profile.slots[c.slot], c.fallback);
    EXPECT_NE(log_.find(c.logged), std::string::npos) << log_;
    ASSERT_TRUE(LoadBytes(BuildChunkFile({{c.chunk, {c.key, c.good}}})));
    EXPECT_EQ(fe.profile.slots[c.slot], c.good);
  }
}

// Every value that indexes something is checked against the data set.
TEST_F(ProfileFilesTest, CaseProgressIsCheckedEntryByEntry) {
  FE_Interface& fe = Make();
  // Case count 4; reserved word, new-career flag, start car 0; then case 9
  // (gone), case 2 with bad values, case 1 with good ones.
  const std::vector<int32_t> progress = {4, 5, 0,  0,               //
                                         9, 1, 1,  1, 1, 1,  1, 0,  //
                                         2, 5, -4, 1, 7, 99, 1, 0,  //
                                         1, 2, 1,  1, 0, 3,  1, 0};
  ASSERT_TRUE(LoadBytes(BuildChunkFile({{"CaseProgress", progress}})));
  EXPECT_EQ(fe.career->ReservedWord, 5);
  EXPECT_EQ(fe.career->NewCareer, 0);
  EXPECT_EQ(fe.career->StartCarIndex, 2);  // 0 becomes 2
  EXPECT_EQ(fe.raceSetup.PlayerCar, 2);
  const CaseRecord& bad = Case(2);
  EXPECT_EQ(bad.Difficulty, -1);
  EXPECT_EQ(bad.DoneIndex, -1);
  EXPECT_EQ(bad.Started, 1);
  EXPECT_EQ(bad.Progress, 0);  // case 2 has two missions
  EXPECT_EQ(bad.Car, 2);
  const CaseRecord& good = Case(1);
  EXPECT_EQ(good.Difficulty, 2);
  EXPECT_EQ(good.DoneIndex, 1);
  EXPECT_EQ(good.Car, 3);
  EXPECT_EQ(good.Flag2, 1);
  for (const char* what :
       {"no case 9", "case difficulty 5", "completed difficulty -4", "current mission 7", "case car 99"})
    EXPECT_NE(log_.find(what), std::string::npos) << what << "\n" << log_;
}

TEST_F(ProfileFilesTest, ReleasedColumnsOutsideTheTablesAreSkipped) {
  FE_Interface& fe = Make();
  ASSERT_FALSE(fe.career->IsCarReleased(2));
  ASSERT_TRUE(LoadBytes(BuildChunkFile({{"ReleasedCars", {-1, 2, 40}}, {"ReleasedTracks", {2}}})));
  EXPECT_TRUE(fe.career->IsCarReleased(2));
  EXPECT_TRUE(fe.career->IsTrackReleased(2));
  EXPECT_NE(log_.find("ReleasedCars names column 40"), std::string::npos);
}

TEST_F(ProfileFilesTest, SaveAndLoadGiveTheProfileBack) {
  FE_Interface& fe = Make();
  Profile_New(fe, "Bob");
  for (int i = kProfileRaceOptionsSlot; i < kProfileWorkingSlot; ++i) fe.profile.slots[i] = i * 3 - 50;
  // Options that are checked at load stay within their ranges.
  fe.profile.SetRaceOption(kRaceOptionTraffic, 3);
  fe.profile.SetRaceOption(kRaceOptionOpponentStrength, 0);
  fe.profile.SetRaceOption(kRaceOptionLaps, 12);
  fe.profile.SetRaceOption(kRaceOptionOpponents, 6);
  fe.profile.SetRaceOption(kRaceOptionPlayerPort, 2);
  fe.profile.SetGameOption(kGameOptionCameraMode, 4);
  for (int v = kGameOptionEffectsVolume; v <= kGameOptionScriptVolume; ++v)
    fe.profile.SetGameOption(v, v * 7);
  for (int i = 0; i < kCollectableCount; ++i) fe.profile.slots[kProfileCollectablesSlot + i] = i % 2;
  for (int i = 0; i < kSplitSelCount; ++i) fe.profile.slots[kProfileSplitSelsSlot + i] = 3 - i % 3;
  fe.profile.Set64(kProfilePreviewSlot + 6, int64_t(-5));
  CaseRecord& c = Case(2);
  c.Difficulty = 1, c.DoneIndex = 0, c.Started = 1, c.Progress = 1, c.Car = 3, c.Flag2 = 1;
  fe.career->ReservedWord = 8;
  fe.career->NewCareer = 0;
  fe.career->StartCarIndex = 3;
  fe.dataSet.GetCellAt(kCarsTable, 5, 2).SetInt(1);
  const Profile saved = fe.profile;
  ASSERT_TRUE(Profile_Save(fe));
  EXPECT_TRUE(std::filesystem::exists(DataFile("SavedGame/Heron42v6426F62.sav")));

  FE_Interface& again = Make();
  Profile_New(again, "Bob");
  ASSERT_FALSE(again.career->IsCarReleased(2));
  ASSERT_TRUE(Profile_Load(again));
  for (int i = 2; i < kProfileWorkingSlot; ++i) EXPECT_EQ(again.profile.slots[i], saved.slots[i]) << i;
  for (int i = kProfileCollectablesSlot; i < kProfileSlotCount - 1; ++i)
    EXPECT_EQ(again.profile.slots[i], saved.slots[i]) << i;
  EXPECT_EQ(again.profile.Get64(kProfilePreviewSlot), 50);  // one of the two active cases done
  const CaseRecord& back = Case(2);
  EXPECT_EQ(back.Difficulty, 1);
  EXPECT_EQ(back.DoneIndex, 0);
  EXPECT_EQ(back.Started, 1);
  EXPECT_EQ(back.Progress, 1);
  EXPECT_EQ(back.Car, 3);
  EXPECT_EQ(back.Flag2, 1);
  EXPECT_EQ(again.career->ReservedWord, 8);
  EXPECT_EQ(again.career->NewCareer, 0);
  EXPECT_EQ(again.career->StartCarIndex, 3);
  EXPECT_TRUE(again.career->IsCarReleased(2));

  std::vector<int64_t> preview;
  EXPECT_TRUE(Profile_ReadPreview("Bob", &preview));
  EXPECT_EQ(preview, (std::vector<int64_t>{50, saved.Get64(2), saved.Get64(4), -5}));
  EXPECT_FALSE(Profile_ReadPreview("Nobody", &preview));
  EXPECT_TRUE(preview.empty());
  EXPECT_TRUE(Profile_Delete("Bob"));
  EXPECT_FALSE(Profile_Load(again));
}

// A save that cannot be written (the disk is full, the folder read-only)
// reports false, keeps the old files whole, leaves no temporary file and
// says why in the log.
class FailingSaveTest : public ProfileFilesTest {
 protected:
  void SaveFailsKeepingTheOldFiles(const char* why) {
    FE_Interface& fe = *fe_;
    ASSERT_TRUE(Profile_Save(fe));
    const std::string oldProfile = ReadSave("Heron42v6426F62.sav");
    const std::string oldOptions = ReadSave("Global.opt");
    fe.profile.SetRaceOption(kRaceOptionOpponents, 3);
    g_GlobalOptions[0] = kLanguageFrench;
    log_.clear();
    Break();
    const bool profileSaved = Profile_Save(fe);
    const bool optionsSaved = GlobalOptions::Save();
    Mend();
    EXPECT_FALSE(profileSaved) << why;
    EXPECT_FALSE(optionsSaved) << why;
    EXPECT_EQ(ReadSave("Heron42v6426F62.sav"), oldProfile) << why;
    EXPECT_EQ(ReadSave("Global.opt"), oldOptions) << why;
    for (const auto& entry : std::filesystem::directory_iterator(DataFile("SavedGame")))
      EXPECT_EQ(entry.path().filename().string().find(".~tmp"), std::string::npos) << entry.path();
    EXPECT_NE(log_.find("Heron42v6426F62.sav\" not written (" + std::string(why)), std::string::npos) << log_;
    EXPECT_NE(log_.find("Global.opt\" not written (" + std::string(why)), std::string::npos) << log_;
  }
  virtual void Break() = 0;
  virtual void Mend() = 0;
};

// A full disk: a file-size limit makes every write past its first bytes fail.
class FullDiskTest : public FailingSaveTest {
 protected:
  void Break() override {
    ::getrlimit(RLIMIT_FSIZE, &limit_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit_;
    small.rlim_cur = 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  void Mend() override {
    ::setrlimit(RLIMIT_FSIZE, &limit_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  rlimit limit_{};
  void (*oldSignal_)(int) = nullptr;
};

TEST_F(FullDiskTest, ASaveOnAFullDiskKeepsTheOldFilesAndSaysWhy) {
  Make();
  Profile_New(*fe_, "Bob");
  SaveFailsKeepingTheOldFiles(std::strerror(EFBIG));
}

// A folder the game may not write: the file layer refuses it as the system
// would, for every user (root included, who writes anywhere).
class ReadOnlyFolderTest : public FailingSaveTest {
 protected:
  void Break() override { platform::SetWriteFault(DataFile("SavedGame"), EACCES); }
  void Mend() override { platform::SetWriteFault("", 0); }
};

TEST_F(ReadOnlyFolderTest, ASaveIntoAReadOnlyFolderKeepsTheOldFilesAndSaysWhy) {
  Make();
  Profile_New(*fe_, "Bob");
  SaveFailsKeepingTheOldFiles(std::strerror(EACCES));
}

TEST_F(ProfileFilesTest, APreviewNeedsItsChunk) {
  Make();
  WriteSave("Heron42v6.sav", BuildChunkFile({{"GameOptions", {0, 1}}}));
  std::vector<int64_t> preview{1};
  EXPECT_FALSE(Profile_ReadPreview(kUnnamedProfile, &preview));
  EXPECT_TRUE(preview.empty());
}

TEST_F(ProfileFilesTest, FileNamesAndTheListNewestFirst) {
  Make();
  EXPECT_EQ(Profile_MakeFileName("Bob"), SaveFolderPath("Heron42v6426F62.sav"));
  EXPECT_EQ(Profile_MakeFileName("a/..\\b"), SaveFolderPath("Heron42v6612F2E2E5C62.sav"));
  EXPECT_EQ(Profile_MakeFileName(kUnnamedProfile), SaveFolderPath("Heron42v6.sav"));
  const std::string bytes = BuildChunkFile({});
  struct File {
    const char* name;
    int age;  // seconds before now
  };
  for (const File& f : {File{"Heron42v6426F62.sav", 30}, File{"Heron42v6.sav", 10},
                        File{"Heron42v6zz.sav", 20}, File{"Other.sav", 5}, File{"Heron42v6416E6E.txt", 5}}) {
    WriteSave(f.name, bytes);
    std::filesystem::last_write_time(
        DataFile(std::string("SavedGame/") + f.name),
        std::filesystem::file_time_type::clock::now() - std::chrono::seconds(f.age));
  }
  EXPECT_EQ(Profile_CountFiles(), 3);
  std::vector<std::string> names{"old"};
  Profile_ListNames(&names);
  EXPECT_EQ(names, (std::vector<std::string>{kUnnamedProfile, "", "Bob"}));
}

// The order of the chunks is part of the file format: a saved profile holds
// them in exactly this order.
TEST_F(ProfileFilesTest, ASavedProfileHoldsItsChunksInTheFormatsOrder) {
  FE_Interface& fe = Make();
  Profile_New(fe, "Bob");
  ASSERT_TRUE(Profile_Save(fe));
  const std::string bytes = ReadSave("Heron42v6426F62.sav");
  std::vector<std::string> names;
  for (size_t at = 16; at + 36 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at, 4);
    ASSERT_GE(size, 36u);
    names.emplace_back(bytes.c_str() + at + 4);
    at += size;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"PreviewData", "GameOptions", "RaceOptions", "PlayerStats",
                                             "PlayerStats64", "PlayerStatsFloat", "Collectables", "SplitSels",
                                             "CaseProgress", "ReleasedTracks", "ReleasedCases",
                                             "ReleasedCars", "ReleasedLocations"}));
}

TEST_F(ProfileFilesTest, TheWriterPutsDownTheFormat) {
  Make();
  const std::string path = DataFile("chunks.bin");
  ChunkFile f;
  ASSERT_TRUE(f.Create(path.c_str()));
  EXPECT_TRUE(f.BeginChunk("First"));
  f.WriteInt(-2);
  f.WriteInt64(int64_t(3) << 32 | 4);
  EXPECT_FALSE(f.BeginChunk("AVeryLongChunkNameOfThirtyTwoChs"));
  EXPECT_TRUE(f.Close());
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // The refused name's chunk keeps its size word and nothing else.
  EXPECT_EQ(bytes, BuildChunkFile({{"First", {-2, 4, 3}}}) + std::string("\x04\0\0\0", 4));
}

}  // namespace
