#pragma once

// Full-screen video playback. The call blocks until the video has ended or
// the player skipped it: true when it played to its end, false when videos
// are switched off ("PlayVideos" of "Config.ini"), the video cannot be
// played, the player skipped it or the device was lost.
//
// There is no video decoder in the game yet: every video counts as not
// played, so the intro chain ends at its first video.
bool PlayVideo(const char* file);
