#pragma once

#include <cstdint>

namespace platform::gfx {
class Device;
}

// Full-screen video playback. PlayVideo blocks: it runs its own frame loop
// on the main thread until the video has ended or the player skipped it.
// Each picture is decoded into a system-memory surface, copied into one of
// two textures and drawn as a screen-filling quad with letterbox or
// pillarbox bars; the video's sound plays in a buffer of its own on the
// sound object. Pictures are shown at their time on the platform clock; a
// picture more than one frame late is dropped (counted in the log line).
//
// True when the video played to its end (or the window was closed while it
// played); false when videos are switched off ("PlayVideos" of
// "Config.ini"), the video cannot be opened or set up, the player skipped it
// (any key, or a new press of action bit 30 on a present input port), or the
// device was lost. The file's extension is replaced by "WMV" first.
bool PlayVideo(const char* file);

// What the playback uses of the renderer, installed at start-up. Without a
// device every video fails to play.
struct VideoHooks {
  platform::gfx::Device* (*device)() = nullptr;
  void (*beginFrame)() = nullptr;      // begins the scene on the back buffer
  void (*endFrame)() = nullptr;        // ends the scene and presents
  float (*displayAspect)() = nullptr;  // the main view's width over its height
  uint32_t (*nextPowerOfTwo)(uint32_t n) = nullptr;
  // The demo's scripted walk skips the videos after their first pictures;
  // null plays them as a player would.
  bool (*skipRequested)(int framesShown) = nullptr;
};
extern VideoHooks g_VideoHooks;

// The video is 16:9 when (16 h + w / 2) / w is 9 in integer arithmetic.
bool IsWideVideo(int width, int height);

// Where the picture goes, as fractions of the screen: a display wider than
// the video gets bars left and right, a narrower one bars top and bottom.
struct VideoPlacement {
  float left = 0, top = 0, right = 1, bottom = 1;
};
VideoPlacement PlaceVideo(int width, int height, float displayAspect);

// What the last PlayVideo did (tests, the log).
struct VideoPlaybackStats {
  int framesShown = 0;
  int framesDropped = 0;
};
extern VideoPlaybackStats g_LastVideoStats;
