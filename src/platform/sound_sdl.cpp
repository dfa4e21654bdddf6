// The SDL backend of the sound layer: the default SDL audio device, 16-bit,
// pulled by SDL's audio callback.
#include <SDL.h>

#include "platform/sound.h"
#include "platform/sound_core.h"

namespace platform::sound {
namespace {

// 0 leaves the choice to PickPeriod; a change takes effect at the next Open.
std::atomic<uint32_t> g_periodFrames{0};

void AudioCallback(void* user, Uint8* stream, int len) {
  auto* core = static_cast<DeviceCore*>(user);
  // SDL counts bytes, two per sample: 4096 bytes of stereo are 1024 frames.
  const uint32_t frameBytes = core->Channels() * 2;
  core->Render(reinterpret_cast<int16_t*>(stream), uint32_t(len) / frameBytes);
}

uint32_t PickPeriod(uint32_t rate) {
  uint32_t wanted = g_periodFrames.load();
  if (wanted) return wanted;
  // Doubles up to the first power of two that is not below rate / 100: 44100 Hz needs 441 and gets
  // 512.
  uint32_t period = 64;
  while (period < rate / 100) period <<= 1;  // about 10 ms
  return period;
}

class SdlBackend final : public OutputBackend {
 public:
  // Close may already have run; the two members make a second call do nothing.
  ~SdlBackend() override { Close(); }

  bool Open(uint32_t rate, uint32_t channels, DeviceCore* core, uint32_t* openedRate,
            uint32_t* periodFrames) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    initialised_ = true;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = Uint16(PickPeriod(rate));
    want.callback = AudioCallback;
    want.userdata = core;
    // Only the rate may differ from the request. SDL converts format and channel count itself, so
    // the callback can count on 16-bit samples and the core's channels.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      Close();
      return false;
    }
    *openedRate = uint32_t(have.freq);
    *periodFrames = have.samples ? have.samples : want.samples;
    return true;
  }

  void Start() override {
    // SDL opens devices paused, so the callback first runs after this.
    if (device_) SDL_PauseAudioDevice(device_, 0);
  }

  void Close() override {
    if (device_) {
      SDL_CloseAudioDevice(device_);  // waits for a running callback
      device_ = 0;
    }
    if (initialised_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      initialised_ = false;
    }
  }

 private:
  SDL_AudioDeviceID device_ = 0;
  bool initialised_ = false;
};

}  // namespace

std::unique_ptr<OutputBackend> MakeSdlBackend() {
  return std::make_unique<SdlBackend>();
}

void SetSdlAudioPeriodFrames(uint32_t frames) {
  g_periodFrames.store(frames);
}

}  // namespace platform::sound
