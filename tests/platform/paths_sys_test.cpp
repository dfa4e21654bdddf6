#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ScopedCurrentDir;
using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(CommonAppDataFolder, SourcesInOrder) {
  TempDir dir;
  std::string folder;
  {
    // Both variables are set, and the program's own one wins. Its trailing slash is dropped from
    // the result.
    ScopedEnv own("EMBERCHASE_DATA_HOME", (dir.str() + "/own/").c_str());
    ScopedEnv xdg("XDG_DATA_HOME", (dir.str() + "/xdg").c_str());
    ASSERT_TRUE(platform::GetCommonAppDataFolder(&folder, false));
    EXPECT_EQ(folder, dir.str() + "/own");
    EXPECT_FALSE(std::filesystem::exists(folder));  // only made on request
  }
  {
    ScopedEnv own("EMBERCHASE_DATA_HOME", "");
    ScopedEnv xdg("XDG_DATA_HOME", (dir.str() + "/xdg").c_str());
    ASSERT_TRUE(platform::GetCommonAppDataFolder(&folder, false));
    EXPECT_EQ(folder, dir.str() + "/xdg");
  }
  {
    ScopedEnv own("EMBERCHASE_DATA_HOME", nullptr);
    // A relative path in XDG_DATA_HOME is passed over, so the search goes on to .local/share below
    // the home folder. The request to create must make both missing levels.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/is/ignored");
    ScopedEnv home("HOME", dir.str().c_str());
    ASSERT_TRUE(platform::GetCommonAppDataFolder(&folder, true));
    EXPECT_EQ(folder, dir.str() + "/.local/share");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  {
    ScopedCurrentDir cwd(dir.path());
    // Unlike the XDG variable, the program's own one may be relative. It is resolved against the
    // working directory, so the result is still absolute.
    ScopedEnv own("EMBERCHASE_DATA_HOME", "portable");
    ASSERT_TRUE(platform::GetCommonAppDataFolder(&folder, true));
    EXPECT_EQ(folder, std::filesystem::current_path().string() + "/portable");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "portable"));
  }
}

TEST(CommonAppDataFolder, BoundedCopyAndGameFolder) {
  TempDir dir;
  ScopedEnv own("EMBERCHASE_DATA_HOME", dir.str().c_str());
  char buf[260];
  ASSERT_TRUE(platform::GetCommonAppDataFolder(buf, sizeof buf, true));
  EXPECT_EQ(std::string(buf), dir.str());
  // Filled beforehand so the clearing is visible. Four bytes hold three characters and the
  // terminator, too few for the path, and the call must fail without leaving a cut-off one.
  char small[4] = "xyz";
  EXPECT_FALSE(platform::GetCommonAppDataFolder(small, sizeof small, false));
  EXPECT_EQ(small[0], '\0');
  // The slash at the end of the input must not be doubled in the joined path.
  EXPECT_EQ(platform::GameDataFolderIn(dir.str() + "/"), dir.str() + "/Quellwerk/EmberChase");
}

// A folder that cannot be made fails, saying which variable named it and
// why it cannot be made.
TEST(CommonAppDataFolder, UncreatableFolderFailsSayingWhy) {
  TempDir dir;
  // A plain file stands where a parent folder would be needed, so creation fails with "Not a
  // directory" whatever rights the test runs with.
  dir.Write("file", "x");
  const std::string below = dir.str() + "/file/below";
  // Each row puts the bad path into one variable and leaves those before it null, so the message
  // must name the source that was really used. The pointers borrow from the string above, which
  // outlives the table.
  const struct {
    const char* own;
    const char* xdg;
    const char* home;
    std::string problem;
  } cases[] = {
      {below.c_str(), nullptr, nullptr,
       "\"" + below + "\" cannot be made (Not a directory); EMBERCHASE_DATA_HOME names it"},
      {nullptr, below.c_str(), nullptr,
       "\"" + below + "\" cannot be made (Not a directory); XDG_DATA_HOME names it"},
      {nullptr, nullptr, below.c_str(),
       "\"" + below +
           "/.local/share\" cannot be made (Not a directory); it lies in the home folder that HOME names"},
  };
  for (const auto& c : cases) {
    ScopedEnv own("EMBERCHASE_DATA_HOME", c.own);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    // Rows without a home of their own get the temporary folder, so a wrong fallback cannot write
    // into the real home.
    ScopedEnv home("HOME", c.home ? c.home : dir.str().c_str());
    std::string folder, problem;
    // The problem text is optional, so the failure is checked both without and with it.
    EXPECT_FALSE(platform::GetCommonAppDataFolder(&folder, true));
    EXPECT_FALSE(platform::GetCommonAppDataFolder(&folder, true, &problem));
    EXPECT_EQ(problem, c.problem);
    EXPECT_TRUE(folder.empty());
  }
}

TEST(Registry, LanguageValueIsNeverFound) {
  // The buffer has contents beforehand because a failed query must leave it alone, unlike the
  // folder call, which clears its buffer.
  char buf[16] = "untouched";
  EXPECT_FALSE(
      platform::RegQueryLocalMachineString("Software\\Quellwerk\\EmberChase", "Language", buf, sizeof buf));
  EXPECT_STREQ(buf, "untouched");
}

// An id holds the language in its low ten bits and the region above them: Austrian German is 3 <<
// 10 | 7 = 0x0C07. Encoding and modifier suffixes do not count, a bare "de" gets the id of de_DE,
// and unknown names give 0.
TEST(SystemInfo, LanguageIdsFromLocaleNames) {
  struct Case {
    const char* locale;
    uint16_t id;
  } cases[] = {
      {"de_DE.UTF-8", 0x0407},
      {"de_AT.UTF-8", 0x0C07},
      {"de_CH", 0x0807},
      {"de", 0x0407},
      {"en_US.UTF-8", 0x0409},
      {"en_GB.UTF-8", 0x0809},
      {"fr_FR@euro", 0x040C},
      {"fr_CA.UTF-8", 0x0C0C},
      {"es_ES.UTF-8", 0x040A},
      {"it_IT", 0x0410},
      {"C", 0},
      {"POSIX", 0},
      {"xx_YY", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::LangIdFromLocaleName(c.locale), c.id) << c.locale;
}

TEST(SystemInfo, LanguageFromTheEnvironment) {
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv messages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", nullptr);
  // With none of the three variables naming a language, the answer is US English and not 0.
  EXPECT_EQ(platform::GetUserDefaultLangID(), 0x0409);
  // Each step adds a variable that outranks those already set: LANG, then LC_MESSAGES, then
  // LC_ALL.
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(platform::PrimaryLangId(platform::GetUserDefaultLangID()), platform::kLangFrench);
  setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
  EXPECT_EQ(platform::PrimaryLangId(platform::GetUserDefaultLangID()), platform::kLangGerman);
  setenv("LC_ALL", "C", 1);
  // LC_ALL still wins although "C" names no language. The result is the default, not the German of
  // the lower variable.
  EXPECT_EQ(platform::GetUserDefaultLangID(), 0x0409);
}

TEST(SystemInfo, OverrideAndBoundedNames) {
  platform::SystemInfo fixed;
  fixed.userName = "averyveryverylongusername";
  // An absent name stands for a machine that cannot tell it, which makes the query fail further
  // down.
  fixed.computerName.reset();
  fixed.memory = {uint64_t(8) << 30, uint64_t(3) << 30};
  fixed.langId = platform::MakeLangId(platform::kLangGerman, 1);
  platform::OverrideSystemInfo(&fixed);

  char buf[64];
  EXPECT_TRUE(platform::GetUserName(buf, sizeof buf));
  EXPECT_STREQ(buf, "averyveryverylongusername");
  char small[8];
  EXPECT_FALSE(platform::GetUserName(small, sizeof small));
  EXPECT_STREQ(small, "");
  EXPECT_FALSE(platform::GetComputerName(buf, sizeof buf));
  EXPECT_EQ(platform::GetMemoryStatus().totalPhys, uint64_t(8) << 30);
  EXPECT_EQ(platform::GetMemoryStatus().availPhys, uint64_t(3) << 30);
  // German with sublanguage 1 is 1 << 10 | 7 = 0x0407.
  EXPECT_EQ(platform::GetUserDefaultLangID(), 0x0407);

  // Null brings back the real machine. Its figures differ from host to host, so only their
  // relation is checked.
  platform::OverrideSystemInfo(nullptr);
  platform::MemoryStatus real = platform::GetMemoryStatus();
  EXPECT_GT(real.totalPhys, 0u);
  EXPECT_LE(real.availPhys, real.totalPhys);
  EXPECT_TRUE(platform::GetComputerName(buf, sizeof buf));
}

TEST(SystemInfo, MemoryFiguresFromMeminfo) {
  struct Case {
    const char* text;
    uint64_t totalKb, availKb;
  } cases[] = {
      {"MemTotal:       16303640 kB\nMemFree:         1228340 kB\nMemAvailable:    9316520 kB\n"
       "Buffers:          402320 kB\nCached:          7349200 kB\nSwapCached:            0 kB\n",
       16303640, 9316520},
      // Old kernels: free + buffers + cached; "SwapCached" is not "Cached".
      {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nSwapCached: 7 kB\nCached:\t3 kB", 1000, 123},
      // Names that only begin like a wanted one, lines without a number.
      {"MemTotalX: 5 kB\nMemTotal: kB\nMemTotal:\t\t2048 kB\nMemAvailable: 1024 kB\n", 2048, 1024},
      {"", 0, 0},
      {"garbage\n\n:\n", 0, 0},
  };
  // The text is in kB and the status in bytes, hence the factor 1024. Without MemAvailable the
  // row's figures add up as 100 + 20 + 3 = 123, leaving out the 7 of SwapCached. A MemTotal line
  // without a number is skipped, and the later one with 2048 counts.
  for (const Case& c : cases) {
    const platform::MemoryStatus m = platform::MemoryStatusFromMeminfo(c.text);
    EXPECT_EQ(m.totalPhys, c.totalKb * 1024) << c.text;
    EXPECT_EQ(m.availPhys, c.availKb * 1024) << c.text;
  }
}

}  // namespace
