// The mixing pass against a plain float mix, side by side: one second of
// 48 kHz output in passes of 800 frames, 48 looping voices.
//
// BM_MixSoundFrame: 48 positional voices whose pitch and position change
// every pass (so every voice is re-evaluated and ramps every block), the
// fixed-point pass of the game, stereo (arg 2) or four channels (arg 4).
// The device's playing of the streaming buffer is not timed.
//
// BM_PlainFloatMix: the same amount of work as a plain float loop: linear
// interpolation, a gain per channel, 16-bit output.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "audio/mixer.h"
#include "frame/settings.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/sound.h"
#include "support/temp_dir.h"
#include "support/writers/wav_writer.h"

namespace {

constexpr int kVoices = 48;
constexpr int kPassFrames = 800;
constexpr int kPasses = 60;  // one second at 48 kHz

void BM_MixSoundFrame(benchmark::State& state) {
  const bool quadro = state.range(0) == 4;
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  dir.Write("engine.wav", testsupport::BuildWav([] {
              testsupport::WavFile w;
              w.rate = 22050;
              w.samples = testsupport::SineSamples(22050, 110, 22050, 12000);
              return w;
            }()));
  platform::sound::ManualSoundDevice device;
  device.SetCapture(false);
  platform::sound::UseManualSoundDevice(&device);
  platform::ManualClock clock(1000);
  platform::SetClock(&clock);
  ResetSettingsToProgramStart();
  QuadroOut = quadro;
  if (!InitSound()) {
    state.SkipWithError("no sound");
    return;
  }
  StartSoundBuffer();
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  SetListener(0, 0, 0, identity);
  const int32_t sample = LoadSample("engine.wav", 1);
  int voices[kVoices];
  for (int i = 0; i < kVoices; ++i) {
    voices[i] = PlaySample(sample, kPlayLoop | kPlayFollow, kVoicePositional);
    SetVoiceVolume(voices[i], 1.0f);
    SetVoiceRefDistance(voices[i], 20.0f);
  }
  int pass = 0;
  for (auto _ : state) {
    double seconds = 0;
    for (int p = 0; p < kPasses; ++p, ++pass) {
      device.Advance(kPassFrames);
      clock.AdvanceMs(17);
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kVoices; ++i) {
        const float a = 0.05f * float(pass) + float(i);
        SetVoicePitch(voices[i], 0.8f + 0.4f * std::sin(a));
        SetVoicePosition(voices[i], 30.0f * std::cos(a), 2.0f, 30.0f * std::sin(a) + float(i));
      }
      MixSoundFrame();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetIterationTime(seconds);
  }
  state.counters["voices_mixed"] = g_Mixer.voicesMixed;
  ShutdownSound();
  platform::SetClock(nullptr);
  platform::sound::UseManualSoundDevice(nullptr);
}
BENCHMARK(BM_MixSoundFrame)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainFloatMix(benchmark::State& state) {
  const int channels = int(state.range(0));
  std::vector<float> sample(22050);
  for (size_t i = 0; i < sample.size(); ++i)
    sample[i] = 12000.0f * std::sin(2.0f * 3.14159265f * 110.0f * i / 22050);
  sample.push_back(sample[0]);
  const double length = double(sample.size() - 1);
  std::vector<double> position(kVoices, 0.0);
  std::vector<float> mix(size_t(kPassFrames) * channels);
  std::vector<int16_t> out(size_t(kPassFrames) * channels);
  int pass = 0;
  for (auto _ : state) {
    for (int p = 0; p < kPasses; ++p, ++pass) {
      std::fill(mix.begin(), mix.end(), 0.0f);
      for (int v = 0; v < kVoices; ++v) {
        const float a = 0.05f * float(pass) + float(v);
        const double step = 22050.0 / 48000.0 * (0.8 + 0.4 * std::sin(a));
        float gain[4];
        for (int c = 0; c < channels; ++c) gain[c] = 0.25f + 0.1f * float(c) * std::cos(a);
        double pos = position[size_t(v)];
        float* m = mix.data();
        for (int f = 0; f < kPassFrames; ++f, m += channels) {
          pos += step;
          if (pos >= length) pos -= length;
          const size_t i = size_t(pos);
          const float t = float(pos - double(i));
          const float s = sample[i] + (sample[i + 1] - sample[i]) * t;
          for (int c = 0; c < channels; ++c) m[c] += s * gain[c];
        }
        position[size_t(v)] = pos;
      }
      for (size_t i = 0; i < mix.size(); ++i)
        out[i] = int16_t(std::fmax(-32768.0f, std::fmin(32767.0f, mix[i])));
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(BM_PlainFloatMix)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
