// The mixing pass against OpenAL Soft's software mixer and a plain float
// mix, side by side: one second of 48 kHz output in passes of 800 frames.
//
// BM_MixSoundFrame: 48 positional voices whose pitch and position change
// every pass (so every voice is re-evaluated and ramps every block), the
// fixed-point pass of the game, stereo (arg 2) or four channels (arg 4).
// The device's playing of the streaming buffer is not timed; the time is
// the thread's CPU time.
//
// BM_OpenAlSoftMix: the same voices, pitches and places through OpenAL
// Soft's loopback device (linear resampler, HRTF off). BM_MixVsOpenAlSoft
// runs both a second at a time in turn and prints ours_ms, openal_ms and
// their ratio (ours / OpenAL Soft's), with the mixer's vector loops and
// without them.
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
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstring>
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
#include "writers/wav_writer.h"

namespace {

constexpr int kVoices = 48;
constexpr int kPassFrames = 800;
constexpr int kPasses = 60;  // one second at 48 kHz

// CPU seconds of this thread (the budget is CPU time on one core; on a
// busy machine wall time also counts the time others ran).
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Pitch and place of voice `i` at pass `pass`, the same for both mixers.
struct VoiceMove {
  float pitch, x, y, z;
};
VoiceMove MoveOf(int i, int pass) {
  const float a = 0.05f * float(pass) + float(i);
  return {0.8f + 0.4f * std::sin(a), 30.0f * std::cos(a), 2.0f, 30.0f * std::sin(a) + float(i)};
}

std::vector<int16_t> EngineSamples() {
  return testsupport::SineSamples(22050, 110, 22050, 12000);
}

// Sound started on the manual device (not capturing) and clock, as the run
// function and the first race frame start it; false when it cannot start.
bool StartManualSound(platform::sound::ManualSoundDevice& device, platform::ManualClock& clock, bool quadro) {
  device.SetCapture(false);
  platform::sound::UseManualSoundDevice(&device);
  platform::SetClock(&clock);
  ResetSettingsToProgramStart();
  QuadroOut = quadro;
  if (!InitSound()) return false;
  StartSoundBuffer();
  return true;
}

// The game's mixer with 48 positional voices on the manual device.
struct OurMixer {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd{dir.path()};
  platform::sound::ManualSoundDevice device;
  platform::ManualClock clock{1000};
  int voices[kVoices] = {};
  int pass = 0;

  bool Start(bool quadro) {
    dir.Write("engine.wav", testsupport::BuildWav([] {
                testsupport::WavFile w;
                w.rate = 22050;
                w.samples = EngineSamples();
                return w;
              }()));
    if (!StartManualSound(device, clock, quadro)) return false;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    SetListener(0, 0, 0, identity);
    const int32_t sample = LoadSample("engine.wav", 1);
    for (int i = 0; i < kVoices; ++i) {
      voices[i] = PlaySample(sample, kPlayLoop | kPlayFollow, kVoicePositional);
      SetVoiceVolume(voices[i], 1.0f);
      SetVoiceRefDistance(voices[i], 20.0f);
    }
    return true;
  }
  // One second of output; the thread's CPU seconds it took.
  double Second() {
    double seconds = 0;
    for (int p = 0; p < kPasses; ++p, ++pass) {
      device.Advance(kPassFrames);
      clock.AdvanceMs(17);
      const double t0 = ThreadSeconds();
      for (int i = 0; i < kVoices; ++i) {
        const VoiceMove m = MoveOf(i, pass);
        SetVoicePitch(voices[i], m.pitch);
        SetVoicePosition(voices[i], m.x, m.y, m.z);
      }
      MixSoundFrame();
      seconds += ThreadSeconds() - t0;
    }
    return seconds;
  }
  void Stop() {
    ShutdownSound();
    platform::SetClock(nullptr);
    platform::sound::UseManualSoundDevice(nullptr);
  }
};

// The same work for OpenAL Soft's software mixer: its loopback device at
// 48 kHz, 16-bit, two or four channels, HRTF and the output limiter off,
// the linear resampler on every source; 48 looping mono sources whose pitch
// and position change every pass.
struct OpenAlMixer {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint buffer = 0;
  ALuint sources[kVoices] = {};
  std::vector<int16_t> out;
  int pass = 0;

  bool Start(bool quadro) {
    device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device) return false;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 quadro ? ALC_QUAD_SOFT : ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 48000,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 ALC_MONO_SOURCES,
                                 kVoices,
                                 0};
    if (!alcIsRenderFormatSupportedSOFT(device, 48000, quadro ? ALC_QUAD_SOFT : ALC_STEREO_SOFT,
                                        ALC_SHORT_SOFT))
      return false;
    context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) return false;
    ALint linear = -1;
    if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
      const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
      for (ALint i = 0; i < count; ++i)
        if (std::strstr(alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i), "Linear")) linear = i;
    }
    if (linear < 0) return false;
    const std::vector<int16_t> samples = EngineSamples();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * sizeof(int16_t)), 22050);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alListener3f(AL_POSITION, 0, 0, 0);
    alGenSources(kVoices, sources);
    for (ALuint s : sources) {
      alSourcei(s, AL_BUFFER, ALint(buffer));
      alSourcei(s, AL_LOOPING, AL_TRUE);
      alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, linear);
      alSourcef(s, AL_REFERENCE_DISTANCE, 50.0f);
      alSourcef(s, AL_GAIN, 1.0f);
      alSourcePlay(s);
    }
    out.resize(size_t(kPassFrames) * (quadro ? 4 : 2));
    return alGetError() == AL_NO_ERROR;
  }
  double Second() {
    double seconds = 0;
    for (int p = 0; p < kPasses; ++p, ++pass) {
      const double t0 = ThreadSeconds();
      for (int i = 0; i < kVoices; ++i) {
        const VoiceMove m = MoveOf(i, pass);
        alSourcef(sources[i], AL_PITCH, m.pitch);
        alSource3f(sources[i], AL_POSITION, m.x, m.y, m.z);
      }
      alcRenderSamplesSOFT(device, out.data(), kPassFrames);
      seconds += ThreadSeconds() - t0;
      benchmark::DoNotOptimize(out.data());
    }
    return seconds;
  }
  void Stop() {
    if (context) {
      alDeleteSources(kVoices, sources);
      alDeleteBuffers(1, &buffer);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
};

void BM_MixSoundFrame(benchmark::State& state) {
  OurMixer m;
  if (!m.Start(state.range(0) == 4)) {
    state.SkipWithError("no sound");
    return;
  }
  for (auto _ : state) state.SetIterationTime(m.Second());
  state.counters["voices_mixed"] = g_Mixer.voicesMixed;
  m.Stop();
}
BENCHMARK(BM_MixSoundFrame)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenAlSoftMix(benchmark::State& state) {
  OpenAlMixer m;
  if (!m.Start(state.range(0) == 4)) {
    state.SkipWithError("no OpenAL Soft loopback device with the linear resampler");
    m.Stop();
    return;
  }
  for (auto _ : state) state.SetIterationTime(m.Second());
  m.Stop();
}
BENCHMARK(BM_OpenAlSoftMix)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both, second for second in turn, so that the machine's load falls on both
// alike: ratio = ours / OpenAL Soft's CPU time.
void BM_MixVsOpenAlSoft(benchmark::State& state) {
  const bool quadro = state.range(0) == 4;
  const bool was = MixerVectorPaths;
  MixerVectorPaths = was && state.range(1) != 0;
  OurMixer ours;
  OpenAlMixer reference;
  if (!ours.Start(quadro) || !reference.Start(quadro)) {
    state.SkipWithError("a mixer did not start");
    reference.Stop();
    ours.Stop();
    MixerVectorPaths = was;
    return;
  }
  double a = 0, b = 0;
  for (auto _ : state) {
    const double x = ours.Second();
    const double y = reference.Second();
    a += x;
    b += y;
    state.SetIterationTime(x + y);
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = 1000.0 * a / n;
  state.counters["openal_ms"] = 1000.0 * b / n;
  state.counters["ratio"] = b > 0 ? a / b : 0.0;
  state.counters["vector"] = MixerVectorPaths;
  reference.Stop();
  ours.Stop();
  MixerVectorPaths = was;
}
// Channels; the vector loops on (1, where the processor has them) or off.
BENCHMARK(BM_MixVsOpenAlSoft)
    ->Args({2, 1})
    ->Args({4, 1})
    ->Args({2, 0})
    ->Args({4, 0})
    ->ArgNames({"channels", "vector"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
    if (!StartManualSound(device, clock, quadro)) return false;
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
