#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/fs.h"

// Media decoding (the game's music tracks and full-screen videos) on FFmpeg's
// libavformat, libavcodec, libswresample and libswscale.
//
// Only local regular files are opened: a path is resolved as every game path
// is (platform/fs.h), must name a regular file (no folder, FIFO or device that
// would block the reader), and is opened here and read by FFmpeg through
// callbacks, with the containers limited to the ones the game plays, so a
// playlist line such as "http://..." or "concat:..." never reaches the
// network or another file. A caller that opened the file itself (with checks
// of its own) hands it over open.
//
// Sound comes out as interleaved signed 16-bit samples, one or two channels
// (more are mixed down to two) at the file's own rate. Pictures come out as
// X8R8G8B8 rows (blue, green, red, unused byte in memory order).
//
// A damaged file ends its decoding with kError and a log line; a truncated
// one ends with what could be decoded.
namespace platform::media {

enum class ReadResult { kData, kEnd, kError };

class AudioDecoder {
 public:
  AudioDecoder();
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // Opens the first sound stream of a music file (WAV, WMA, MP3, MP2, Ogg
  // Vorbis, AC-3, AIFF, FLAC). False (with a log line) when the file cannot
  // be opened or holds no sound it can decode.
  bool Open(std::string_view path);
  // The same for a file already open (`name` for the log lines and the
  // container's guess from the extension); the decoder keeps it.
  bool Open(File file, std::string_view name);
  void Close();
  bool IsOpen() const;

  uint32_t Channels() const;
  uint32_t SampleRate() const;
  uint32_t BlockAlign() const { return Channels() * 2; }

  // `capacity` bytes of whole sample frames into `buffer` (fewer only at the
  // end of the sound): kData with *bytes above 0, kEnd once everything was
  // delivered, kError when the file turns out damaged.
  ReadResult Read(void* buffer, uint32_t capacity, uint32_t* bytes);

 private:
  struct Impl;
  bool Start(std::unique_ptr<Impl> d, std::string_view path);
  std::unique_ptr<Impl> impl_;
};

class VideoDecoder {
 public:
  static constexpr int kMaxSide = 4096;

  VideoDecoder();
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Opens the first picture stream of a video file and its first sound
  // stream when there is one. False (with a log line) when the file cannot be
  // opened, holds no picture it can decode or one larger than kMaxSide.
  bool Open(std::string_view path);
  // The same for a file already open (`name` as for AudioDecoder::Open).
  bool Open(File file, std::string_view name);
  void Close();

  int Width() const;
  int Height() const;
  // Seconds per frame from the stream's frame rate (1/25 when unknown).
  double FrameDuration() const;
  bool HasAudio() const;
  uint32_t AudioChannels() const;
  uint32_t AudioRate() const;

  // Decodes the next picture into `pixels` (Height() rows of Width() X8R8G8B8
  // pixels, `pitch` bytes apart) and gives its time in seconds from the
  // start. The sound read on the way waits in PendingAudio.
  ReadResult NextFrame(uint8_t* pixels, uint32_t pitch, double* seconds);
  // Interleaved samples decoded so far and not yet taken; the caller erases
  // what it used. At most about four seconds are kept: a file whose sound
  // runs that far ahead of its pictures loses the rest.
  std::vector<int16_t>& PendingAudio();

 private:
  struct Impl;
  bool Start(std::unique_ptr<Impl> d, std::string_view path);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::media
