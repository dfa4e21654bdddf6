/*
 * Finds the common data folder from the environment or the user database, makes it on request and
 * appends the game's own levels to it. The string form does the work and the buffer form wraps it;
 * `source` travels along so that an error can say which setting led to the folder.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fs.h"

namespace platform {
namespace {

// The home folder and where it came from.
std::string HomeFolder(const char** source) {
  const char* home = std::getenv("HOME");
  *source = "it lies in the home folder that HOME names";
  if (home && *home) return home;
  *source = "HOME is not set, and it lies in the home folder that the user database names";
  // An empty HOME counts as unset, so the user database is asked then too.
  if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

// Stops at one character, so the root "/" survives.
std::string WithoutTrailingSeparators(std::string s) {
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

}  // namespace

bool GetCommonAppDataFolder(std::string* folder, bool create, std::string* problem) {
  std::string path;
  const char* source = nullptr;  // where the folder came from, for `problem`
  const char* own = std::getenv("EMBERCHASE_DATA_HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (own && *own) {
    path = own;
    source = "EMBERCHASE_DATA_HOME names it";
    // With the current folder /tmp, "d" becomes "/tmp/d".
    if (path[0] != '/') path = GetCurrentDirectory() + "/" + path;
  } else if (xdg && xdg[0] == '/') {
    path = xdg;
    source = "XDG_DATA_HOME names it";
  } else {
    const char* homeSource = nullptr;
    std::string home = HomeFolder(&homeSource);
    if (home.empty()) {
      if (problem)
        *problem =
            "none of EMBERCHASE_DATA_HOME, XDG_DATA_HOME and HOME is set, and the user database names no "
            "home "
            "folder";
      return false;
    }
    path = home + "/.local/share";
    source = homeSource;
  }
  path = WithoutTrailingSeparators(std::move(path));
  // The reason is read from errno straight after the failure.
  if (create && !CreateDirectories(path)) {
    if (problem) *problem = "\"" + path + "\" cannot be made (" + std::strerror(errno) + "); " + source;
    return false;
  }
  *folder = std::move(path);
  return true;
}

bool GetCommonAppDataFolder(char* buffer, size_t size, bool create) {
  if (!buffer || size == 0) return false;
  // Emptied first, so that each later failure leaves a valid empty string.
  buffer[0] = '\0';
  std::string folder;
  // The terminator counts: a path of 10 characters needs a size of 11.
  if (!GetCommonAppDataFolder(&folder, create) || folder.size() + 1 > size) return false;
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return true;
}

std::string GameDataFolderIn(const std::string& commonFolder) {
  return WithoutTrailingSeparators(commonFolder) + "/" + kDataFolderMaker + "/" + kDataFolderProduct;
}

}  // namespace platform
