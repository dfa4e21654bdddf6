#include "frame/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "frame/config_defaults.h"
#include "frame/debug_log.h"
#include "frame/user_data_folder.h"
#include "frame/winmain.h"
#include "platform/fs.h"
#include "platform/gfx/adapter.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ScopedCurrentDir;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// A temp common folder (so the data folder is <tmp>/Quellwerk/EmberChase), a
// temp program folder as the current folder and a pinned adapter.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter_.VendorId = 0x10DE;
    adapter_.DeviceId = 0x1B80;
    adapter_.Description = "test adapter";
    platform::gfx::OverrideAdapterIdentity(&adapter_);
    ForgetUserDataFolder();
    ResetSettingsToProgramStart();
    g_Windowed = true;
  }
  void TearDown() override {
    platform::gfx::OverrideAdapterIdentity(nullptr);
    ForgetUserDataFolder();
    DebugLogClose();
  }

  std::string DataFolder() const { return platform::GameDataFolderIn(home_.str()); }
  // Writes "Config.ini" with this adapter's id followed by `resolution`
  // lines, then `rest` (further sections).
  void WriteConfig(const std::string& resolution, const std::string& rest = "",
                   const std::string& deviceId = "0x10de1b80") {
    std::string rel = DataFolder().substr(home_.str().size() + 1) + "/Config.ini";
    home_.Write(rel, "[Resolution]\nDeviceID=" + deviceId + "\n" + resolution + "\n" + rest);
  }

  TempDir home_;
  TempDir game_;
  ScopedEnv env_{"EMBERCHASE_DATA_HOME", home_.str().c_str()};
  ScopedCurrentDir cwd_{game_.path()};
  platform::gfx::AdapterIdentity adapter_;
};

TEST_F(SettingsTest, ViewDistTable) {
  struct Case {
    const char* value;
    int32_t level;
    bool far;
  };
  const Case cases[] = {{"0", 2, true},  {"1", 2, false}, {"2", 1, false}, {"3", 0, false},
                        {"5", 0, false}, {"-4", 2, true}, {"abc", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WriteConfig(std::string("ViewDist=") + c.value);
    ASSERT_TRUE(ReadConfigIni());
    EXPECT_EQ(ViewDistanceLevel, c.level);
    EXPECT_EQ(FarView, c.far);
  }
}

TEST_F(SettingsTest, WindowSizeFromWidthAndWideWindow) {
  struct Case {
    const char* lines;
    bool windowed, wide;
    int32_t winW, winH, xres, yres;
  };
  const Case cases[] = {
      {"FullScreen=0\nWideWindow=1\nWinXres=1280\nXres=1600\nYres=1200", true, true, 1280, 720, 1280, 720},
      {"FullScreen=0\nWideWindow=0\nWinXres=1280\nXres=1600\nYres=1200", true, false, 1280, 960, 1280, 960},
      // Full screen: WideWindow is ignored and the display mode stays.
      {"FullScreen=1\nWideWindow=1\nWinXres=1280\nXres=1600\nYres=1200", false, false, 1280, 960, 1600, 1200},
      // WinXres defaults to Xres.
      {"FullScreen=0\nXres=1024", true, false, 1024, 768, 1024, 768},
      {"FullScreen=0\nWideWindow=1\nWinXres=1366", true, true, 1366, 768, 1366, 768},
      // The widest window there is; a width beyond it (whose product would
      // overflow 32 bits) is no setting: the default, Xres, stands.
      {"FullScreen=0\nWinXres=16384", true, false, 16384, 12288, 16384, 12288},
      {"FullScreen=0\nWinXres=2147483647", true, false, 800, 600, 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteConfig(c.lines);
    ASSERT_TRUE(ReadConfigIni());
    EXPECT_EQ(g_Windowed, c.windowed);
    EXPECT_EQ(WideWindow, c.wide);
    EXPECT_EQ(WinXres, c.winW);
    EXPECT_EQ(WinYres, c.winH);
    EXPECT_EQ(Xres, c.xres);
    EXPECT_EQ(Yres, c.yres);
  }
}

TEST_F(SettingsTest, UpperCaseDeviceIdMatches) {
  WriteConfig("Xres=1024", "", "0X10DE1B80");
  EXPECT_TRUE(ReadConfigIni());
  EXPECT_TRUE(AspectFromView);
}

TEST_F(SettingsTest, OtherAdapterLeavesGraphicsKeysUnread) {
  Xres = 1234;
  EnvMode = 3;
  WriteConfig("Xres=1600\nEnvMode=0\nFullScreen=1\nShadowMapSize=1024",
              "[Sound]\nSoundEnable=0\n[Projection]\nEndSpeed=180\n", "0x10de1b81");
  EXPECT_FALSE(ReadConfigIni());
  EXPECT_EQ(EnvMode, 3);
  EXPECT_FALSE(AspectFromView);
  // Keys read in every case are read anyway.
  EXPECT_EQ(ShadowMapSize, 1024);
  EXPECT_FALSE(SoundEnable);
  EXPECT_NEAR(Projection.EndSpeed, 50.0f, 1e-4f);
}

TEST_F(SettingsTest, MissingFileOrDeviceIdIsAMismatch) {
  EXPECT_FALSE(ReadConfigIni());
  home_.Write(DataFolder().substr(home_.str().size() + 1) + "/Config.ini", "[Resolution]\nXres=1024\n");
  EXPECT_FALSE(ReadConfigIni());
}

TEST_F(SettingsTest, ProjectionValues) {
  WriteConfig("",
              "[Projection]\nStartProj=?\nStartSpeed=\nEndProj=0.75\nEndSpeed=180\nStartProjH=abc\n"
              "EndSpeedH=nan\nCamDown=90\n");
  ASSERT_TRUE(ReadConfigIni());
  EXPECT_FLOAT_EQ(Projection.StartProj, 2.0f);   // "?" keeps
  EXPECT_FLOAT_EQ(Projection.StartSpeed, 0.0f);  // empty keeps
  EXPECT_FLOAT_EQ(Projection.EndProj, 0.75f);
  EXPECT_FLOAT_EQ(Projection.EndSpeed, 50.0f);   // km/h to m/s
  EXPECT_FLOAT_EQ(Projection.StartProjH, 0.0f);  // no number reads as 0
  EXPECT_FLOAT_EQ(Projection.EndProjH, 1.0f);    // absent keeps
  EXPECT_TRUE(std::isfinite(Projection.EndSpeedH));
  EXPECT_NEAR(Projection.EndSpeedH, 300.0f * kKmhToMs, 1e-4f);
  EXPECT_NEAR(Projection.CamDown, 1.5707964f, 1e-6f);

  // A later read without the keys keeps what the first one set.
  WriteConfig("");
  ASSERT_TRUE(ReadConfigIni());
  EXPECT_FLOAT_EQ(Projection.EndSpeed, 50.0f);
  EXPECT_FLOAT_EQ(Projection.EndProj, 0.75f);
}

TEST_F(SettingsTest, MapSizesKeepTheirValueAcrossARestart) {
  WriteConfig("ShadowMapSize=1024\nCubeMapSize=512");
  ASSERT_TRUE(ReadConfigIni());
  EXPECT_EQ(ShadowMapSize, 1024);
  EXPECT_EQ(CubeMapSize, 512);
  WriteConfig("");
  ASSERT_TRUE(ReadConfigIni());
  EXPECT_EQ(ShadowMapSize, 1024);
  EXPECT_EQ(CubeMapSize, 512);
}

TEST_F(SettingsTest, ClampsOfHandEditedValues) {
  struct Case {
    const char* line;
    const int32_t* setting;
    int32_t expected;
  };
  const Case cases[] = {
      {"TexRes=7", &TexRes, 2},
      {"TexRes=-1", &TexRes, 0},
      {"EnvMode=9", &EnvMode, 3},
      {"EnvMode=-2", &EnvMode, 0},
      {"GrassDetail=6", &GrassDetail, 5},
      {"GrassDetail=-1", &GrassDetail, 0},
      {"CarShadow3D=3", &CarShadow3D, 2},
      {"ShadowMapSize=0", &ShadowMapSize, 128},
      {"ShadowMapSize=abc", &ShadowMapSize, 128},
      {"ShadowMapSize=1000000", &ShadowMapSize, 8192},
      {"CubeMapSize=-5", &CubeMapSize, 16},
      {"CubeMapSize=99999", &CubeMapSize, 2048},
      {"AntiAlias=20", &AntiAlias, 20},  // clamped by the renderer, not here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteConfig(c.line);
    ASSERT_TRUE(ReadConfigIni());
    EXPECT_EQ(*c.setting, c.expected);
  }
}

TEST_F(SettingsTest, SampleVolumes) {
  // No file: every default.
  WriteConfig("");
  SampleVolumes = SampleVolumeSettings{};
  ASSERT_TRUE(ReadConfigIni());
  EXPECT_FLOAT_EQ(SampleVolumes.KollAutoLandschaft, 1.0f);
  EXPECT_FLOAT_EQ(SampleVolumes.FahrGeraeusch, 0.4f);
  EXPECT_FLOAT_EQ(SampleVolumes.GegnerMotor, 0.2f);
  EXPECT_FLOAT_EQ(SampleVolumes.LastGerApVol, 1.5f);
  EXPECT_FLOAT_EQ(SampleVolumes.SaugCurve, 2.0f);
  EXPECT_FLOAT_EQ(SampleVolumes.Sirene, 0.5f);

  // Names in any case; a negative percentage would read as a huge unsigned
  // factor and is taken as 0.
  game_.Write("SampleVolumes.ini", "[volumes]\nexplosion=250\nSirene=-5\n[SAUG]\nvol=0\n");
  ReadSampleVolumes();
  EXPECT_FLOAT_EQ(SampleVolumes.Explosion, 2.5f);
  EXPECT_FLOAT_EQ(SampleVolumes.Sirene, 0.0f);
  EXPECT_FLOAT_EQ(SampleVolumes.SaugVol, 0.0f);
  EXPECT_FLOAT_EQ(SampleVolumes.SaugThreshold, 0.5f);

  // A threshold of 100 percent or more would divide the engine sound curves
  // by zero: the default stands, with a log line.
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  game_.Write("SampleVolumes.ini", "[Saug]\nThreshold=100\n[LastGer]\nThreshold=150\n");
  ReadSampleVolumes();
  DebugLogSetCapture(nullptr);
  EXPECT_FLOAT_EQ(SampleVolumes.SaugThreshold, 0.5f);
  EXPECT_FLOAT_EQ(SampleVolumes.LastGerThreshold, 0.3f);
  EXPECT_NE(log.find("[Saug] Threshold 100 is not below 100, using 50"), std::string::npos) << log;
  EXPECT_NE(log.find("[LastGer] Threshold 150 is not below 100, using 30"), std::string::npos) << log;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Values no setting can have are named in the log once (a file read again,
// at a restart or when a race resumes, does not name them again), with the
// file, the key, the value and what is used instead: the default, or for a
// projection value the value it had. Before, "Xres=-2147483648" made the
// display that wide, "StartProj=1e38" took the camera's zoom that far, and
// "1e38" and "nan" read as 1 and 0 percent, all without a word.
TEST_F(SettingsTest, AbsurdValuesAreNamedOnceAndTakeTheDefault) {
  struct Case {
    const char* file;  // "Config.ini" or "SampleVolumes.ini"
    const char* text;  // the file's lines after the adapter's
    std::function<float()> setting;
    float expected;
    const char* named;  // null: taken without a line
  };
  auto i = [](const int32_t& v) { return [&v] { return float(v); }; };
  auto f = [](const float& v) { return [&v] { return v; }; };
  const Case cases[] = {
      {"Config.ini", "Xres=-2147483648", i(Xres), 800,
       "Config.ini: [Resolution] Xres \"-2147483648\" is out of range (1 to 16384); the default 800 is used"},
      {"Config.ini", "Xres=0", i(Xres), 800, "[Resolution] Xres \"0\" is out of range"},
      {"Config.ini", "Xres=1", i(Xres), 1, nullptr},
      {"Config.ini", "Xres=16384", i(Xres), 16384, nullptr},
      {"Config.ini", "Xres=16385", i(Xres), 800, "[Resolution] Xres \"16385\" is out of range"},
      {"Config.ini", "Yres=-600", i(Yres), 600, "[Resolution] Yres \"-600\" is out of range (1 to 16384)"},
      {"Config.ini", "Xres=99999999999", i(Xres), 800,
       "Config.ini: [Resolution] Xres \"99999999999\" does not fit in 32 bits; the default 800 is used"},
      {"Config.ini", "Xres=1e38", i(Xres), 1, nullptr},  // the leading number
      {"Config.ini", "Xres=1024\nFullScreen=0\nWinXres=99999", i(Xres), 1024,
       "[Resolution] WinXres \"99999\" is out of range (1 to 16384); the default 1024 is used"},
      {"Config.ini", "TexRes=nan", i(TexRes), 2, "[Resolution] TexRes \"nan\" is not a number"},
      {"Config.ini", "\n[Projection]\nStartProj=1e38", f(Projection.StartProj), 2.0f,
       "Config.ini: [Projection] StartProj \"1e38\" is out of range (0 to 100); 2 kept"},
      {"Config.ini", "\n[Projection]\nStartProj=100", f(Projection.StartProj), 100.0f, nullptr},
      {"Config.ini", "\n[Projection]\nStartProj=0", f(Projection.StartProj), 0.0f, nullptr},
      {"Config.ini", "\n[Projection]\nStartProj=-0.5", f(Projection.StartProj), 2.0f,
       "[Projection] StartProj \"-0.5\" is out of range (0 to 100); 2 kept"},
      {"Config.ini", "\n[Projection]\nEndProjH=nan", f(Projection.EndProjH), 1.0f,
       "[Projection] EndProjH \"nan\" is not a number; 1 kept"},
      {"Config.ini", "\n[Projection]\nEndSpeed=1000", f(Projection.EndSpeed), 1000 * kKmhToMs, nullptr},
      {"Config.ini", "\n[Projection]\nEndSpeed=-1e38", f(Projection.EndSpeed), 300 * kKmhToMs,
       "[Projection] EndSpeed \"-1e38\" is out of range (-1000 to 1000); 300 kept"},
      {"Config.ini", "\n[Projection]\nCamDown=-90", f(Projection.CamDown), -90 * kDegToRad, nullptr},
      {"Config.ini", "\n[Projection]\nCamDown=91", f(Projection.CamDown), 0.0f,
       "[Projection] CamDown \"91\" is out of range (-90 to 90); 0 kept"},
      {"SampleVolumes.ini", "[Volumes]\nExplosion=4294967296", f(SampleVolumes.Explosion), 1.0f,
       "SampleVolumes.ini: [Volumes] Explosion \"4294967296\" does not fit in 32 bits; the default 100 is "
       "used"},
      {"SampleVolumes.ini", "[Volumes]\nExplosion=1e38", f(SampleVolumes.Explosion), 0.01f, nullptr},
      {"SampleVolumes.ini", "[Volumes]\nFahrGeraeusch=nan", f(SampleVolumes.FahrGeraeusch), 0.4f,
       "SampleVolumes.ini: [Volumes] FahrGeraeusch \"nan\" is not a number; the default 40 is used"},
      {"SampleVolumes.ini", "[Saug]\nThreshold=-2147483649", f(SampleVolumes.SaugThreshold), 0.5f,
       "[Saug] Threshold \"-2147483649\" does not fit in 32 bits; the default 50 is used"},
      {"SampleVolumes.ini", "[Volumes]\nExplosion=0x10", f(SampleVolumes.Explosion), 0.16f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetSettingsToProgramStart();
    const bool config = std::string(c.file) == "Config.ini";
    WriteConfig(config ? c.text : "");
    std::filesystem::remove(game_ / "SampleVolumes.ini");
    if (!config) game_.Write("SampleVolumes.ini", c.text);
    std::string log;
    DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
    ASSERT_TRUE(ReadConfigIni());
    ReadSampleVolumes();           // a race resumes
    ASSERT_TRUE(ReadConfigIni());  // a restart
    DebugLogSetCapture(nullptr);
    EXPECT_NEAR(c.setting(), c.expected, 1e-5f);
    if (c.named) {
      EXPECT_EQ(CountOf(log, c.named), 1u) << log;
    } else {
      EXPECT_EQ(CountOf(log, "does not fit"), 0u) << log;
      EXPECT_EQ(CountOf(log, "out of range"), 0u) << log;
      EXPECT_EQ(CountOf(log, "is not a number"), 0u) << log;
    }
  }
}

// "SampleVolumes.ini" beside the program that is a link out of the game
// folder is not read: every volume keeps its default and the line names the
// link. A link that stays inside the game folder reads as the file.
TEST_F(SettingsTest, SampleVolumesLinkedFromOutsideAreNotRead) {
  TempDir outside;
  outside.Write("SampleVolumes.ini", "[Volumes]\nExplosion=250\n");
  game_.Write("Sounds/SampleVolumes.ini", "[Volumes]\nExplosion=250\n");
  const struct {
    const char* what;
    std::filesystem::path target;
    float explosion;
  } cases[] = {
      {"a link out", outside.path() / "SampleVolumes.ini", 1.0f},
      {"a link inside", game_.path() / "Sounds" / "SampleVolumes.ini", 2.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(game_.path() / "SampleVolumes.ini");
    std::filesystem::create_symlink(c.target, game_.path() / "SampleVolumes.ini");
    std::string log;
    DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
    SampleVolumes.Explosion = 0.0f;
    ReadSampleVolumes();
    DebugLogSetCapture(nullptr);
    EXPECT_FLOAT_EQ(SampleVolumes.Explosion, c.explosion);
    const bool named =
        log.find("SampleVolumes.ini leads outside the game folder through the link \"" +
                 platform::GetCurrentDirectory() + "/SampleVolumes.ini\"") != std::string::npos;
    EXPECT_EQ(named, c.explosion == 1.0f) << log;
  }
}

TEST_F(SettingsTest, LongProgramFolderIsNotCut) {
  // Deeper than the fixed path buffers of the settings readers.
  std::string rel;
  while (rel.size() < 300) rel += "a_rather_long_folder_name/";
  game_.Write(rel + "SampleVolumes.ini", "[Volumes]\nExplosion=250\n");
  ScopedCurrentDir deep(game_ / rel);
  ReadSampleVolumes();
  EXPECT_FLOAT_EQ(SampleVolumes.Explosion, 2.5f);
}

// The file the configuration utility writes has every key the game reads:
// it reads as an empty one and nothing is said about it; the empty one is
// said to lack them all, in one line.
TEST_F(SettingsTest, WrittenDefaultsReadLikeAnEmptyFile) {
  WriteConfig("");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ReadConfigIni());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Ember Chase: \"" + DataFolder() +
                "/Config.ini\" lacks 37 of the 37 keys the game reads in it; they take their defaults; the "
                "configuration utility EC_Setup writes a whole one, every key at its default\n");
  struct Snapshot {
    int32_t xres, yres, color, tex, env, level, grass, shadow3d, winx, aa, aniso, swap, back, interval, smap,
        cmap, rate;
    bool far, windowed, wide, blur, center, quadro, sound, music, videos, keys, steer, varproj;
    ProjectionSettings proj;
  };
  auto snap = [] {
    return Snapshot{
        Xres,           Yres,        ColorMode,     TexRes,         EnvMode,           ViewDistanceLevel,
        GrassDetail,    CarShadow3D, WinXres,       AntiAlias,      AnisotropicFilter, UseSwapMode,
        UseBackBuffers, UseInterval, ShadowMapSize, CubeMapSize,    OutputRate,        FarView,
        g_Windowed,     WideWindow,  MotionBlur,    DoCenterWindow, QuadroOut,         SoundEnable,
        MusicEnable,    PlayVideos,  KeyEnabled,    NoSteerAid,     NoVarProj,         Projection};
  };
  Snapshot fromEmpty = snap();

  ResetSettingsToProgramStart();
  ASSERT_TRUE(WriteDefaultConfigIni(DataFolder() + "/Config.ini", "0x10de1b80"));
  ASSERT_TRUE(WriteDefaultSampleVolumes(game_.str() + "/SampleVolumes.ini"));
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ReadConfigIni());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(log.find("lacks"), std::string::npos) << log;
  Snapshot fromDefaults = snap();
  EXPECT_EQ(std::memcmp(&fromEmpty.xres, &fromDefaults.xres, sizeof(int32_t) * 17), 0);
  EXPECT_EQ(fromEmpty.far, fromDefaults.far);
  EXPECT_EQ(fromEmpty.windowed, fromDefaults.windowed);
  EXPECT_EQ(fromEmpty.sound, fromDefaults.sound);
  EXPECT_EQ(fromEmpty.center, fromDefaults.center);
  EXPECT_FLOAT_EQ(fromEmpty.proj.StartProj, fromDefaults.proj.StartProj);
  EXPECT_FLOAT_EQ(fromEmpty.proj.EndSpeed, fromDefaults.proj.EndSpeed);
  EXPECT_FLOAT_EQ(fromEmpty.proj.StartProjH, fromDefaults.proj.StartProjH);
  EXPECT_FLOAT_EQ(SampleVolumes.LastGerApVol, 1.5f);
}

TEST_F(SettingsTest, LoggingSwitchOpensTheLogInTheDataFolder) {
  WriteConfig("", "[Debug]\nLogging=1\n");
  ASSERT_TRUE(ReadConfigIni());
  DebugLog("hello %d\n", 42);
  DebugLogClose();
  std::string rel = DataFolder().substr(home_.str().size() + 1) + "/emberchase.log";
  EXPECT_NE(home_.Read(rel).find("hello 42"), std::string::npos);
}

// A link in the log's place is not followed: the run keeps no debug log,
// says so on stderr, and the file it leads to stays as it was.
TEST_F(SettingsTest, LoggingRefusesALinkOutOfTheDataFolder) {
  TempDir outside;
  const std::string precious(100000, 'p');
  outside.Write("precious.bin", precious);
  std::filesystem::create_directories(DataFolder());
  const std::string log = DataFolder() + "/emberchase.log";
  std::filesystem::create_symlink(outside / "precious.bin", log);
  WriteConfig("", "[Debug]\nLogging=1\n");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ReadConfigIni());
  const std::string err = testing::internal::GetCapturedStderr();
  DebugLog("hello %d\n", 42);
  DebugLogClose();
  EXPECT_NE(
      err.find("Ember Chase: no debug log this run: \"" + log +
               "\" cannot be opened (it is a symbolic link to \"" + (outside / "precious.bin").string() +
               "\", outside the data folder; the debug log follows no link)\n"),
      std::string::npos)
      << err;
  EXPECT_EQ(outside.Read("precious.bin"), precious);
  EXPECT_TRUE(std::filesystem::is_symlink(log));
}

TEST_F(SettingsTest, DataFolderLevelsAreCreated) {
  EXPECT_FALSE(std::filesystem::exists(home_ / "Quellwerk"));
  char folder[260];
  GetUserDataFolder(sizeof folder, folder);
  EXPECT_EQ(std::string(folder), DataFolder());
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "Quellwerk/EmberChase"));
  // Bounded copy.
  char small[8];
  GetUserDataFolder(sizeof small, small);
  EXPECT_EQ(std::string(small), DataFolder().substr(0, 7));
}

}  // namespace
