// Feeds arbitrary bytes to the playlist reader as "Playlist.txt": every
// entry kept names something that exists, holds no line end or tab and fits
// a line; saving the list and reading it back gives the same list.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/playlist.h"
#include "frame/winmain.h"
#include "platform/fs.h"

namespace {

// A data folder and a current folder of its own, with a few files the
// lines can name ("a", "b.wav", "Music\c.ogg").
const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/ec_fuzz_playlist_XXXXXX";
    std::string dir = mkdtemp(name) ? name : "/tmp";
    setenv("EMBERCHASE_DATA_HOME", (dir + "/data").c_str(), 1);
    std::filesystem::create_directories(dir + "/game/Music");
    for (const char* f : {"a", "b.wav", "Music/c.ogg"}) std::ofstream(dir + "/game/" + f) << "x";
    if (chdir((dir + "/game").c_str()) != 0) std::abort();
    ForgetUserDataFolder();
    return dir;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Folder();
  const std::string file = platform::ResolvePath(PlaylistFilePath());
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), long(size));
  SetPlaylistPaths({});
  if (!LoadPlaylist()) __builtin_trap();
  const std::vector<std::string> paths = PlaylistPaths();
  for (const std::string& p : paths) {
    if (p.empty() || p.size() > 511 || p.find_first_of("\r\n\t") != std::string::npos) __builtin_trap();
    if (platform::GetFileAttributes(p) == platform::kInvalidFileAttributes) __builtin_trap();
  }
  if (!SavePlaylist()) __builtin_trap();
  SetPlaylistPaths({});
  if (!LoadPlaylist() || PlaylistPaths() != paths) __builtin_trap();
  // From before the first track, the next track walks the list round.
  SetPlaylistIndex(-1);
  for (size_t i = 0; i <= paths.size(); ++i)
    if (NextPlaylistTrack() != (paths.empty() ? std::string() : paths[i % paths.size()])) __builtin_trap();
  return 0;
}
