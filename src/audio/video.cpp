#include "audio/video.h"

#include "frame/debug_log.h"
#include "frame/settings.h"

bool PlayVideo(const char* file) {
  if (!PlayVideos) return false;
  DebugLog("PlayVideo: \"%s\" not played (no video playback yet)\n", file ? file : "");
  return false;
}
