// The mixing pass on the manual device: gains, delays, pitch, echo, the
// write position and its lateness rule, and the fixed point through to the
// output.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "audio_fixture.h"

namespace audiotest {
namespace {

using testsupport::WavFile;

class MixPassTest : public AudioTest {
 protected:
  // First output frame at or after `from` whose channel is not silent.
  size_t Onset(size_t from, uint32_t channel, int threshold = 100) const {
    for (size_t f = from; f < Frames(); ++f)
      if (std::abs(Out(f, channel)) >= threshold) return f;
    return SIZE_MAX;
  }
  size_t OnsetAny(size_t from, int threshold = 100) const {
    size_t best = SIZE_MAX;
    for (uint32_t c = 0; c < Channels(); ++c) best = std::min(best, Onset(from, c, threshold));
    return best;
  }
};

TEST_F(MixPassTest, GainAtTheReferenceDistanceAhead) {
  StartSound();
  SetListener(0, 0, 0, kIdentity);
  const int32_t s = LoadMono("v.wav", std::vector<int16_t>(100, 1), 48000, 1);
  const int32_t v = PlaySample(s, kPlayLoop, kVoicePositional);
  SetVoiceVolume(v, 1.0f);
  SetVoiceRefDistance(v, 4.0f);
  SetVoicePosition(v, 0, 0, 10.0f);  // 2.5 x 4 ahead
  Pass();
  EXPECT_EQ(g_SoundVoices[v].gainTarget[0], 724);
  EXPECT_EQ(g_SoundVoices[v].gainTarget[1], 724);

  // Straight to the right: the right channel gets it all, the left a third.
  SetVoicePosition(v, 10.0f, 0, 0);
  Pass();
  EXPECT_NEAR(g_SoundVoices[v].gainTarget[1], 1024, 1);
  EXPECT_LE(g_SoundVoices[v].gainTarget[0], 1);
  // Overhead: every channel sqrt(0.33).
  SetVoicePosition(v, 0, 10.0f, 0);
  Pass();
  EXPECT_EQ(g_SoundVoices[v].gainTarget[0], int32_t(std::sqrt(0.33f) * 1024.0f));
  EXPECT_EQ(g_SoundVoices[v].gainTarget[1], g_SoundVoices[v].gainTarget[0]);
}

TEST_F(MixPassTest, FourChannelGainsFollowTheSpeakers) {
  StartSound(48000, true);
  SetListener(0, 0, 0, kIdentity);
  const int32_t v =
      PlaySample(LoadMono("v.wav", std::vector<int16_t>(100, 1), 48000, 1), kPlayLoop, kVoicePositional);
  SetVoiceVolume(v, 1.0f);
  SetVoiceRefDistance(v, 4.0f);
  SetVoicePosition(v, -10.0f, 0, -10.0f);  // rear left
  Pass();
  const int32_t* g = g_SoundVoices[v].gainTarget;
  EXPECT_GT(g[2], g[0]);
  EXPECT_GT(g[2], g[3]);
  EXPECT_LE(g[1], 1);

  const int32_t p = PlaySample(0, kPlayLoop, kVoicePanned);
  SetVoiceVolume(p, 1.0f);
  SetVoiceSpeakerPreset(p, 1);  // front right
  Pass();
  const int32_t* pg = g_SoundVoices[p].gainTarget;
  const float low = 1.0f - 0.66f;
  EXPECT_EQ(pg[0], int32_t(low * 4096.0f));
  EXPECT_EQ(pg[1], 4096);
  EXPECT_EQ(pg[2], int32_t(low * low * 4096.0f));
  EXPECT_EQ(pg[3], int32_t(low * 4096.0f));
}

class DelayTest : public MixPassTest {
 public:
  // Plays a one-shot positional click at `distance` ahead; the output frame
  // at which it is heard, counted from the pass that started it.
  size_t Heard(float distance, uint32_t rate) {
    ResetAudioGlobals();
    StartSound();
    SetListener(0, 0, 0, kIdentity);
    std::vector<int16_t> click(rate * 2, 0);
    click[100] = 30000;
    const std::string name = "click" + std::to_string(rate) + ".wav";
    const int32_t s = LoadMono(name, click, rate, 0);
    for (int i = 0; i < 5; ++i) Pass();
    const size_t start = Frames();
    const int32_t v = PlaySample(s, 0, kVoicePositional);
    SetVoiceVolume(v, 1.0f);
    SetVoiceRefDistance(v, 400.0f);
    SetVoicePosition(v, 0, 0, distance);
    for (int i = 0; i < 120; ++i) Pass();
    const size_t at = OnsetAny(start);
    return at == SIZE_MAX ? at : at - start;
  }
};

TEST_F(DelayTest, OneSecondAt344UnitsMeasuredInTheOutput) {
  // The ears are half a unit to each side.
  const double apart = (std::sqrt(354.0 * 354.0 + 0.25) - std::sqrt(10.0 * 10.0 + 0.25)) / 344.0;
  const size_t nearby = Heard(10.0f, 48000);
  const size_t far = Heard(354.0f, 48000);
  ASSERT_NE(nearby, SIZE_MAX);
  ASSERT_NE(far, SIZE_MAX);
  EXPECT_NEAR(double(far - nearby), apart * 48000.0, 1.5);
  // Recorded at half the output rate it is heard after half a second.
  const size_t nearHalf = Heard(10.0f, 24000);
  const size_t farHalf = Heard(354.0f, 24000);
  EXPECT_NEAR(double(farHalf - nearHalf), apart * 24000.0, 2.5);
}

TEST_F(MixPassTest, APitchChangeKeepsTheHeardPosition) {
  StartSound();
  SetListener(0, 0, 0, kIdentity);
  const int32_t v = PlaySample(LoadMono("v.wav", testsupport::SineSamples(48000, 200, 48000, 8000), 48000, 1),
                               kPlayLoop, kVoicePositional);
  SetVoiceVolume(v, 1.0f);
  SetVoiceRefDistance(v, 100.0f);
  SetVoicePosition(v, 0, 0, 50.0f);  // about 7000 frames of delay
  for (int i = 0; i < 4; ++i) Pass();
  const SoundVoice& r = g_SoundVoices[v];
  const int64_t before = r.position - r.delayCurrent[0];
  SetVoicePitch(v, 2.0f);
  Pass();
  const int64_t after = r.position - r.delayCurrent[0];
  // The step ramps from 1 to 2 over the 800 frames: about 1200 frames heard
  // further on, not a jump by the change of the delay (7000 frames).
  EXPECT_NEAR(double(after - before) / 4096.0, 1200.0, 4.0);
  EXPECT_EQ(r.delayCurrent[0], r.delayTarget[0]);
}

TEST_F(MixPassTest, AClickEchoesInvertedAfter5000And7000Frames) {
  StartSound();
  TunnelEcho = true;
  std::vector<int16_t> click(48000, 0);
  click[2000] = 16384;
  const int32_t v = PlaySample(LoadMono("c.wav", click, 48000, 1), kPlayLoop, kVoicePanned);
  SetVoiceVolume(v, 1.0f);
  for (int i = 0; i < 30; ++i) Pass();
  const size_t c = Onset(streamStart, 0);
  ASSERT_NE(c, SIZE_MAX);
  EXPECT_EQ(Out(c, 0), 16384);
  EXPECT_EQ(Out(c, 1), 16384);
  const int64_t a = int64_t(16384) * 4096 >> 4;
  EXPECT_EQ(Out(c + 5000, 0), int16_t((-6 * a) >> 12));
  EXPECT_EQ(Out(c + 5000, 1), int16_t((-4 * a) >> 12));
  EXPECT_EQ(Out(c + 7000, 0), int16_t((-7 * a) >> 12));
  EXPECT_EQ(Out(c + 7000, 1), int16_t((-8 * a) >> 12));
  EXPECT_EQ(Out(c + 6000, 0), 0);

  // Switched off, the line fills with silence and the echo dies away.
  TunnelEcho = false;
  g_SoundVoices[v].active = 0;
  for (int i = 0; i < 60; ++i) Pass();
  EXPECT_EQ(g_Mixer.echoLevel, 0);
  for (size_t f = Frames() - 2000; f < Frames(); ++f) ASSERT_EQ(Out(f, 0), 0);
}

TEST_F(MixPassTest, TwoLatePassesWithinTwoSecondsRaiseTheLatency) {
  StartSound();
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_EQ(g_Mixer.latency, 2048);
  EXPECT_EQ(g_Mixer.margin, 1024 + 32) << "the write cursor leads by one device period";

  // One stall of 300 ms: the pass is late, nothing more.
  Pass(14400, 300);
  EXPECT_EQ(g_Mixer.lateness, 2000);
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_EQ(g_Mixer.latency, 2048);
  // A second stall within two seconds, while the play cursor wraps to the
  // start of the ring.
  for (int i = 0; i < 40; ++i) Pass();
  const int32_t before = g_Mixer.lastPlayPosition;
  Pass(14400, 300);
  ASSERT_LT(g_Mixer.lastPlayPosition, before);
  Pass();
  EXPECT_EQ(g_Mixer.latency, 2048 + 1024);
  EXPECT_EQ(g_Mixer.lateness, 1000 - 17);

  // Stalls three seconds apart are forgiven.
  for (int i = 0; i < 200; ++i) Pass();
  Pass(14400, 300);
  for (int i = 0; i < 176; ++i) Pass();
  Pass(14400, 300);
  Pass();
  EXPECT_EQ(g_Mixer.latency, 2048 + 1024);
}

TEST_F(MixPassTest, ASineThroughTheWholePassEqualsTheReference) {
  StartSound();
  const uint32_t rate = 44100;
  const std::vector<int16_t> sine = testsupport::SineSamples(4410, 441, rate, 20000);
  const int32_t v = PlaySample(LoadMono("s.wav", sine, rate, 1), kPlayLoop, kVoicePanned);
  SetVoiceVolume(v, 0.7f);
  SetVoicePan(v, 0);
  for (int i = 0; i < 6; ++i) Pass();

  // The next pass's block, computed here from the voice as it stands.
  const SoundVoice& r = g_SoundVoices[v];
  const int64_t end = int64_t(sine.size()) * 4096;
  const int32_t step = int32_t(float(rate) / 48000.0f * 4096.0f);
  const int32_t gl = int32_t(1.0f * 1.0f * (0.7f * 4096.0f));
  const int32_t gr = int32_t(1.0f * (1.0f + -0.66f) * (0.7f * 4096.0f));
  ASSERT_EQ(r.stepCurrent, step);
  ASSERT_EQ(r.gainCurrent[0], gl);
  ASSERT_EQ(r.gainCurrent[1], gr);
  int64_t pos = r.position;
  const int32_t writeAt = g_Mixer.lastPlayPosition + g_Mixer.latency + g_Mixer.margin;
  std::vector<int16_t> expect;
  for (int j = 0; j < 800; ++j) {
    pos += step;
    if (pos >= end) pos -= end;
    const int64_t i = pos >> 12;
    const int32_t f = int32_t(pos & 4095);
    const int32_t a = sine[size_t(i)];
    const int32_t b = i + 1 < int64_t(sine.size()) ? sine[size_t(i + 1)] : sine[0];
    const int32_t s = (a * 4096 + (b - a) * f) >> 12;
    expect.push_back(int16_t(std::clamp<int64_t>((int64_t(s) * gl) >> 12, -32768, 32767)));
    expect.push_back(int16_t(std::clamp<int64_t>((int64_t(s) * gr) >> 12, -32768, 32767)));
  }
  Pass();
  device.Advance(8000);
  ASSERT_GE(Frames(), streamStart + size_t(writeAt) + 800);
  for (int j = 0; j < 800; ++j) {
    ASSERT_EQ(Out(streamStart + size_t(writeAt) + size_t(j), 0), expect[size_t(2 * j)]) << j;
    ASSERT_EQ(Out(streamStart + size_t(writeAt) + size_t(j), 1), expect[size_t(2 * j + 1)]) << j;
  }
}

TEST_F(MixPassTest, ManyFullScaleVoicesClipInsteadOfWrapping) {
  StartSound();
  const int32_t s = LoadMono("full.wav", std::vector<int16_t>(2000, 32767), 48000, 1);
  for (int i = 0; i < 24; ++i) SetVoiceVolume(PlaySample(s, kPlayLoop, kVoicePanned), 1.0f);
  for (int i = 0; i < 20; ++i) Pass();
  for (size_t f = Frames() - 4000; f < Frames(); ++f) {
    ASSERT_EQ(Out(f, 0), 32767) << f;
    ASSERT_EQ(Out(f, 1), 32767) << f;
  }
}

TEST_F(MixPassTest, ALoopShorterThanItsStepStaysInside) {
  StartSound();
  const int32_t v = PlaySample(LoadMono("tiny.wav", {100, 200, 300, 400}, 48000, 1), kPlayLoop, kVoicePanned);
  SetVoiceVolume(v, 1.0f);
  SetVoicePitch(v, 37.0f);
  const int32_t p = PlaySample(0, kPlayLoop, kVoicePositional);
  SetVoiceVolume(p, 1.0f);
  SetVoicePitch(p, 53.0f);
  SetListener(0, 0, 0, kIdentity);
  SetVoicePosition(p, 3, 0, 3);
  for (int i = 0; i < 10; ++i) {
    Pass();
    for (int32_t voice : {v, p}) {
      ASSERT_GE(g_SoundVoices[voice].position, 0);
      ASSERT_LT(g_SoundVoices[voice].position, 4 * 4096);
    }
  }
}

TEST_F(MixPassTest, AFarOneShotEndsPastTheEndPlusItsDelay) {
  StartSound();
  SetListener(0, 0, 0, kIdentity);
  const int32_t s = LoadMono("long.wav", std::vector<int16_t>(kMaxSampleFrames, 500), 48000, 0);
  const int32_t v = PlaySample(s, 0, kVoicePositional);
  SetVoiceVolume(v, 1.0f);
  SetVoiceRefDistance(v, 10000.0f);
  SetVoicePosition(v, 0, 0, 2000.0f);  // the delay is at its cap of 220500 frames
  Pass();
  Pass();
  SoundVoice& r = g_SoundVoices[v];
  ASSERT_EQ(r.delayCurrent[0], 903168000);
  // Late in its life: the position is beyond what 32 bits hold.
  const int64_t end = int64_t(kMaxSampleFrames) * 4096;
  r.position = end + 903168000 - 400 * 4096;
  EXPECT_GT(r.position, int64_t(INT32_MAX));
  Pass();
  EXPECT_EQ(r.active, 0);
}

class ResyncTest : public MixPassTest {
 protected:
  // Frames of the block after a camera cut of 100 units whose output rises
  // over the frame before (the sample is a rising ramp).
  int Rising(bool resync) {
    ResetAudioGlobals();
    StartSound();
    SetListener(0, 0, 0, kIdentity);
    std::vector<int16_t> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i * 8);
    const int32_t v =
        PlaySample(LoadMono("ramp.wav", ramp, 48000, 1), kPlayLoop | kPlayFollow, kVoicePositional);
    SetVoiceVolume(v, 100.0f);  // the gain stays at full over the cut
    SetVoiceRefDistance(v, 100.0f);
    SetVoicePosition(v, 0, 0, 10.0f);
    for (int i = 0; i < 3; ++i) Pass();
    SetListener(0, 0, -100.0f, kIdentity);
    SoundResyncFlag = resync;
    const int32_t writeAt = g_Mixer.lastPlayPosition + g_Mixer.latency + g_Mixer.margin;
    const size_t base = streamStart + size_t(writeAt);
    Pass();
    device.Advance(8000);
    int rising = 0;
    for (size_t f = base + 1; f < base + 800; ++f) rising += Out(f, 0) > Out(f - 1, 0);
    return rising;
  }
};

TEST_F(ResyncTest, TheResyncFlagLetsTheDelaysJump) {
  EXPECT_GT(Rising(true), 780);
  EXPECT_EQ(SoundResyncFlag, 0);
  // Without it the delays glide over the block and the ramp runs backwards.
  EXPECT_LT(Rising(false), 20);
}

// ---- Every mixing path, pinned ------------------------------------------------

// A fixed set of voices that goes through every path of the pass: panned
// loops (whole-frame and interpolated reads), panned and positional
// one-shots that end inside a block, positional loops near and far (delays of
// many whole loops), moving, turning and changing pitch every pass, 8- and
// 16-bit samples, a loop shorter than its step, a gain that ramps to a huge
// negative value, a resync, the echo and clipping; odd block lengths. The
// hash covers every output sample and the voices' positions.
class MixHashTest : public MixPassTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  static uint64_t Fnv(uint64_t h, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }
  static std::vector<int16_t> EightBit(std::vector<int16_t> s) {
    for (int16_t& x : s) x = int16_t(x & ~0xFF);
    return s;
  }
  int32_t Load8(const std::string& name, std::vector<int16_t> samples, uint32_t rate, int32_t loop) {
    testsupport::WavFile w;
    w.rate = rate;
    w.bits = 8;
    w.samples = std::move(samples);
    return LoadSample(WriteSample(name, w).c_str(), loop);
  }

  uint64_t MixAll(bool quadro) {
    StartSound(48000, quadro);
    SetListener(0, 0, 0, kIdentity);
    const int32_t sine = LoadMono("sine.wav", testsupport::SineSamples(22050, 110, 22050, 12000), 22050, 1);
    const int32_t noise = LoadMono("noise.wav", testsupport::NoiseSamples(9000, 7, 9000), 48000, 1);
    const int32_t noise8 = Load8("noise8.wav", EightBit(testsupport::NoiseSamples(5000, 3, 20000)), 11025, 1);
    const int32_t shot = LoadMono("shot.wav", testsupport::SineSamples(3000, 700, 44100, 20000), 44100, 0);
    const int32_t shot8 =
        Load8("shot8.wav", EightBit(testsupport::SineSamples(2500, 300, 22050, 25000)), 22050, 0);
    const int32_t tiny = LoadMono("tiny.wav", {100, -2000, 3000, 400, -50}, 48000, 1);
    const int32_t hum = LoadMono("hum.wav", testsupport::SineSamples(700, 60, 32000, 15000), 32000, 1);

    std::vector<int32_t> positional;
    auto panned = [&](int32_t sample, int32_t flags, float volume, int32_t preset, float pitch) {
      const int32_t v = PlaySample(sample, flags, kVoicePanned);
      SetVoiceVolume(v, volume);
      SetVoiceSpeakerPreset(v, preset);
      SetVoicePitch(v, pitch);
      return v;
    };
    auto placed = [&](int32_t sample, int32_t flags, float x, float y, float z, float ref, float pitch) {
      const int32_t v = PlaySample(sample, flags, kVoicePositional);
      SetVoiceVolume(v, 1.0f);
      SetVoiceRefDistance(v, ref);
      SetVoicePosition(v, x, y, z);
      SetVoicePitch(v, pitch);
      positional.push_back(v);
      return v;
    };
    const int32_t plain = panned(noise, kPlayLoop, 0.6f, 0, 1.0f);
    panned(sine, kPlayLoop, 0.8f, 3, 1.1f);
    panned(noise8, kPlayLoop, 0.7f, 1, 0.9f);
    panned(tiny, kPlayLoop, 0.5f, 2, 37.0f);
    for (int i = 0; i < 6; ++i) placed(sine, kPlayLoop, 20.0f * float(i) - 50.0f, 1.0f, 15.0f, 20.0f, 0.8f);
    placed(hum, kPlayLoop, 900.0f, 0, 300.0f, 5000.0f, 1.0f);  // delay of many whole loops
    placed(noise8, kPlayLoop, 0, 30.0f, 0, 10.0f, 1.2f);       // overhead
    placed(tiny, kPlayLoop, 3.0f, 0, -3.0f, 10.0f, 53.0f);
    const int32_t wild = placed(noise, kPlayLoop, -8.0f, 0, 4.0f, 10.0f, 1.0f);

    uint64_t h = 14695981039346656037ull;
    const uint32_t blocks[] = {800, 735, 1024, 1, 803, 17, 800, 2400};
    for (int pass = 0; pass < 64; ++pass) {
      const float a = 0.11f * float(pass);
      for (size_t k = 0; k < positional.size(); ++k) {
        const int32_t v = positional[k];
        if (!g_SoundVoices[v].active) continue;
        const float b = a + float(k);
        SoundVoice& r = g_SoundVoices[v];
        SetVoicePitch(v, 0.7f + 0.5f * std::fabs(std::sin(b)) + (r.sample == tiny ? 40.0f : 0.0f));
        SetVoicePosition(v, r.x + 3.0f * std::cos(b), r.y, r.z + 2.5f * std::sin(1.3f * b));
      }
      const float turn[9] = {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)};
      SetListener(0.5f * float(pass), 0, 0, turn);
      if (pass == 5) SetVoicePitch(plain, 1.25f);
      if (pass == 9) SetVoicePitch(plain, 1.0f);
      if (pass % 16 == 3) {
        placed(shot, 0, 10.0f, 0, 40.0f + float(pass), 30.0f, 1.0f);
        panned(shot, 0, 0.9f, pass & 3, 1.3f);
        placed(shot8, 0, -20.0f, 2.0f, -30.0f, 30.0f, 0.9f);
      }
      if (pass == 20) SetVoiceVolume(wild, -1.0e6f);
      if (pass == 22) SetVoiceVolume(wild, 1.0f);
      if (pass == 30) {
        SetListener(200.0f, 0, 50.0f, kIdentity);
        SoundResyncFlag = 1;
      }
      if (pass == 12) TunnelEcho = true;
      if (pass == 40) TunnelEcho = false;
      if (pass == 44) {
        for (int i = 0; i < 20; ++i) {
          const int32_t v = PlaySample(noise, kPlayLoop, kVoicePanned);
          SetVoiceVolume(v, 1.0f);
        }
      }
      Pass(blocks[pass % 8], 17);
      for (const SoundVoice& v : g_SoundVoices) {
        h = Fnv(h, &v.active, sizeof v.active);
        h = Fnv(h, &v.position, sizeof v.position);
      }
    }
    device.Advance(8000);
    return Fnv(h, device.Output().data(), device.Output().size() * sizeof(int16_t));
  }
};

// The plain loops, and the vector loops where the processor has them, give
// the same samples.
TEST_P(MixHashTest, EveryPathGivesThePinnedSamples) {
  const auto [quadro, vector] = GetParam();
  if (vector && !__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  const bool was = MixerVectorPaths;
  MixerVectorPaths = vector;
  const uint64_t hash = MixAll(quadro);
  MixerVectorPaths = was;
  EXPECT_EQ(hash, quadro ? 0xb99650a3bf07ce25ull : 0xf44d42dc86df4632ull) << std::hex << hash;
}

INSTANTIATE_TEST_SUITE_P(Paths, MixHashTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Four" : "Two") +
                                  (std::get<1>(info.param) ? "Vector" : "Plain");
                         });

}  // namespace
}  // namespace audiotest
