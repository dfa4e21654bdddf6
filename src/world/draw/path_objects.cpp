#include "world/draw/path_objects.h"

#include <cmath>
#include <new>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "frame/settings.h"
#include "render/models/instance_queue.h"
#include "state/engine_frame.h"
#include "state/views.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kSpinPerPercent = 0.06283186f;  // a percent of a turn in radians
constexpr float kKmhToUnits = 2.7777f;          // km/h to world units per second
constexpr float kTangent = 1.170686f;
// The sound starts above this loudness and stops below the second.
constexpr float kSoundStart = 0.007f;
constexpr float kSoundStop = 0.006f;

Vec3 KeyPos(const PathObject& o, int32_t k) {
  const PathKey& key = PathKeys[o.firstKey + k];
  return Vec3{key.x, key.y, key.z};
}

// The key index and the fraction towards the next one of a parameter.
void SplitParameter(const PathObject& o, float parameter, int32_t* k, float* t) {
  const float n = float(o.keyCount);
  float p = std::fmod(parameter, n);
  if (!(p >= 0.0f)) p = p < 0.0f ? p + n : 0.0f;  // negative or not a number
  *k = int32_t(std::floor(p));
  if (*k >= int32_t(o.keyCount)) *k = o.keyCount - 1;
  *t = p - float(*k);
}

int32_t Wrap(int32_t k, int32_t n) {
  k %= n;
  return k < 0 ? k + n : k;
}

// A tangent of the spline: the chord from `a` to `b` scaled to the length of
// the segment. Coinciding neighbours (a loop of one or two keys) give none.
Vec3 Tangent(const Vec3& a, const Vec3& b, float segment) {
  const Vec3 chord = b - a;
  const float l = Length(chord);
  if (!(l > 1e-6f)) return Vec3{0, 0, 0};
  return chord * (kTangent * segment / l);
}

// The heading-and-pitch orientation looking along `d`, with the vertical
// part of `d` dropped for the heading-only modes.
Mat3 LookAlong(Vec3 d, bool keepPitch) {
  if (!keepPitch) d.y = 0.0f;
  const float v[3] = {d.x, d.y, d.z};
  Mat3 m;
  MatrixLookDir3(m.m, v);
  return m;
}

void UpdateSound(PathObject& o) {
  if (o.sample < 0 || !CurrentView) return;
  const float* c = CurrentView->CamPos;
  const Vec3 eye{c[0], c[1], c[2]};
  const float d = Length(o.position - eye) * 0.1f;
  const float r = float(o.referenceDistance) * 2.5f;
  float a = d + r > 0.0f ? r / (d + r) : 0.0f;
  a = std::fmin(a * a * float(o.volume) * 0.01f, 1.0f) * AmbientVolume;
  const float volume = float(o.volume) * AmbientVolume * 0.01f;
  if (o.voice < 0) {
    if (a <= kSoundStart || FreeVoiceCount() < 2) return;
    o.voice = PlaySample(o.sample, kPlayLoop, kVoicePositional);
    if (o.voice < 0) return;
    SetVoiceRefDistance(o.voice, float(o.referenceDistance));
    SetVoiceVolume(o.voice, volume);
    SetVoicePitch(o.voice, float(o.pitch) * 0.01f);
  } else if (a < kSoundStop) {
    if (SoundEnable && o.voice < kMaxVoices) g_SoundVoices[o.voice].active = 0;
    o.voice = -1;
  } else if (SoundEnable) {
    SetVoicePosition(o.voice, o.position.x * 0.1f, o.position.y * 0.1f, o.position.z * 0.1f);
    SetVoiceVolume(o.voice, volume);
  }
}

}  // namespace

void FreePathObjects() {
  ::operator delete(static_cast<void*>(PathObjects), std::nothrow);
  PathObjects = nullptr;
  PathObjectCount = 0;
  PathKeys = nullptr;
  PathKeyCount = 0;
}

void GetPathObjectAngle(const PathObject& o, float parameter, float* speed, float* spin) {
  *speed = *spin = 0.0f;
  if (o.keyCount == 0) return;
  int32_t k;
  float t;
  SplitParameter(o, parameter, &k, &t);
  const PathKey& a = PathKeys[o.firstKey + k];
  const PathKey& b = PathKeys[o.firstKey + Wrap(k + 1, o.keyCount)];
  *speed = a.speed + (b.speed - a.speed) * t;
  *spin = (a.spin + (b.spin - a.spin) * t) * kSpinPerPercent;
}

Vec3 GetPathObjectPos(const PathObject& o, float parameter) {
  if (o.keyCount == 0) return Vec3{0, 0, 0};
  int32_t k;
  float t;
  SplitParameter(o, parameter, &k, &t);
  const int32_t n = o.keyCount;
  const Vec3 p0 = KeyPos(o, k), p1 = KeyPos(o, Wrap(k + 1, n));
  const Vec3 before = KeyPos(o, Wrap(k - 1, n)), after = KeyPos(o, Wrap(k + 2, n));
  const float segment = Length(p1 - p0);
  const Vec3 t0 = Tangent(before, p1, segment), t1 = Tangent(p0, after, segment);
  const Vec3 c2 = (p1 - p0) * 3.0f - t0 * 2.0f - t1;
  const Vec3 c3 = (p0 - p1) * 2.0f + t0 + t1;
  return p0 + t0 * t + c2 * (t * t) + c3 * (t * t * t);
}

void UpdatePathObjects() {
  const float dt = FrameTime;
  for (int32_t i = 0; i < PathObjectCount; ++i) {
    PathObject& o = PathObjects[i];
    if (o.keyCount == 0) continue;
    const float n = float(o.keyCount);
    float speed, spin;
    GetPathObjectAngle(o, o.pathParameter, &speed, &spin);
    o.spinAngle = std::fmod(o.spinAngle + dt * spin, kTwoPi);
    if (o.spinAngle < 0.0f) o.spinAngle += kTwoPi;

    // The step along the loop that covers the distance, found by a few
    // secants (the keys are not evenly spaced).
    const float s = speed * kKmhToUnits * dt;
    if (s > 0.0f) {
      float step = 0.1f;
      const Vec3 p0 = GetPathObjectPos(o, o.pathParameter);
      for (int k = 0; k < 4; ++k) {
        const float m = Length(GetPathObjectPos(o, o.pathParameter + step) - p0);
        if (!(m > 0.0001f)) {
          step = 0.0f;
          break;
        }
        step *= s / m;
      }
      o.pathParameter = std::fmod(o.pathParameter + step, n);
      if (!(o.pathParameter >= 0.0f)) o.pathParameter = 0.0f;
    }

    const Vec3 p = GetPathObjectPos(o, o.pathParameter);
    const Vec3 ahead = GetPathObjectPos(o, o.pathParameter + 0.1f);
    switch (o.orientationMode) {
      case kPathHeadingPitch:
        o.orientation = LookAlong(ahead - p, true);
        break;
      case kPathSpinning:
        RotationY3(o.orientation.m, o.spinAngle);
        break;
      case kPathBankedStrong:
      case kPathBankedWeak: {
        Mat3 m = LookAlong(ahead - p, true);
        // The way the path turns further on, across the object: it leans
        // into the curve.
        const Vec3 turn = NormalizeSafe(GetPathObjectPos(o, o.pathParameter + 0.2f) - ahead);
        const Vec3 x = Col(m, 0), y = Col(m, 1);
        const float a = Dot(turn, x);
        const float r = std::atan((o.orientationMode == kPathBankedStrong ? 10.0f : 5.0f) * a);
        const float c = std::cos(r), sn = std::sin(r);
        const Vec3 x2 = x * c - y * sn, y2 = x * sn + y * c;
        for (int row = 0; row < 3; ++row) {
          m.m[row * 3] = row == 0 ? x2.x : row == 1 ? x2.y : x2.z;
          m.m[row * 3 + 1] = row == 0 ? y2.x : row == 1 ? y2.y : y2.z;
        }
        o.orientation = m;
        break;
      }
      default:
        o.orientation = LookAlong(ahead - p, false);
        break;
    }
    o.position = p;
    UpdateSound(o);
  }
}

void QueuePathObjects() {
  for (int32_t i = 0; i < PathObjectCount; ++i) {
    const PathObject& o = PathObjects[i];
    QueueModelInstance(o.position.x, o.position.y, o.position.z, 1.0f, 0.0f, 0.0f, o.model, o.orientation.m,
                       nullptr, nullptr, -1, 3, false);
  }
}
