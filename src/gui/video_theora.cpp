/*
 * Plays Ogg files with Theora pictures and Vorbis sound. Rsc_TheoraVideo splits the file's pages
 * into two streams and decodes them, while Rsc_Video_DX9 owns the three plane textures and the
 * sound ring and keeps the clock. They meet in shared state such as the picture size, the sound
 * format and `time`, and through the Lock and Unlock pairs the decoder writes into. The decoding
 * part must be built first, because the drawable part sizes its textures and ring from what Open
 * found. After that each Update advances the clock, then decodes up to it.
 */
#include "gui/video_theora.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/debug_log.h"
#include "gui/gui_context.h"
#include "platform/clock.h"

namespace QorGui {

namespace gfx = platform::gfx;
namespace snd = platform::sound;
using platform::gfx::FAILED;

// ---- The drawable part --------------------------------------------------------------------------

namespace {

// Fills level 0 of an L8 texture with `value`, row by row.
void FillPlane(gfx::Texture* texture, uint32_t width, uint32_t height, uint8_t value) {
  gfx::D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return;
  // Goes row by row because the pitch may be larger than the width.
  for (uint32_t row = 0; row < height; ++row)
    std::memset(static_cast<uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch), value, width);
  texture->UnlockRect(0);
}

}  // namespace

Rsc_Video_DX9::Rsc_Video_DX9(gfx::Device* device, snd::DirectSound8* sound) {
  // Leaves `setup` untouched, so Rsc_TheoraVideo_DX9 does not start decoding unless it is already
  // kSetupDone.
  if (!device || !hasVideo || pictureWidth <= 0 || pictureHeight <= 0) return;
  const uint32_t w = uint32_t(pictureWidth), h = uint32_t(pictureHeight);
  // 4:2:0 chroma has half the width and height: a 640x360 picture needs 320x180 for U and V.
  const uint32_t sizes[3][2] = {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
  for (int p = 0; p < 3; ++p) {
    if (FAILED(device->CreateTexture(sizes[p][0], sizes[p][1], 1, gfx::D3DUSAGE_DYNAMIC, gfx::D3DFMT_L8,
                                     gfx::D3DPOOL_DEFAULT, &planes[p]))) {
      // The failed slot is cleared first, so the loop releases only textures that were really
      // created.
      planes[p] = nullptr;
      for (gfx::Texture*& t : planes) gfx::SafeRelease(t);
      return;
    }
  }
  // Luma 0 with chroma 128 is black; zero chroma would show as green until the first frame
  // arrives.
  for (int p = 0; p < 3; ++p) FillPlane(planes[p], sizes[p][0], sizes[p][1], p == 0 ? 0 : 128);
  setup = kSetupDone;
  if (!hasAudio) return;
  // Holds until the sound buffer exists, so each early return below reports a video without sound.
  setup = kSetupNoSound;
  // Computed in 64 bits so that the range check sees the true product. 16-bit stereo at 44100 Hz
  // gives 2 * 2 * 44100 = 176400 bytes per second.
  const uint64_t rate = uint64_t(bitsPerSample / 8) * uint64_t(channels) * uint64_t(sampleRate);
  if (!sound || rate == 0 || rate > 0x7FFFFFFFu) return;
  byteRate = uint32_t(rate);
  // A quarter of a second of sound, 44100 bytes in that example.
  ringSize = byteRate / 4;
  snd::WaveFormat format;
  format.formatTag = snd::WAVE_FORMAT_PCM;
  format.channels = uint16_t(channels);
  format.samplesPerSec = uint32_t(sampleRate);
  format.bitsPerSample = uint16_t(bitsPerSample);
  format.blockAlign = uint16_t(bitsPerSample / 8 * channels);
  format.avgBytesPerSec = byteRate;
  snd::BufferDesc desc;
  // The play cursor drives the clock through PlayedBytes, and SetVolume needs the volume control.
  desc.flags = snd::DSBCAPS_GETCURRENTPOSITION2 | snd::DSBCAPS_CTRLVOLUME;
  desc.bufferBytes = ringSize;
  desc.format = &format;
  if (sound->CreateSoundBuffer(desc, &soundBuffer) != snd::DS_OK || !soundBuffer) {
    soundBuffer = nullptr;
    DebugLog("RscVideo: no sound buffer for %d channels at %d Hz; the video runs silent\n", channels,
             sampleRate);
    return;
  }
  setup = kSetupDone;
}

Rsc_Video_DX9::~Rsc_Video_DX9() {
  for (gfx::Texture*& t : planes) gfx::SafeRelease(t);
  if (soundBuffer) {
    soundBuffer->Stop();
    soundBuffer->Release();
    soundBuffer = nullptr;
  }
}

uint32_t Rsc_Video_DX9::PlayedBytes() const {
  if (!soundBuffer || ringSize == 0) return 0;
  uint32_t play = 0, write = 0;
  soundBuffer->GetCurrentPosition(&play, &write);
  // bytesWritten counts from the start and does not wrap with the ring, so k is the write offset
  // within the current lap. A play cursor beyond k is still in the lap before. With a ring of 1000
  // and 2300 written, k is 300: a cursor at 100 means 2100 played, one at 800 means 1800.
  const int64_t w = bytesWritten, r = ringSize, k = w % r;
  int64_t played = w - k + play;
  if (int64_t(play) > k) played -= r;
  // A cursor that ran past what was written (the ring ran dry) has played
  // everything there was, not more.
  return uint32_t(std::clamp<int64_t>(played, 0, w));
}

void Rsc_Video_DX9::GetTime() {
  if (playing != 1) return;
  // With sound, the clock is the amount played, so pictures follow the sound: 88200 bytes at
  // 176400 per second is 0.5 s.
  if (soundBuffer) {
    if (byteRate) time = float(PlayedBytes()) / float(byteRate);
    return;
  }
  const int64_t now = platform::QueryPerformanceCounter();
  const int64_t frequency = platform::QueryPerformanceFrequency();
  if (frequency > 0) time += float(double(now - perfStamp) / double(frequency));
  // Restamped on each call, so an interval is added once.
  perfStamp = now;
}

bool Rsc_Video_DX9::LockAudio(VideoAudioLock* lock, uint32_t bytes) {
  if (!lock || !soundBuffer || ringSize == 0) return false;
  const uint32_t used = bytesWritten - PlayedBytes();
  const uint32_t free = ringSize - std::min(used, ringSize);
  // Strictly more must be free. A completely full ring would put the write offset on the play
  // cursor, which PlayedBytes reads as everything played.
  if (!(free > bytes)) return false;
  // A range that crosses the end of the ring comes back in two parts: 250 bytes at offset 900 of
  // 1000 give 100 and then 150.
  return soundBuffer->Lock(bytesWritten % ringSize, bytes, &lock->first, &lock->firstBytes, &lock->second,
                           &lock->secondBytes, 0) == snd::DS_OK;
}

void Rsc_Video_DX9::UnlockAudio(VideoAudioLock* lock) {
  if (!lock || !soundBuffer) return;
  soundBuffer->Unlock(lock->first, lock->firstBytes, lock->second, lock->secondBytes);
  // Counts the whole locked range as written, so the caller has to fill both parts before
  // unlocking.
  bytesWritten += lock->firstBytes + lock->secondBytes;
}

bool Rsc_Video_DX9::LockPlanes(VideoPlaneLock* lock) {
  if (!lock || !planes[0]) return false;
  uint8_t** rows[3] = {&lock->y, &lock->u, &lock->v};
  int32_t* pitches[3] = {&lock->yPitch, &lock->uPitch, &lock->vPitch};
  for (int p = 0; p < 3; ++p) {
    gfx::D3DLOCKED_RECT locked{};
    // The old contents are discarded by this lock, so the caller must write the whole picture. If
    // one plane fails, those already locked are released, leaving either three locked planes or
    // none.
    if (!planes[p] || FAILED(planes[p]->LockRect(0, &locked, nullptr, gfx::D3DLOCK_DISCARD))) {
      for (int q = 0; q < p; ++q) planes[q]->UnlockRect(0);
      return false;
    }
    *rows[p] = static_cast<uint8_t*>(locked.pBits);
    *pitches[p] = locked.Pitch;
  }
  return true;
}

void Rsc_Video_DX9::UnlockPlanes(VideoPlaneLock*) {
  for (gfx::Texture* t : planes)
    if (t) t->UnlockRect(0);
}

void Rsc_Video_DX9::Play() {
  // A second Play while running must not restamp the counter, or the time since the last GetTime
  // would be lost.
  if (playing != 1) {
    if (soundBuffer)
      soundBuffer->Play(0, 0, snd::DSBPLAY_LOOPING);
    else
      perfStamp = platform::QueryPerformanceCounter();
    playing = 1;
  }
  GuiContext* context = manager ? manager->context : nullptr;
  // The last video in the list has a null nextPlaying too, so both tests are needed to tell
  // whether this one is already linked.
  if (!context || nextPlaying || context->lastPlayingVideo == this) return;
  if (context->lastPlayingVideo)
    context->lastPlayingVideo->nextPlaying = this;
  else
    context->firstPlayingVideo = this;
  context->lastPlayingVideo = this;
  // The list entry holds its own reference.
  AddRef();
}

void Rsc_Video_DX9::Stop() {
  // Neither rewinds nor leaves the context's list. `time` keeps its value, since GetTime does
  // nothing while `playing` is not 1.
  if (soundBuffer) soundBuffer->Stop();
  playing = 0;
}

void Rsc_Video_DX9::SetVolume(float v) {
  // Without a sound buffer the value is not stored in `volume` either.
  if (!soundBuffer) return;
  soundBuffer->SetVolume(LinearToBufferVolume(v, &volume));
}

bool Rsc_Video_DX9::QueryVideo(int kind, void** out) {
  if (kind != 2) return Rsc_Video::QueryVideo(kind, out);
  if (!out) return false;
  *out = static_cast<Rsc_Video_DX9*>(this);
  return true;
}

// ---- The decoding part -------------------------------------------------------------------------

Rsc_TheoraVideo::Rsc_TheoraVideo(IFileReader* fileReader) : reader(fileReader) {
  Open();
}

Rsc_TheoraVideo::~Rsc_TheoraVideo() {
  // Undoes Open by its flags, since Open can return at several points. Block and DSP state go
  // before the vorbis_info they refer to, and the Theora decoder before its info.
  if (setUp) {
    if (hasVorbisStream) ogg_stream_clear(&vorbisStream);
    if (vorbisSynthesisLive_) {
      vorbis_block_clear(&vorbisBlock);
      vorbis_dsp_clear(&vorbisDsp);
    }
    if (vorbisInfoLive_) {
      vorbis_info_clear(&vorbisInfo);
      vorbis_comment_clear(&vorbisComment);
    }
    if (hasTheoraStream) ogg_stream_clear(&theoraStream);
    if (theoraDecoderLive_) theora_clear(&theoraDecoder);
    if (theoraInfoLive_) {
      theora_info_clear(&theoraInfo);
      theora_comment_clear(&theoraComment);
    }
    ogg_sync_clear(&sync);
  }
  // The reader belongs to this object from construction on, so it is closed and deleted even if
  // Open set nothing up.
  if (reader) {
    reader->Close();
    delete reader;
    reader = nullptr;
  }
}

uint32_t Rsc_TheoraVideo::ReadChunk() {
  char* buffer = ogg_sync_buffer(&sync, long(kChunkBytes));
  if (!buffer) return 0;
  const uint32_t n = reader->Read(buffer, kChunkBytes);
  // Reports the bytes really read; 0 tells callers that the file has ended or no buffer was
  // available.
  ogg_sync_wrote(&sync, long(n));
  return n;
}

void Rsc_TheoraVideo::Open() {
  // Returns before setUp is set, so the destructor leaves the untouched library state alone.
  if (!reader || !reader->IsOpen()) return;
  ogg_sync_init(&sync);
  theora_info_init(&theoraInfo);
  theora_comment_init(&theoraComment);
  vorbis_info_init(&vorbisInfo);
  vorbis_comment_init(&vorbisComment);
  theoraInfoLive_ = vorbisInfoLive_ = true;
  setUp = 1;

  // The streams: every page that begins one, up to the first that does not.
  ogg_page page;
  ogg_packet packet;
  int theoraHeaders = 0, vorbisHeaders = 0;
  bool found = false;
  while (!found) {
    // Zero means more data is needed and a negative result means bytes were skipped to regain
    // sync; both lead to another read.
    if (ogg_sync_pageout(&sync, &page) <= 0) {
      if (ReadChunk() == 0) break;
      continue;
    }
    if (!ogg_page_bos(&page)) {
      // This page already carries data, so it has to be queued here or its packets would be lost.
      // Offering it to both streams works because ogg_stream_pagein rejects a page with another
      // serial number.
      if (hasTheoraStream) ogg_stream_pagein(&theoraStream, &page);
      if (hasVorbisStream) ogg_stream_pagein(&vorbisStream, &page);
      found = true;
      break;
    }
    ogg_stream_state test;
    ogg_stream_init(&test, ogg_page_serialno(&page));
    ogg_stream_pagein(&test, &page);
    const bool first = ogg_stream_packetout(&test, &packet) == 1;
    // The first packet is tried as a Theora header, then as a Vorbis one. Only the first stream of
    // each kind is kept.
    if (first && !hasTheoraStream && theora_decode_header(&theoraInfo, &theoraComment, &packet) >= 0) {
      // The copy takes over the buffers that `test` points to, so `test` is cleared only when
      // neither decoder accepted it.
      std::memcpy(&theoraStream, &test, sizeof test);
      hasTheoraStream = 1;
      theoraHeaders = 1;
    } else if (first && !hasVorbisStream &&
               vorbis_synthesis_headerin(&vorbisInfo, &vorbisComment, &packet) >= 0) {
      std::memcpy(&vorbisStream, &test, sizeof test);
      hasVorbisStream = 1;
      vorbisHeaders = 1;
    } else {
      ogg_stream_clear(&test);
    }
  }

  // Three header packets for each chosen stream.
  bool failed = false;
  // Packets are taken only until each count reaches 3, so data packets behind the headers stay
  // queued for Decode. A gap or bad header in one stream ends the loop for both.
  while (!failed && ((hasTheoraStream && theoraHeaders < 3) || (hasVorbisStream && vorbisHeaders < 3))) {
    int r;
    while (!failed && hasTheoraStream && theoraHeaders < 3 &&
           (r = ogg_stream_packetout(&theoraStream, &packet))) {
      if (r < 0 || theora_decode_header(&theoraInfo, &theoraComment, &packet) < 0)
        failed = true;
      else
        ++theoraHeaders;
    }
    while (!failed && hasVorbisStream && vorbisHeaders < 3 &&
           (r = ogg_stream_packetout(&vorbisStream, &packet))) {
      if (r < 0 || vorbis_synthesis_headerin(&vorbisInfo, &vorbisComment, &packet) < 0)
        failed = true;
      else
        ++vorbisHeaders;
    }
    if (failed || !((hasTheoraStream && theoraHeaders < 3) || (hasVorbisStream && vorbisHeaders < 3))) break;
    if (ogg_sync_pageout(&sync, &page) > 0) {
      if (hasTheoraStream) ogg_stream_pagein(&theoraStream, &page);
      if (hasVorbisStream) ogg_stream_pagein(&vorbisStream, &page);
    } else if (ReadChunk() == 0) {
      break;
    }
  }

  // A stream without its three headers is dropped.
  if (hasTheoraStream && theoraHeaders < 3) {
    ogg_stream_clear(&theoraStream);
    theora_info_clear(&theoraInfo);
    theora_comment_clear(&theoraComment);
    // Clearing the flag keeps the destructor from clearing the same info again.
    theoraInfoLive_ = false;
    hasTheoraStream = 0;
  }
  if (hasVorbisStream && vorbisHeaders < 3) {
    ogg_stream_clear(&vorbisStream);
    vorbis_info_clear(&vorbisInfo);
    vorbis_comment_clear(&vorbisComment);
    vorbisInfoLive_ = false;
    hasVorbisStream = 0;
  }

  // The picture: 4:2:0 only, the planes being of that size.
  if (hasTheoraStream) {
    // Returns before hasVideo and hasAudio are set, so the sound is not used either.
    if (theoraInfo.pixelformat != OC_PF_420) {
      DebugLog("RscVideo: a Theora picture of pixel format %d cannot be shown (4:2:0 only)\n",
               int(theoraInfo.pixelformat));
      return;
    }
    if (theora_decode_init(&theoraDecoder, &theoraInfo) != 0) {
      DebugLog("RscVideo: the Theora decoder cannot start\n");
      return;
    }
    theoraDecoderLive_ = true;
    int level = 0;
    // Asks for the decoder's highest post-processing level and sets it; if the query fails, the
    // level is left alone.
    if (theora_control(&theoraDecoder, TH_DECCTL_GET_PPLEVEL_MAX, &level, sizeof level) == 0)
      theora_control(&theoraDecoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof level);
    pictureWidth = int32_t(theoraInfo.frame_width);
    pictureHeight = int32_t(theoraInfo.frame_height);
    hasVideo = 1;
  }
  // The sound.
  if (hasVorbisStream) {
    if (vorbis_synthesis_init(&vorbisDsp, &vorbisInfo) != 0) {
      ogg_stream_clear(&vorbisStream);
      hasVorbisStream = 0;
      return;
    }
    vorbis_block_init(&vorbisDsp, &vorbisBlock);
    vorbisSynthesisLive_ = true;
    // DecodeSound converts to int16_t, so the buffer format has to be 16-bit.
    bitsPerSample = 16;
    channels = vorbisInfo.channels;
    sampleRate = int32_t(vorbisInfo.rate);
    hasAudio = 1;
  }
}

void Rsc_TheoraVideo::Update() {
  // The clock goes first because Decode compares frame times with `time`.
  GetTime();
  Decode();
}

void Rsc_TheoraVideo::DecodeSound() {
  const double audioTime = sampleRate > 0 ? double(samplesWritten) / double(sampleRate) : 0.0;
  // Two frame durations, so 0.08 s at 25 frames per second. Once the ring is full, filling resumes
  // only when decoded sound leads the clock by less than this.
  const double lowWater = hasTheoraStream && theoraInfo.fps_numerator
                              ? 2.0 * theoraInfo.fps_denominator / theoraInfo.fps_numerator
                              : 0.1;
  if (lowWater > audioTime - double(time)) audioFull = 0;
  const int ch = std::max(channels, 1);
  const int perStep = std::max(kConvertSamples / ch, 1);
  int16_t work[kConvertSamples];
  ogg_packet packet;
  while (!audioFull) {
    float** pcm = nullptr;
    // Returns the samples ready per channel without consuming them; that happens in
    // vorbis_synthesis_read below.
    const int n = vorbis_synthesis_pcmout(&vorbisDsp, &pcm);
    if (n <= 0) {
      const int r = ogg_stream_packetout(&vorbisStream, &packet);
      // The queued packets are used up, so control goes back to Decode, which feeds more pages.
      if (r == 0) break;
      if (r < 0) continue;  // a gap in the stream: the next packet follows
      if (vorbis_synthesis(&vorbisBlock, &packet) == 0) vorbis_synthesis_blockin(&vorbisDsp, &vorbisBlock);
      continue;
    }
    VideoAudioLock lock;
    // 1024 stereo samples need 1024 * 2 * 2 = 4096 bytes. If they do not fit, they stay in the
    // decoder for the next call. Without a sound buffer the lock also fails, and audioFull then
    // lets Decode carry on with the picture.
    if (!LockAudio(&lock, uint32_t(n) * uint32_t(ch) * 2u)) {
      audioFull = 1;
      break;
    }
    // Interleaved 16-bit samples, through the work buffer, into the first
    // region and then the second.
    uint8_t* regions[2] = {static_cast<uint8_t*>(lock.first), static_cast<uint8_t*>(lock.second)};
    const uint32_t sizes[2] = {lock.firstBytes, lock.secondBytes};
    int region = 0;
    uint32_t at = 0;
    for (int done = 0; done < n;) {
      const int frames = std::min(perStep, n - done);
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c) {
          const float v = std::floor(pcm[c][done + i] * 32767.0f);
          // Decoded samples can exceed 1.0; clamping keeps a value such as 1.5 at 32767 instead of
          // wrapping.
          work[i * ch + c] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
        }
      const uint8_t* src = reinterpret_cast<const uint8_t*>(work);
      uint32_t left = uint32_t(frames * ch) * 2u;
      while (left > 0 && region < 2) {
        // Limited to what the region still holds, so a chunk that straddles the ring's end is
        // split and continues in the second region.
        const uint32_t take = std::min(left, sizes[region] - at);
        if (regions[region]) std::memcpy(regions[region] + at, src, take);
        src += take;
        left -= take;
        at += take;
        if (at == sizes[region]) ++region, at = 0;
      }
      done += frames;
    }
    UnlockAudio(&lock);
    vorbis_synthesis_read(&vorbisDsp, n);
    // Counts samples per channel, which is why dividing by sampleRate alone gives seconds.
    samplesWritten += uint32_t(n);
  }
}

void Rsc_TheoraVideo::Decode() {
  ogg_packet packet;
  ogg_page page;
  for (;;) {
    if (hasVorbisStream) DecodeSound();
    if (hasTheoraStream && theoraDecoderLive_) {
      // Late frames still have to be decoded, as later ones build on them, but they are not marked
      // ready. At time 1.0 a frame timed 0.96 is passed over and one timed 1.04 is kept.
      while (!frameReady) {
        const int r = ogg_stream_packetout(&theoraStream, &packet);
        if (r == 0) break;
        if (r < 0) continue;
        // A packet without a position carries -1, which must not be passed on.
        if (packet.granulepos >= 0)
          theora_control(&theoraDecoder, TH_DECCTL_SET_GRANPOS, &packet.granulepos, sizeof packet.granulepos);
        if (theora_decode_packetin(&theoraDecoder, &packet) == 0) {
          ++framesDecoded;
          frameTime = float(theora_granule_time(&theoraDecoder, theoraDecoder.granulepos));
          frameReady = frameTime >= time;
        }
      }
    }
    // Done when each stream present has what it needs; otherwise both get more pages, since their
    // data is interleaved in the file.
    if ((!hasTheoraStream || frameReady) && (!hasVorbisStream || audioFull)) break;
    // More pages: those already read first, then the next chunk of the file.
    bool fed = false;
    while (ogg_sync_pageout(&sync, &page) > 0) {
      if (hasTheoraStream) ogg_stream_pagein(&theoraStream, &page);
      if (hasVorbisStream) ogg_stream_pagein(&vorbisStream, &page);
      fed = true;
    }
    // Tries the streams again before reading, so the file is read only as far as needed.
    if (fed) continue;
    if (!reader || ReadChunk() == 0) {
      Stop();
      break;
    }
  }
  // A frame ahead of the clock stays ready, which pauses picture decoding until its time comes. At
  // the end of the file the last decoded frame is shown even if it is late.
  if (hasTheoraStream && theoraDecoderLive_ && framesDecoded > 0 && time >= frameTime) CopyPicture();
}

void Rsc_TheoraVideo::CopyPicture() {
  yuv_buffer yuv;
  if (theora_decode_YUVout(&theoraDecoder, &yuv) != 0) return;
  VideoPlaneLock lock;
  if (!LockPlanes(&lock)) return;  // the frame stays ready for the next Decode
  // The visible picture is a window inside the larger coded frame, so copying starts at its
  // offset, halved for the chroma planes.
  const int x = int(theoraInfo.offset_x), y = int(theoraInfo.offset_y);
  for (int row = 0; row < pictureHeight; ++row)
    std::memcpy(lock.y + ptrdiff_t(row) * lock.yPitch, yuv.y + ptrdiff_t(y + row) * yuv.y_stride + x,
                size_t(pictureWidth));
  for (int row = 0; row < pictureHeight / 2; ++row) {
    const ptrdiff_t from = ptrdiff_t(y / 2 + row) * yuv.uv_stride + x / 2;
    std::memcpy(lock.u + ptrdiff_t(row) * lock.uPitch, yuv.u + from, size_t(pictureWidth / 2));
    std::memcpy(lock.v + ptrdiff_t(row) * lock.vPitch, yuv.v + from, size_t(pictureWidth / 2));
  }
  UnlockPlanes(&lock);
  // Cleared only after a successful copy; this lets Decode move on to the next frame.
  frameReady = 0;
}

bool Rsc_TheoraVideo::QueryVideo(int kind, void** out) {
  if (kind != 1) return Rsc_Video::QueryVideo(kind, out);
  if (!out) return false;
  *out = static_cast<Rsc_TheoraVideo*>(this);
  return true;
}

// ---- The resource ------------------------------------------------------------------------------

Rsc_TheoraVideo_DX9::Rsc_TheoraVideo_DX9(IFileReader* fileReader, gfx::Device* device,
                                         snd::DirectSound8* sound)
    : Rsc_TheoraVideo(fileReader), Rsc_Video_DX9(device, sound) {
  // Decodes once at construction, so the queues and the sound ring are filled before the first
  // Update.
  if (setup == kSetupDone) Decode();
}

bool Rsc_TheoraVideo_DX9::QueryVideo(int kind, void** out) {
  if (!out) return false;
  // With several bases the same object can have a different address for each type, so each kind
  // gets its own cast. The caller must cast the void pointer back to exactly that type.
  switch (kind) {
    case 0:
      *out = static_cast<Rsc_Video*>(this);
      return true;
    case 1:
      *out = static_cast<Rsc_TheoraVideo*>(this);
      return true;
    case 2:
      *out = static_cast<Rsc_Video_DX9*>(this);
      return true;
    case 3:
      *out = this;
      return true;
    default:
      return false;
  }
}

}  // namespace QorGui
