/*
 * Holds one process-wide list of music paths behind a mutex and hands its entries to the music
 * stream one by one. The list comes from the saved text file, from edits, or from the default
 * tracks, which NextPlaylistTrack gathers while the reshuffle flag is set. The single Start call
 * is in OnStreamEnd, which asks NextPlaylistTrack for a path, so StartMusic works by installing
 * the observer and stopping the idle stream. Each access takes the lock for a short time, and
 * files are read and written outside it.
 */
#include "audio/playlist.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "frame/debug_log.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "platform/fs.h"

// The array size is fixed at kDefaultTrackCount, so the constant and the rows must change
// together: a missing row would leave a null file name for BuildDefaultLocked to append.
const DefaultMusicTrack kDefaultTracks[kDefaultTrackCount] = {
    {"hx3_01_maintheme.wma", "Main Theme"},
    {"hx3_02_twintank.wma", "Twin Tank"},
    {"hx3_03_clear_the_way.wma", "Clear The Way"},
    {"hx3_04_nailpunch.wma", "Nail Punch"},
    {"hx3_05_the_dog.wma", "The Dog"},
    {"hx3_06_bounty_hunt.wma", "Bounty Hunt"},
    {"hx3_07_gazoline.wma", "Gazoline"},
    {"hx3_08_axial_shot.wma", "Axial Shot"},
    {"hx3_09_groundback.wma", "Groundback"},
    {"hx3_10_beat_them_up.wma", "Beat Them Up"},
    {"hx3_11_cold_start.wma", "Cold Start"},
    {"hx3_12_squash_it.wma", "Squash It"},
    {"hx3_13_engine_scream.wma", "Engine Scream"},
    {"hx3_14_motor_corp.wma", "Motor Corp"},
    {"hx3_15_werewolf.wma", "Werewolf"},
    {"hx3_16_cold_kill.wma", "Cold Kill"},
    {"hx3_17_destruction_derby.wma", "Destruction Derby"},
    {"hx3_18_fuel_thurst.wma", "Fuel Thurst"},
    {"hx3_19_truckers.wma", "Truckers"},
    {"hx3_20_red_corrosion.wma", "Red Corrosion"},
};

MyMusicStreamObserver g_MyMusicStreamObserver;

namespace {

constexpr size_t kLineChars = 511;
constexpr int kShuffleSwaps = 100;

struct Playlist {
  std::mutex mutex;
  std::vector<std::string> paths;
  int32_t index = -1;
  // While set, the next NextPlaylistTrack call gathers the default tracks first. Loading,
  // replacing or appending clears it, so a player's list isn't mixed with the defaults.
  bool reshuffle = true;
};

// Being a function-local static, the list is built on the first call, whichever thread makes it.
Playlist& List() {
  static Playlist list;
  return list;
}

// BuildDefaultPlaylist with the lock held.
void BuildDefaultLocked(Playlist& list) {
  // Separate from BuildDefaultPlaylist because NextPlaylistTrack already holds the lock, and a
  // std::mutex must not be locked twice by one thread.
  const std::string folder = platform::GetCurrentDirectory() + "\\Music\\";
  for (const DefaultMusicTrack& t : kDefaultTracks) {
    const std::string path = folder + t.file;
    if (platform::GetFileAttributes(path) != platform::kInvalidFileAttributes) list.paths.push_back(path);
  }
  const size_t count = list.paths.size();
  // Entries that were in the list before count too and are shuffled along. The test keeps the
  // remainder below from dividing by zero when no track exists.
  if (count > 0) {
    for (int n = 0; n < kShuffleSwaps; ++n) {
      const size_t i = size_t(RandomInt()) % count;
      const size_t j = size_t(RandomInt()) % count;
      std::swap(list.paths[i], list.paths[j]);
    }
  }
  list.reshuffle = false;
  list.index = -1;
  DebugLog("Playlist: %zu default tracks\n", count);
}

}  // namespace

std::string PlaylistFilePath() {
  char folder[260];
  GetUserDataFolder(sizeof folder, folder);
  return std::string(folder) + "\\SavedGame\\Playlist.txt";
}

void BuildDefaultPlaylist() {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  BuildDefaultLocked(list);
}

bool LoadPlaylist() {
  std::string text;
  if (!platform::ReadWholeFile(PlaylistFilePath(), &text)) return false;
  std::vector<std::string> paths;
  size_t at = 0;
  while (at < text.size()) {
    // A line as a 512-byte line buffer reads it: up to 511 characters, the
    // line feed included; a longer line goes on as the next one.
    size_t end = at;
    while (end < text.size() && end - at < kLineChars && text[end] != '\n') ++end;
    // Takes the line feed along if it still fits. After exactly 511 other characters it stays
    // behind and forms the next line, which is cut to nothing and skipped.
    if (end < text.size() && text[end] == '\n' && end - at < kLineChars) ++end;
    std::string line = text.substr(at, end - at);
    at = end;
    // A zero byte ends the path as well: no file name holds one.
    const size_t cut = line.find_first_of(std::string_view("\n\r\t\0", 4));
    // With the CR LF that SavePlaylist writes, "a.wma" arrives as 7 characters and is cut at
    // position 5.
    if (cut != std::string::npos) line.resize(cut);
    if (!line.empty() && platform::GetFileAttributes(line) != platform::kInvalidFileAttributes)
      paths.push_back(std::move(line));
  }
  DebugLog("Playlist: %zu tracks from \"%s\"\n", paths.size(),
           platform::ResolvePath(PlaylistFilePath()).c_str());
  SetPlaylistPaths(std::move(paths));
  return true;
}

bool SavePlaylist() {
  char folder[260];
  GetUserDataFolder(sizeof folder, folder);
  platform::CreateDirectory(std::string(folder) + "\\SavedGame");
  std::string text;
  // PlaylistPaths returns a copy, so the lock is free again before the file is written and the
  // stream thread needn't wait for the disk.
  for (const std::string& p : PlaylistPaths()) text += p + "\r\n";
  const std::string path = PlaylistFilePath();
  if (!platform::WriteFileAtomically(path, text)) {
    DebugLog("Playlist: \"%s\" could not be written\n", platform::ResolvePath(path).c_str());
    return false;
  }
  return true;
}

std::string NextPlaylistTrack() {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  if (list.reshuffle) BuildDefaultLocked(list);
  ++list.index;
  // From -1 the first call gives entry 0; with 20 entries, 19 becomes 20 and wraps to 0. An empty
  // list also ends at index 0.
  if (list.index < 0 || size_t(list.index) >= list.paths.size()) list.index = 0;
  return list.paths.empty() ? std::string() : list.paths[size_t(list.index)];
}

void StartMusic() {
  if (!SoundEnable || !MusicEnable || g_MusicStream.Running()) return;
  // The observer must be in place before Stop, as it is what supplies the first track.
  g_MusicStream.SetObserver(&g_MyMusicStreamObserver);
  g_MusicStream.Stop();
}

void StopMusic() {
  // Cleared before Stop so that the end of this track doesn't bring on the next one.
  g_MusicStream.SetObserver(nullptr);
  g_MusicStream.Stop();
}

void MyMusicStreamObserver::OnStreamEnd(MusicStream* stream) {
  // The limit ends the loop when no entry can be played. NextPlaylistTrack has released the lock
  // by the time Start runs, and each failed attempt still moves the index on.
  for (int attempt = 0; attempt < kAttempts; ++attempt)
    if (stream->Start(NextPlaylistTrack().c_str())) return;
  DebugLog("Music: %d tracks in a row could not be played; the music stays off\n", kAttempts);
  stream->SetObserver(nullptr);
}

// ---- The list ----

std::vector<std::string> PlaylistPaths() {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  return list.paths;
}

size_t PlaylistSize() {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  return list.paths.size();
}

int32_t PlaylistIndex() {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  return list.index;
}

void SetPlaylistIndex(int32_t index) {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.index = index;
}

void SetPlaylistPaths(std::vector<std::string> paths) {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  // The index is kept; if it lies beyond the new list, NextPlaylistTrack wraps it to 0.
  list.paths = std::move(paths);
  list.reshuffle = false;
}

void AppendPlaylistPath(const std::string& path) {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.paths.push_back(path);
  list.reshuffle = false;
}

bool RemovePlaylistEntry(size_t i) {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  if (i >= list.paths.size()) return false;
  list.paths.erase(list.paths.begin() + long(i));
  if (list.index == int32_t(i)) return true;
  // With index 5, removing entry 2 gives index 4, the same track as before.
  if (list.index > int32_t(i)) --list.index;
  return false;
}

void ResetPlaylistToProgramStart() {
  Playlist& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  // Must be emptied, since the rebuild that the flag asks for appends to what is there.
  list.paths.clear();
  list.index = -1;
  list.reshuffle = true;
}
