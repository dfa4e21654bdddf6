// The settings files of the demo: "Config.ini" in the data folder, made for
// the adapter of this machine with the defaults the configuration utility
// writes, and "SampleVolumes.ini" beside the game.
#include <filesystem>
#include <stdexcept>

#include "demodata.h"
#include "frame/config_defaults.h"
#include "platform/gfx/adapter.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace {

void WriteSettings(const demodata::Tree& tree) {
  // tree.data stands for the common data folder; the game keeps its files
  // below it.
  std::string data = platform::GameDataFolderIn(tree.data);
  std::filesystem::create_directories(data);
  std::string config = data + "/Config.ini";
  std::string deviceId = platform::gfx::FormatAdapterDeviceId(platform::gfx::GetAdapterIdentity());
  if (!WriteDefaultConfigIni(config, deviceId)) throw std::runtime_error("cannot write " + config);
  // The demo runs in a window and keeps its debug log; its development keys
  // show the case menu's mission select.
  if (!platform::WritePrivateProfileString("Resolution", "FullScreen", "0", config.c_str()) ||
      !platform::WritePrivateProfileString("Debug", "Logging", "1", config.c_str()) ||
      !platform::WritePrivateProfileString("Debug", "KeyEnabled", "1", config.c_str()))
    throw std::runtime_error("cannot write " + config);

  std::string volumes = tree.game + "/SampleVolumes.ini";
  if (!WriteDefaultSampleVolumes(volumes)) throw std::runtime_error("cannot write " + volumes);
}

demodata::Registrar g_Settings(10, "settings", WriteSettings);

}  // namespace
