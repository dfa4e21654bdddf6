#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cstdint>

#include "gui/resource.h"

// The GUI's video resource: an Ogg file with a Theora picture stream and,
// optionally, a Vorbis sound stream. The picture is decoded into three 8-bit
// plane textures (Y at full size, U and V at half width and height) that the
// renderer's DrawVideo draws; the sound goes into a looping buffer of a
// quarter of a second whose play cursor is the video's clock (without sound
// the performance counter is). Play puts the video into the GUI context's
// playing list, which updates it once a frame (clock, then decoding) and
// drops it once it has stopped; the end of the file stops it.
//
// Only 4:2:0 pictures are taken: the planes are of 4:2:0 size, and a 4:2:2
// or 4:4:4 stream is refused with a log line (no resource).
//
// Main thread only.

namespace QorGui {

// The drawable part (QueryVideo kind 2): the plane textures and the sound
// ring with its clock.
class Rsc_Video_DX9 : public virtual Rsc_Video {
 public:
  // Creates the planes (black) and, when the video has sound, the ring on
  // `sound`; see SetupResult.
  Rsc_Video_DX9(platform::gfx::Device* device, platform::sound::DirectSound8* sound);
  // Releases the textures, stops and releases the buffer.
  ~Rsc_Video_DX9() override;

  enum SetupResult : int32_t { kSetupDone = 0, kSetupNoPlanes = 1, kSetupNoSound = 2 };

  void GetTime() override;
  bool LockPlanes(VideoPlaneLock* lock) override;
  void UnlockPlanes(VideoPlaneLock* lock) override;
  bool LockAudio(VideoAudioLock* lock, uint32_t bytes) override;
  void UnlockAudio(VideoAudioLock* lock) override;
  void Play() override;
  void Stop() override;
  void SetVolume(float volume) override;
  bool QueryVideo(int kind, void** out) override;

  // Bytes of the ring already played: the clock's source.
  uint32_t PlayedBytes() const;

  int64_t perfStamp = 0;                   // the clock's last reading without sound
  uint32_t ringSize = 0;                   // bytes
  uint32_t bytesWritten = 0;               // since creation, never wrapped
  uint32_t byteRate = 0;                   // bytes per second
  platform::gfx::Texture* planes[3] = {};  // Y, U, V
  platform::sound::SoundBuffer* soundBuffer = nullptr;
  SetupResult setup = kSetupNoPlanes;

 protected:
  // For drawable videos made in other ways (tests): no planes, no ring.
  Rsc_Video_DX9() = default;
};

// The decoding part (QueryVideo kind 1).
class Rsc_TheoraVideo : public virtual Rsc_Video {
 public:
  static constexpr uint32_t kChunkBytes = 0x10000;
  static constexpr int kConvertSamples = 1024;

  // Takes the reader (deleted with the video) and reads the stream headers.
  explicit Rsc_TheoraVideo(IFileReader* reader);
  // Clears the decoders and deletes the reader.
  ~Rsc_TheoraVideo() override;

  void Update() override;
  bool QueryVideo(int kind, void** out) override;
  // Decodes until both streams are satisfied or the file ends (which stops
  // the video); then converts the picture that is due.
  void Decode();

  ogg_sync_state sync{};
  ogg_stream_state theoraStream{};
  ogg_stream_state vorbisStream{};
  theora_info theoraInfo{};
  theora_comment theoraComment{};
  theora_state theoraDecoder{};
  vorbis_info vorbisInfo{};
  vorbis_comment vorbisComment{};
  vorbis_dsp_state vorbisDsp{};
  vorbis_block vorbisBlock{};
  uint8_t setUp = 0;
  uint8_t hasTheoraStream = 0;
  uint8_t hasVorbisStream = 0;
  uint8_t frameReady = 0;
  uint8_t audioFull = 0;
  uint32_t samplesWritten = 0;  // sample frames of all channels
  IFileReader* reader = nullptr;
  float frameTime = 0;  // of the last decoded picture
  uint32_t framesDecoded = 0;

 private:
  void Open();
  // Reads the next chunk of the file into the sync state; the bytes read.
  uint32_t ReadChunk();
  void DecodeSound();
  void CopyPicture();
  // What of the headers' set-up needs clearing.
  bool theoraInfoLive_ = false;
  bool vorbisInfoLive_ = false;
  bool theoraDecoderLive_ = false;
  bool vorbisSynthesisLive_ = false;
};

// The resource the manager makes for an "ogv" request.
class Rsc_TheoraVideo_DX9 : public Rsc_TheoraVideo, public Rsc_Video_DX9 {
 public:
  Rsc_TheoraVideo_DX9(IFileReader* reader, platform::gfx::Device* device,
                      platform::sound::DirectSound8* sound);
  bool QueryVideo(int kind, void** out) override;
};

}  // namespace QorGui
