/*
 * Finds or creates the data folder once and keeps its path, together with a text about whatever
 * stands in the way, in file-level state. Either getter builds both on first use, so their order
 * does not matter. Failures do not stop the caller: a path is still set, and the problem text
 * carries the reason.
 */
#include "frame/user_data_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace {

bool g_FirstUse = true;
std::string g_UserDataFolder;
std::string g_UserDataFolderProblem;

// What to do about it.
constexpr const char kDataHomeAdvice[] =
    "EMBERCHASE_DATA_HOME to a folder you may write to (the game keeps its files in "
    "\"Quellwerk/EmberChase\" below it).";

// "" when this user may write into `folder`, else why not.
std::string WhyNotWritable(const std::string& folder) {
  // errno is read straight after the failed test; a call put between the two could replace the
  // reason.
  if (platform::CanWriteIn(folder)) return {};
  return std::strerror(errno);
}

void BuildUserDataFolder() {
  std::string common, problem;
  g_UserDataFolderProblem.clear();
  if (platform::GetCommonAppDataFolder(&common, true, &problem)) {
    std::string maker = common + "/" + platform::kDataFolderMaker;
    std::string product = maker + "/" + platform::kDataFolderProduct;
    // Either level may fail; the first that does says why.
    const std::string* failed = nullptr;
    if (!platform::CreateDirectory(maker))
      failed = &maker;
    else if (!platform::CreateDirectory(product))
      failed = &product;
    if (failed) {
      // The chain stops at the first failure, so errno belongs to *failed. It is saved before the
      // log call can change it.
      const int error = errno;
      DebugLog("Data folder \"%s\" could not be created\n", product.c_str());
      g_UserDataFolderProblem = "the data folder \"" + product + "\" cannot be made: making \"" + *failed +
                                "\" failed (" + std::strerror(error) +
                                "). No setting, profile or screenshot can be kept, and the settings cannot "
                                "be made. Set " +
                                kDataHomeAdvice;
    } else if (std::string why = WhyNotWritable(product); !why.empty()) {
      g_UserDataFolderProblem = "this user may not write to the data folder \"" + product + "\" (" + why +
                                "): no setting, profile or screenshot of this run will be kept. Make it "
                                "writable, or set " +
                                kDataHomeAdvice;
    }
    // Set even when a level could not be made or written to, so an empty problem text is the sign
    // of a usable folder, not a filled path.
    g_UserDataFolder = product;
  } else {
    // The fallback leaves a problem text even when the current folder is writable, because the
    // files then land in an unexpected place.
    g_UserDataFolder = platform::GetCurrentDirectory();
    DebugLog("No common data folder, using the current folder \"%s\"\n", g_UserDataFolder.c_str());
    const std::string why = WhyNotWritable(g_UserDataFolder);
    g_UserDataFolderProblem =
        "no data folder could be made: " + problem +
        ". The settings, profiles and screenshots go to the current folder \"" + g_UserDataFolder +
        "\" instead" +
        (why.empty() ? std::string()
                     : ", which this user may not write to (" + why + "), so none of them can be kept") +
        ". Set " + kDataHomeAdvice;
  }
  // Set whatever the outcome, so a failure is not tried again until ForgetUserDataFolder.
  g_FirstUse = false;
}

}  // namespace

const std::string& UserDataFolderPath() {
  if (g_FirstUse) BuildUserDataFolder();
  return g_UserDataFolder;
}

const std::string& UserDataFolderProblem() {
  if (g_FirstUse) BuildUserDataFolder();
  return g_UserDataFolderProblem;
}

void ReportUserDataFolderProblem() {
  const std::string& problem = UserDataFolderProblem();
  if (!problem.empty()) std::fprintf(stderr, "Ember Chase: %s\n", problem.c_str());
}

void GetUserDataFolder(size_t size, char* buffer) {
  // A size of 0 must leave here, since size - 1 below would wrap to a huge value.
  if (!buffer || size == 0) return;
  const std::string& folder = UserDataFolderPath();
  // One byte is kept for the terminator: a path of 10 characters in a buffer of 8 keeps its first
  // 7.
  size_t n = folder.size() < size - 1 ? folder.size() : size - 1;
  std::memcpy(buffer, folder.data(), n);
  buffer[n] = '\0';
}

// References handed out earlier stay valid, but read as empty until the next use builds the folder
// again.
void ForgetUserDataFolder() {
  g_FirstUse = true;
  g_UserDataFolder.clear();
  g_UserDataFolderProblem.clear();
}
