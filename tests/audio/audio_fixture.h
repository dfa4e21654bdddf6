#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "audio/volumes.h"
#include "frame/settings.h"
#include "platform/sound.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "writers/wav_writer.h"

namespace audiotest {

// Every global of the mixer back to its program-start value.
inline void ResetAudioGlobals() {
  ShutdownSound();
  for (SoundSample& s : g_SoundSamples) {
    std::free(s.data);
    s = SoundSample{};
  }
  g_SoundSampleCount = 0;
  std::memset(g_SoundVoices, 0, sizeof g_SoundVoices);
  std::memset(g_SoundListeners, 0, sizeof g_SoundListeners);
  g_Mixer = MixerState{};
  SoundResyncFlag = 0;
  TunnelEcho = false;
  WaypointSample = -1;
  ClearSoundEvents();
  ReplayMode = 0;
  ReplayRecording = 0;
  ReplayRecordClock = 0;
  ReplayTime = 0;
  ResetVolumesToProgramStart();
}

inline testsupport::WavFile MonoWav(std::vector<int16_t> samples, uint32_t rate = 22050) {
  testsupport::WavFile w;
  w.rate = rate;
  w.samples = std::move(samples);
  return w;
}

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Sound started on the manual device, in a temp folder that is the current
// folder, on a manual clock.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsToProgramStart();
    ResetAudioGlobals();
    platform::sound::UseManualSoundDevice(&device);
    device.SetPeriodFrames(1024);
  }
  void TearDown() override {
    ResetAudioGlobals();
    platform::sound::UseManualSoundDevice(nullptr);
  }

  // Starts sound as the run function does and the streaming buffer as the
  // first race frame does.
  void StartSound(int rate = 48000, bool quadro = false) {
    OutputRate = rate;
    QuadroOut = quadro;
    ASSERT_TRUE(InitSound());
    ASSERT_TRUE(SoundEnable);
    streamStart = Frames();
    ASSERT_TRUE(StartSoundBuffer());
  }

  // One game frame: the device plays `frames`, the clock moves on, one pass.
  void Pass(uint32_t frames = 800, uint32_t ms = 17) {
    device.Advance(frames);
    clock.AdvanceMs(ms);
    MixSoundFrame();
  }

  std::string WriteSample(const std::string& name, const testsupport::WavFile& wav) {
    dir.Write(name, testsupport::BuildWav(wav));
    return name;
  }
  int32_t LoadMono(const std::string& name, std::vector<int16_t> samples, uint32_t rate, int32_t loop) {
    testsupport::WavFile w;
    w.rate = rate;
    w.samples = std::move(samples);
    return LoadSample(WriteSample(name, w).c_str(), loop);
  }

  uint32_t Channels() const { return device.Channels(); }
  size_t Frames() const { return device.Output().size() / (device.Channels() ? device.Channels() : 1); }
  int16_t Out(size_t frame, uint32_t channel) const { return device.Output()[frame * Channels() + channel]; }

  platform::sound::ManualSoundDevice device;
  testsupport::ScopedManualClock clock{1000};
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd{dir.path()};
  size_t streamStart = 0;  // output frame at which the streaming buffer started
};

}  // namespace audiotest
