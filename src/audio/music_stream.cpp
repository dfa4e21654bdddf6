/*
 * Plays one music track at a time by decoding it on a separate thread into a looping sound buffer.
 * Start creates the thread and sleeps until ThreadMain reports through a shared StartOutcome;
 * ThreadMain then repeats Refill until run is cleared or decoding fails, and ends in HandOver. The
 * control_ lock guards the thread handles and claims, and is let go for joins and observer calls,
 * because the ending thread or the observer may need it. Buffer, decoder and positions have no
 * lock, as the stream thread alone works on them.
 */
#include "audio/music_stream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "platform/fs.h"

namespace snd = platform::sound;
using platform::media::ReadResult;

MusicStream g_MusicStream;

MusicStream::~MusicStream() {
  // Cleared first, because Stop ends by telling whatever observer is set.
  observer.store(nullptr);
  Stop();
}

void MusicStream::SetState(int32_t s, StartOutcome* outcome) {
  state.store(s);
  if (!outcome) return;
  std::lock_guard<std::mutex> lock(outcome->mutex);
  outcome->state = s;
  outcome->known.notify_all();
}

// ---- Start and stop ---------------------------------------------------------------------------

void MusicStream::WaitForHandOver(std::unique_lock<std::mutex>& lock) {
  const std::thread::id me = std::this_thread::get_id();
  // The handing-over thread itself passes at once: its observer may call Start or Stop, and
  // waiting for itself would never end.
  handOverDone_.wait(lock, [&] { return handOverThread_ == std::thread::id() || handOverThread_ == me; });
}

void MusicStream::StopThread(std::unique_lock<std::mutex>& lock) {
  std::thread current = std::move(thread_);
  std::thread retired;
  if (retired_.joinable() && retired_.get_id() != std::this_thread::get_id()) retired = std::move(retired_);
  if (current.joinable()) {
    // Set before the thread is told to stop, so that HandOver finds the claim when it gets the
    // lock.
    claimedThread_ = current.get_id();
    {
      // Clearing run under sleep_ keeps the wake-up from falling between the thread's check and
      // its wait, which would cost up to 50 ms.
      std::lock_guard<std::mutex> sleeping(sleep_);
      run.store(0);
    }
    wake_.notify_all();
  }
  // The ending thread takes control_ in HandOver, so joining it with the lock held would deadlock.
  lock.unlock();
  if (current.joinable()) current.join();
  if (retired.joinable()) retired.join();
  lock.lock();
  claimedThread_ = std::thread::id();
}

bool MusicStream::Start(const char* name) {
  std::unique_lock<std::mutex> lock(control_);
  WaitForHandOver(lock);
  // One stream thread at a time: one that exists is replaced.
  while (thread_.joinable()) {
    // The lock was free during the join, so another caller may have started a stream; the loop
    // checks again.
    StopThread(lock);
    WaitForHandOver(lock);
  }
  // Checked after the stop, so an empty name still ends the old stream.
  if (!name || !*name) return false;
  fileName = name;
  loop = 0;
  run.store(1);
  state.store(kStarting);
  auto outcome = std::make_shared<StartOutcome>();
  thread_ = std::thread(&MusicStream::ThreadMain, this, outcome);
  const std::thread::id started = thread_.get_id();
  lock.unlock();
  bool playing;
  {
    std::unique_lock<std::mutex> waiting(outcome->mutex);
    // Each path through ThreadMain has to report to outcome, or this wait never ends.
    outcome->known.wait(waiting, [&] { return outcome->state != kStarting; });
    playing = outcome->state == kPlaying;
  }
  if (playing) return true;
  // The thread failed and ended by itself, telling nobody.
  lock.lock();
  // The lock was free meanwhile: thread_ may be empty or hold another caller's stream, so only the
  // thread started here is joined.
  if (thread_.joinable() && thread_.get_id() == started) {
    std::thread failed = std::move(thread_);
    lock.unlock();
    failed.join();
  }
  return false;
}

void MusicStream::Stop() {
  RecordSubsystemCall("MusicStream::Stop");
  {
    std::unique_lock<std::mutex> lock(control_);
    WaitForHandOver(lock);
    StopThread(lock);
  }
  if (MusicStreamObserver* o = observer.load()) o->OnStreamEnd(this);
}

// ---- The stream thread ------------------------------------------------------------------------

void MusicStream::ThreadMain(std::shared_ptr<StartOutcome> outcome) {
  if (!OpenDecoder()) {
    SetState(kFailed, outcome.get());
    return;
  }
  if (!CreateBuffer()) {
    ReleaseStream();
    SetState(kFailed, outcome.get());
    return;
  }
  ApplyVolume(true);
  writePosition = 0;
  lastPlayPosition = 0;
  endCountdown = -1;
  // Fills ahead of Play: with both positions at 0 the whole ring counts as free, less the guard,
  // capped at 65536 frames.
  if (!Refill()) {
    ReleaseStream();
    SetState(kFailed, outcome.get());
    return;
  }
  buffer->Play(0, 0, snd::DSBPLAY_LOOPING);
  running.store(1);
  DebugLog("Music: playing \"%s\" (%u Hz, %u channels)\n", platform::ResolvePath(fileName).c_str(),
           format.samplesPerSec, uint32_t(format.channels));
  SetState(kPlaying, outcome.get());
  outcome.reset();
  while (run.load()) {
    ApplyVolume(false);
    if (!Refill()) {
      DebugLog("Music: \"%s\" stops: it cannot be decoded on\n", platform::ResolvePath(fileName).c_str());
      break;
    }
    std::unique_lock<std::mutex> sleeping(sleep_);
    wake_.wait_for(sleeping, std::chrono::milliseconds(kRefillMs), [&] { return run.load() == 0; });
  }
  // All of this comes before HandOver, as the observer may start the next stream there, and
  // buffer, decoder and state then belong to the new thread.
  ReleaseStream();
  running.store(0);
  SetState(kEnded, nullptr);
  HandOver();
}

void MusicStream::HandOver() {
  std::unique_lock<std::mutex> lock(control_);
  const std::thread::id me = std::this_thread::get_id();
  // A Stop or Start took this thread over: it tells the observer itself.
  if (claimedThread_ == me) return;
  // The stream ended on its own: this thread owns the hand-over. A previous
  // one has finished its own (it is only joined here, never waited for).
  WaitForHandOver(lock);
  if (claimedThread_ == me) return;
  std::thread previous = std::move(retired_);
  // Leaves thread_ empty, so that a Start from the observer does not try to join the thread it
  // runs on.
  if (thread_.joinable() && thread_.get_id() == me) retired_ = std::move(thread_);
  handOverThread_ = me;
  lock.unlock();
  if (previous.joinable()) previous.join();
  if (MusicStreamObserver* o = observer.load()) o->OnStreamEnd(this);
  lock.lock();
  handOverThread_ = std::thread::id();
  lock.unlock();
  handOverDone_.notify_all();
}

bool MusicStream::OpenDecoder() {
  // A track in the game folder is never read through a link out of it (the
  // refusal has its line); the player's own tracks elsewhere are read as
  // they are.
  platform::File file = OpenGameFolderFile(fileName.c_str());
  if (!file) {
    if (errno != EACCES)
      DebugLog("Music: \"%s\" is not a file that can be read\n", platform::ResolvePath(fileName).c_str());
    return false;
  }
  if (!decoder.Open(std::move(file), fileName)) return false;
  format = snd::WaveFormat{};
  format.formatTag = snd::WAVE_FORMAT_PCM;
  format.channels = uint16_t(decoder.Channels());
  format.samplesPerSec = decoder.SampleRate();
  format.bitsPerSample = 16;
  format.blockAlign = uint16_t(decoder.BlockAlign());
  format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
  return true;
}

bool MusicStream::CreateBuffer() {
  buffer = nullptr;
  if (!g_DirectSound || format.blockAlign == 0) return false;
  snd::BufferDesc desc;
  desc.size = 36;
  desc.flags = snd::DSBCAPS_CTRLVOLUME | snd::DSBCAPS_GETCURRENTPOSITION2;
  desc.bufferBytes = uint32_t(format.blockAlign) * kBufferFrames;
  desc.format = &format;
  if (g_DirectSound->CreateSoundBuffer(desc, &buffer) != snd::DS_OK || !buffer) {
    buffer = nullptr;
    DebugLog("Music: no buffer for \"%s\"\n", platform::ResolvePath(fileName).c_str());
    return false;
  }
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (buffer->Lock(0, 0, &p1, &n1, &p2, &n2, snd::DSBLOCK_ENTIREBUFFER) == snd::DS_OK) {
    if (p1) std::memset(p1, 0, n1);
    if (p2) std::memset(p2, 0, n2);
    buffer->Unlock(p1, n1, p2, n2);
  }
  currentAttenuation = INT32_MAX;
  return true;
}

void MusicStream::ReleaseStream() {
  if (buffer) {
    buffer->Stop();
    buffer->Release();
    buffer = nullptr;
  }
  decoder.Close();
}

void MusicStream::ApplyVolume(bool forced) {
  if (!buffer) return;
  const int32_t attenuation = VolumeToAttenuation(MusicVolume.load() * 0.66f);
  if (attenuation == currentAttenuation && !forced) return;
  // Remembered only on success, so a refused volume is tried again at the next refill.
  if (buffer->SetVolume(attenuation) == snd::DS_OK) currentAttenuation = attenuation;
}

bool MusicStream::Refill() {
  if (!buffer || format.blockAlign == 0) return false;
  const uint32_t block = format.blockAlign;
  uint32_t playBytes = 0, writeBytes = 0;
  buffer->GetCurrentPosition(&playBytes, &writeBytes);
  const int32_t play = int32_t(playBytes / block) % kBufferFrames;
  if (endCountdown >= 0) {
    int32_t played = play - lastPlayPosition;
    // The cursor wrapped: from 131000 to 100 is -130900 + 131072 = 172 frames played.
    if (played < 0) played += kBufferFrames;
    endCountdown -= played;
    if (endCountdown <= 0) {
      run.store(0);
      return true;
    }
  }
  lastPlayPosition = play;
  int32_t free = play - writePosition;
  // Equal positions count as an empty ring, so the 1024 guard frames must keep the write position
  // from catching up with the play cursor. Play 20000 and write 120000 give 31072 free, 30048
  // after the guard.
  if (free <= 0) free += kBufferFrames;
  free = std::min(free - kGuardFrames, kMostFrames);
  if (free <= kLeastFrames) return true;

  // A chunk of 8192 bytes holds at most 8192 frames, so it fits whenever more than that is free.
  while (free > kLeastFrames) {
    uint32_t bytes = 0;
    const ReadResult r = decoder.Read(decodeBuffer, kChunkBytes, &bytes);
    if (r == ReadResult::kError) return false;
    int32_t frames;
    const uint8_t* source = decodeBuffer;
    if (r == ReadResult::kEnd) {
      if (endCountdown < 0) {
        // Frames still waiting to be played: write 5000 and play 120000 give -115000 + 131072 =
        // 16072. Set once, at the first end.
        endCountdown = writePosition - play;
        if (endCountdown < 0) endCountdown += kBufferFrames;
      }
      // Silence covers the whole free span, or the looping buffer would replay old music.
      frames = free;
      source = nullptr;  // silence
    } else {
      frames = int32_t(bytes / block);
      // Zero frames would leave free unchanged and keep this loop running forever.
      if (frames <= 0) return false;
    }
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A span past the buffer's end comes back in two parts: 2048 frames at 130000 put 1072 at the
    // end and 976 at the start, and writePosition becomes 976.
    if (buffer->Lock(uint32_t(writePosition) * block, uint32_t(frames) * block, &p1, &n1, &p2, &n2, 0) !=
        snd::DS_OK)
      return false;
    if (source) {
      std::memcpy(p1, source, n1);
      if (p2) std::memcpy(p2, source + n1, n2);
    } else {
      std::memset(p1, 0, n1);
      if (p2) std::memset(p2, 0, n2);
    }
    buffer->Unlock(p1, n1, p2, n2);
    writePosition = (writePosition + frames) % kBufferFrames;
    free = source ? free - frames : 0;
  }
  return true;
}
