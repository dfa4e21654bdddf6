#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The game's sound output layer: one sound object per output device, with
// looping or one-shot buffers of PCM data that the device plays and mixes.
// The shapes follow what the game is written against: cursors in bytes, a
// lock that hands out up to two regions (the end and the start of the ring),
// volume in hundredths of a decibel (0 full, -10000 silent), a playback
// frequency per buffer, play/stop/status.
//
// Two backends drive the buffers:
// - the SDL backend opens the default SDL audio device at the rate the game
//   asks for and mixes every playing buffer in SDL's audio callback;
// - the manual device (tests) mixes only when the test advances it, and
//   keeps what it played.
//
// Threads: the buffers' bytes are written by the game thread under Lock and
// read by the device's thread; the two share only the bytes and atomics. A
// buffer's play cursor is published atomically after every device period,
// and the write cursor stays one device period ahead of it.
namespace platform::sound {

using HRESULT = int32_t;
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = int32_t(0x80004005u);
constexpr HRESULT DSERR_INVALIDPARAM = int32_t(0x80070057u);
constexpr HRESULT DSERR_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT DSERR_NODRIVER = int32_t(0x88780078u);
constexpr HRESULT DSERR_BADFORMAT = int32_t(0x88780064u);
constexpr HRESULT DSERR_BUFFERLOST = int32_t(0x88780096u);

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t SPEAKER_FRONT_LEFT = 0x1;
constexpr uint32_t SPEAKER_FRONT_RIGHT = 0x2;
constexpr uint32_t SPEAKER_BACK_LEFT = 0x10;
constexpr uint32_t SPEAKER_BACK_RIGHT = 0x20;

// Buffer capabilities.
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
// Play flags and status bits.
constexpr uint32_t DSBPLAY_LOOPING = 0x1;
constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;
// Lock flags.
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x2;
// Device capability flags.
constexpr uint32_t DSCAPS_EMULDRIVER = 0x00000020;
constexpr uint32_t DSCAPS_CERTIFIED = 0x00000040;
// Cooperative levels.
constexpr uint32_t DSSCL_PRIORITY = 2;

constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;

// A PCM format: the plain fields, and for the extensible tag the valid bits,
// the speaker mask and whether the sub-format is PCM.
struct WaveFormat {
  uint16_t formatTag = WAVE_FORMAT_PCM;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t cbSize = 0;  // 22 for the extensible tag
  uint16_t validBitsPerSample = 0;
  uint32_t channelMask = 0;
  bool subFormatPcm = false;
};

struct BufferDesc {
  uint32_t size = sizeof(BufferDesc);  // the game fills 36, the size it was built with
  uint32_t flags = 0;
  uint32_t bufferBytes = 0;
  const WaveFormat* format = nullptr;
};

struct DeviceCaps {
  uint32_t flags = 0;
  uint32_t minSecondarySampleRate = 0;
  uint32_t maxSecondarySampleRate = 0;
};

class DeviceCore;
struct BufferState;

// One buffer of the device. Created by DirectSound8::CreateSoundBuffer and
// released with Release() (never deleted directly). Game thread only.
class SoundBuffer {
 public:
  HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) const;
  HRESULT SetCurrentPosition(uint32_t bytes);
  // Up to two regions of `bytes` bytes from `offset` (the second one wraps to
  // the start of the buffer); DSBLOCK_ENTIREBUFFER locks the whole buffer.
  HRESULT Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
               uint32_t* bytes2, uint32_t flags);
  HRESULT Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2);
  HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags);
  HRESULT Stop();
  HRESULT GetStatus(uint32_t* status) const;
  HRESULT SetVolume(int32_t hundredthsDb);
  HRESULT GetVolume(int32_t* hundredthsDb) const;
  HRESULT SetFrequency(uint32_t hz);
  HRESULT GetFrequency(uint32_t* hz) const;
  HRESULT GetFormat(WaveFormat* format) const;
  uint32_t Bytes() const;
  // Stops the buffer, takes it off the device and frees it.
  void Release();

 private:
  friend class DirectSound8;
  SoundBuffer(std::shared_ptr<DeviceCore> core, BufferState* state) : core_(std::move(core)), state_(state) {}
  ~SoundBuffer();
  std::shared_ptr<DeviceCore> core_;
  BufferState* state_;
};

// Where a device's mixed frames go: SDL's audio device or the manual device.
class OutputBackend {
 public:
  virtual ~OutputBackend() = default;
  // Opens the output at about `rate` Hz with `channels` channels; fills what
  // it really opened. False when there is no device.
  virtual bool Open(uint32_t rate, uint32_t channels, DeviceCore* core, uint32_t* openedRate,
                    uint32_t* periodFrames) = 0;
  // Starts the device pulling frames (after Open).
  virtual void Start() = 0;
  // Stops the device; no frame is pulled after it returns.
  virtual void Close() = 0;
  // The backend is a software emulation (the game refuses those).
  virtual bool Emulated() const { return false; }
};

// The sound object of one output device.
class DirectSound8 {
 public:
  HRESULT SetCooperativeLevel(void* window, uint32_t level);
  HRESULT GetCaps(DeviceCaps* caps) const;
  HRESULT CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** buffer);
  // Closes the device. Buffers still alive stay valid but silent.
  void Release();

  uint32_t Rate() const;
  uint32_t Channels() const;

 private:
  friend HRESULT DirectSoundCreate8(uint32_t, uint32_t, DirectSound8**);
  DirectSound8() = default;
  ~DirectSound8();
  std::shared_ptr<DeviceCore> core_;
  std::unique_ptr<OutputBackend> backend_;
};

// Creates the sound object of the default device, opened at about `rate` Hz
// with `channels` output channels (the desktop system sets these with its
// primary buffer; here the device is opened at once so that GetCaps reports
// the rate it really runs at). DSERR_NODRIVER when no device can be opened.
HRESULT DirectSoundCreate8(uint32_t rate, uint32_t channels, DirectSound8** sound);

// ---- Device selection -------------------------------------------------------

// The manual device: mixes only when advanced, keeps the mixed output and
// lets tests refuse the open or report an emulated driver.
class ManualSoundDevice {
 public:
  ManualSoundDevice();
  ~ManualSoundDevice();
  ManualSoundDevice(const ManualSoundDevice&) = delete;
  ManualSoundDevice& operator=(const ManualSoundDevice&) = delete;

  // Settings for the next open.
  void SetFailOpen(bool fail) { failOpen_ = fail; }
  void SetEmulated(bool emulated) { emulated_ = emulated; }
  void SetMaxRate(uint32_t rate) { maxRate_ = rate; }          // 0: any rate
  void SetPeriodFrames(uint32_t frames) { period_ = frames; }  // write-cursor lead
  void SetCapture(bool capture) { capture_ = capture; }

  // Plays `frames` output frames: every playing buffer's cursor moves on and
  // the mix is appended to Output() (while capturing). Nothing while closed.
  void Advance(uint32_t frames);

  bool IsOpen() const { return core_ != nullptr; }
  uint32_t Rate() const { return rate_; }
  uint32_t Channels() const { return channels_; }
  uint32_t OpenCount() const { return opens_; }
  const std::vector<int16_t>& Output() const { return output_; }
  void ClearOutput() { output_.clear(); }

 private:
  friend class ManualBackend;
  bool failOpen_ = false;
  bool emulated_ = false;
  bool capture_ = true;
  uint32_t maxRate_ = 0;
  uint32_t period_ = 1024;
  uint32_t rate_ = 0;
  uint32_t channels_ = 0;
  uint32_t opens_ = 0;
  DeviceCore* core_ = nullptr;
  std::vector<int16_t> output_;
};

// Installs a manual device for every later DirectSoundCreate8 (null goes
// back to SDL). Process-wide; tests install one for their lifetime.
void UseManualSoundDevice(ManualSoundDevice* device);

// The period (in frames) the SDL device is asked for; 0 lets the layer pick
// one of about 10 ms.
void SetSdlAudioPeriodFrames(uint32_t frames);

}  // namespace platform::sound
