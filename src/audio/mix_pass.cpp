// The mixing pass: re-evaluates the voices whose parameters changed, mixes
// as many frames as the play cursor moved since the previous pass, adds the
// tunnel echo and writes the block a fixed latency ahead of the play cursor.
//
// Integer fixed point throughout: gains in 1/4096, positions, steps and
// delays in source frames with 12 fraction bits, the mixing buffer in 16-bit
// units times 4096. The mixing buffer holds 64-bit sums: 32 bits overflow
// with about sixteen full-scale voices, and wherever they do not the result
// is the same.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/mix_internal.h"
#include "audio/mixer.h"
#include "frame/settings.h"
#include "platform/clock.h"

// Interleaved sums, one per channel of each frame; MixPass mixes nothing while it is null.
extern int64_t* g_MixBuffer;

bool MixerVectorPaths = __builtin_cpu_supports("avx2");

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kSpeedOfSound = 344.0f;
constexpr float kMaxDelay = 903168000.0f;  // 220500 frames in 20.12
// Gains below 12 of 4096, about 0.3 percent of full volume, count as silent.
constexpr int32_t kAudible = 12;

// Truncation toward zero that stays defined for any float.
int32_t Trunc(float f) {
  if (!(f == f)) return 0;
  // 2147483520 is the largest float below 2^31; converting anything greater to int32_t is
  // undefined, so both ends saturate.
  if (f >= 2147483520.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return int32_t(f);
}

// Rounding can push a cosine slightly past 1, where acos would return NaN.
float Clamp1(float f) {
  return f > 1.0f ? 1.0f : (f < -1.0f ? -1.0f : f);
}

using mixpass::RampStep;
using mixpass::SampleAt;
using mixpass::SampleFormat;
using mixpass::WrapLoop;

// A voice's step and gains over one block: their start values and per-frame
// increments.
template <int CH>
struct LinearRamps {
  // The increments are truncated, so a ramp can stop short: 0 to 1000 over 300 frames adds 3 a
  // frame and reaches 900. SetCurrentsToTargets closes the gap after the block.
  LinearRamps(const SoundVoice& v, int32_t count)
      : step(v.stepCurrent), stepInc(RampStep(v.stepTarget, v.stepCurrent, count)) {
    for (int c = 0; c < CH; ++c) {
      g[c] = v.gainCurrent[c];
      gi[c] = RampStep(v.gainTarget[c], v.gainCurrent[c], count);
    }
  }
  int32_t step;
  int32_t stepInc;
  int32_t g[CH];
  int32_t gi[CH];
};

// Panned voices. A one-shot stops at either end of its sample (the rest of
// the block repeats that frame); a loop wraps, and reads whole frames when
// its step is exactly one frame as the block starts.
template <int CH, typename T, bool Loop>
void MixPanned(SoundVoice& v, int64_t* mix, int32_t count) {
  const T* d = static_cast<const T*>(v.data);
  const int64_t end = int64_t(v.frames) << 12;
  int64_t pos = v.position;
  LinearRamps<CH> r(v, count);
  const bool plain = Loop && v.stepCurrent == 4096;
  for (int32_t i = 0; i < count; ++i, mix += CH) {
    pos += r.step;
    if constexpr (Loop) {
      pos = WrapLoop(pos, end);
    } else if (pos < 0) {
      pos = 0;
      v.active = 0;
    } else if (pos >= end) {
      // The last position inside the sample. Interpolation there also reads the frame after it, so
      // the data must hold one frame beyond v.frames.
      pos = end - 1;
      v.active = 0;
    }
    // Both ways yield 16-bit units: an 8-bit sample of 10 counts as 2560 either way.
    const int64_t s = plain ? int64_t(d[pos >> 12]) * SampleFormat<T>::kPlain : SampleAt(d, pos);
#pragma GCC unroll 4
    for (int c = 0; c < CH; ++c) {
      mix[c] += s * r.g[c];
      r.g[c] += r.gi[c];
    }
    r.step += r.stepInc;
  }
  v.position = pos;
}

template <int CH, typename T>
void MixPositionalOneShot(SoundVoice& v, int64_t* mix, int32_t count) {
  const T* d = static_cast<const T*>(v.data);
  const int64_t end = int64_t(v.frames) << 12;
  int64_t pos = v.position;
  LinearRamps<CH> r(v, count);
  int32_t dl[CH];
  int32_t di[CH];
  bool finished[CH];
  for (int c = 0; c < CH; ++c) {
    dl[c] = v.delayCurrent[c];
    di[c] = RampStep(v.delayTarget[c], v.delayCurrent[c], count);
    finished[c] = false;
  }
  for (int32_t i = 0; i < count; ++i, mix += CH) {
    pos += r.step;
#pragma GCC unroll 4
    for (int c = 0; c < CH; ++c) {
      int64_t p = pos - dl[c];
      // Until the delay has passed, the channel reads the start of the sample.
      if (p < 0) p = 0;
      if (p >= end) {
        p = end - 1;
        finished[c] = true;
      }
      mix[c] += int64_t(SampleAt(d, p)) * r.g[c];
      r.g[c] += r.gi[c];
      dl[c] += di[c];
    }
    r.step += r.stepInc;
  }
  v.position = pos;
  // The channels have different delays, so the voice stays active until the last of them has
  // reached the end.
  bool all = true;
  for (int c = 0; c < CH; ++c) all = all && finished[c];
  if (all) v.active = 0;
}

// Looping positional voices ramp with more precision (LoopRamps).
template <int CH, typename T>
void MixPositionalLoop(SoundVoice& v, int64_t* mix, int32_t count) {
  const T* d = static_cast<const T*>(v.data);
  const int64_t end = int64_t(v.frames) << 12;
  int64_t pos = v.position;
  const mixpass::PreciseRamps r = mixpass::LoopRamps<CH>(v, end, count);
  int64_t st = r.step;
  const int64_t stInc = r.stepInc;
  int64_t g[CH];
  int64_t gi[CH];
  int64_t dl[CH];
  int64_t di[CH];
  for (int c = 0; c < CH; ++c) {
    g[c] = r.gain[c];
    gi[c] = r.gainInc[c];
    dl[c] = r.delay[c];
    di[c] = r.delayInc[c];
  }
  for (int32_t i = 0; i < count; ++i, mix += CH) {
    pos = WrapLoop(pos + (st >> 12), end);
#pragma GCC unroll 4
    for (int c = 0; c < CH; ++c) {
      int64_t p = pos - (dl[c] >> 32);
      // One addition is enough for most frames, since LoopRamps has taken whole loops off the
      // delay; the general wrap handles the rest.
      if (p < 0) p += end;
      if (p < 0 || p >= end) [[unlikely]]
        p = WrapLoop(p, end);
      mix[c] += int64_t(SampleAt(d, p)) * (g[c] >> 16);
      g[c] += gi[c];
      dl[c] += di[c];
    }
    st += stInc;
  }
  v.position = pos;
}

// Kind and looping are settled once per voice here, so the sample loops do not test them for each
// frame.
template <int CH, typename T>
void MixVoiceAs(SoundVoice& v, int64_t* mix, int32_t count) {
  if (v.kind == kVoicePositional) {
    if (v.loop)
      MixPositionalLoop<CH, T>(v, mix, count);
    else
      MixPositionalOneShot<CH, T>(v, mix, count);
  } else {
    if (v.loop)
      MixPanned<CH, T, true>(v, mix, count);
    else
      MixPanned<CH, T, false>(v, mix, count);
  }
}

template <int CH>
void MixVoice(SoundVoice& v, int64_t* mix, int32_t count) {
  if (v.eightBit)
    MixVoiceAs<CH, int8_t>(v, mix, count);
  else
    MixVoiceAs<CH, int16_t>(v, mix, count);
}

// Ends the ramps of a block exactly on their targets, from where the next block starts.
void SetCurrentsToTargets() {
  for (SoundVoice& v : g_SoundVoices) {
    if (!v.active) continue;
    v.stepCurrent = v.stepTarget;
    std::memcpy(v.gainCurrent, v.gainTarget, sizeof v.gainCurrent);
    std::memcpy(v.delayCurrent, v.delayTarget, sizeof v.delayCurrent);
  }
}

// Adds the tunnel echo to one frame and feeds the echo line.
template <int CH>
inline void AddEcho(int64_t* m) {
  int32_t* line = g_Mixer.echoLine;
  const int32_t idx = g_Mixer.echoIndex;
  // The mask works as a modulo only because kEchoLineFrames is a power of two; it also brings a
  // negative index back into the line. The shift by 4 makes the factors below sixteenths, so -6 *
  // a is -0.375 of the stored value.
  const int64_t a = line[(idx - 5000) & (kEchoLineFrames - 1)] >> 4;
  const int64_t b = line[(idx - 7000) & (kEchoLineFrames - 1)] >> 4;
  int64_t mean;
  if constexpr (CH == 2) {
    m[0] += -6 * a - 7 * b;
    m[1] += -4 * a - 8 * b;
    mean = (m[0] + m[1]) >> 1;
  } else {
    m[0] += -6 * a - 8 * b;
    m[1] += -5 * a - 7 * b;
    m[2] += -8 * a - 5 * b;
    m[3] += -9 * a - 6 * b;
    mean = (m[0] + m[1] + m[2] + m[3]) >> 2;
  }
  // The stored mean already contains the echo, so echoes feed further echoes. The clamp keeps it
  // within int32_t, and zeros are stored once the tunnel is left, so the line runs empty while
  // echoLevel falls.
  line[idx] = TunnelEcho ? int32_t(std::clamp<int64_t>(mean, -32768LL * 4096, 32767LL * 4096)) : 0;
  g_Mixer.echoIndex = (idx + 1) & (kEchoLineFrames - 1);
}

template <int CH>
void WriteFrames(const int64_t* mix, int32_t frames, int16_t* out) {
  // The level only switches the echo on or off; it does not scale it.
  const bool echo = g_Mixer.echoLevel > 0;
  int64_t m[CH];
#pragma GCC unroll 1
  for (int32_t i = 0; i < frames; ++i, mix += CH, out += CH) {
    for (int c = 0; c < CH; ++c) m[c] = mix[c];
    if (echo) AddEcho<CH>(m);
    // The shift removes the 12 gain bits, and sums beyond 16 bits are clipped: 40000 * 4096 comes
    // out as 32767.
    for (int c = 0; c < CH; ++c) out[c] = int16_t(std::clamp<int64_t>(m[c] >> 12, -32768, 32767));
  }
}

template <int CH>
void MixPass() {
  using namespace platform::sound;
  MixerState& mx = g_Mixer;
  // Jumping the delays to their targets drops a pending delay ramp, which would otherwise be heard
  // as a pitch bend.
  if (SoundResyncFlag) {
    SoundResyncFlag = 0;
    for (SoundVoice& v : g_SoundVoices)
      if (v.active) std::memcpy(v.delayCurrent, v.delayTarget, sizeof v.delayCurrent);
  }
  SoundBuffer* buffer = g_SoundStreamBuffer;
  if (!buffer || !g_MixBuffer) return;
  constexpr int32_t block = CH * 2;
  constexpr int32_t ring = int32_t(kStreamFrames);

  uint32_t playBytes = 0;
  uint32_t writeBytes = 0;
  buffer->GetCurrentPosition(&playBytes, &writeBytes);
  const int32_t play = int32_t(playBytes) / block;
  // How far the device's write cursor runs ahead of play, in frames. A lead of 600 above the
  // present margin makes the margin 632, so that blocks land beyond the write cursor.
  int32_t lead = int32_t(writeBytes) / block - play;
  if (lead < 0) lead += ring;
  if (lead > mx.margin) mx.margin = std::min(lead + 32, 8192);

  // A negative position marks the first pass: there is no earlier cursor to measure from, so it
  // only notes where play stands.
  if (mx.lastPlayPosition < 0) {
    mx.lastPlayPosition = play;
    SetCurrentsToTargets();
    return;
  }
  // With the last position 100 frames before the end of the ring and play now at 50, the
  // difference plus the ring length gives 150.
  int32_t count = play - mx.lastPlayPosition;
  if (count < 0) count += ring;
  count = std::min(count, int32_t(kMixFrames));
  if (count == 0) {
    mx.lastPlayPosition = play;
    return;
  }
  int64_t* mix = g_MixBuffer;
  std::fill(mix, mix + size_t(count) * CH, 0);

  mx.voicesMixed = 0;
  // Read once, so that the voices and the flush after them agree even if the switch changes.
  const bool vector = MixerVectorPaths;
  for (SoundVoice& v : g_SoundVoices) {
    // Voices passed over here do not advance: an inaudible loop keeps its place in the sample.
    if (!v.active || v.inaudible || !v.data) continue;
    if (!vector || !mixpass::MixVoiceAvx2(v, mix, count, CH)) MixVoice<CH>(v, mix, count);
    mx.voicesMixed++;
  }
  if (vector) mixpass::FlushAvx2(mix, CH);

  // The write position, and the rule for a pass that comes too late.
  int64_t writePos = int64_t(mx.lastPlayPosition) + mx.latency + mx.margin;
  // Asked again because the cursors moved on during the mixing. The limit is in bytes, unwrapped
  // past the ring's end where needed, with a small reserve added.
  buffer->GetCurrentPosition(&playBytes, &writeBytes);
  int64_t limit =
      int64_t(writeBytes) + (writeBytes < playBytes ? int64_t(buffer->Bytes()) : 0) + OutputRate / 200;
  // The write position counts from the previous play position; when the play
  // cursor has since wrapped to the start of the ring, so must the limit, or
  // a late pass around the wrap would pass for an early one.
  if (limit < int64_t(mx.lastPlayPosition) * block) limit += buffer->Bytes();
  int32_t first = 0;
  if (writePos * block < limit) {
    // MixSoundFrame wears this down by one per millisecond and raises the latency above 2000, so a
    // single late pass from zero changes nothing, but a second soon after does.
    mx.lateness += 2000;
    // Rounded up to whole frames: 10 bytes short with 4-byte frames drops 3. They go from the
    // front of the block, so the rest still lands at its proper time.
    const int64_t drop = (limit - writePos * block + block - 1) / block;
    first = int32_t(std::min<int64_t>(drop, count));
    writePos += first;
  }
  writePos %= ring;
  const int32_t frames = count - first;
  if (frames <= 0) {
    mx.lastPlayPosition = play;
    SetCurrentsToTargets();
    return;
  }

  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  if (buffer->Lock(uint32_t(writePos) * block, uint32_t(frames) * block, &p1, &n1, &p2, &n2, 0) != DS_OK) {
    mx.lastPlayPosition = play;
    return;
  }
  // Lock returns two parts when the block crosses the end of the ring. The echo index lives in
  // g_Mixer, so the second part carries on where the first stopped.
  const int32_t frames1 = int32_t(n1) / block;
  WriteFrames<CH>(mix + size_t(first) * CH, frames1, static_cast<int16_t*>(p1));
  if (p2 && frames > frames1)
    WriteFrames<CH>(mix + size_t(first + frames1) * CH, frames - frames1, static_cast<int16_t*>(p2));
  buffer->Unlock(p1, n1, p2, n2);
  mx.lastPlayPosition = play;
  SetCurrentsToTargets();
}

}  // namespace

// Turns a voice's volume, pan or place into the targets the next block ramps to. A `changed` of 2
// skips the ramp and takes the targets at once.
void UpdateVoice3D(SoundVoice& v) {
  const int channels = QuadroOut ? 4 : 2;
  if (v.kind != kVoicePositional) {
    v.stepTarget = Trunc(v.stepRatio * 4096.0f);
    const float vol = std::min(v.volume, 1.0f) * 4096.0f;
    // Panning only lowers the far side: panX 0.5 leaves the right at full gain and halves the
    // left, and 0 keeps both full.
    const float l = std::min(1.0f - v.panX, 1.0f);
    const float r = std::min(1.0f + v.panX, 1.0f);
    const float f = QuadroOut ? std::min(1.0f + v.panY, 1.0f) : 1.0f;
    const float b = QuadroOut ? std::min(1.0f - v.panY, 1.0f) : 1.0f;
    v.gainTarget[0] = Trunc(f * l * vol);
    v.gainTarget[1] = Trunc(f * r * vol);
    v.gainTarget[2] = Trunc(b * l * vol);
    v.gainTarget[3] = Trunc(b * r * vol);
    bool quiet = true;
    // The current gains count as well, so a voice turned down still plays its fade before it is
    // marked inaudible.
    for (int c = 0; c < 4; ++c) quiet = quiet && v.gainTarget[c] < kAudible && v.gainCurrent[c] < kAudible;
    if (quiet) {
      v.inaudible = 1;
      // A one-shot ends for good, while a loop stays active and can be heard again later.
      if (!v.loop) v.active = 0;
      return;
    }
    if (v.inaudible) {
      v.changed = 1;
      v.inaudible = 0;
    }
  } else {
    const SoundListener& lis =
        g_SoundListeners[v.listener >= 0 && v.listener < kMaxListeners ? v.listener : 0];
    const float* o = lis.orientation;
    float dx = v.x - lis.position[0];
    float dy = v.y - lis.position[1];
    float dz = v.z - lis.position[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Practically at the listener there is no direction to normalise, and the division could be by
    // zero.
    if (distance > 0.001f) {
      dx /= distance;
      dy /= distance;
      dz /= distance;
    }
    // Columns of the orientation: right, up, forward.
    float x = dx * o[0] + dy * o[3] + dz * o[6];
    const float y = dx * o[1] + dy * o[4] + dz * o[7];
    float z = dx * o[2] + dy * o[5] + dz * o[8];
    const float ref = v.refDistance;
    // At the reference distance the factor is (1/2) squared, a quarter. The test below turns the
    // NaN of a zero distance with a zero reference into silence.
    float att = ref / (distance + ref);
    att = att * att;
    if (!(att > 0.0f)) att = 0.0f;
    const float vol = std::min(v.volume * att, 1.0f) * 4096.0f;
    const float h = std::sqrt(x * x + z * z);
    float e = 0.0f;
    if (h > 0.01f) {
      x /= h;
      z /= h;
      // 1 for a source level with the listener, falling to 0 straight above or below, where all
      // speakers share the same gain.
      e = std::acos(Clamp1(std::fabs(y))) * 2.0f / kPi;
    }
    // In half turns: 0 ahead, 0.5 right, 1 behind, 1.5 left, the scale the speaker tables use.
    float angle = std::acos(Clamp1(z)) / kPi;
    if (x < 0.0f) angle = 2.0f - angle;
    static constexpr float kStereo[2] = {1.5f, 0.5f};
    static constexpr float kQuad[4] = {1.75f, 0.25f, 1.25f, 0.75f};
    const float* speakers = channels == 4 ? kQuad : kStereo;
    for (int c = 0; c < channels; ++c) {
      // Brings the difference into -1..1, the short way round. For a source ahead, the left
      // speaker gives 1.5, then -0.5, and a weight of 0.5, the same as the right.
      float t = speakers[c] - angle;
      if (t > 1.0f)
        t -= 2.0f;
      else if (t < -1.0f)
        t += 2.0f;
      const float w = std::clamp(1.0f - std::fabs(t), 0.0f, 1.0f);
      v.gainTarget[c] = Trunc(std::sqrt(w * e + (1.0f - e) * 0.33f) * vol);
    }
    bool quiet = true;
    for (int c = 0; c < channels; ++c)
      quiet = quiet && v.gainTarget[c] < kAudible && v.gainCurrent[c] < kAudible;
    if (quiet) {
      v.inaudible = 1;
      if (!v.loop) v.active = 0;
      return;
    }
    // A positional voice coming back takes its new values at once, since its delays are out of
    // date; a panned one ramps.
    if (v.inaudible) v.changed = 2;
    v.inaudible = 0;

    // Ear points: half a unit to each side (and front and back with four
    // speakers) of the listener.
    const float right[3] = {o[0], o[3], o[6]};
    const float fwd[3] = {o[2], o[5], o[8]};
    static constexpr float kStereoEars[2][2] = {{-0.5f, 0.0f}, {0.5f, 0.0f}};
    static constexpr float kQuadEars[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
    // Delay per unit of distance, in 20.12 sample frames. At 22050 Hz and ratio 1, a source 34.4
    // units away is 2205 frames late. As the delay ramps with the distance, the pitch shifts for
    // moving sources.
    const float k = float(v.rate) * v.stepRatio * 4096.0f / kSpeedOfSound;
    int64_t adj = 0;
    float dist[4];
    for (int c = 0; c < channels; ++c) {
      const float* ear = channels == 4 ? kQuadEars[c] : kStereoEars[c];
      float p[3];
      for (int i = 0; i < 3; ++i) p[i] = lis.position[i] + ear[0] * right[i] + ear[1] * fwd[i];
      const float ex = v.x - p[0];
      const float ey = v.y - p[1];
      const float ez = v.z - p[2];
      dist[c] = std::sqrt(ex * ex + ey * ey + ez * ez);
      v.delayTarget[c] = Trunc(std::min(dist[c] * k, kMaxDelay));
      const int32_t q = Trunc(std::min(v.prevDistance[c] * k, kMaxDelay));
      // The previous distance at the new scale less the delay in use, averaged over the channels.
      // Adding the same amount to the delays and the position leaves their difference, the place
      // being read, unchanged.
      adj += (int64_t(q) - v.delayCurrent[c]) >> (channels == 4 ? 2 : 1);
    }
    // Keep the heard position when the scale (the pitch) changes.
    for (int c = 0; c < channels; ++c) {
      v.delayCurrent[c] =
          int32_t(std::clamp<int64_t>(int64_t(v.delayCurrent[c]) + adj, INT32_MIN, INT32_MAX));
      v.prevDistance[c] = dist[c];
    }
    v.position += adj;
    v.stepTarget = Trunc(v.stepRatio * 4096.0f);
  }
  if (v.changed == 2) {
    v.stepCurrent = v.stepTarget;
    std::memcpy(v.gainCurrent, v.gainTarget, sizeof v.gainCurrent);
    std::memcpy(v.delayCurrent, v.delayTarget, sizeof v.delayCurrent);
  }
  v.changed = 0;
}

// Runs one pass in a fixed order: latency and echo level first, then the targets of changed or
// following voices, and the mix last, as it ramps to those targets.
void MixSoundFrame() {
  MixerState& mx = g_Mixer;
  mx.voicesActive = 0;
  if (!SoundEnable) return;
  if (mx.lateness > 2000) {
    mx.latency = std::min(mx.latency + 1024, 8192);
    mx.lateness = 1000;
  }
  const uint32_t now = platform::TimeGetTime();
  // The unsigned difference stays right when the millisecond clock wraps; the first pass counts as
  // no time.
  const int32_t dt = mx.lastPassTime ? int32_t(now - mx.lastPassTime) : 0;
  mx.lastPassTime = now;
  mx.lateness = std::max(mx.lateness - dt, 0);
  if (TunnelEcho) {
    // At 8 per millisecond the full range takes 512 ms. On the way down this lets the echo ring
    // out after the tunnel instead of cutting it off.
    if (mx.echoLevel < 4096) mx.echoLevel = int32_t(std::min<int64_t>(mx.echoLevel + 8LL * dt, 4096));
  } else if (mx.echoLevel > 0) {
    mx.echoLevel = int32_t(std::max<int64_t>(mx.echoLevel - 8LL * dt, 0));
  }
  for (SoundVoice& v : g_SoundVoices) {
    if (!v.active) continue;
    mx.voicesActive++;
    if (v.changed || v.follow) UpdateVoice3D(v);
  }
  if (QuadroOut)
    MixPass<4>();
  else
    MixPass<2>();
}
