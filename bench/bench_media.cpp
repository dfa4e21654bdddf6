// Music and video on the demo tree's machine set-up.
//
// BM_MusicStreamSecond: one second of a 44.1 kHz stereo track (Ogg Vorbis
// and WMA) streamed as the music thread does it: a refill every 50 ms behind
// a play cursor that moves on by 50 ms. Counter core_pct: the share of one
// core the decoding and streaming take while the music plays (goal: at most
// 2 %). Its reference in the same run, BM_MusicDecodeSecond, only decodes.
//
// BM_VideoPlayback: PlayVideo of a four-second 640 x 480, 25 fps WMV with
// sound on the OpenGL device (llvmpipe when there is no GPU), paced on the
// steady clock as the player sees it. Counters: shown and dropped pictures.
// BM_VideoFrameCost: the same video without waiting, so the cost of one
// picture (decode, conversion, upload, draw, present) shows against the
// 40 ms a picture may take (counter frame_ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "../tests/render/render_fixture.h"
#include "audio/mixer.h"
#include "audio/music_stream.h"
#include "audio/video.h"
#include "demo_bench_main.h"
#include "frame/settings.h"
#include "platform/clock.h"
#include "platform/media.h"
#include "platform/sound.h"
#include "render/renderer.h"
#include "writers/media_writer.h"

namespace {

using testsupport::MusicFormat;

testsupport::TempDir* g_Files = nullptr;

std::string Write(const std::string& name, const std::string& bytes) {
  g_Files->Write(name, bytes);
  return (*g_Files / name).string();
}

const std::string& Track(MusicFormat format) {
  static std::string ogg, wma;
  std::string& path = format == MusicFormat::kOgg ? ogg : wma;
  if (path.empty())
    path = Write(format == MusicFormat::kOgg ? "track.ogg" : "track.wma",
                 testsupport::EncodeTone(format, 30.0, 44100, 2, 330, 0.3));
  return path;
}

void BM_MusicDecodeSecond(benchmark::State& state) {
  const std::string& path = Track(MusicFormat(state.range(0)));
  platform::media::AudioDecoder decoder;
  uint8_t chunk[8192];
  uint32_t bytes = 0;
  for (auto _ : state) {
    if (!decoder.IsOpen()) decoder.Open(path);
    for (uint32_t got = 0; got < 44100u * 4;) {
      if (decoder.Read(chunk, sizeof chunk, &bytes) != platform::media::ReadResult::kData) {
        decoder.Open(path);
        continue;
      }
      got += bytes;
    }
  }
  state.counters["core_pct"] = benchmark::Counter(double(state.iterations()) / 100.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MusicDecodeSecond)
    ->Arg(int(MusicFormat::kOgg))
    ->Arg(int(MusicFormat::kWma))
    ->Unit(benchmark::kMillisecond);

void BM_MusicStreamSecond(benchmark::State& state) {
  platform::sound::ManualSoundDevice device;
  device.SetCapture(false);
  platform::sound::UseManualSoundDevice(&device);
  OutputRate = 44100;
  if (!InitSound()) {
    state.SkipWithError("no sound object");
    platform::sound::UseManualSoundDevice(nullptr);
    return;
  }
  MusicStream stream;
  auto open = [&] {
    stream.ReleaseStream();
    stream.fileName = Track(MusicFormat(state.range(0)));
    stream.OpenDecoder();
    stream.CreateBuffer();
    stream.writePosition = stream.lastPlayPosition = 0;
    stream.endCountdown = -1;
    stream.run = 1;
    stream.Refill();
    stream.buffer->Play(0, 0, platform::sound::DSBPLAY_LOOPING);
  };
  open();
  for (auto _ : state) {
    for (int step = 0; step < 20; ++step) {
      state.PauseTiming();
      device.Advance(2205);  // 50 ms of playing, not the stream's work
      state.ResumeTiming();
      stream.ApplyVolume(false);
      stream.Refill();
      if (!stream.run.load()) open();
    }
  }
  state.counters["core_pct"] = benchmark::Counter(double(state.iterations()) / 100.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  stream.ReleaseStream();
  ShutdownSound();
  platform::sound::UseManualSoundDevice(nullptr);
}
BENCHMARK(BM_MusicStreamSecond)
    ->Arg(int(MusicFormat::kOgg))
    ->Arg(int(MusicFormat::kWma))
    ->Unit(benchmark::kMillisecond);

const std::string& Video() {
  static std::string path;
  if (path.empty()) {
    testsupport::WmvClip clip;
    clip.width = 640;
    clip.height = 480;
    clip.fps = 25;
    clip.frames = 100;
    clip.soundRate = 44100;
    path = Write("Video.wmv", testsupport::EncodeWmv(clip));
  }
  return path;
}

// The renderer on the OpenGL device in a 1280 x 720 window, and sound.
bool StartDisplay(platform::sound::ManualSoundDevice* device) {
  ResetSettingsToProgramStart();
  g_Windowed = true;
  Xres = 1280;
  Yres = 720;
  if (!render_fixture::OpenMainWindowForGl("BenchMedia") || !InitRenderer()) return false;
  device->SetCapture(false);
  platform::sound::UseManualSoundDevice(device);
  OutputRate = 44100;
  return InitSound();
}

void StopDisplay() {
  ShutdownSound();
  platform::sound::UseManualSoundDevice(nullptr);
  ReleaseRenderer();
  render_fixture::CloseMainWindow();
}

void BM_VideoPlayback(benchmark::State& state) {
  platform::sound::ManualSoundDevice device;
  if (!StartDisplay(&device)) {
    state.SkipWithError("no OpenGL device");
    StopDisplay();
    return;
  }
  const std::string& path = Video();
  int shown = 0, dropped = 0;
  for (auto _ : state) {
    PlayVideo(path.c_str());
    shown += g_LastVideoStats.framesShown;
    dropped += g_LastVideoStats.framesDropped;
  }
  state.counters["shown"] = double(shown) / double(state.iterations());
  state.counters["dropped"] = double(dropped) / double(state.iterations());
  StopDisplay();
}
BENCHMARK(BM_VideoPlayback)->Iterations(2)->Unit(benchmark::kMillisecond);

// A clock that never waits: each picture follows the last at once.
class NoWaitClock : public platform::Clock {
 public:
  uint32_t Milliseconds() override { return uint32_t(us_ / 1000); }
  int64_t PerfCounter() override { return us_; }
  int64_t PerfFrequency() override { return 1000000; }
  void Sleep(uint32_t ms) override { us_ += int64_t(ms) * 1000; }

 private:
  int64_t us_ = 0;
};

void BM_VideoFrameCost(benchmark::State& state) {
  platform::sound::ManualSoundDevice device;
  if (!StartDisplay(&device)) {
    state.SkipWithError("no OpenGL device");
    StopDisplay();
    return;
  }
  const std::string& path = Video();
  NoWaitClock clock;
  platform::Clock* previous = &platform::GetClock();
  platform::SetClock(&clock);
  int frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    PlayVideo(path.c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames += g_LastVideoStats.framesShown;
  }
  platform::SetClock(previous);
  state.counters["frame_ms"] = frames ? 1000.0 * seconds / frames : 0.0;
  StopDisplay();
}
BENCHMARK(BM_VideoFrameCost)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunOnDemoTree(argc, argv, "bench_media", [](const testsupport::TempDir&) {
    testsupport::TempDir files;
    g_Files = &files;
    benchmark::RunSpecifiedBenchmarks();
    g_Files = nullptr;
  });
}
