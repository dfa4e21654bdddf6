#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media.h"
#include "platform/sound.h"

// The music stream: one track decoded on a thread of its own into a looping
// buffer of the sound object (131072 sample frames of the track's format),
// refilled every 50 ms behind the play cursor. When the file has delivered
// everything, the frames still buffered play out (the end countdown), the
// thread ends and tells the stream's observer, which starts the next
// playlist track from that thread.
//
// Threads: Start and Stop come from the main thread and from the observer
// on an ending stream thread. There is one stream thread at a time, and the
// observer is told exactly once per ended stream:
// - a stream that ends on its own hands over under the stream's lock; a
//   Start or Stop from another thread waits until that hand-over is done;
// - a Stop (or a Start, which replaces the stream) that comes first claims
//   the thread; it then leaves without telling the observer, and the Stop
//   tells it instead (a Start that replaces a stream tells nobody).
// A thread is never joined by itself: one that handed over is joined by the
// next Start, Stop or hand-over on another thread.

class MusicStream;

class MusicStreamObserver {
 public:
  virtual ~MusicStreamObserver() = default;
  virtual void OnStreamEnd(MusicStream* stream) = 0;
};

class MusicStream {
 public:
  static constexpr int32_t kBufferFrames = 131072;
  static constexpr uint32_t kChunkBytes = 8192;
  static constexpr int32_t kGuardFrames = 1024;
  static constexpr int32_t kMostFrames = 65536;
  static constexpr int32_t kLeastFrames = 8192;
  static constexpr uint32_t kRefillMs = 50;
  enum : int32_t { kStarting = 0, kPlaying = 1, kEnded = 2, kFailed = 3 };

  MusicStream() = default;
  // Stops the stream without telling anyone.
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // Plays `name` (a stream that exists is stopped first, without telling the
  // observer) and waits until its thread plays: true when it does; false for
  // an empty name or a track that cannot be opened, decoded or given a
  // buffer (sound off).
  bool Start(const char* name);
  // Stops the stream and waits for its thread, then tells the observer when
  // one is set (also when nothing played).
  void Stop();

  void SetObserver(MusicStreamObserver* o) { observer.store(o); }
  MusicStreamObserver* Observer() const { return observer.load(); }
  bool Running() const { return running.load() != 0; }
  int32_t State() const { return state.load(); }

  // ---- The stream thread's steps (also driven directly by tests) ----
  // Opens the decoder on `fileName`; false when it cannot.
  bool OpenDecoder();
  // The looping buffer on the mixer's sound object, cleared to silence.
  bool CreateBuffer();
  // The buffer's volume from MusicVolume x 0.66, set when it changed or
  // when `forced`.
  void ApplyVolume(bool forced);
  // One refill behind the play cursor; false on a decoding error.
  bool Refill();
  // Stops and releases the buffer and the decoder.
  void ReleaseStream();

  std::string fileName;                    // the current track (written before its thread starts)
  std::atomic<uint8_t> running{0};         // the thread plays
  uint8_t loop = 0;                        // always 0
  int32_t currentAttenuation = INT32_MAX;  // hundredths of a decibel
  std::atomic<MusicStreamObserver*> observer{nullptr};
  std::atomic<int32_t> state{kStarting};
  std::atomic<uint8_t> run{0};  // cleared to stop the thread
  platform::sound::WaveFormat format;
  platform::media::AudioDecoder decoder;
  uint8_t decodeBuffer[kChunkBytes] = {};
  platform::sound::SoundBuffer* buffer = nullptr;
  int32_t writePosition = 0;     // next frame to fill
  int32_t lastPlayPosition = 0;  // play cursor at the previous refill
  int32_t endCountdown = -1;     // frames still to play once the file ended

 private:
  // What a starting thread tells its Start: playing or failed.
  struct StartOutcome {
    std::mutex mutex;
    std::condition_variable known;
    int32_t state = kStarting;
  };
  void ThreadMain(std::shared_ptr<StartOutcome> outcome);
  void HandOver();
  // Waits (with `lock` held) until no other thread is handing over.
  void WaitForHandOver(std::unique_lock<std::mutex>& lock);
  // Claims the current and the retired thread, asks the current one to stop
  // and joins both (the lock is let go meanwhile).
  void StopThread(std::unique_lock<std::mutex>& lock);
  void SetState(int32_t s, StartOutcome* outcome);

  std::mutex control_;
  std::condition_variable handOverDone_;
  std::thread thread_;              // the current stream thread
  std::thread retired_;             // one that handed over
  std::thread::id handOverThread_;  // the thread telling the observer now
  std::thread::id claimedThread_;   // the thread a Stop or Start took over
  std::mutex sleep_;                // the thread's wait between refills
  std::condition_variable wake_;
};

// The one music stream.
extern MusicStream g_MusicStream;
