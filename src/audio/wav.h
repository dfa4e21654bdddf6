#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sound.h"

struct SoundSample;

// WAV reading: sample-table entries (mono 8- or 16-bit PCM) and buffers of
// their own on the sound device (any PCM channel count and bit depth).
//
// The header is read as the game always did: 44 bytes, the format fields at
// their places after a 16-byte "fmt " chunk, then the chunks from byte 36 on
// until "data". A longer "fmt " chunk therefore does not load.

// Where the bytes come from: a game file or an image in memory.
class WavSource {
 public:
  virtual ~WavSource() = default;
  // Copies up to `count` bytes; returns how many.
  virtual uint32_t Read(void* destination, uint32_t count) = 0;
  virtual void Skip(uint32_t count) = 0;
  // Bytes not yet read.
  virtual uint32_t Left() const = 0;
};

// The fields of the 44-byte header and the "data" chunk found after it.
struct WavHeader {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bitsPerSample = 0;
  uint32_t dataBytes = 0;
};

// Reads the header and walks the chunks up to "data"; the source is left at
// the first data byte. False on a short read.
bool ReadWavHeader(WavSource& source, WavHeader* header);

// Loads a sample-table entry from a source: mono PCM, 8 or 16 bits, at least
// one frame, at most kMaxSampleFrames frames (the rest is cut), followed by
// its pad frame. On failure the entry is left without data.
bool LoadWavSampleFrom(WavSource& source, int32_t loopMode, SoundSample* sample);
// The same from a file through the game file layer.
bool LoadWavSample(const char* fileName, int32_t loopMode, SoundSample* sample);

// A buffer of its own holding the whole WAV (volume control only), or null
// when sound is off or the file cannot be read.
platform::sound::SoundBuffer* CreateBufferFromWavFile(const char* fileName);
// The same from a WAV file image in memory (it must begin with "RIFF" and
// have "WAVE" at byte 8). The corrected block size and bytes per second are
// written back into the image.
platform::sound::SoundBuffer* CreateBufferFromWavImage(uint8_t* image, size_t size);
