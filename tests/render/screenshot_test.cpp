// Screenshots on the null device: names, the folder, the windowed TGA and the
// full-screen BMP, whole files only.
#include "render/screenshot.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "frame/debug_log.h"
#include "frame/user_data_folder.h"
#include "render/frame.h"
#include "render_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace render_fixture;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (fs::is_directory(folder))
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ScreenshotTest : public RendererTest {
 protected:
  fs::path Folder() const { return fs::path(UserDataFolderPath()) / "ScreenShots"; }
  // Presents one frame of a single colour.
  void Present(uint32_t colour) {
    BeginSceneFrame();
    DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, colour, 1.0f, 0);
    EndSceneAndPresent();
  }
  const ScreenshotTime kMarch5 = {2009, 3, 5, 14, 7, 9};
};

TEST(ScreenshotName, DayMonthYearHourMinuteSecond) {
  struct Case {
    ScreenshotTime time;
    const char* name;
  };
  const Case cases[] = {
      {{2009, 3, 5, 14, 7, 9}, "\\ScrShot_050309_140709.TGA"},
      {{2000, 12, 31, 23, 59, 59}, "\\ScrShot_311200_235959.TGA"},
      {{2010, 1, 1, 0, 0, 0}, "\\ScrShot_010110_000000.TGA"},
      {{1999, 7, 4, 9, 5, 1}, "\\ScrShot_040799_090501.TGA"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenshotFileName(c.time), c.name);
}

TEST_F(ScreenshotTest, WindowedPictureIsA32BitTgaOfThePresentedFrame) {
  ASSERT_TRUE(Init());
  ASSERT_FALSE(fs::exists(Folder()));
  Present(0xFF336699u);
  TakeScreenshotAt(kMarch5);
  ASSERT_EQ(FilesIn(Folder()), std::vector<std::string>{"ScrShot_050309_140709.TGA"});

  const std::string file = ReadAll(Folder() / "ScrShot_050309_140709.TGA");
  ASSERT_EQ(file.size(), 18u + 640 * 480 * 4);
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 32, 0};
  EXPECT_EQ(file.substr(0, 18), std::string(reinterpret_cast<const char*>(header), 18));
  size_t wrong = 0;
  for (size_t i = 18; i < file.size(); i += 4) wrong += file.compare(i, 4, "\x99\x66\x33\xFF") != 0;
  EXPECT_EQ(wrong, 0u);
}

TEST_F(ScreenshotTest, TwoInOneSecondShareOneFileAndNoTemporaryIsLeft) {
  ASSERT_TRUE(Init());
  Present(0xFF000000u);
  TakeScreenshotAt(kMarch5);
  Present(0xFFFFFFFFu);
  TakeScreenshotAt(kMarch5);  // the folder exists now: that is fine
  ASSERT_EQ(FilesIn(Folder()), std::vector<std::string>{"ScrShot_050309_140709.TGA"});
  EXPECT_EQ(ReadAll(Folder() / "ScrShot_050309_140709.TGA").substr(18, 4), "\xFF\xFF\xFF\xFF");
}

TEST_F(ScreenshotTest, FullScreenSavesTheFrontBufferAsBmp) {
  g_Windowed = false;
  ASSERT_TRUE(Init());
  Present(0xFF336699u);
  TakeScreenshotAt(kMarch5);
  ASSERT_EQ(FilesIn(Folder()), std::vector<std::string>{"ScrShot_050309_140709.BMP"});
  const std::string file = ReadAll(Folder() / "ScrShot_050309_140709.BMP");
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(file[18]) | uint8_t(file[19]) << 8, 640);
  EXPECT_EQ(uint8_t(file[22]) | uint8_t(file[23]) << 8, 480);
  EXPECT_EQ(file.substr(54, 3), "\x99\x66\x33");
}

TEST_F(ScreenshotTest, MovieFramesTakeTheExtensionOfTheMode) {
  ASSERT_TRUE(Init());
  Present(0xFF102030u);
  fs::create_directories(Folder());
  SaveScreenshotFile((UserDataFolderPath() + "\\ScreenShots\\Cut01_0007.tga").c_str());
  SaveScreenshotFile((UserDataFolderPath() + "\\ScreenShots\\NoExtension").c_str());
  EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"Cut01_0007.TGA", "NoExtension.TGA"}));
}

TEST_F(ScreenshotTest, NothingIsWrittenWithoutADeviceOrAFolder) {
  TakeScreenshotAt(kMarch5);  // no renderer yet
  EXPECT_TRUE(FilesIn(Folder()).empty());
  fs::remove(Folder());
  ASSERT_TRUE(Init());
  Present(0xFF336699u);
  // A file where the folder should be: the picture is skipped.
  fs::create_directories(Folder().parent_path());
  std::ofstream(Folder()) << "in the way";
  TakeScreenshotAt(kMarch5);
  EXPECT_TRUE(fs::is_regular_file(Folder()));
  EXPECT_EQ(ReadAll(Folder()), "in the way");
}

// The lines about a screenshot name the path the file has on the disk, so
// that it can be pasted into a shell: '/' between all its parts and the
// folder as the disk spells it. Before, the data folder was followed by
// "\\ScreenShots\\ScrShot_....TGA".
TEST_F(ScreenshotTest, TheLinesNameThePathTheFileHas) {
  ASSERT_TRUE(Init());
  Present(0xFF336699u);
  const fs::path folder = fs::path(UserDataFolderPath()) / "screenshots";  // made by another program
  fs::create_directories(folder);
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  TakeScreenshotAt(kMarch5);
  DebugLogSetCapture(nullptr);
  const std::string saved = (folder / "ScrShot_050309_140709.TGA").string();
  EXPECT_EQ(log, "Screenshot saved: " + saved + "\n");
  EXPECT_TRUE(fs::is_regular_file(saved)) << saved;

  // A failure names the file as it would be.
  fs::remove_all(folder);
  fs::create_directories(folder / "ScrShot_050309_140709.TGA");  // a folder in its place
  log.clear();
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  TakeScreenshotAt(kMarch5);
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(log, "Screenshot " + saved + " could not be written\n");
}

TEST_F(ScreenshotTest, TakeScreenshotUsesTheLocalTime) {
  ASSERT_TRUE(Init());
  Present(0xFF336699u);
  TakeScreenshot();
  const std::vector<std::string> files = FilesIn(Folder());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(ScrShot_\d{6}_\d{6}\.TGA)"))) << files[0];
}

}  // namespace
