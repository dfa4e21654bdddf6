#pragma once

// What the mixing pass (mix_pass.cpp) shares with its vector loops
// (mix_pass_avx2.cpp): the fixed-point helpers every loop uses, and the
// vector loops' entry point.

#include <cstdint>

#include "audio/mixer.h"

namespace mixpass {

// The helpers are kept to each file that includes them (an unnamed
// namespace): the vector loops' file is compiled for AVX2, and the linker
// must not pick its copy of a helper for the plain loops.
namespace {

// Per-frame increment of a ramp over `count` frames, truncated toward zero.
inline int32_t RampStep(int32_t target, int32_t current, int32_t count) {
  return int32_t((int64_t(target) - current) / count);
}

// `pos` brought into 0..end (end > 0): the remainder that is not negative.
inline int64_t WrapLoop(int64_t pos, int64_t end) {
  if (pos >= end) {
    pos -= end;
    if (pos >= end) pos %= end;
  } else if (pos < 0) {
    pos += end;
    if (pos < 0) {
      pos %= end;
      if (pos < 0) pos += end;
    }
  }
  return pos;
}

template <typename T>
struct SampleFormat;
template <>
struct SampleFormat<int16_t> {
  static constexpr int kShift = 12;
  static constexpr int kPlain = 1;
};
template <>
struct SampleFormat<int8_t> {
  static constexpr int kShift = 4;  // 8-bit samples count 256 times
  static constexpr int kPlain = 256;
};

// The sample value at 20.12 position p, interpolated between frame p >> 12
// and the next.
template <typename T>
inline int32_t SampleAt(const T* d, int64_t p) {
  const int64_t i = p >> 12;
  const int32_t f = int32_t(p & 4095);
  const int32_t a = d[i];
  return (a * 4096 + (int32_t(d[i + 1]) - a) * f) >> SampleFormat<T>::kShift;
}

// Starts of the ramps of a looping positional voice over a block of `count`
// frames, kept with more precision than the voice's own values: gains to
// 1/65536, delays to 2^-32 frame, the step to 1/4096 of its unit. Whole
// loops of delay make no difference once the read position is wrapped into
// the loop: they are taken off, so that a far voice wraps with one addition
// instead of a division per frame.
struct PreciseRamps {
  int64_t step, stepInc;
  int64_t gain[4], gainInc[4];
  int64_t delay[4], delayInc[4];
};
template <int CH>
inline PreciseRamps LoopRamps(const SoundVoice& v, int64_t end, int32_t count) {
  PreciseRamps r;
  r.step = int64_t(v.stepCurrent) * 4096 + 2048;
  r.stepInc = (int64_t(v.stepTarget) - v.stepCurrent) * 4096 / count;
  for (int c = 0; c < CH; ++c) {
    r.gain[c] = int64_t(v.gainCurrent[c]) * 65536 + 32768;
    r.gainInc[c] = (int64_t(v.gainTarget[c]) - v.gainCurrent[c]) * 65536 / count;
    r.delay[c] = int64_t(v.delayCurrent[c]) * 4294967296LL + 2147483648LL;
    r.delayInc[c] = (int64_t(v.delayTarget[c]) - v.delayCurrent[c]) * 4294967296LL / count;
    const int64_t least = v.delayCurrent[c] < v.delayTarget[c] ? v.delayCurrent[c] : v.delayTarget[c];
    if (least >= end) r.delay[c] -= (least / end) * end * 4294967296LL;
  }
  return r;
}

}  // namespace

// The vector loops (AVX2): mix voice `v` over `count` frames into `mix` of
// `channels` channels exactly as the plain loops do, and return true; or
// return false, having changed nothing, for a voice whose values lie outside
// what the vector arithmetic holds (then the plain loops mix it). Part of
// what they mix is held in 32-bit sums until FlushAvx2 adds it to `mix`: the
// pass calls it once after the last voice, with the same `mix` and
// `channels`.
bool MixVoiceAvx2(SoundVoice& v, int64_t* mix, int32_t count, int channels);
void FlushAvx2(int64_t* mix, int channels);

}  // namespace mixpass
