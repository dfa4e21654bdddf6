/*
 * Mixes PCM buffers into 16-bit output and gives the game an object per buffer to control them.
 * DirectSoundCreate8 picks a backend, opens it, stores the opened rate in the DeviceCore and only
 * then starts it; from then on the backend calls Render, which walks the slots and mixes each
 * playing buffer. SoundBuffer methods reach the mixer through the atomics in the shared
 * BufferState. A buffer must leave its slot before its state is freed.
 */
#include "platform/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "platform/sound_core.h"

namespace platform::sound {

// ---- Device core --------------------------------------------------------------

namespace {

// Means that no seek is pending and must equal the initial value of BufferState::seek.
// SetCurrentPosition cannot store it, as it accepts only offsets below the buffer size.
constexpr uint32_t kNoSeek = 0xFFFFFFFFu;

// Scales a little-endian sample to the signed 16-bit range. 8-bit data is unsigned around 128, so
// 0 gives -32768 and 255 gives 32512. Wider samples are placed at the top of a 32-bit word and
// shifted down, which keeps the sign and drops the low bits.
int32_t ReadSample(const uint8_t* p, uint32_t bits) {
  switch (bits) {
    case 8:
      return (int32_t(*p) - 128) << 8;
    case 16:
      return int16_t(uint16_t(p[0] | (p[1] << 8)));
    case 24:
      return int32_t(uint32_t(p[0] << 8) | uint32_t(p[1] << 16) | uint32_t(p[2]) << 24) >> 16;
    case 32:
      return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) >>
             16;
  }
  return 0;
}

}  // namespace

int32_t VolumeToGain(int32_t hundredthsDb) {
  if (hundredthsDb >= 0) return 65536;
  if (hundredthsDb <= DSBVOLUME_MIN) return 0;
  // 20 dB, or 2000 hundredths, is a factor of ten in amplitude: -2000 gives 6554.
  return int32_t(std::lround(65536.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

DeviceCore::DeviceCore(uint32_t rate, uint32_t channels, uint32_t periodFrames)
    : rate_(rate), channels_(channels), period_(periodFrames) {
  for (auto& s : slots_) s.store(nullptr, std::memory_order_relaxed);
}

DeviceCore::~DeviceCore() = default;

bool DeviceCore::Attach(BufferState* state) {
  for (auto& s : slots_) {
    BufferState* expected = nullptr;
    // The exchange claims an empty slot in one step, and a render may pick the buffer up at once,
    // so the caller fills the state first.
    if (s.compare_exchange_strong(expected, state)) return true;
  }
  return false;
}

void DeviceCore::Detach(BufferState* state) {
  for (auto& s : slots_) {
    BufferState* expected = state;
    if (s.compare_exchange_strong(expected, nullptr)) break;
  }
  // A render that may have picked the buffer up before it left the slot runs
  // to its end before the caller frees it.
  // (Sequentially consistent on both sides: either the render sees the
  // empty slot or this sees the render running.)
  const uint32_t seq = renderSeq_.load();
  // An odd count means a render is under way. Waiting for any change is enough, because a later
  // render finds the slot already empty.
  if (seq & 1u) {
    while (renderSeq_.load() == seq) std::this_thread::yield();
  }
}

void DeviceCore::Render(int16_t* out, uint32_t frames) {
  renderSeq_.fetch_add(1);
  while (frames > 0) {
    // The accumulator holds kRenderChunk frames, so 600 frames are mixed as 256, 256 and 88.
    const uint32_t n = std::min<uint32_t>(frames, kRenderChunk);
    std::fill(acc_, acc_ + size_t(n) * channels_, 0);
    for (auto& slot : slots_) {
      BufferState* b = slot.load();
      if (b) MixUnlocked(*b, n);
    }
    const size_t total = size_t(n) * channels_;
    // Sums stay in 32 bits and are clipped only here, so buffers that cancel each other out do not
    // distort: 30000 + 30000 - 40000 gives 20000.
    for (size_t i = 0; i < total; ++i) out[i] = int16_t(std::clamp(acc_[i], -32768, 32767));
    out += total;
    frames -= n;
  }
  renderSeq_.fetch_add(1);
}

void DeviceCore::MixUnlocked(BufferState& b, uint32_t n) {
  // A Lock is a short copy: it is given a few turns before the buffer sits
  // out the chunk (the device never blocks on the game).
  constexpr int kTurns = 16;
  for (int turn = 0;; ++turn) {
    // This must be raised before the locks are tested, the mirror image of Lock. With the order
    // swapped, a Lock could slip in between and the game would write while the mix reads.
    b.reading.store(1);
    if (b.locks.load() == 0) {
      MixBuffer(b, n);
      b.reading.store(0);
      return;
    }
    // Lowered before the yield, because the Lock that was just seen may be waiting for it.
    b.reading.store(0);
    if (turn == kTurns) return;
    std::this_thread::yield();
  }
}

// Resamples one buffer into the accumulator. The position is a whole frame plus a 32-bit fraction,
// kept in the state between chunks so that the sound continues without a jump.
void DeviceCore::MixBuffer(BufferState& b, uint32_t n) {
  uint32_t status = b.status.load(std::memory_order_acquire);
  if (!(status & DSBSTATUS_PLAYING)) return;

  const WaveFormat& f = b.format;
  const uint32_t block = f.blockAlign;
  const uint32_t frameCount = b.bytes / block;
  if (frameCount == 0) return;
  // The exchange takes the request and clears it in one step, so a seek made during this mix stays
  // pending for the next chunk. A seek on a stopped buffer waits here until Play.
  uint32_t seek = b.seek.exchange(kNoSeek, std::memory_order_acq_rel);
  if (seek != kNoSeek) {
    b.frame = std::min(seek / block, frameCount - 1);
    b.fraction = 0;
  }
  const int32_t gain = VolumeToGain(b.volume.load(std::memory_order_relaxed));
  // Source frames per output frame in 32.32 fixed point: 22050 Hz on a 44100 Hz device gives
  // 0x80000000, half a frame.
  const uint64_t step = (uint64_t(b.frequency.load(std::memory_order_relaxed)) << 32) / Rate();
  const bool looping = status & DSBSTATUS_LOOPING;
  const uint32_t bits = f.bitsPerSample;
  const uint32_t bytesPerSample = bits / 8;
  const uint32_t srcChannels = f.channels;
  const uint8_t* data = b.data.get();

  uint32_t frame = b.frame;
  uint64_t fraction = b.fraction;
  bool ended = false;
  int32_t* acc = acc_;
  const bool plain = step == (uint64_t(1) << 32) && gain == 65536 && bits == 16 && srcChannels == channels_;
  for (uint32_t i = 0; i < n; ++i, acc += channels_) {
    const uint8_t* p0 = data + size_t(frame) * block;
    if (plain) {
      for (uint32_t c = 0; c < channels_; ++c) acc[c] += int16_t(uint16_t(p0[2 * c] | (p0[2 * c + 1] << 8)));
    } else {
      uint32_t next = frame + 1;
      // The last frame has no successor: a loop blends into frame 0, a one-shot blends with itself
      // instead of reading past the data.
      if (next >= frameCount) next = looping ? 0 : frame;
      const uint8_t* p1 = data + size_t(next) * block;
      const int64_t t = int64_t(fraction >> 16);  // 16 bits of the fraction
      for (uint32_t c = 0; c < channels_; ++c) {
        // Source channels repeat over the outputs: mono feeds them all, and stereo on four outputs
        // goes 0, 1, 0, 1.
        const uint32_t sc = c % srcChannels;
        const int32_t s0 = ReadSample(p0 + sc * bytesPerSample, bits);
        const int32_t s1 = ReadSample(p1 + sc * bytesPerSample, bits);
        // Linear interpolation: from 100 to 200 with t = 32768 gives 150.
        const int64_t s = s0 + (((s1 - s0) * t) >> 16);
        acc[c] += int32_t((s * gain) >> 16);
      }
    }
    fraction += step;
    frame += uint32_t(fraction >> 32);
    fraction &= 0xFFFFFFFFu;
    if (frame >= frameCount) {
      if (looping) {
        // One step can pass the end of a very short loop more than once, so a single subtraction
        // would not do.
        frame %= frameCount;
      } else {
        ended = true;
        frame = 0;
        fraction = 0;
        break;
      }
    }
  }
  b.frame = frame;
  b.fraction = fraction;
  if (ended) {
    // The status is cleared only if it still holds the value read at the start, so a different one
    // stored by the game meanwhile survives.
    uint32_t expected = status;
    b.status.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
  }
  // With a new seek pending, the cursor of the old position is not published.
  if (b.seek.load(std::memory_order_acquire) == kNoSeek)
    b.playByte.store(frame * block, std::memory_order_release);
}

// ---- Buffers -------------------------------------------------------------------

SoundBuffer::~SoundBuffer() = default;

// Detach returns only when no render uses the state, so the delete has to follow it. The shared
// core outlives the sound object if need be, which lets a buffer be released after it.
void SoundBuffer::Release() {
  state_->status.store(0, std::memory_order_release);
  core_->Detach(state_);
  delete state_;
  delete this;
}

uint32_t SoundBuffer::Bytes() const {
  return state_->bytes;
}

HRESULT SoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
  const uint32_t p = state_->playByte.load(std::memory_order_acquire);
  if (play) *play = p;
  if (write) {
    const uint32_t block = state_->format.blockAlign;
    // A stopped buffer has no lead, so both cursors are equal.
    uint32_t lead = 0;
    if (state_->status.load(std::memory_order_acquire) & DSBSTATUS_PLAYING) {
      const uint64_t freq = state_->frequency.load(std::memory_order_relaxed);
      // Rounded up to whole source frames: 1024 device frames at 48000 Hz are 470.4 frames of a
      // 22050 Hz buffer, so the lead is 471.
      lead = uint32_t((uint64_t(core_->PeriodFrames()) * freq + core_->Rate() - 1) / core_->Rate()) * block;
    }
    *write = uint32_t((uint64_t(p) + lead) % state_->bytes);
  }
  return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(uint32_t bytes) {
  if (bytes >= state_->bytes) return DSERR_INVALIDPARAM;
  // Rounds down to a frame start: byte 10 of 4-byte frames becomes 8.
  bytes -= bytes % state_->format.blockAlign;
  state_->seek.store(bytes, std::memory_order_release);
  // Published here as well, so that GetCurrentPosition reports the new place even before the next
  // mix or while stopped.
  state_->playByte.store(bytes, std::memory_order_release);
  return DS_OK;
}

HRESULT SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
                          uint32_t* bytes2, uint32_t flags) {
  const uint32_t size = state_->bytes;
  if (flags & DSBLOCK_ENTIREBUFFER) {
    offset = 0;
    bytes = size;
  }
  if (!region1 || !bytes1 || offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  // Locking 300 bytes at offset 800 of a 1000-byte ring gives 200 at the end and 100 at the start.
  const uint32_t first = std::min(bytes, size - offset);
  // Refused before the lock is counted, so a failed call needs no Unlock.
  if (first < bytes && (!region2 || !bytes2)) return DSERR_INVALIDPARAM;
  // From here until the Unlock the device leaves the bytes alone; a mix of
  // them that runs now ends first.
  state_->locks.fetch_add(1);
  while (state_->reading.load()) std::this_thread::yield();
  uint8_t* base = state_->data.get();
  *region1 = base + offset;
  *bytes1 = first;
  if (region2) *region2 = first < bytes ? base : nullptr;
  if (bytes2) *bytes2 = bytes - first;
  return DS_OK;
}

// The game wrote straight into the buffer's memory, so the regions are ignored and only the count
// matters. Locks may overlap; mixing resumes when the count is back at zero.
HRESULT SoundBuffer::Unlock(void*, uint32_t, void*, uint32_t) {
  uint32_t open = state_->locks.load();
  // A failed exchange reloads the count, and testing it again keeps it from wrapping below zero.
  do {
    if (open == 0) return DSERR_INVALIDPARAM;  // no Lock to end
  } while (!state_->locks.compare_exchange_weak(open, open - 1));
  return DS_OK;
}

// Leaves the position alone: after Stop the sound resumes where it was, after a one-shot's end it
// starts at frame 0. The whole status is replaced, so a call without the looping flag lets a loop
// run out.
HRESULT SoundBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
  state_->status.store(DSBSTATUS_PLAYING | ((flags & DSBPLAY_LOOPING) ? DSBSTATUS_LOOPING : 0),
                       std::memory_order_release);
  return DS_OK;
}

HRESULT SoundBuffer::Stop() {
  // A chunk already being mixed still finishes, since the mixer read the status at its start.
  state_->status.store(0, std::memory_order_release);
  return DS_OK;
}

HRESULT SoundBuffer::GetStatus(uint32_t* status) const {
  if (!status) return DSERR_INVALIDPARAM;
  *status = state_->status.load(std::memory_order_acquire);
  return DS_OK;
}

HRESULT SoundBuffer::SetVolume(int32_t hundredthsDb) {
  // Volume can change only if the buffer was created with this capability.
  if (!(state_->flags & DSBCAPS_CTRLVOLUME)) return DSERR_INVALIDPARAM;
  if (hundredthsDb < DSBVOLUME_MIN || hundredthsDb > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  state_->volume.store(hundredthsDb, std::memory_order_relaxed);
  return DS_OK;
}

HRESULT SoundBuffer::GetVolume(int32_t* hundredthsDb) const {
  if (!hundredthsDb) return DSERR_INVALIDPARAM;
  *hundredthsDb = state_->volume.load(std::memory_order_relaxed);
  return DS_OK;
}

HRESULT SoundBuffer::SetFrequency(uint32_t hz) {
  if (!(state_->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_INVALIDPARAM;
  // 0 goes back to the rate of the buffer's own format.
  if (hz == 0) hz = state_->format.samplesPerSec;
  if (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
  state_->frequency.store(hz, std::memory_order_relaxed);
  return DS_OK;
}

HRESULT SoundBuffer::GetFrequency(uint32_t* hz) const {
  if (!hz) return DSERR_INVALIDPARAM;
  *hz = state_->frequency.load(std::memory_order_relaxed);
  return DS_OK;
}

HRESULT SoundBuffer::GetFormat(WaveFormat* format) const {
  if (!format) return DSERR_INVALIDPARAM;
  *format = state_->format;
  return DS_OK;
}

// ---- Sound object ---------------------------------------------------------------

DirectSound8::~DirectSound8() = default;

HRESULT DirectSound8::SetCooperativeLevel(void*, uint32_t) {
  return DS_OK;
}

HRESULT DirectSound8::GetCaps(DeviceCaps* caps) const {
  if (!caps) return DSERR_INVALIDPARAM;
  caps->flags = backend_->Emulated() ? DSCAPS_EMULDRIVER : DSCAPS_CERTIFIED;
  caps->minSecondarySampleRate = DSBFREQUENCY_MIN;
  caps->maxSecondarySampleRate = core_->Rate();
  return DS_OK;
}

HRESULT DirectSound8::CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** buffer) {
  if (!buffer) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  const WaveFormat* f = desc.format;
  if (!f || desc.bufferBytes == 0) return DSERR_INVALIDPARAM;
  const bool pcm =
      f->formatTag == WAVE_FORMAT_PCM || (f->formatTag == WAVE_FORMAT_EXTENSIBLE && f->subFormatPcm);
  const uint32_t bits = f->bitsPerSample;
  if (!pcm || f->channels == 0 || f->channels > 8 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      f->blockAlign != f->channels * bits / 8 || f->samplesPerSec < DSBFREQUENCY_MIN ||
      f->samplesPerSec > DSBFREQUENCY_MAX)
    return DSERR_BADFORMAT;
  // Keeps whole frames only: 1003 bytes of 4-byte frames become 1000.
  const uint32_t bytes = desc.bufferBytes - desc.bufferBytes % f->blockAlign;
  if (bytes == 0) return DSERR_INVALIDPARAM;

  auto* state = new (std::nothrow) BufferState;
  if (!state) return DSERR_OUTOFMEMORY;
  // The trailing parentheses zero the bytes, so an unwritten buffer has defined content.
  state->data.reset(new (std::nothrow) uint8_t[bytes]());
  if (!state->data) {
    delete state;
    return DSERR_OUTOFMEMORY;
  }
  state->format = *f;
  state->bytes = bytes;
  state->flags = desc.flags;
  state->frequency.store(f->samplesPerSec, std::memory_order_relaxed);
  // Attached last, because the device's thread may read the state from here on. It fails when no
  // slot is free.
  if (!core_->Attach(state)) {
    delete state;
    return DSERR_OUTOFMEMORY;
  }
  *buffer = new SoundBuffer(core_, state);
  return DS_OK;
}

void DirectSound8::Release() {
  // Closed first, since the backend pulls frames through a raw pointer to the core.
  backend_->Close();
  delete this;
}

uint32_t DirectSound8::Rate() const {
  return core_->Rate();
}

uint32_t DirectSound8::Channels() const {
  return core_->Channels();
}

// ---- Manual device ----------------------------------------------------------------

class ManualBackend final : public OutputBackend {
 public:
  explicit ManualBackend(ManualSoundDevice* device) : device_(device) {}
  bool Open(uint32_t rate, uint32_t channels, DeviceCore* core, uint32_t* openedRate,
            uint32_t* periodFrames) override {
    if (device_->failOpen_) return false;
    if (device_->maxRate_ && rate > device_->maxRate_) rate = device_->maxRate_;
    *openedRate = rate;
    *periodFrames = device_->period_;
    device_->rate_ = rate;
    device_->channels_ = channels;
    device_->opens_++;
    // Held back until Start, so Advance does nothing on a device that is only opened.
    pending_ = core;
    return true;
  }
  void Start() override { device_->core_ = pending_; }
  void Close() override {
    // Another sound object may have started on this device since; its core stays connected.
    if (device_->core_ == pending_) device_->core_ = nullptr;
    pending_ = nullptr;
  }
  bool Emulated() const override { return device_->emulated_; }

 private:
  ManualSoundDevice* device_;
  DeviceCore* pending_ = nullptr;
};

namespace {
std::atomic<ManualSoundDevice*> g_manual{nullptr};
}  // namespace

ManualSoundDevice::ManualSoundDevice() = default;
ManualSoundDevice::~ManualSoundDevice() {
  if (g_manual.load() == this) g_manual.store(nullptr);
}

void ManualSoundDevice::Advance(uint32_t frames) {
  if (!core_) return;
  std::vector<int16_t> block(size_t(kRenderChunk) * channels_);
  while (frames > 0) {
    const uint32_t n = std::min(frames, kRenderChunk);
    core_->Render(block.data(), n);
    if (capture_) output_.insert(output_.end(), block.begin(), block.begin() + ptrdiff_t(n) * channels_);
    frames -= n;
  }
}

void UseManualSoundDevice(ManualSoundDevice* device) {
  g_manual.store(device);
}

std::unique_ptr<OutputBackend> MakeSdlBackend();

HRESULT DirectSoundCreate8(uint32_t rate, uint32_t channels, DirectSound8** sound) {
  if (!sound) return DSERR_INVALIDPARAM;
  *sound = nullptr;
  if (rate == 0 || channels == 0 || channels > 8) return DSERR_INVALIDPARAM;
  ManualSoundDevice* manual = g_manual.load();
  std::unique_ptr<OutputBackend> backend;
  if (manual)
    backend = std::make_unique<ManualBackend>(manual);
  else
    backend = MakeSdlBackend();
  // The real rate and period are known only after Open, so the period starts at 0. SetFormat then
  // has to run before Start lets the device pull frames.
  auto core = std::make_shared<DeviceCore>(rate, channels, 0);
  uint32_t openedRate = 0;
  uint32_t period = 0;
  if (!backend->Open(rate, channels, core.get(), &openedRate, &period)) return DSERR_NODRIVER;
  core->SetFormat(openedRate, period);
  auto* ds = new DirectSound8;
  ds->core_ = std::move(core);
  ds->backend_ = std::move(backend);
  ds->backend_->Start();
  *sound = ds;
  return DS_OK;
}

}  // namespace platform::sound
