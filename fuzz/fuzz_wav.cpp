// Feeds arbitrary bytes to the WAV readers: as a sample-table entry through
// the game file layer, and as a buffer of its own from a file and from an
// image in memory. Whatever loads must hold its frames and pad frame inside
// its allocation, and a buffer must hold what it claims.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/wav.h"
#include "frame/settings.h"
#include "platform/sound.h"

namespace {

std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_wav_" + std::to_string(::getpid()) + ".wav";
}

void Touch(platform::sound::SoundBuffer* b, platform::sound::ManualSoundDevice& device) {
  if (!b) return;
  b->Play(0, 0, 0);
  device.Advance(64);
  b->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::sound::ManualSoundDevice device;
  static const bool started = [] {
    device.SetCapture(false);
    platform::sound::UseManualSoundDevice(&device);
    ResetSettingsToProgramStart();
    SoundEnable = true;
    return InitSound();
  }();
  if (!started) __builtin_trap();
  static const std::string path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  for (int32_t loop = 0; loop < 2; ++loop) {
    SoundSample s;
    if (LoadWavSample(path.c_str(), loop, &s)) {
      if (s.frames <= 0 || s.frames > kMaxSampleFrames) __builtin_trap();
      const size_t bytes = size_t(s.frames + 1) * (s.eightBit ? 1 : 2);
      volatile uint8_t sink = 0;
      const auto* p = static_cast<const uint8_t*>(s.data);
      for (size_t i = 0; i < bytes; ++i) sink = sink ^ p[i];
      std::free(s.data);
    }
  }
  Touch(CreateBufferFromWavFile(path.c_str()), device);
  std::vector<uint8_t> image(data, data + size);
  Touch(CreateBufferFromWavImage(image.data(), image.size()), device);
  return 0;
}
