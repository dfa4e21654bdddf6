// The mixing pass's vector loops, eight output frames at a time with AVX2.
// This file is compiled for AVX2 and runs only where the processor has it
// (MixerVectorPaths).
//
// Each loop does the arithmetic of the plain loops in mix_pass.cpp, in the
// same integers, in two stages: first the voice's read position at every
// frame of the block (a running sum with its wraps and stops; eight frames at
// a time for a looping positional voice), then, eight frames at a time, the
// interpolated sample at each channel's delay, its gain and the sum. Where a
// voice's gains, delays or positions could leave the 32-bit lanes the loop
// declines and the plain loop mixes the voice; the last frames of a block
// that do not fill eight go through the same arithmetic one at a time,
// straight into the mixing buffer.
//
// The whole blocks of eight are summed in 32 bits (g_Partial, one row of
// eight frames per channel, so a voice adds to it without reordering its
// lanes) for as many voices as the sum provably holds, and then added to the
// 64-bit mixing buffer in one go: integer sums, so the order of the
// additions makes no difference.
//
// A channel is one pass over the block. Channels whose delays are the same
// over the whole block read the same samples: a voice straight ahead (or
// behind) is interpolated once for both ears. The eight frames' samples are
// read with two loads and a permutation when they lie within sixteen frames
// of each other (as they do unless the read wraps or the pitch is very
// high), otherwise with a gather.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio/mix_internal.h"

namespace mixpass {
namespace {

using V = __m256i;

// Read positions of the frames of a block (20.12, within the sample).
alignas(32) int32_t g_Positions[kMixFrames + 8];

// The 32-bit sums of the whole blocks of eight frames mixed since the last
// flush: per block one row of eight frames per channel. g_PartialBlocks
// blocks hold sums; no sum's magnitude can exceed g_PartialBound.
alignas(32) int32_t g_Partial[kMixFrames * 4];
int32_t g_PartialBlocks = 0;
int64_t g_PartialBound = 0;

// The largest magnitude of an interpolated sample (8-bit samples count 256
// times).
constexpr int64_t kMaxSample = 32768;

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

// The 32-bit words at frames i and i + 1 (i >= 0, lane 0 the least or close
// to it), read as whole words from frame i: frame i in the low bits. Frames
// within sixteen of lane 0's come from two loads (one for 8-bit samples) and
// a permutation; `frames` keeps those loads inside the sample and its slack.
// The pad frame after the last and the allocation's slack make the gather's
// 32-bit reads safe.
template <typename T>
inline V WordsAt(const T* d, V i, int32_t frames) {
  const int32_t base = _mm_cvtsi128_si32(_mm256_castsi256_si128(i));
  if (base <= frames - 16) {
    const V k = _mm256_sub_epi32(i, _mm256_set1_epi32(base));
    if constexpr (sizeof(T) == 2) {
      if (_mm256_testz_si256(k, _mm256_set1_epi32(~15))) {
        // Words at even offsets from the first load, at odd ones from the
        // second.
        const V even = _mm256_loadu_si256(reinterpret_cast<const V*>(d + base));
        const V odd = _mm256_loadu_si256(reinterpret_cast<const V*>(d + base + 1));
        const V j = _mm256_srli_epi32(k, 1);
        const __m256 pick = _mm256_castsi256_ps(_mm256_slli_epi32(k, 31));
        return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(even, j)),
                                                    _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(odd, j)),
                                                    pick));
      }
    } else {
      if (_mm256_testz_si256(_mm256_or_si256(k, _mm256_add_epi32(k, _mm256_set1_epi32(1))),
                             _mm256_set1_epi32(~15))) {
        // Bytes k and k + 1 of the sixteen from lane 0's frame.
        const V w = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + base)));
        const V ctrl = _mm256_add_epi32(_mm256_add_epi32(k, _mm256_slli_epi32(k, 8)),
                                        _mm256_set1_epi32(int32_t(0x80800100u)));
        return _mm256_shuffle_epi8(w, ctrl);
      }
    }
  }
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), i, sizeof(T));
}

// The samples at eight 20.12 positions within the sample (p >= 0): frame
// p >> 12 and the next, interpolated, as SampleAt.
template <typename T>
inline V SamplesAt(const T* d, V p, int32_t frames) {
  const V i = _mm256_srli_epi32(p, 12);
  const V f = _mm256_and_si256(p, _mm256_set1_epi32(4095));
  const V w = WordsAt(d, i, frames);
  V a, b;
  if constexpr (sizeof(T) == 2) {
    a = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
    b = _mm256_srai_epi32(w, 16);
  } else {
    a = _mm256_srai_epi32(_mm256_slli_epi32(w, 24), 24);
    b = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 24);
  }
  const V s = _mm256_add_epi32(_mm256_slli_epi32(a, 12), _mm256_mullo_epi32(_mm256_sub_epi32(b, a), f));
  return _mm256_srai_epi32(s, SampleFormat<T>::kShift);
}

// The samples at whole frames p >> 12, as the plain loop reads a loop whose
// step is one frame.
template <typename T>
inline V PlainSamplesAt(const T* d, V p, int32_t frames) {
  const V w = WordsAt(d, _mm256_srli_epi32(p, 12), frames);
  if constexpr (sizeof(T) == 2)
    return _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
  else
    return _mm256_slli_epi32(_mm256_srai_epi32(_mm256_slli_epi32(w, 24), 24), 8);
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

// ---- The 32-bit sums -----------------------------------------------------

inline void Accumulate(int32_t* row, V x) {
  V* p = reinterpret_cast<V*>(row);
  _mm256_store_si256(p, _mm256_add_epi32(_mm256_load_si256(p), x));
}

// Adds the 32-bit sums to the mixing buffer and clears them.
template <int CH>
void FlushPartial(int64_t* mix) {
  const V zero = _mm256_setzero_si256();
  for (int32_t b = 0; b < g_PartialBlocks; ++b) {
    V* row = reinterpret_cast<V*>(g_Partial + size_t(b) * CH * 8);
    V sums[CH];
    for (int c = 0; c < CH; ++c) {
      sums[c] = _mm256_load_si256(row + c);
      _mm256_store_si256(row + c, zero);
    }
    AddFrames<CH>(mix + size_t(b) * 8 * CH, sums);
  }
  g_PartialBlocks = 0;
  g_PartialBound = 0;
}

// The 32-bit sums, with room for `blocks` blocks of a voice whose gains stay
// within 0..gain: flushed first when the voice could take a sum past 32 bits.
template <int CH>
int32_t* Reserve(int64_t* mix, int32_t blocks, int32_t gain) {
  const int64_t bound = kMaxSample * gain;
  if (g_PartialBound + bound > INT32_MAX) FlushPartial<CH>(mix);
  g_PartialBound += bound;
  if (blocks > g_PartialBlocks) g_PartialBlocks = blocks;
  return g_Partial;
}

template <int CH>
int32_t GreatestGain(const SoundVoice& v) {
  int32_t g = 0;
  for (int c = 0; c < CH; ++c) g = std::max({g, v.gainCurrent[c], v.gainTarget[c]});
  return g;
}

// Channel `lead` and the channels that read the same samples (same[c] ==
// lead), over the whole blocks: `next()` gives the samples of the next eight
// frames, which go to each channel's row times its gain ramp `g` (the gain
// in the bits above `Shift`), rising by `gStep` every eight frames.
template <int CH, int Shift, typename Next>
inline void AddChannels(int32_t* acc, int32_t whole, const int* same, int lead, V* g, const V* gStep,
                        Next&& next) {
  int members[CH];
  int n = 0;
  for (int c = lead; c < CH; ++c)
    if (same[c] == lead) members[n++] = c;
  if (n == 1) {
    int32_t* row = acc + lead * 8;
    V gain = g[lead];
    const V step = gStep[lead];
    for (int32_t i = 0; i < whole; i += 8) {
      Accumulate(row + size_t(i) * CH, _mm256_mullo_epi32(next(), _mm256_srai_epi32(gain, Shift)));
      gain = _mm256_add_epi32(gain, step);
    }
    return;
  }
  for (int32_t i = 0; i < whole; i += 8) {
    const V s = next();
    for (int k = 0; k < n; ++k) {
      const int c = members[k];
      Accumulate(acc + size_t(i) * CH + c * 8, _mm256_mullo_epi32(s, _mm256_srai_epi32(g[c], Shift)));
      g[c] = _mm256_add_epi32(g[c], gStep[c]);
    }
  }
}

// ---- Looping positional voices ----------------------------------------------

// The read positions of a looping voice over `count` frames from `pos`, the
// step (to 1/4096 of its unit) ramping from `st` by `stInc`; the position
// after the last. Eight frames at a time where the steps are not negative,
// fit 32 bits, and eight of them stay below the loop's length: the frames of
// eight then wrap at most once, and a running sum within the eight with one
// subtraction gives the frame-by-frame wraps.
inline int64_t LoopPositions(int32_t* positions, int64_t pos, int64_t st, int64_t stInc, int64_t end,
                             int32_t count) {
  int32_t i = 0;
  const int64_t lastSt = st + int64_t(count) * stInc;
  const int64_t most = st > lastSt ? st : lastSt;
  if (st >= 0 && lastSt >= 0 && most <= INT32_MAX && end <= (int64_t(1) << 30) && (most >> 12) * 8 < end &&
      pos >= 0 && pos < end) {
    const int32_t whole = count & ~7;
    V stV = Ramp8(int32_t(st), int32_t(stInc));
    const V stStep = _mm256_set1_epi32(int32_t(8 * stInc));
    const V endV = _mm256_set1_epi32(int32_t(end));
    const V lastV = _mm256_set1_epi32(int32_t(end - 1));
    const V seven = _mm256_set1_epi32(7);
    V posV = _mm256_set1_epi32(int32_t(pos));
    for (; i < whole; i += 8) {
      // The running sum within the eight, and their total in every lane.
      V x = _mm256_srai_epi32(stV, 12);
      x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
      x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
      x = _mm256_add_epi32(x, _mm256_shuffle_epi32(_mm256_permute2x128_si256(x, x, 0x08), 0xFF));
      const V total = _mm256_permutevar8x32_epi32(x, seven);
      x = _mm256_add_epi32(posV, x);
      x = _mm256_sub_epi32(x, _mm256_and_si256(_mm256_cmpgt_epi32(x, lastV), endV));
      _mm256_store_si256(reinterpret_cast<V*>(positions + i), x);
      // The next start from this one and the total, not from the stored
      // lanes: a shorter chain from one eight to the next.
      posV = _mm256_add_epi32(posV, total);
      posV = _mm256_sub_epi32(posV, _mm256_and_si256(_mm256_cmpgt_epi32(posV, lastV), endV));
      stV = _mm256_add_epi32(stV, stStep);
    }
    if (i > 0) {
      pos = positions[i - 1];
      st += int64_t(i) * stInc;
    }
  }
  for (; i < count; ++i) {
    pos = WrapLoop(pos + (st >> 12), end);
    st += stInc;
    positions[i] = int32_t(pos);
  }
  return pos;
}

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
  v.position = LoopPositions(positions, v.position, r.step, r.stepInc, end, count);

  // Eight frames at a time, a channel at a time.
  const int32_t whole = count & ~7;
  int32_t* acc = Reserve<CH>(mix, whole / 8, GreatestGain<CH>(v));
  V g[CH], gStep[CH];
  for (int c = 0; c < CH; ++c) {
    g[c] = Ramp8(int32_t(r.gain[c]), int32_t(r.gainInc[c]));
    gStep[c] = _mm256_set1_epi32(int32_t(8 * r.gainInc[c]));
  }
  const V endV = _mm256_set1_epi32(int32_t(end));
  const V zero = _mm256_setzero_si256();
  for (int lead = 0; lead < CH; ++lead) {
    if (same[lead] != lead) continue;
    const int64_t di = r.delayInc[lead];
    V dlLo =
        _mm256_setr_epi64x(r.delay[lead], r.delay[lead] + di, r.delay[lead] + 2 * di, r.delay[lead] + 3 * di);
    V dlHi = _mm256_add_epi64(dlLo, _mm256_set1_epi64x(4 * di));
    const V dlStep = _mm256_set1_epi64x(8 * di);
    const int32_t* at = positions;
    AddChannels<CH, 16>(acc, whole, same, lead, g, gStep, [&] {
      V p = _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const V*>(at)), HighHalves(dlLo, dlHi));
      p = _mm256_add_epi32(p, _mm256_and_si256(_mm256_cmpgt_epi32(zero, p), endV));
      at += 8;
      dlLo = _mm256_add_epi64(dlLo, dlStep);
      dlHi = _mm256_add_epi64(dlHi, dlStep);
      return SamplesAt(d, p, v.frames);
    });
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
  int32_t* acc = Reserve<CH>(mix, whole / 8, GreatestGain<CH>(v));
  V g[CH], gStep[CH];
  int32_t gi[CH];
  for (int c = 0; c < CH; ++c) {
    gi[c] = RampStep(v.gainTarget[c], v.gainCurrent[c], count);
    g[c] = Ramp8(v.gainCurrent[c], gi[c]);
    gStep[c] = _mm256_set1_epi32(8 * gi[c]);
  }
  for (int32_t i = 0; i < whole; i += 8) {
    const V p = _mm256_load_si256(reinterpret_cast<const V*>(positions + i));
    const V s = plain ? PlainSamplesAt(d, p, v.frames) : SamplesAt(d, p, v.frames);
    int32_t* row = acc + size_t(i) * CH;
#pragma GCC unroll 4
    for (int c = 0; c < CH; ++c) {
      Accumulate(row + c * 8, _mm256_mullo_epi32(s, g[c]));
      g[c] = _mm256_add_epi32(g[c], gStep[c]);
    }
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
  int32_t* acc = Reserve<CH>(mix, whole / 8, GreatestGain<CH>(v));
  V g[CH], gStep[CH];
  int32_t gi[CH];
  V finished[CH];
  int same[CH];
  for (int c = 0; c < CH; ++c) {
    gi[c] = RampStep(v.gainTarget[c], v.gainCurrent[c], count);
    g[c] = Ramp8(v.gainCurrent[c], gi[c]);
    gStep[c] = _mm256_set1_epi32(8 * gi[c]);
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
  for (int lead = 0; lead < CH; ++lead) {
    if (same[lead] != lead) continue;
    V dl = Ramp8(v.delayCurrent[lead], di[lead]);
    const V dlStep = _mm256_set1_epi32(8 * di[lead]);
    V done = zero;
    const int32_t* at = positions;
    AddChannels<CH, 0>(acc, whole, same, lead, g, gStep, [&] {
      const V p =
          _mm256_max_epi32(_mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const V*>(at)), dl), zero);
      at += 8;
      dl = _mm256_add_epi32(dl, dlStep);
      done = _mm256_or_si256(done, _mm256_cmpgt_epi32(p, last));
      return SamplesAt(d, _mm256_min_epi32(p, last), v.frames);
    });
    finished[lead] = done;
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

void FlushAvx2(int64_t* mix, int channels) {
  if (channels == 4)
    FlushPartial<4>(mix);
  else
    FlushPartial<2>(mix);
}

}  // namespace mixpass
