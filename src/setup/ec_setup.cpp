// EC_Setup: the configuration utility installed beside the game. The game
// starts it when "Config.ini" was not made for the graphics adapter in this
// machine; it writes "Config.ini" into the data folder with this adapter's
// id and the default settings, and exits. The next start of the game runs.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/config_defaults.h"
#include "frame/user_data_folder.h"
#include "platform/gfx/adapter.h"
#include "platform/memory.h"

int main() {
  platform::TuneAllocator();
  const std::string& folder = UserDataFolderPath();
  std::string path = folder + "/Config.ini";
  platform::gfx::AdapterIdentity adapter = platform::gfx::GetAdapterIdentity();
  std::string deviceId = platform::gfx::FormatAdapterDeviceId(adapter);
  if (!WriteDefaultConfigIni(path, deviceId)) {
    const int error = errno;
    // The data folder's own trouble, when it has one, is the reason to give.
    const std::string& problem = UserDataFolderProblem();
    if (problem.empty())
      std::fprintf(stderr, "EC_Setup: cannot write \"%s\" (%s)\n", path.c_str(), std::strerror(error));
    else
      std::fprintf(stderr, "EC_Setup: cannot write \"%s\": %s\n", path.c_str(), problem.c_str());
    return 1;
  }
  std::printf("EC_Setup: wrote \"%s\" for %s (%s). Start the game again.\n", path.c_str(), deviceId.c_str(),
              adapter.Description.c_str());
  // Written, but perhaps not where the player would look (the current
  // folder standing in for a data folder): say why.
  if (!UserDataFolderProblem().empty())
    std::fprintf(stderr, "EC_Setup: %s\n", UserDataFolderProblem().c_str());
  return 0;
}
