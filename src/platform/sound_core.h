#pragma once

// Inside of the sound layer: the buffers' shared state and the device core
// that mixes them. Only the sound layer's own sources include this.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sound.h"

namespace platform::sound {

constexpr uint32_t kMaxDeviceBuffers = 256;
constexpr uint32_t kRenderChunk = 256;  // frames mixed at a time

// Linear gain in 1/65536 of a volume in hundredths of a decibel.
int32_t VolumeToGain(int32_t hundredthsDb);

// A buffer as the device sees it. Format, size and bytes are fixed before the
// buffer is attached; everything the game thread changes later is atomic.
struct BufferState {
  WaveFormat format;
  uint32_t bytes = 0;
  uint32_t flags = 0;
  std::unique_ptr<uint8_t[]> data;
  std::atomic<uint32_t> status{0};
  std::atomic<uint32_t> playByte{0};        // published play cursor
  std::atomic<uint32_t> seek{0xFFFFFFFFu};  // position set by the game, not yet taken
  std::atomic<int32_t> volume{0};
  std::atomic<uint32_t> frequency{0};
  // The game's writes and the device's reads of the bytes never overlap:
  // Lock counts itself in `locks` and then waits while the device mixes the
  // buffer (`reading`); the device marks `reading` and then mixes the buffer
  // only while no Lock is open. Both sides are sequentially consistent, so
  // one of them always sees the other.
  std::atomic<uint32_t> locks{0};
  std::atomic<uint32_t> reading{0};
  // Owned by the device's thread.
  uint32_t frame = 0;
  uint64_t fraction = 0;  // 32-bit fraction of a frame
};

// The mixer of one output device: the buffers attached to it, mixed into
// 16-bit frames at the device rate whenever the backend pulls them.
class DeviceCore {
 public:
  DeviceCore(uint32_t rate, uint32_t channels, uint32_t periodFrames);
  ~DeviceCore();

  void SetFormat(uint32_t rate, uint32_t periodFrames) {
    rate_.store(rate, std::memory_order_relaxed);
    period_.store(periodFrames, std::memory_order_relaxed);
  }
  uint32_t Rate() const { return rate_.load(std::memory_order_relaxed); }
  uint32_t Channels() const { return channels_; }
  uint32_t PeriodFrames() const { return period_.load(std::memory_order_relaxed); }

  bool Attach(BufferState* state);
  // Takes the buffer off the device; when it returns no render uses it.
  void Detach(BufferState* state);
  // Mixes `frames` frames of every playing buffer into `out` (interleaved,
  // Channels() per frame) and moves their cursors on. A buffer the game has
  // locked sits out the chunk (its cursor holds). The device's thread.
  void Render(int16_t* out, uint32_t frames);

 private:
  void MixUnlocked(BufferState& b, uint32_t n);
  void MixBuffer(BufferState& b, uint32_t n);

  std::atomic<uint32_t> rate_;
  const uint32_t channels_;
  std::atomic<uint32_t> period_;
  std::atomic<BufferState*> slots_[kMaxDeviceBuffers];
  std::atomic<uint32_t> renderSeq_{0};  // odd while a render runs
  int32_t acc_[kRenderChunk * 8] = {};
};

}  // namespace platform::sound
