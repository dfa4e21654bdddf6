#pragma once

// Writers of short music tracks and videos, encoded from code with FFmpeg's
// encoders (libavformat, libavcodec), and of Ogg Theora clips encoded with
// libtheora, libvorbis and libogg. The pictures and sounds are simple
// enough to check after decoding: flat grey levels and sine tones.

#include <cstdint>
#include <string>

namespace testsupport {

enum class MusicFormat { kWav, kWma, kMp3, kMp2, kOgg, kAc3, kAiff, kFlac };

// A sine tone of `hz` in `format`: `seconds` long, `rate` Hz, `channels`
// channels, amplitude `amplitude` of full scale. Empty when the encoder is
// missing.
std::string EncodeTone(MusicFormat format, double seconds, int rate = 44100, int channels = 2,
                       double hz = 440, double amplitude = 0.3);

// A video in an ASF container (the ".wmv" files): WMV8 pictures and,
// optionally, WMA2 sound. Frame k is a flat grey of level 40 + 8 k (wrapping
// at 240) with a lighter band that moves down one row per frame.
struct WmvClip {
  int width = 160;
  int height = 90;
  int fps = 25;
  int frames = 25;
  bool sound = true;
  int soundRate = 22050;
  int soundChannels = 2;
  // From this frame on the pictures' times jump ahead by `jumpFrames`
  // frames (a damaged file); -1: none.
  int jumpAtFrame = -1;
  int jumpFrames = 0;
};
std::string EncodeWmv(const WmvClip& clip);

// An Ogg file with a Theora picture stream and/or a Vorbis sound stream.
// The coded frame is the picture rounded up to a multiple of 16 unless a
// larger one is given; the picture sits at (picX, picY) from the top left.
// Its quarters differ (OgvLuma, OgvU, OgvV), so a reader that takes the
// picture from the wrong place shows the wrong levels.
struct OgvClip {
  bool picture = true;
  int width = 64;  // the visible picture
  int height = 48;
  int frameWidth = 0;  // 0: the picture rounded up to 16
  int frameHeight = 0;
  int picX = 0;
  int picY = 0;
  int pixelFormat = 0;  // 0 4:2:0, 2 4:2:2, 3 4:4:4 (the Theora numbers)
  int fpsNumerator = 25;
  int fpsDenominator = 1;
  int frames = 25;
  bool sound = true;
  int rate = 44100;
  int channels = 2;
  double seconds = 0;  // of sound; 0: as long as the pictures (1 s without them)
};
std::string BuildOgv(const OgvClip& clip);

// The levels BuildOgv writes at (x, y) of the picture (in luma pixels) of
// frame k: the right half 40 brighter, the lower half 20 brighter; U higher
// on the right, V lower in the lower half.
inline int OgvLuma(int k, int x, int y, int width, int height) {
  return 40 + (6 * k) % 120 + (x >= width / 2 ? 40 : 0) + (y >= height / 2 ? 20 : 0);
}
inline int OgvU(int x, int width) {
  return x >= width / 2 ? 144 : 96;
}
inline int OgvV(int y, int height) {
  return y >= height / 2 ? 112 : 176;
}

}  // namespace testsupport
