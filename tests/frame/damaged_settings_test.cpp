// The settings files damaged four ways (cut one byte past the middle, every
// byte flipped, emptied, a folder in their place): what cannot be used falls
// back to the defaults, and the debug log names the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "frame/config_defaults.h"
#include "frame/settings.h"
#include "frame/user_data_folder.h"
#include "platform/paths.h"
#include "settings_files_fixture.h"
#include "support/file_faults.h"

namespace {

using inputtest::SettingsFilesTest;

class DamagedSettings : public SettingsFilesTest {};

TEST_F(DamagedSettings, EveryDamagedFileIsNamedInTheLog) {
  namespace fs = std::filesystem;
  sys_.AddKeyboard();
  ASSERT_TRUE(InitInput());
  const std::string data = UserDataFolderPath();
  fs::create_directories(data);
  const InputDevice& keyboard = InputDevices[0];
  const struct File {
    std::string path;
    std::function<void(const std::string&)> write;
    std::function<void()> read;
  } files[] = {
      {data + "/Config.ini", [](const std::string& p) { WriteDefaultConfigIni(p, "0x10de1b80"); },
       [] { ReadConfigIni(); }},
      {(dir_ / "SampleVolumes.ini").string(), [](const std::string& p) { WriteDefaultSampleVolumes(p); },
       [] { ReadSampleVolumes(); }},
      {(dir_ / "CtrlMappings.ini").string(),
       [&](const std::string& p) { WriteCtrlMappingsSection(keyboard, p); }, [] { LoadCtrlMappings(0); }},
      {(dir_ / "CtrlDefaults.ini").string(),
       [&](const std::string& p) { WriteCtrlMappingsSection(keyboard, p); }, [] { LoadCtrlMappings(0); }},
  };
  for (const File& f : files) {
    for (testsupport::FileDamage d : testsupport::kFileDamages) {
      const std::string name = fs::path(f.path).filename().string();
      SCOPED_TRACE(name + " " + testsupport::FileDamageName(d));
      fs::remove_all(f.path);
      f.write(f.path);
      std::ifstream in(f.path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      ASSERT_FALSE(bytes.empty());
      testsupport::WriteDamaged(f.path, bytes, d);
      // Each damage as a start of its own: a line about a file is said
      // once a run.
      ResetSettingsToProgramStart();
      std::string log;
      DebugLogSetCapture([&](std::string_view l) { log.append(l); });
      f.read();
      DebugLogSetCapture(nullptr);
      EXPECT_NE(log.find(name), std::string::npos) << log;
      fs::remove_all(f.path);
    }
  }
}

}  // namespace
