// Settings files edited by hand: a comment, a unit, a decimal part or an
// exponent after a number leaves the number as the profile reader reads it;
// a value with no number, one past 32 bits or one the game cannot use takes
// the default (or the nearest value it can use) and is named once, on stderr
// and in the debug log, with what is used, its control bytes shown escaped.
// A file that lacks keys is said once in one line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "audio/mixer.h"
#include "frame/settings.h"
#include "frame/user_data_folder.h"
#include "platform/sound.h"
#include "settings_files_fixture.h"

namespace {

using inputtest::SettingsFilesTest;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

class HandEditedSettings : public SettingsFilesTest {};

TEST_F(HandEditedSettings, ReadAsTheProfileReaderReadsThemAndUnusableOnesNamedOnce) {
  namespace fs = std::filesystem;
  sys_.AddKeyboard();
  AddPad();
  ASSERT_TRUE(InitInput());
  const std::string pad = [] {
    char guid[64];
    FormatGuid(InputDevices[1].instance.instanceGuid, guid, sizeof guid);
    return std::string(guid);
  }();
  const fs::path config = fs::path(UserDataFolderPath()) / "Config.ini";
  fs::create_directories(config.parent_path());

  struct Row {
    const char* file;   // which settings file the lines are in
    const char* lines;  // after the adapter's id, the volumes' or the pad's section
    std::function<double()> setting;
    double expected;
    const char* named;  // the line said once (in the mapping files after the section), or null
    bool logOnly = false;  // the line is said in the debug log only
  };
  auto i = [](const int32_t& v) { return [&v] { return double(v); }; };
  auto b = [](const bool& v) { return [&v] { return v ? 1.0 : 0.0; }; };
  auto f = [](const float& v) { return [&v] { return double(v); }; };
  const InputDevice& d = InputDevices[1];
  const auto deadZone = [&d] { return double(d.deadZone); };
  const Row rows[] = {
      // Config.ini: the leading number, whatever follows it.
      {"Config.ini", "FullScreen=0 ; windowed", b(g_Windowed), 1, nullptr},
      {"Config.ini", "FullScreen=1 ; full screen", b(g_Windowed), 0, nullptr},
      {"Config.ini", "[Sound]\nSoundEnable=0 # off", b(SoundEnable), 0, nullptr},
      {"Config.ini", "[Videos]\nPlayVideos=0 (skip)", b(PlayVideos), 0, nullptr},
      {"Config.ini", "Xres=1024 ; wide", i(Xres), 1024, nullptr},
      {"Config.ini", "Xres=1280x1024", i(Xres), 1280, nullptr},
      {"Config.ini", "FullScreen=0\nWinXres=1280x1024", i(WinYres), 960, nullptr},
      {"Config.ini", "ShadowMapSize=4096.0", i(ShadowMapSize), 4096, nullptr},
      {"Config.ini", "AntiAlias=4x", i(AntiAlias), 4, nullptr},
      {"Config.ini", "[Sound]\nSampleRate=44100Hz", i(OutputRate), 44100, nullptr},
      // No usable value: the default, named.
      {"Config.ini", "Xres=wide", i(Xres), 800,
       "Config.ini: [Resolution] Xres \"wide\" is not a number; the default 800 is used"},
      {"Config.ini", "Xres=99999999999 ; huge", i(Xres), 800,
       "Config.ini: [Resolution] Xres \"99999999999 ; huge\" does not fit in 32 bits; the default 800 is "
       "used"},
      // An exponent is text after the number, as a unit is.
      {"Config.ini", "Xres=1e9", i(Xres), 1, nullptr},
      {"Config.ini", "Xres=1e10", i(Xres), 1, nullptr},
      {"Config.ini", "Xres=1e38", i(Xres), 1, nullptr},
      {"Config.ini", "Xres=2147483647e1", i(Xres), 800,
       "Config.ini: [Resolution] Xres \"2147483647\" is out of range (1 to 16384); the default 800 is used"},
      {"Config.ini", "Xres=20000 ; too wide", i(Xres), 800,
       "Config.ini: [Resolution] Xres \"20000\" is out of range (1 to 16384); the default 800 is used"},
      {"Config.ini", "FullScreen=off", b(g_Windowed), 0,
       "Config.ini: [Resolution] FullScreen \"off\" is not a number; the default 1 is used"},
      // The settings brought into their range, both ends of each.
      {"Config.ini", "TexRes=3", i(TexRes), 2,
       "Config.ini: [Resolution] TexRes \"3\" is out of range (0 to 2); 2 is used"},
      {"Config.ini", "TexRes=-1 ; lowest", i(TexRes), 0,
       "Config.ini: [Resolution] TexRes \"-1\" is out of range (0 to 2); 0 is used"},
      {"Config.ini", "TexRes=0", i(TexRes), 0, nullptr},
      {"Config.ini", "EnvMode=4", i(EnvMode), 3,
       "Config.ini: [Resolution] EnvMode \"4\" is out of range (0 to 3); 3 is used"},
      {"Config.ini", "EnvMode=-1", i(EnvMode), 0,
       "Config.ini: [Resolution] EnvMode \"-1\" is out of range (0 to 3); 0 is used"},
      {"Config.ini", "EnvMode=3", i(EnvMode), 3, nullptr},
      {"Config.ini", "GrassDetail=6 ; dense", i(GrassDetail), 5,
       "Config.ini: [Resolution] GrassDetail \"6\" is out of range (0 to 5); 5 is used"},
      {"Config.ini", "GrassDetail=-1", i(GrassDetail), 0,
       "Config.ini: [Resolution] GrassDetail \"-1\" is out of range (0 to 5); 0 is used"},
      {"Config.ini", "GrassDetail=5", i(GrassDetail), 5, nullptr},
      {"Config.ini", "CarShadow3D=3", i(CarShadow3D), 2,
       "Config.ini: [Resolution] CarShadow3D \"3\" is out of range (0 to 2); 2 is used"},
      {"Config.ini", "CarShadow3D=-1", i(CarShadow3D), 0,
       "Config.ini: [Resolution] CarShadow3D \"-1\" is out of range (0 to 2); 0 is used"},
      {"Config.ini", "CarShadow3D=0", i(CarShadow3D), 0, nullptr},
      {"Config.ini", "ShadowMapSize=8193", i(ShadowMapSize), 8192,
       "Config.ini: [Resolution] ShadowMapSize \"8193\" is out of range (128 to 8192); 8192 is used"},
      {"Config.ini", "ShadowMapSize=127", i(ShadowMapSize), 128,
       "Config.ini: [Resolution] ShadowMapSize \"127\" is out of range (128 to 8192); 128 is used"},
      {"Config.ini", "ShadowMapSize=8192 ; sharp", i(ShadowMapSize), 8192, nullptr},
      {"Config.ini", "CubeMapSize=2049", i(CubeMapSize), 2048,
       "Config.ini: [Resolution] CubeMapSize \"2049\" is out of range (16 to 2048); 2048 is used"},
      {"Config.ini", "CubeMapSize=15", i(CubeMapSize), 16,
       "Config.ini: [Resolution] CubeMapSize \"15\" is out of range (16 to 2048); 16 is used"},
      {"Config.ini", "CubeMapSize=16", i(CubeMapSize), 16, nullptr},
      // A value's control bytes are shown escaped, letters kept.
      {"Config.ini", "Xres=\x1b[2J\x1b]0;owned\x07", i(Xres), 800,
       "Config.ini: [Resolution] Xres \"\\x1b[2J\\x1b]0;owned\\x07\" is not a number; the default 800 is "
       "used"},
      {"Config.ini", "[Projection]\nStartProj=1e38\x1b[5m", f(Projection.StartProj), 2.0,
       "Config.ini: [Projection] StartProj \"1e38\\x1b[5m\" is out of range (0 to 100); 2 kept"},
      // A file that lacks keys: one line for all of them, on stderr for the
      // settings of this machine.
      {"Config.ini", "Xres=1024", i(Xres), 1024,
       "lacks 36 of the 37 keys the game reads in it; they take their defaults; the configuration utility "
       "EC_Setup writes a whole one, every key at its default"},
      // The output rates the sound opens at, both ends.
      {"Config.ini", "[Sound]\nSampleRate=2000000000", i(OutputRate), 48000,
       "Config.ini: [Sound] SampleRate \"2000000000\" is above 200000; the default 48000 is used"},
      {"Config.ini", "[Sound]\nSampleRate=22050 Hz", i(OutputRate), 22050, nullptr},
      // Below what the mixer needs the rate is kept: the sound then stays off.
      {"Config.ini", "[Sound]\nSampleRate=22049", i(OutputRate), 22049, nullptr},
      {"Config.ini", "[Sound]\nSampleRate=11025 ; low", i(OutputRate), 11025, nullptr},
      {"Config.ini", "[Sound]\nSampleRate=200000", i(OutputRate), 200000, nullptr},
      {"Config.ini", "[Sound]\nSampleRate=200001", i(OutputRate), 48000,
       "Config.ini: [Sound] SampleRate \"200001\" is above 200000; the default 48000 is used"},
      // SampleVolumes.ini.
      {"SampleVolumes.ini", "[Volumes]\nExplosion=80 %", f(SampleVolumes.Explosion), 0.8, nullptr},
      {"SampleVolumes.ini", "[Volumes]\nSirene=25 ; quieter", f(SampleVolumes.Sirene), 0.25, nullptr},
      {"SampleVolumes.ini", "[Saug]\nCurve=150.5", f(SampleVolumes.SaugCurve), 1.5, nullptr},
      {"SampleVolumes.ini", "[Volumes]\nExplosion=loud", f(SampleVolumes.Explosion), 1.0,
       "SampleVolumes.ini: [Volumes] Explosion \"loud\" is not a number; the default 100 is used"},
      {"SampleVolumes.ini", "[Saug]\nThreshold=100 % ; full", f(SampleVolumes.SaugThreshold), 0.5,
       "SampleVolumes.ini: [Saug] Threshold 100 is not below 100, using 50"},
      {"SampleVolumes.ini", "[Volumes]\nExplosion=1e10", f(SampleVolumes.Explosion), 0.01, nullptr},
      {"SampleVolumes.ini", "[Volumes]\nExplosion=\x9bK", f(SampleVolumes.Explosion), 1.0,
       "SampleVolumes.ini: [Volumes] Explosion \"\\x9bK\" is not a number; the default 100 is used"},
      {"SampleVolumes.ini", "[Volumes]\nSirene=\xc2\x9bK", f(SampleVolumes.Sirene), 0.5,
       "SampleVolumes.ini: [Volumes] Sirene \"\\xc2\\x9bK\" is not a number; the default 50 is used"},
      {"SampleVolumes.ini", "[Volumes]\nSirene=l\xc3\xa4rm", f(SampleVolumes.Sirene), 0.5,
       "SampleVolumes.ini: [Volumes] Sirene \"l\xc3\xa4rm\" is not a number; the default 50 is used"},
      {"SampleVolumes.ini", "[Volumes]\nSirene=50", f(SampleVolumes.Sirene), 0.5,
       "SampleVolumes.ini lacks 16 of the 17 keys the game reads in it; they take their defaults", true},
      // The controller mappings, of this machine and beside the program.
      {"CtrlMappings.ini", "DeadZone=15 ; percent", deadZone, 15, nullptr},
      {"CtrlMappings.ini", "UseMode=1 # wheel", [&d] { return double(d.useMode); }, 1, nullptr},
      {"CtrlMappings.ini", "Action02_Typ=0 ; button\nAction02_Device=1\nAction02_Index=5 (start)",
       [&d] { return double(d.bindings[2].index); }, 5, nullptr},
      {"CtrlDefaults.ini", "DeadZone=5%", deadZone, 5, nullptr},
      {"CtrlMappings.ini", "DeadZone=none", deadZone, 2,
       "DeadZone \"none\" is not a number; the default 2 is used"},
      {"CtrlDefaults.ini", "DeadZone=250 %", deadZone, 2,
       "DeadZone \"250\" is out of range (0 to 100); the default 2 is used"},
      {"CtrlDefaults.ini", "DeadZone=-1e30", deadZone, 2,
       "DeadZone \"-1\" is out of range (0 to 100); the default 2 is used"},
      {"CtrlDefaults.ini", "DeadZone=99999999999", deadZone, 2,
       "DeadZone \"99999999999\" does not fit in 32 bits; the default 2 is used"},
      {"CtrlMappings.ini", "DeadZone=\x1b[8m", deadZone, 2,
       "DeadZone \"\\x1b[8m\" is not a number; the default 2 is used"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    const std::string file = r.file;
    ResetSettingsToProgramStart();
    fs::remove(config);
    for (const char* name : {"SampleVolumes.ini", "CtrlMappings.ini", "CtrlDefaults.ini"})
      fs::remove(dir_ / name);
    const std::string deviceId = "[Resolution]\nDeviceID=0x10de1b80\n";
    std::ofstream(config) << deviceId << (file == "Config.ini" ? r.lines : "") << "\n";
    if (file == "SampleVolumes.ini") dir_.Write(file, std::string(r.lines) + "\n");
    if (file.rfind("Ctrl", 0) == 0) dir_.Write(file, "[" + pad + "]\nExist=1\n" + r.lines + "\n");

    std::string log;
    DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
    testing::internal::CaptureStderr();
    // Each file read twice: a restart, a race that resumes, a second start
    // of the input.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(ReadConfigIni());
      ReadSampleVolumes();
      CreateDeviceDefaults(InputDevices[1]);
      LoadCtrlMappings(1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    DebugLogSetCapture(nullptr);

    EXPECT_NEAR(r.setting(), r.expected, 1e-6);
    for (const char* told : {"is not a number", "does not fit in 32 bits", "is out of range", "not below"}) {
      const size_t expected = r.named && std::string(r.named).find(told) != std::string::npos ? 1 : 0;
      EXPECT_EQ(CountOf(log, told), expected) << told << "\n" << log;
      EXPECT_EQ(CountOf(err, told), expected) << told << "\n" << err;
    }
    if (r.named) {
      // The whole line; the mapping files' lines name the file by the path
      // it has and the pad's section, the line about the keys this
      // machine's file lacks by its path.
      std::string named = r.named;
      if (file.rfind("Ctrl", 0) == 0)
        named = "CtrlMappings: " + (dir_ / file).string() + " [" + pad + "] " + named;
      if (named.rfind("lacks ", 0) == 0) named = "\"" + config.string() + "\" " + named;
      EXPECT_EQ(CountOf(log, named + "\n"), 1u) << log;
      EXPECT_EQ(CountOf(err, "Ember Chase: " + named + "\n"), r.logOnly ? 0u : 1u) << err;
    }
    if (r.named && std::string(r.named).find("lacks ") != std::string::npos) {
      // No line of its own for each key missing; every line on stderr
      // says whose it is.
      EXPECT_EQ(CountOf(log, "missing"), 0u) << log;
      for (size_t at = 0; at < err.size();) {
        EXPECT_EQ(err.compare(at, 13, "Ember Chase: "), 0) << err;
        const size_t end = err.find('\n', at);
        at = end == std::string::npos ? err.size() : end + 1;
      }
    }
    // No control byte of a value reaches a terminal.
    const auto controls = [](const std::string& text) {
      return std::count_if(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\n') || u == 0x7F || u == 0x9B;
      });
    };
    EXPECT_EQ(controls(log), 0) << log;
    EXPECT_EQ(controls(err), 0) << err;

    // The rate the sound output really opens at.
    if (std::string(r.lines).find("SampleRate") != std::string::npos) {
      platform::sound::ManualSoundDevice device;
      platform::sound::UseManualSoundDevice(&device);
      log.clear();
      DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
      const bool opens = r.expected >= kMinOutputRate;
      EXPECT_EQ(InitSound(), opens);
      DebugLogSetCapture(nullptr);
      EXPECT_EQ(SoundEnable, opens);
      EXPECT_EQ(log.find("CreateSoundBuffer() failed"), std::string::npos) << log;
      if (opens) {
        EXPECT_EQ(device.Rate(), uint32_t(r.expected));
      } else {
        const std::string why = "Sound: an output rate of " + std::to_string(int(r.expected)) +
                                " Hz is below 22050, sound is off\n";
        EXPECT_EQ(CountOf(log, why), 1u) << log;
      }
      ShutdownSound();
      platform::sound::UseManualSoundDevice(nullptr);
    }
  }
}

}  // namespace
