#include "audio/playlist.h"

#include "frame/debug_log.h"

bool LoadPlaylist() {
  DebugLog("LoadPlaylist: no music stream yet\n");
  return false;
}

void BuildDefaultPlaylist() {
  DebugLog("BuildDefaultPlaylist: no music stream yet; the playlist stays empty\n");
}
