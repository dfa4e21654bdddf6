// The mixing pass against a plain float mix, side by side: one second of
// 48 kHz output in passes of 800 frames.
//
// BM_MixSoundFrame: 48 positional voices whose pitch and position change
// every pass (so every voice is re-evaluated and ramps every block), the
// fixed-point pass of the game, stereo (arg 2) or four channels (arg 4).
// The device's playing of the streaming buffer is not timed.
//
// BM_RaceSound: the race's own voice load, made by the race sound code from
// the demo tree's samples: eight cars (the player's six engine layers with
// wind, load, intake and rolling noise, seven opponents' single engines,
// three of the cars squealing), the scenario's ambient loop and bird, and
// eight traffic engines; every pass the cars' revs and places change and
// UpdateRaceSound sets the voices and mixes. Stereo or four channels; the
// time is the thread's CPU time.
//
// BM_UpdateRaceSound: the same, per frame, without output to mix: what the
// update of eight cars costs the frame (the voices' 3D evaluation included).
// Its reference BM_VoiceSetters sets volume, pitch and position of as many
// voices through the mixer's setters, and nothing else.
//
// BM_PlainFloatMix: the same amount of mixing as a plain float loop: linear
// interpolation, a gain per channel, 16-bit output (48 voices, or as many
// as the race's load).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "audio/mixer.h"
#include "audio/race_sounds.h"
#include "audio/scenario_sounds.h"
#include "audio/volumes.h"
#include "cars/car_record.h"
#include "frame/settings.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/sound.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/race_sound_samples.h"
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

// ---- The race's voice load --------------------------------------------------

constexpr int kRaceCars = 8;
constexpr int kTrafficVoices = 8;

struct RaceSoundBench {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd{dir.path()};
  platform::sound::ManualSoundDevice device;
  platform::ManualClock clock{1000};
  AmbientSoundPoint ambient[2] = {};
  int32_t traffic[kTrafficVoices] = {};
  int pass = 0;

  // False when sound cannot start.
  bool Start(bool quadro) {
    for (const auto& files : {testsupport::DemoRaceSamples(), testsupport::DemoEngineSamples(),
                              testsupport::DemoScenarioSamples()})
      for (const auto& f : files) dir.Write(f.path, f.bytes);
    device.SetCapture(false);
    platform::sound::UseManualSoundDevice(&device);
    platform::SetClock(&clock);
    ResetSettingsToProgramStart();
    QuadroOut = quadro;
    if (!InitSound()) return false;
    StartSoundBuffer();
    InitCarArray();
    RaceInfo = RaceInfoRecord{};
    ViewCount = 1;
    CurrentView = &Views[0];
    testsupport::LoadRaceSoundSamples();
    CarCount = kRaceCars;
    PlayerCarIndex = ViewedCarIndex = 0;
    for (int32_t i = 0; i < kRaceCars; ++i) {
      testsupport::SoundCar(i, 1 + i % 2, 7000.0f);
      AutoStruct& car = CarArray[i];
      car.State.Speed = 25.0f;
      for (int w = 0; w < 4; ++w) {
        car.Wheels[w].load = 3600;
        car.State.WheelSkid[w] = i < 3 ? 0.8f : 0.0f;  // three cars slide
      }
      LoadCarEngineSounds(&car);
    }
    for (int32_t i = 0; i < kRaceCars; ++i) StartCarEngineVoices(&CarArray[i]);
    // The scenario's generator loop and its bird, near the cars.
    for (AmbientSoundPoint& a : ambient) {
      a.volume = a.pitch = 100;
      a.range = 100;
      a.sampleSlot = a.voiceSlot = -1;
    }
    std::snprintf(ambient[0].soundName, sizeof ambient[0].soundName, "Generator");
    std::snprintf(ambient[1].soundName, sizeof ambient[1].soundName, "Vogel");
    ambient[1].flags = kAmbientRepeated | kAmbientRandomPitch;
    ambient[1].repeatMin = 5;
    ambient[1].repeatMax = 10;
    AmbientSoundPoints = ambient;
    AmbientSoundPointCount = 2;
    LoadAmbientSounds();
    // Eight traffic cars' engines, as the traffic sound sets them.
    const int32_t engine = LoadSample("Motoren2\\m_ms_2_4000.wav", 1);
    for (int32_t& v : traffic) {
      v = PlaySample(engine, kPlayLoop, kVoicePositional);
      SetVoiceRefDistance(v, 37.5f);
      SetVoiceVolume(v, EffectsVolume * 0.4f);
    }
    FrameTime = 1.0f / 60.0f;
    return true;
  }
  // The cars' revs and places, and the traffic, move on.
  void Move() {
    ++pass;
    for (int32_t i = 0; i < kRaceCars; ++i) {
      AutoStruct& car = CarArray[i];
      const float a = 0.05f * float(pass) + float(i);
      car.Drive.EngineRpm = 4000.0f + 2500.0f * std::sin(a);
      car.Throttle = std::sin(a) > 0.0f ? 1.0f : 0.0f;
      car.Drive.EffThrottle = car.Throttle;
      car.Pos[0] = 300.0f * std::cos(a * 0.3f) + 40.0f * float(i);
      car.Pos[2] = 300.0f * std::sin(a * 0.3f);
    }
    for (int i = 0; i < kTrafficVoices; ++i) {
      const float a = 0.02f * float(pass) + float(i);
      SetVoicePosition(traffic[i], 60.0f * std::cos(a), 0.5f, 60.0f * std::sin(a));
      SetVoicePitch(traffic[i], 0.8f + 0.3f * std::sin(3.0f * a));
    }
  }
  void Stop() {
    AmbientSoundPoints = nullptr;
    AmbientSoundPointCount = 0;
    CarCount = 0;
    ClearRaceSoundSamples();
    ShutdownSound();
    FreeCarArray();
    platform::SetClock(nullptr);
    platform::sound::UseManualSoundDevice(nullptr);
  }
};

// CPU seconds of this thread (the budget is CPU time on one core; on a
// busy machine wall time also counts the time others ran).
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_RaceSound(benchmark::State& state) {
  RaceSoundBench b;
  if (!b.Start(state.range(0) == 4)) {
    state.SkipWithError("no sound");
    return;
  }
  for (auto _ : state) {
    double seconds = 0;
    for (int p = 0; p < kPasses; ++p) {
      b.device.Advance(kPassFrames);
      b.clock.AdvanceMs(17);
      b.Move();
      const double t0 = ThreadSeconds();
      UpdateRaceSound();
      seconds += ThreadSeconds() - t0;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["voices_mixed"] = g_Mixer.voicesMixed;
  b.Stop();
}
BENCHMARK(BM_RaceSound)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UpdateRaceSound(benchmark::State& state) {
  RaceSoundBench b;
  if (!b.Start(false)) {
    state.SkipWithError("no sound");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.Move();
    // Now and then a second's output, so that single shots end as in a race.
    if (++frame % 60 == 0) {
      b.device.Advance(48000);
      b.clock.AdvanceMs(1000);
      MixSoundFrame();
    }
    state.ResumeTiming();
    UpdateRaceSound();  // the device has not moved: nothing to mix
  }
  state.counters["voices_active"] = g_Mixer.voicesActive;
  b.Stop();
}
BENCHMARK(BM_UpdateRaceSound)->Unit(benchmark::kMicrosecond);

// The least an update of as many voices can cost: volume, pitch and
// position of each through the setters.
void BM_VoiceSetters(benchmark::State& state) {
  RaceSoundBench b;
  if (!b.Start(false)) {
    state.SkipWithError("no sound");
    return;
  }
  int32_t voices = 0;
  for (const SoundVoice& v : g_SoundVoices) voices += v.active;
  float a = 0;
  for (auto _ : state) {
    a += 0.01f;
    for (int32_t v = 0; v < voices; ++v) {
      SetVoiceVolume(v, 0.5f + 0.1f * std::sin(a + float(v)));
      SetVoicePitch(v, 1.0f + 0.1f * std::cos(a + float(v)));
      SetVoicePosition(v, a, 1.0f, float(v));
    }
    benchmark::ClobberMemory();
  }
  state.counters["voices"] = voices;
  b.Stop();
}
BENCHMARK(BM_VoiceSetters)->Unit(benchmark::kMicrosecond);

void BM_PlainFloatMix(benchmark::State& state) {
  const int channels = int(state.range(0));
  const int voices = int(state.range(1));
  std::vector<float> sample(22050);
  for (size_t i = 0; i < sample.size(); ++i)
    sample[i] = 12000.0f * std::sin(2.0f * 3.14159265f * 110.0f * i / 22050);
  sample.push_back(sample[0]);
  const double length = double(sample.size() - 1);
  std::vector<double> position(voices, 0.0);
  std::vector<float> mix(size_t(kPassFrames) * channels);
  std::vector<int16_t> out(size_t(kPassFrames) * channels);
  int pass = 0;
  for (auto _ : state) {
    for (int p = 0; p < kPasses; ++p, ++pass) {
      std::fill(mix.begin(), mix.end(), 0.0f);
      for (int v = 0; v < voices; ++v) {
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
// 48 voices, and about as many as the race's load mixes.
BENCHMARK(BM_PlainFloatMix)
    ->Args({2, 48})
    ->Args({4, 48})
    ->Args({2, 30})
    ->Args({4, 30})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::TuneAllocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
