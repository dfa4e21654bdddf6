/*
 * Reads WAV data from a game file or a memory image through one source interface, and turns it
 * into either a mixer sample or a sound buffer of its own. Both routes parse the header first,
 * which leaves the source at the first byte of sound data, and then check the stated size against
 * what is left before reading. The sources only borrow their file or memory, so the caller keeps
 * it open until loading is over.
 */
#include "audio/wav.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/mixer.h"
#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/settings.h"
#include "platform/fs.h"

namespace {

constexpr uint32_t kHeaderBytes = 44;

class GameFileSource final : public WavSource {
 public:
  explicit GameFileSource(GameFile* file) : file_(file) {}
  uint32_t Read(void* destination, uint32_t count) override {
    return ReadGameFile(file_, destination, count);
  }
  void Skip(uint32_t count) override { SkipGameFile(file_, count); }
  uint32_t Left() const override { return file_->left; }

 private:
  GameFile* file_;
};

class MemorySource final : public WavSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Read(void* destination, uint32_t count) override {
    // Since the count is cut to what remains, pos_ never passes size_ and the unsigned subtraction
    // cannot wrap.
    const size_t n = count < size_ - pos_ ? count : size_ - pos_;
    std::memcpy(destination, data_ + pos_, n);
    pos_ += n;
    return uint32_t(n);
  }
  void Skip(uint32_t count) override { pos_ += count < size_ - pos_ ? count : size_ - pos_; }
  uint32_t Left() const override { return uint32_t(size_ - pos_); }
  size_t Position() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Walks the chunks from `chunk` (the 8-byte header at byte 36) to "data".
bool FindDataChunk(WavSource& source, uint8_t chunk[8], uint32_t* dataBytes) {
  // Each pass skips one chunk's contents and reads the next 8-byte header over the old one. With a
  // size of 20, the walk skips 20 bytes and then reads 8.
  while (std::memcmp(chunk, "data", 4) != 0) {
    const uint32_t size = ByteReader(chunk, 8).U32(4);
    if (size > source.Left()) return false;  // the walk would leave the file
    source.Skip(size);
    if (source.Read(chunk, 8) != 8) return false;
  }
  *dataBytes = ByteReader(chunk, 8).U32(4);
  return true;
}

// Gives back an empty buffer sized for the data chunk, or null when sound is off, there is no data
// or creation fails. The caller owns the result.
platform::sound::SoundBuffer* CreateOwnBuffer(const WavHeader& h) {
  using namespace platform::sound;
  if (!SoundEnable || !g_DirectSound || h.dataBytes == 0) return nullptr;
  WaveFormat format;
  format.formatTag = h.formatTag;
  format.channels = h.channels;
  format.samplesPerSec = h.rate;
  format.bitsPerSample = h.bitsPerSample;
  // Worked out from the sample size and channel count, not taken from the file: 16-bit stereo
  // gives 16 x 2 / 8 = 4 bytes per frame.
  format.blockAlign = uint16_t(uint32_t(h.bitsPerSample) * h.channels / 8);
  format.avgBytesPerSec = format.blockAlign * h.rate;
  format.cbSize = 0;
  BufferDesc desc;
  desc.size = 36;
  desc.flags = DSBCAPS_CTRLVOLUME;
  desc.bufferBytes = h.dataBytes;
  desc.format = &format;
  SoundBuffer* buffer = nullptr;
  if (g_DirectSound->CreateSoundBuffer(desc, &buffer) != DS_OK) return nullptr;
  return buffer;
}

// Copies the data chunk into the whole buffer; releases it on failure.
platform::sound::SoundBuffer* FillBuffer(platform::sound::SoundBuffer* buffer, WavSource& source) {
  using namespace platform::sound;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  // Locking everything from offset 0 yields a single piece, so only p1 is filled below.
  if (buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) != DS_OK) {
    buffer->Release();
    return nullptr;
  }
  // The result is checked after Unlock, so a short read does not release a buffer that is still
  // locked.
  const bool ok = source.Read(p1, n1) == n1;
  buffer->Unlock(p1, n1, p2, n2);
  if (!ok) {
    buffer->Release();
    return nullptr;
  }
  return buffer;
}

}  // namespace

// Expects the format fields at fixed offsets and does not check the RIFF or WAVE tags. On a failed
// chunk walk the format fields are already written but dataBytes is not, so the header must not be
// used after false.
bool ReadWavHeader(WavSource& source, WavHeader* header) {
  uint8_t h[kHeaderBytes];
  if (source.Read(h, kHeaderBytes) != kHeaderBytes) return false;
  const ByteReader r(h);
  header->formatTag = r.U16(20);
  header->channels = r.U16(22);
  header->rate = r.U32(24);
  header->bitsPerSample = r.U16(34);
  // The last 8 of the 44 bytes are the first chunk header to test; the walk reuses that space for
  // later ones.
  return FindDataChunk(source, h + 36, &header->dataBytes);
}

namespace {

// Loads the sample; gives back null, or what was wrong with the file.
const char* LoadSampleOrWhy(WavSource& source, int32_t loopMode, SoundSample* sample) {
  WavHeader h;
  if (!ReadWavHeader(source, &h)) return "the header or its chunks are cut short";
  if (h.formatTag != 1 || h.channels != 1 || (h.bitsPerSample != 16 && h.bitsPerSample != 8))
    return "not mono 8- or 16-bit PCM";
  const int32_t width = h.bitsPerSample / 8;
  uint32_t frames = h.dataBytes / uint32_t(width);
  // Longer sounds are cut to the limit, and the size check below then asks only for the frames
  // that are kept.
  if (frames > uint32_t(kMaxSampleFrames)) frames = kMaxSampleFrames;
  // An empty sample would never end when looped.
  if (frames == 0) return "no sound data";
  if (frames * uint32_t(width) > source.Left()) return "the sound data is cut short";

  // One pad frame, and slack for the mixer's vector loops, which read a
  // 32-bit word at the frame they interpolate from.
  auto* data = static_cast<uint8_t*>(std::malloc(size_t(frames) * width + 4));
  if (!data) return "out of memory";
  if (source.Read(data, frames * uint32_t(width)) != frames * uint32_t(width)) {
    // The sample has not been touched yet, so a failure leaves the caller's structure as it was.
    std::free(data);
    return "the sound data cannot be read";
  }
  // WAV stores 8-bit samples unsigned with silence at 0x80; flipping the top bit makes them
  // signed, so 0x80 becomes 0 and 0xFF becomes 127.
  if (width == 1)
    for (uint32_t i = 0; i < frames; ++i) data[i] ^= 0x80;
  // The interpolation reads one frame past the current one.
  const uint32_t pad = loopMode ? 0 : frames - 1;
  // A looped sound is padded with its first frame, so the interpolation runs smoothly into the
  // restart; a one-shot repeats its last frame.
  std::memcpy(data + size_t(frames) * width, data + size_t(pad) * width, size_t(width));
  // Clears the rest of the 4 extra bytes: 2 after a 16-bit pad frame, 3 after an 8-bit one.
  std::memset(data + size_t(frames + 1) * width, 0, size_t(4 - width));

  // The malloc block passes to the sample here. An earlier data pointer is overwritten without
  // being freed, so the caller must have dealt with it.
  sample->data = data;
  sample->frames = int32_t(frames);
  sample->rate = int32_t(h.rate);
  sample->eightBit = width == 1;
  sample->loopMode = loopMode;
  return nullptr;
}

}  // namespace

bool LoadWavSampleFrom(WavSource& source, int32_t loopMode, SoundSample* sample) {
  return LoadSampleOrWhy(source, loopMode, sample) == nullptr;
}

// A file that does not open returns false without a log line here; a file that opens but does not
// load is logged with the reason.
bool LoadWavSample(const char* fileName, int32_t loopMode, SoundSample* sample) {
  GameFile* file = OpenGameFile(fileName);
  if (!file) return false;
  GameFileSource source(file);
  const char* why = LoadSampleOrWhy(source, loopMode, sample);
  CloseGameFile(file);
  const bool ok = why == nullptr;
  if (!ok) DebugLog("Sound %s not loaded: %s\n", platform::ResolvePath(fileName).c_str(), why);
  if (ok) {
    std::strncpy(sample->name, fileName, kSampleNameSize - 1);
    // strncpy adds no terminator when the name fills the space, so the last byte is set by hand.
    sample->name[kSampleNameSize - 1] = '\0';
  }
  return ok;
}

platform::sound::SoundBuffer* CreateBufferFromWavFile(const char* fileName) {
  // Tested before opening, so no file is read when no buffer could be made.
  if (!SoundEnable || !g_DirectSound || !fileName) return nullptr;
  GameFile* file = OpenGameFile(fileName);
  if (!file) return nullptr;
  GameFileSource source(file);
  WavHeader h;
  platform::sound::SoundBuffer* buffer = nullptr;
  if (!ReadWavHeader(source, &h))
    DebugLog("Sound %s not loaded: the header or its chunks are cut short\n",
             platform::ResolvePath(fileName).c_str());
  else if (h.dataBytes > source.Left())
    DebugLog("Sound %s not loaded: the sound data is cut short\n", platform::ResolvePath(fileName).c_str());
  else if ((buffer = CreateOwnBuffer(h)) != nullptr)
    buffer = FillBuffer(buffer, source);
  // Reached on success and on each failure after opening; the sound data has been copied by now,
  // so the buffer does not need the file.
  CloseGameFile(file);
  return buffer;
}

platform::sound::SoundBuffer* CreateBufferFromWavImage(uint8_t* image, size_t size) {
  // The minimum of 44 bytes keeps the tag comparisons and the header writes below inside the
  // image.
  if (!SoundEnable || !g_DirectSound || !image || size < kHeaderBytes) return nullptr;
  if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return nullptr;
  MemorySource source(image, size);
  WavHeader h;
  if (!ReadWavHeader(source, &h) || h.dataBytes > source.Left()) return nullptr;
  const uint16_t block = uint16_t(uint32_t(h.bitsPerSample) * h.channels / 8);
  const uint32_t bytesPerSecond = uint32_t(block) * h.rate;
  // Changes the caller's image, so it must be writable. Mono 16-bit sound at 22050 Hz gets a block
  // of 2 and 44100 bytes per second.
  std::memcpy(image + 32, &block, 2);  // little-endian, as the file
  std::memcpy(image + 28, &bytesPerSecond, 4);
  platform::sound::SoundBuffer* buffer = CreateOwnBuffer(h);
  if (!buffer) return nullptr;
  return FillBuffer(buffer, source);
}
