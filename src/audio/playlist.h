#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/music_stream.h"

// The music playlist: a list of track paths, either the player's own (kept
// in "SavedGame\Playlist.txt" of the data folder and edited with the music
// manager) or the shuffled default tracks of the "Music" folder, and the
// index of the track that plays (-1 before the first). The observer of the
// music stream starts the next track when one ends.
//
// The list is read by the stream thread (the observer asks for the next
// track) while the music manager edits it on the main thread: it is reached
// only through these functions, which take its lock.

struct DefaultMusicTrack {
  const char* file;
  const char* title;
};
constexpr int kDefaultTrackCount = 20;
extern const DefaultMusicTrack kDefaultTracks[kDefaultTrackCount];

// Appends the default tracks that exist (current folder + "\Music\" + file)
// and shuffles the whole list (100 swaps of two entries drawn from the
// shared random generator); the reshuffle flag is cleared, index -1.
void BuildDefaultPlaylist();
// Replaces the list by the paths of "Playlist.txt" that exist (each line up
// to 511 characters, cut at the first line feed, carriage return or tab);
// false, with the list unchanged, when the file cannot be read. A list read
// from the file is the player's: it is never reshuffled.
bool LoadPlaylist();
// Writes the list, one path per line (CR LF), creating "SavedGame" when
// needed; the old file stays whole when writing fails (false).
bool SavePlaylist();
// The path of the next track (the list rebuilt first while the reshuffle
// flag is set); past the end it wraps to the first. Empty for an empty list.
std::string NextPlaylistTrack();

// Starts the playlist's music when sound and music are on ("SoundEnable"
// and "MusicEnable" of "Config.ini") and no stream runs.
void StartMusic();
// Stops the music without a successor.
void StopMusic();

// The observer that starts the next playlist track: up to 20 tracks in a
// row are tried; after 20 failures the stream's observer is cleared.
class MyMusicStreamObserver : public MusicStreamObserver {
 public:
  static constexpr int kAttempts = 20;
  void OnStreamEnd(MusicStream* stream) override;
};
extern MyMusicStreamObserver g_MyMusicStreamObserver;

// ---- The list itself ----

std::vector<std::string> PlaylistPaths();
size_t PlaylistSize();
int32_t PlaylistIndex();
void SetPlaylistIndex(int32_t index);
// Replaces the list (the reshuffle flag is cleared: the list is the player's).
void SetPlaylistPaths(std::vector<std::string> paths);
void AppendPlaylistPath(const std::string& path);
// Removes entry i (nothing for an index outside the list); the current
// index moves down with its track when an entry before it goes. True when
// entry i was the current track.
bool RemovePlaylistEntry(size_t i);
// The list and its flag as at program start: empty, index -1, reshuffle set.
void ResetPlaylistToProgramStart();
// The path of "Playlist.txt".
std::string PlaylistFilePath();
