// End to end on SDL's "disk" audio driver: the game opens the device, mixes
// a demo sample in 3D on the main thread while SDL's audio thread plays the
// streaming buffer, and the sample is in the captured file. Under the thread
// sanitizer this is also the check that the audio callback and the main
// thread share only the buffer's bytes and atomics.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "audio_fixture.h"
#include "support/watchdog.h"

namespace audiotest {
namespace {

TEST(SdlDiskAudio, ADemoSampleMixedIn3DIsInTheCapturedFile) {
  ResetSettingsToProgramStart();
  ResetAudioGlobals();
  testsupport::TempDir dir;
  for (const auto& f : testsupport::DemoRaceSamples()) dir.Write(f.path, f.bytes);
  const std::string raw = (dir / "out.raw").string();
  testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  testsupport::ScopedEnv file("SDL_DISKAUDIOFILE", raw.c_str());
  testsupport::ScopedEnv delay("SDL_DISKAUDIODELAY", nullptr);  // played in real time, as a sound card would
  testsupport::ScopedCurrentDir cwd(dir.path());
  platform::sound::UseManualSoundDevice(nullptr);
  platform::sound::SetSdlAudioPeriodFrames(512);

  OutputRate = 48000;
  ASSERT_TRUE(InitSound());
  ASSERT_TRUE(SoundEnable);
  const int32_t siren = LoadSample("Sounds\\Sirene.wav", 1);
  ASSERT_GE(siren, 0);
  SetListener(0, 0, 0, kIdentity);
  ASSERT_TRUE(StartSoundBuffer());
  const int32_t v = PlaySample(siren, kPlayLoop, kVoicePositional);
  SetVoiceVolume(v, 1.0f);
  SetVoiceRefDistance(v, 10.0f);
  SetVoicePosition(v, 20.0f, 0, 0);  // to the right

  // The main loop's passes until the device has played 0.75 s, however
  // long the machine keeps SDL's thread waiting; a watchdog ends a wait for
  // a device that never plays.
  uint32_t last = 0;
  uint64_t played = 0;
  testsupport::Watchdog watchdog("SDL's disk device to play 0.75 s");
  while (played < 36000) {
    MixSoundFrame();
    uint32_t play = 0;
    g_SoundStreamBuffer->GetCurrentPosition(&play, nullptr);
    played += ((play + g_SoundStreamBuffer->Bytes() - last) % g_SoundStreamBuffer->Bytes()) / 4;
    last = play;
    std::this_thread::yield();
  }
  ShutdownSound();
  platform::sound::SetSdlAudioPeriodFrames(0);
  ASSERT_GE(played, 36000u);

  std::ifstream in(raw, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 36000u * 4);
  std::vector<int16_t> frames(bytes.size() / 2);
  std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
  double left = 0;
  double right = 0;
  size_t crossings = 0;
  size_t heard = 0;
  for (size_t i = 0; i + 1 < frames.size() / 2; ++i) {
    const int16_t l = frames[2 * i];
    const int16_t r = frames[2 * i + 1];
    left += double(l) * l;
    right += double(r) * r;
    if (r != 0) ++heard;
    if ((r < 0) != (frames[2 * i + 3] < 0) && r != 0) ++crossings;
  }
  ASSERT_GT(heard, 12000u) << "the siren is in the file";
  EXPECT_GT(std::sqrt(right / double(heard)), 1000.0);
  EXPECT_GT(right, 20.0 * left) << "it is heard from the right";
  // 660 Hz: two zero crossings a cycle.
  EXPECT_NEAR(double(crossings) / (double(heard) / 48000.0), 1320.0, 130.0);
}

}  // namespace
}  // namespace audiotest
