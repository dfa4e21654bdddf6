#pragma once

#include <string>

// Screenshots: the current picture saved in the folder "ScreenShots" of the
// per-machine data folder. Race control's movie capture saves its frames
// through SaveScreenshotFile too.
//
// In a window the picture is a 32-bit TGA (image type 2, rows bottom-up,
// blue, green, red, alpha per texel) of what the window shows; there is no
// desktop to copy on this platform, so it is the frame last presented. In
// full screen it is the front buffer saved as a BMP under the same name with
// the extension BMP. A file is written whole or not at all; every failure
// (no device or surface, a failed copy, a file that cannot be written) skips
// the picture.

// The local time a screenshot is named after.
struct ScreenshotTime {
  int year = 0;  // four digits; the name keeps the last two
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
ScreenshotTime LocalScreenshotTime();

// "\ScrShot_DDMMYY_HHMMSS.TGA" of a time.
std::string ScreenshotFileName(const ScreenshotTime& time);

// Saves a screenshot named after the local time in the data folder's
// "ScreenShots" (created when missing) and logs the file's name. Two in one
// second share a file.
void TakeScreenshot();
void TakeScreenshotAt(const ScreenshotTime& time);

// Saves the current picture under `path` with its extension replaced: "TGA"
// in a window, "BMP" in full screen. True when the file was written (the
// path it really has then in `saved`, when given, with '/' separators). A
// failure is logged, or with `failure` given, said there instead (one line
// without its line end); its path is the one the file has or would have.
bool SaveScreenshotFile(const char* path, std::string* saved = nullptr, std::string* failure = nullptr);
