#include "frame/user_data_folder.h"

#include <cstring>

#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace {

bool g_FirstUse = true;
std::string g_UserDataFolder;

void BuildUserDataFolder() {
  std::string common;
  if (platform::GetCommonAppDataFolder(&common, true)) {
    std::string maker = common + "/" + platform::kDataFolderMaker;
    std::string product = maker + "/" + platform::kDataFolderProduct;
    if (!platform::CreateDirectory(maker) || !platform::CreateDirectory(product))
      DebugLog("Data folder \"%s\" could not be created\n", product.c_str());
    g_UserDataFolder = product;
  } else {
    g_UserDataFolder = platform::GetCurrentDirectory();
    DebugLog("No common data folder, using the current folder \"%s\"\n", g_UserDataFolder.c_str());
  }
  g_FirstUse = false;
}

}  // namespace

const std::string& UserDataFolderPath() {
  if (g_FirstUse) BuildUserDataFolder();
  return g_UserDataFolder;
}

void GetUserDataFolder(size_t size, char* buffer) {
  if (!buffer || size == 0) return;
  const std::string& folder = UserDataFolderPath();
  size_t n = folder.size() < size - 1 ? folder.size() : size - 1;
  std::memcpy(buffer, folder.data(), n);
  buffer[n] = '\0';
}

void ForgetUserDataFolder() {
  g_FirstUse = true;
  g_UserDataFolder.clear();
}
