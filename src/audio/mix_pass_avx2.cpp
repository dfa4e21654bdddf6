// The mixing pass's vector loops, eight output frames at a time with AVX2.
// This file is compiled for AVX2 and runs only where the processor has it
// (MixerVectorPaths).
//
// Each loop does the arithmetic of the plain loops in mix_pass.cpp, in the
// same integers, in two stages: first the voice's read position at every
// frame of the block (a running sum with its wraps and stops, one frame after
// the other), then, eight frames at a time, the interpolated sample at each
// channel's delay, its gain and the sum into the mixing buffer. Where a
// voice's gains, delays or positions could leave the 32-bit lanes the loop
// declines and the plain loop mixes the voice; the last frames of a block
// that do not fill eight go through the same arithmetic one at a time.
//
// Channels whose delays are the same over the whole block read the same
// samples: a voice straight ahead (or behind) is interpolated once for both
// ears.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "audio/mix_internal.h"

namespace mixpass {
namespace {

using V = __m256i;

// Read positions of the frames of a block (20.12, within the sample).
alignas(32) int32_t g_Positions[kMixFrames + 8];

// Gains ramp in 32-bit lanes and multiply samples of up to 16 bits.
constexpr int64_t kMaxGain = 16384;
// Delays and positions stay within 30 bits.
constexpr int64_t kMaxDelay = int64_t(1) << 30;

inline bool GainFits(int32_t g) {
  return g >= 0 && g <= kMaxGain;
}

// 0, 1, ..., 7 times x.
inline V Ramp8(int32_t start, int32_t inc) {
  return _mm256_add_epi32(
      _mm256_set1_epi32(start),
      _mm256_mullo_epi32(_mm256_set1_epi32(inc), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

// The samples at eight 20.12 positions within the sample (p >= 0): frame
// p >> 12 and the next, interpolated, as SampleAt. The pad frame after the
// last and the allocation's slack make the 32-bit reads safe.
template <typename T>
inline V SamplesAt(const T* d, V p) {
  const V i = _mm256_srli_epi32(p, 12);
  const V f = _mm256_and_si256(p, _mm256_set1_epi32(4095));
  V a, b;
  if constexpr (sizeof(T) == 2) {
    const V w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), i, 2);
    a = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
    b = _mm256_srai_epi32(w, 16);
  } else {
    const V w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), i, 1);
    a = _mm256_srai_epi32(_mm256_slli_epi32(w, 24), 24);
    b = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 24);
  }
  const V s = _mm256_add_epi32(_mm256_slli_epi32(a, 12), _mm256_mullo_epi32(_mm256_sub_epi32(b, a), f));
  return _mm256_srai_epi32(s, SampleFormat<T>::kShift);
}

// The samples at whole frames p >> 12, as the plain loop reads a loop whose
// step is one frame.
template <typename T>
inline V PlainSamplesAt(const T* d, V p) {
  const V i = _mm256_srli_epi32(p, 12);
  if constexpr (sizeof(T) == 2) {
    const V w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), i, 2);
    return _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
  } else {
    const V w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), i, 1);
    return _mm256_slli_epi32(_mm256_srai_epi32(_mm256_slli_epi32(w, 24), 24), 8);
  }
}

// Adds eight frames of CH channels, prod[c] holding channel c of frames
// 0..7 in 32 bits, to the 64-bit mixing buffer at `mix`.
template <int CH>
inline void AddFrames(int64_t* mix, const V* prod) {
  auto add4 = [](int64_t* m, __m128i x) {
    V* p = reinterpret_cast<V*>(m);
    _mm256_storeu_si256(p, _mm256_add_epi64(_mm256_loadu_si256(p), _mm256_cvtepi32_epi64(x)));
  };
  if constexpr (CH == 2) {
    const V lo = _mm256_unpacklo_epi32(prod[0], prod[1]);  // frames 0 1 | 4 5
    const V hi = _mm256_unpackhi_epi32(prod[0], prod[1]);  // frames 2 3 | 6 7
    add4(mix + 0, _mm256_castsi256_si128(lo));
    add4(mix + 4, _mm256_castsi256_si128(hi));
    add4(mix + 8, _mm256_extracti128_si256(lo, 1));
    add4(mix + 12, _mm256_extracti128_si256(hi, 1));
  } else {
    // 4 x 8 transpose: one 128-bit group of four channels per frame.
    const V t0 = _mm256_unpacklo_epi32(prod[0], prod[1]);  // 0: c0 c1, 1: c0 c1 | 4, 5
    const V t1 = _mm256_unpackhi_epi32(prod[0], prod[1]);  // 2, 3 | 6, 7
    const V t2 = _mm256_unpacklo_epi32(prod[2], prod[3]);
    const V t3 = _mm256_unpackhi_epi32(prod[2], prod[3]);
    const V f04 = _mm256_unpacklo_epi64(t0, t2);  // frame 0 | frame 4
    const V f15 = _mm256_unpackhi_epi64(t0, t2);  // frame 1 | frame 5
    const V f26 = _mm256_unpacklo_epi64(t1, t3);
    const V f37 = _mm256_unpackhi_epi64(t1, t3);
    add4(mix + 0, _mm256_castsi256_si128(f04));
    add4(mix + 4, _mm256_castsi256_si128(f15));
    add4(mix + 8, _mm256_castsi256_si128(f26));
    add4(mix + 12, _mm256_castsi256_si128(f37));
    add4(mix + 16, _mm256_extracti128_si256(f04, 1));
    add4(mix + 20, _mm256_extracti128_si256(f15, 1));
    add4(mix + 24, _mm256_extracti128_si256(f26, 1));
    add4(mix + 28, _mm256_extracti128_si256(f37, 1));
  }
}

// The high halves of eight 64-bit values, four in each of lo and hi, in
// order: the delays' whole frames.
inline V HighHalves(V lo, V hi) {
  const V mixed = _mm256_blend_epi32(_mm256_srli_epi64(lo, 32), hi, 0xAA);  // l0 h0 l1 h1 | l2 h2 l3 h3
  return _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

// ---- Looping positional voices ----------------------------------------------

template <int CH, typename T>
bool PositionalLoop(SoundVoice& v, int64_t* mix, int32_t count) {
  const T* d = static_cast<const T*>(v.data);
  const int64_t end = int64_t(v.frames) << 12;
  for (int c = 0; c < CH; ++c) {
    if (!GainFits(v.gainCurrent[c]) || !GainFits(v.gainTarget[c])) return false;
    if (v.delayCurrent[c] < 0 || v.delayCurrent[c] > kMaxDelay || v.delayTarget[c] < 0 ||
        v.delayTarget[c] > kMaxDelay)
      return false;
  }
  const PreciseRamps r = LoopRamps<CH>(v, end, count);
  // Over the block each channel's delay (in whole frames) must stay within
  // 0..end, so that one addition of end wraps every read position.
  int same[CH];
  for (int c = 0; c < CH; ++c) {
    const int64_t first = r.delay[c] >> 32;
    const int64_t last = (r.delay[c] + int64_t(count - 1) * r.delayInc[c]) >> 32;
    if (first < 0 || first > end || last < 0 || last > end) return false;
    same[c] = c;
    for (int e = 0; e < c; ++e)
      if (same[e] == e && r.delay[e] == r.delay[c] && r.delayInc[e] == r.delayInc[c]) {
        same[c] = e;
        break;
      }
  }

  // The read positions.
  int32_t* positions = g_Positions;
  int64_t pos = v.position;
  int64_t st = r.step;
  for (int32_t i = 0; i < count; ++i) {
    pos = WrapLoop(pos + (st >> 12), end);
    st += r.stepInc;
    positions[i] = int32_t(pos);
  }
  v.position = pos;

  // Eight frames at a time.
  const int32_t whole = count & ~7;
  V dlLo[CH], dlHi[CH], g[CH];
  V dlStep[CH], gStep[CH];
  for (int c = 0; c < CH; ++c) {
    const int64_t di = r.delayInc[c];
    dlLo[c] = _mm256_setr_epi64x(r.delay[c], r.delay[c] + di, r.delay[c] + 2 * di, r.delay[c] + 3 * di);
    dlHi[c] = _mm256_add_epi64(dlLo[c], _mm256_set1_epi64x(4 * di));
    dlStep[c] = _mm256_set1_epi64x(8 * di);
    g[c] = Ramp8(int32_t(r.gain[c]), int32_t(r.gainInc[c]));
    gStep[c] = _mm256_set1_epi32(int32_t(8 * r.gainInc[c]));
  }
  const V endV = _mm256_set1_epi32(int32_t(end));
  const V zero = _mm256_setzero_si256();
  for (int32_t i = 0; i < whole; i += 8) {
    const V p0 = _mm256_load_si256(reinterpret_cast<const V*>(positions + i));
    V s[CH] = {}, prod[CH];
#pragma GCC unroll 4
    for (int c = 0; c < CH; ++c) {
      if (same[c] == c) {
        V p = _mm256_sub_epi32(p0, HighHalves(dlLo[c], dlHi[c]));
        p = _mm256_add_epi32(p, _mm256_and_si256(_mm256_cmpgt_epi32(zero, p), endV));
        s[c] = SamplesAt(d, p);
      } else {
        s[c] = s[same[c]];
      }
      prod[c] = _mm256_mullo_epi32(s[c], _mm256_srai_epi32(g[c], 16));
      dlLo[c] = _mm256_add_epi64(dlLo[c], dlStep[c]);
      dlHi[c] = _mm256_add_epi64(dlHi[c], dlStep[c]);
      g[c] = _mm256_add_epi32(g[c], gStep[c]);
    }
    AddFrames<CH>(mix + size_t(i) * CH, prod);
  }

  // The frames left, one at a time.
  int64_t dl[CH], gs[CH];
  for (int c = 0; c < CH; ++c) {
    dl[c] = r.delay[c] + int64_t(whole) * r.delayInc[c];
    gs[c] = r.gain[c] + int64_t(whole) * r.gainInc[c];
  }
  for (int32_t i = whole; i < count; ++i) {
    int64_t* m = mix + size_t(i) * CH;
    for (int c = 0; c < CH; ++c) {
      int64_t p = positions[i] - (dl[c] >> 32);
      if (p < 0) p += end;
      m[c] += int64_t(SampleAt(d, p)) * (gs[c] >> 16);
      gs[c] += r.gainInc[c];
      dl[c] += r.delayInc[c];
    }
  }
  return true;
}

// ---- Panned voices ----------------------------------------------------------

template <int CH, typename T, bool Loop>
bool Panned(SoundVoice& v, int64_t* mix, int32_t count) {
  const T* d = static_cast<const T*>(v.data);
  const int64_t end = int64_t(v.frames) << 12;
  for (int c = 0; c < CH; ++c)
    if (!GainFits(v.gainCurrent[c]) || !GainFits(v.gainTarget[c])) return false;
  int32_t step = v.stepCurrent;
  const int32_t stepInc = RampStep(v.stepTarget, v.stepCurrent, count);
  // The step ramps in 32 bits, as in the plain loop; it must not overflow.
  const int64_t lastStep = int64_t(step) + int64_t(count - 1) * stepInc;
  if (lastStep < INT32_MIN || lastStep > INT32_MAX) return false;
  const bool plain = Loop && v.stepCurrent == 4096;

  int32_t* positions = g_Positions;
  int64_t pos = v.position;
  for (int32_t i = 0; i < count; ++i) {
    pos += step;
    if constexpr (Loop) {
      pos = WrapLoop(pos, end);
    } else if (pos < 0) {
      pos = 0;
      v.active = 0;
    } else if (pos >= end) {
      pos = end - 1;
      v.active = 0;
    }
    positions[i] = int32_t(pos);
    step += stepInc;
  }
  v.position = pos;

  const int32_t whole = count & ~7;
  V g[CH], gStep[CH];
  int32_t gi[CH];
  for (int c = 0; c < CH; ++c) {
    gi[c] = RampStep(v.gainTarget[c], v.gainCurrent[c], count);
    g[c] = Ramp8(v.gainCurrent[c], gi[c]);
    gStep[c] = _mm256_set1_epi32(8 * gi[c]);
  }
  for (int32_t i = 0; i < whole; i += 8) {
    const V p = _mm256_load_si256(reinterpret_cast<const V*>(positions + i));
    const V s = plain ? PlainSamplesAt(d, p) : SamplesAt(d, p);
    V prod[CH];
#pragma GCC unroll 4
    for (int c = 0; c < CH; ++c) {
      prod[c] = _mm256_mullo_epi32(s, g[c]);
      g[c] = _mm256_add_epi32(g[c], gStep[c]);
    }
    AddFrames<CH>(mix + size_t(i) * CH, prod);
  }
  for (int32_t i = whole; i < count; ++i) {
    int64_t* m = mix + size_t(i) * CH;
    const int64_t p = positions[i];
    const int64_t s = plain ? int64_t(d[p >> 12]) * SampleFormat<T>::kPlain : SampleAt(d, p);
    for (int c = 0; c < CH; ++c) m[c] += s * (v.gainCurrent[c] + int64_t(i) * gi[c]);
  }
  return true;
}

// ---- One-shot positional voices ---------------------------------------------

template <int CH, typename T>
bool PositionalOneShot(SoundVoice& v, int64_t* mix, int32_t count) {
  const T* d = static_cast<const T*>(v.data);
  const int64_t end = int64_t(v.frames) << 12;
  int32_t di[CH];
  for (int c = 0; c < CH; ++c) {
    if (!GainFits(v.gainCurrent[c]) || !GainFits(v.gainTarget[c])) return false;
    if (v.delayCurrent[c] < 0 || v.delayCurrent[c] > kMaxDelay || v.delayTarget[c] < 0 ||
        v.delayTarget[c] > kMaxDelay)
      return false;
    di[c] = RampStep(v.delayTarget[c], v.delayCurrent[c], count);
  }
  // The position is not limited; it must stay within 30 bits over the block,
  // and the step must not fall below 0 (the positions then only rise).
  if (v.stepCurrent < 0 || v.stepTarget < 0) return false;
  const int32_t stepInc = RampStep(v.stepTarget, v.stepCurrent, count);
  const int64_t lastPos =
      v.position + int64_t(count) * v.stepCurrent + int64_t(count) * (int64_t(count) - 1) / 2 * stepInc;
  if (v.position < -kMaxDelay || v.position > kMaxDelay || lastPos > kMaxDelay) return false;

  int32_t* positions = g_Positions;
  int64_t pos = v.position;
  int32_t step = v.stepCurrent;
  for (int32_t i = 0; i < count; ++i) {
    pos += step;
    positions[i] = int32_t(pos);
    step += stepInc;
  }
  v.position = pos;

  const int32_t whole = count & ~7;
  V dl[CH], dlStep[CH], g[CH], gStep[CH];
  int32_t gi[CH];
  V finished[CH];
  int same[CH];
  for (int c = 0; c < CH; ++c) {
    gi[c] = RampStep(v.gainTarget[c], v.gainCurrent[c], count);
    g[c] = Ramp8(v.gainCurrent[c], gi[c]);
    gStep[c] = _mm256_set1_epi32(8 * gi[c]);
    dl[c] = Ramp8(v.delayCurrent[c], di[c]);
    dlStep[c] = _mm256_set1_epi32(8 * di[c]);
    finished[c] = _mm256_setzero_si256();
    same[c] = c;
    for (int e = 0; e < c; ++e)
      if (same[e] == e && v.delayCurrent[e] == v.delayCurrent[c] && di[e] == di[c]) {
        same[c] = e;
        break;
      }
  }
  const V zero = _mm256_setzero_si256();
  const V last = _mm256_set1_epi32(int32_t(end - 1));
  for (int32_t i = 0; i < whole; i += 8) {
    const V p0 = _mm256_load_si256(reinterpret_cast<const V*>(positions + i));
    V s[CH] = {}, prod[CH];
#pragma GCC unroll 4
    for (int c = 0; c < CH; ++c) {
      if (same[c] == c) {
        V p = _mm256_max_epi32(_mm256_sub_epi32(p0, dl[c]), zero);
        finished[c] = _mm256_or_si256(finished[c], _mm256_cmpgt_epi32(p, last));
        s[c] = SamplesAt(d, _mm256_min_epi32(p, last));
      } else {
        s[c] = s[same[c]];
      }
      prod[c] = _mm256_mullo_epi32(s[c], g[c]);
      dl[c] = _mm256_add_epi32(dl[c], dlStep[c]);
      g[c] = _mm256_add_epi32(g[c], gStep[c]);
    }
    AddFrames<CH>(mix + size_t(i) * CH, prod);
  }
  bool done[CH];
  for (int c = 0; c < CH; ++c) done[c] = !_mm256_testz_si256(finished[same[c]], finished[same[c]]);
  for (int32_t i = whole; i < count; ++i) {
    int64_t* m = mix + size_t(i) * CH;
    for (int c = 0; c < CH; ++c) {
      int64_t p = positions[i] - (v.delayCurrent[c] + int64_t(i) * di[c]);
      if (p < 0) p = 0;
      if (p >= end) {
        p = end - 1;
        done[c] = true;
      }
      m[c] += int64_t(SampleAt(d, p)) * (v.gainCurrent[c] + int64_t(i) * gi[c]);
    }
  }
  bool all = true;
  for (int c = 0; c < CH; ++c) all = all && done[c];
  if (all) v.active = 0;
  return true;
}

template <int CH, typename T>
bool MixAs(SoundVoice& v, int64_t* mix, int32_t count) {
  if (v.kind == kVoicePositional)
    return v.loop ? PositionalLoop<CH, T>(v, mix, count) : PositionalOneShot<CH, T>(v, mix, count);
  return v.loop ? Panned<CH, T, true>(v, mix, count) : Panned<CH, T, false>(v, mix, count);
}

template <int CH>
bool MixChannels(SoundVoice& v, int64_t* mix, int32_t count) {
  return v.eightBit ? MixAs<CH, int8_t>(v, mix, count) : MixAs<CH, int16_t>(v, mix, count);
}

}  // namespace

bool MixVoiceAvx2(SoundVoice& v, int64_t* mix, int32_t count, int channels) {
  // Read positions are held in 32-bit lanes.
  if (count < 8 || v.frames <= 0 || (int64_t(v.frames) << 12) > INT32_MAX) return false;
  return channels == 4 ? MixChannels<4>(v, mix, count) : MixChannels<2>(v, mix, count);
}

}  // namespace mixpass
