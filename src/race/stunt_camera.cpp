#include "race/stunt_camera.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "audio/mixer.h"
#include "frame/math3d.h"
#include "race/replay_ring.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

StuntCameraTrack StuntCamTrack;
StuntCameraTrack StuntCamBuildTrack;
float StuntCamStart = 0.0f;
uint8_t StuntCamNoSuccessor = 0;
int32_t StuntCamRef = kNoStuntCamRef;
StuntCameraHooks g_StuntCameraHooks;

namespace {

using Vec3Member = float (StuntCameraKey::*)[3];
using QuatMember = float (StuntCameraKey::*)[4];

// a / span, or 0 for a span of no length (keys at one time).
float Per(float a, float span) {
  return span > 0.0f ? a / span : 0.0f;
}

// Where `t` lies between t0 and t1: 0 at t0, 1 at t1 (0 when they meet).
float Fraction(float t, float t0, float t1) {
  return Per(t - t0, t1 - t0);
}

void Copy4(float* out, const float* q) {
  for (int k = 0; k < 4; ++k) out[k] = q[k];
}

// q / |q|; a quaternion of a length up to 1e-8 stays as it is.
void NormalizeQuat(float* q) {
  const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (l > 1e-8f)
    for (int k = 0; k < 4; ++k) q[k] /= l;
}

// The blend from a (u = 0) to b (u = 1) along the great arc.
void SlerpFromTo(const float* a, const float* b, float u, float* out) {
  SlerpQuat(b, a, u, out);
}

// The logarithm of a unit quaternion: its vector part times angle / sin(angle).
void QuatLog(const float* q, float* out) {
  const float w = q[3] < -1.0f ? -1.0f : (q[3] > 1.0f ? 1.0f : q[3]);
  const double angle = std::acos(double(w));
  const float s = float(std::sin(angle));
  const float k = std::fabs(s) > 1e-8f ? float(angle) / s : 1.0f;
  for (int i = 0; i < 3; ++i) out[i] = q[i] * k;
}

// log(conjugate(q) x r).
void LogBetween(const float* q, const float* r, float* out) {
  const float conj[4] = {-q[0], -q[1], -q[2], q[3]};
  float d[4];
  QuatMulNormalized(conj, r, d);
  QuatLog(d, out);
}

// The first key from `from` on that gives the value, -1 none.
int32_t NextGiven(const StuntCameraKey* keys, int32_t n, uint32_t flag, int32_t from) {
  for (int32_t k = from; k < n; ++k)
    if (keys[k].Flags & flag) return k;
  return -1;
}

// Calls fill(key, k0, k1, u) for every key that does not give the value,
// with the keys that give it around it and where it lies between them
// (0..1). Before the first and after the last such key both are that key
// (u 0); without any both are null. One walk: the enclosing keys move on
// with i.
template <class Fill>
void FillGaps(StuntCameraKey* keys, int32_t n, uint32_t flag, Fill fill) {
  int32_t prev = -1, next = NextGiven(keys, n, flag, 0);
  for (int32_t i = 0; i < n; ++i) {
    StuntCameraKey& key = keys[i];
    if (key.Flags & flag) {
      prev = i;
      continue;
    }
    if (next >= 0 && next < i) next = NextGiven(keys, n, flag, i);
    if (prev >= 0 && next >= 0) {
      fill(key, &keys[prev], &keys[next], Fraction(key.Time, keys[prev].Time, keys[next].Time));
    } else {
      const StuntCameraKey* only = prev >= 0 ? &keys[prev] : (next >= 0 ? &keys[next] : nullptr);
      fill(key, only, only, 0.0f);
    }
  }
}

// The positions (or relative positions) of the keys: central differences
// at the given keys, the Hermite curve of the enclosing segment between
// them, copies before the first and after the last; `none` without any.
void BuildPositions(StuntCameraKey* keys, int32_t n, uint32_t flag, Vec3Member pos, Vec3Member tan,
                    const float* none) {
  int32_t given = 0;
  for (int32_t i = 0; i < n; ++i) given += (keys[i].Flags & flag) != 0;
  if (given == 0) {
    for (int32_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        (keys[i].*pos)[k] = none[k];
        (keys[i].*tan)[k] = 0.0f;
      }
    return;
  }
  // Tangents of the given keys.
  int32_t before = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!(keys[i].Flags & flag)) continue;
    const int32_t after = NextGiven(keys, n, flag, i + 1);
    StuntCameraKey& key = keys[i];
    const int32_t a = before >= 0 ? before : i, b = after >= 0 ? after : i;
    const float span = keys[b].Time - keys[a].Time;
    const bool still = (before < 0 && after < 0) || (key.Flags & kKeyStop);
    for (int k = 0; k < 3; ++k)
      (key.*tan)[k] = still ? 0.0f : Per((keys[b].*pos)[k] - (keys[a].*pos)[k], span);
    before = i;
  }
  // The keys in between (outside the given ones a copy standing still: a
  // segment of no length).
  FillGaps(keys, n, flag,
           [&](StuntCameraKey& key, const StuntCameraKey* k0, const StuntCameraKey* k1, float u) {
             const float span = k1->Time - k0->Time;
             float seg[12], d[3];
             for (int k = 0; k < 3; ++k) {
               seg[k] = (k0->*pos)[k];
               seg[3 + k] = (k1->*pos)[k];
               seg[6 + k] = (k0->*tan)[k] * span;
               seg[9 + k] = (k1->*tan)[k] * span;
             }
             HermitePoint(key.*pos, seg, u);
             HermiteTangent(d, seg, u);
             for (int k = 0; k < 3; ++k) (key.*tan)[k] = Per(d[k], span);
           });
}

// The orientations (or relative ones): normalised, each given key on the
// hemisphere of the one before, squad control points, squad between the
// given keys, copies before the first and after the last.
void BuildOrientations(StuntCameraKey* keys, int32_t n, uint32_t flag, QuatMember q, QuatMember in,
                       QuatMember out) {
  int32_t before = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!(keys[i].Flags & flag)) continue;
    NormalizeQuat(keys[i].*q);
    if (before >= 0) {
      float d[4];
      const float* prev = keys[before].*q;
      QuaternionDelta(prev, d, keys[i].*q);
      QuatMulNormalized(prev, d, keys[i].*q);
    }
    before = i;
  }
  if (before < 0) {
    for (int32_t i = 0; i < n; ++i) {
      const float id[4] = {0, 0, 0, 1};
      Copy4(keys[i].*q, id);
      Copy4(keys[i].*in, id);
      Copy4(keys[i].*out, id);
    }
    return;
  }
  // Control points of the given keys.
  before = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!(keys[i].Flags & flag)) continue;
    const int32_t after = NextGiven(keys, n, flag, i + 1);
    StuntCameraKey& key = keys[i];
    float c[4];
    Copy4(c, key.*q);
    if (before >= 0 && after >= 0 && !(key.Flags & kKeyStop)) {
      float ln[3], lp[3], v[3], e[4];
      LogBetween(key.*q, keys[after].*q, ln);
      LogBetween(key.*q, keys[before].*q, lp);
      for (int k = 0; k < 3; ++k) v[k] = -0.25f * (ln[k] + lp[k]);
      QuatExp(e, v);
      QuatMulNormalized(key.*q, e, c);
    }
    Copy4(key.*in, c);
    Copy4(key.*out, c);
    before = i;
  }
  // The keys in between by squad (outside the given ones a copy: the first
  // and last given keys are their own control points).
  FillGaps(keys, n, flag,
           [&](StuntCameraKey& key, const StuntCameraKey* k0, const StuntCameraKey* k1, float u) {
             float c[4], l[4];
             SlerpFromTo(k0->*out, k1->*in, u, c);
             SlerpFromTo(k0->*q, k1->*q, u, l);
             SlerpFromTo(l, c, 2.0f * u * (1.0f - u), key.*q);
             Copy4(key.*in, c);
             Copy4(key.*out, c);
           });
}

// A value the keys blend linearly by time; `fallback` without any.
void BuildLinear(StuntCameraKey* keys, int32_t n, uint32_t flag, float StuntCameraKey::*value,
                 float fallback) {
  FillGaps(keys, n, flag,
           [&](StuntCameraKey& key, const StuntCameraKey* k0, const StuntCameraKey* k1, float u) {
             key.*value = k0 ? k0->*value + (k1->*value - k0->*value) * u : fallback;
           });
}

// A car index the keys take from the nearer enclosing key by time; 0
// without any.
void BuildNearest(StuntCameraKey* keys, int32_t n, uint32_t flag, int32_t StuntCameraKey::*value) {
  FillGaps(keys, n, flag,
           [&](StuntCameraKey& key, const StuntCameraKey* k0, const StuntCameraKey* k1, float u) {
             key.*value = !k0 ? 0 : ((1.0f - u) > u ? k0->*value : k1->*value);
           });
}

// The squad of two keys' quaternions at u.
void Squad(const float* q0, const float* out0, const float* q1, const float* in1, float u, float* q,
           float* in, float* out) {
  float m[4], l[4];
  SlerpFromTo(out0, in1, u, m);
  SlerpFromTo(q0, q1, u, l);
  SlerpFromTo(l, m, 2.0f * u * (1.0f - u), q);
  Copy4(in, m);
  Copy4(out, m);
}

void HermiteAt(const float* p0, const float* t0, const float* p1, const float* t1, float dt, float u,
               float* p, float* t) {
  float seg[12];
  for (int k = 0; k < 3; ++k) {
    seg[k] = p0[k];
    seg[3 + k] = p1[k];
    seg[6 + k] = t0[k] * dt;
    seg[9 + k] = t1[k] * dt;
  }
  HermitePoint(p, seg, u);
  HermiteTangent(t, seg, u);
}

// A car of the race for a key's index; an index outside the race is car 0.
const AutoStruct& KeyCar(int32_t index) {
  return CarArray[index >= 0 && index < CarCount && index < kCarSlots ? index : 0];
}

// Column-vector product M x v of a rotation stored by rows.
void Transform(const float* m, const float* v, float* out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r * 3] * v[0] + m[r * 3 + 1] * v[1] + m[r * 3 + 2] * v[2];
}

// normalize(q x QuaternionDelta(q, target)): the target on q's hemisphere.
void TowardHemisphere(const float* q, const float* target, float* out) {
  float d[4];
  QuaternionDelta(q, d, target);
  QuatMulNormalized(q, d, out);
}

}  // namespace

bool ReserveStuntCameraKeys(StuntCameraTrack* track, int32_t n) {
  if (n <= track->Capacity) return true;
  delete[] track->Keys;
  const int64_t capacity = StuntCameraKeyCapacity(n);
  track->Keys = capacity <= INT32_MAX ? new (std::nothrow) StuntCameraKey[size_t(capacity)] : nullptr;
  track->Count = 0;
  track->Capacity = track->Keys ? int32_t(capacity) : 0;
  return track->Keys != nullptr;
}

void FreeStuntCameraKeys() {
  delete[] StuntCamTrack.Keys;
  StuntCamTrack = StuntCameraTrack{};
}

void FreeStuntCameraBuildKeys() {
  delete[] StuntCamBuildTrack.Keys;
  StuntCamBuildTrack = StuntCameraTrack{};
}

void BuildStuntCameraTrack(StuntCameraTrack* track) {
  // 1. and 2.
  int32_t n = 0;
  for (int32_t i = 0; i < track->Count; ++i)
    if (track->Keys[i].Flags != 0) track->Keys[n++] = track->Keys[i];
  track->Count = n;
  track->FirstTime = n > 0 ? track->Keys[0].Time : 0.0f;
  track->EndTime = n > 0 ? track->Keys[n - 1].Time : 0.0f;
  if (n == 0) return;
  StuntCameraKey* keys = track->Keys;

  // 3. to 9. (a single key takes the defaults the same way).
  const float zero[3] = {0, 0, 0}, behind[3] = {0, 15, -50};
  BuildPositions(keys, n, kKeyPosition, &StuntCameraKey::Position, &StuntCameraKey::PositionTangent, zero);
  BuildOrientations(keys, n, kKeyOrientation, &StuntCameraKey::Orientation, &StuntCameraKey::OrientationIn,
                    &StuntCameraKey::OrientationOut);
  BuildPositions(keys, n, kKeyRelPosition, &StuntCameraKey::RelPosition, &StuntCameraKey::RelPositionTangent,
                 behind);
  BuildOrientations(keys, n, kKeyRelOrientation, &StuntCameraKey::RelOrientation,
                    &StuntCameraKey::RelOrientationIn, &StuntCameraKey::RelOrientationOut);
  BuildLinear(keys, n, kKeyRelBlend, &StuntCameraKey::RelBlend, 1.0f);
  BuildLinear(keys, n, kKeyLookBlend, &StuntCameraKey::LookBlend, 0.0f);
  BuildLinear(keys, n, kKeyZoom, &StuntCameraKey::Zoom, 1.0f);
  BuildLinear(keys, n, kKeyTimeFactor, &StuntCameraKey::TimeFactor, 1.0f);
  BuildNearest(keys, n, kKeyRelCar, &StuntCameraKey::RelCar);
  BuildNearest(keys, n, kKeyLookCar, &StuntCameraKey::LookCar);

  // A stop key rests: no velocity, its control points its orientation.
  for (int32_t i = 0; i < n; ++i) {
    StuntCameraKey& key = keys[i];
    if (!(key.Flags & kKeyStop)) continue;
    for (int k = 0; k < 3; ++k) key.PositionTangent[k] = key.RelPositionTangent[k] = 0.0f;
    Copy4(key.OrientationIn, key.Orientation);
    Copy4(key.OrientationOut, key.Orientation);
    Copy4(key.RelOrientationIn, key.RelOrientation);
    Copy4(key.RelOrientationOut, key.RelOrientation);
  }
}

void EvaluateStuntCameraTrack(StuntCameraKey* result, const StuntCameraTrack* track, float t) {
  const int32_t n = track->Count;
  // 1.
  if (n <= 0 || !track->Keys) {
    *result = StuntCameraKey{};
    result->RelPosition[1] = 10.0f;
    result->RelPosition[2] = -30.0f;
    return;
  }
  // 2.
  const StuntCameraKey* keys = track->Keys;
  if (n == 1 || t <= track->FirstTime) {
    *result = keys[0];
    return;
  }
  if (t >= track->EndTime) {
    *result = keys[n - 1];
    return;
  }
  // 3. The first key after t (a time that compares with nothing, NaN, ends
  // at the last segment).
  int32_t lo = 1, hi = n - 1;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (keys[mid].Time > t)
      hi = mid;
    else
      lo = mid + 1;
  }
  const StuntCameraKey &k0 = keys[lo - 1], &k1 = keys[lo];
  const float dt = k1.Time - k0.Time;
  const float u = Fraction(t, k0.Time, k1.Time);
  StuntCameraKey& r = *result;
  r = StuntCameraKey{};
  // 4.
  float d[3];
  HermiteAt(k0.Position, k0.PositionTangent, k1.Position, k1.PositionTangent, dt, u, r.Position, d);
  for (int k = 0; k < 3; ++k) r.PositionTangent[k] = d[k];
  HermiteAt(k0.RelPosition, k0.RelPositionTangent, k1.RelPosition, k1.RelPositionTangent, dt, u,
            r.RelPosition, d);
  for (int k = 0; k < 3; ++k) r.RelPositionTangent[k] = d[k];
  // 5.
  Squad(k0.Orientation, k0.OrientationOut, k1.Orientation, k1.OrientationIn, u, r.Orientation,
        r.OrientationIn, r.OrientationOut);
  Squad(k0.RelOrientation, k0.RelOrientationOut, k1.RelOrientation, k1.RelOrientationIn, u, r.RelOrientation,
        r.RelOrientationIn, r.RelOrientationOut);
  // 6.
  r.RelBlend = k0.RelBlend + (k1.RelBlend - k0.RelBlend) * u;
  r.LookBlend = k0.LookBlend + (k1.LookBlend - k0.LookBlend) * u;
  r.Zoom = k0.Zoom + (k1.Zoom - k0.Zoom) * u;
  r.TimeFactor = k0.TimeFactor + (k1.TimeFactor - k0.TimeFactor) * u;
  r.RelCar = (1.0f - u) >= u ? k0.RelCar : k1.RelCar;
  r.LookCar = (1.0f - u) >= u ? k0.LookCar : k1.LookCar;
  // 7.
  r.Time = t;
  r.Flags = 0;
}

void ApplyStuntCameraKeyRelative(const StuntCameraKey& key, float* position, float* orientation) {
  // 2.
  for (int k = 0; k < 3; ++k) position[k] = key.Position[k];
  Copy4(orientation, key.Orientation);
  // 1.
  const float b = key.RelBlend;
  if (b > 0.0f) {
    const AutoStruct& car = KeyCar(key.RelCar);
    float rel[3];
    Transform(car.Rot, key.RelPosition, rel);
    for (int k = 0; k < 3; ++k) {
      const float p = car.Pos[k] + rel[k];
      position[k] = b < 1.0f ? key.Position[k] + (p - key.Position[k]) * b : p;
    }
    if (key.LookBlend < 1.0f) {
      float qCar[4], qRel[4];
      QuatFromMatrix3(qCar, car.Rot);
      QuatMulNormalized(qCar, key.RelOrientation, qRel);
      if (b < 1.0f) {
        float s[4];
        TowardHemisphere(key.Orientation, qRel, s);
        SlerpFromTo(key.Orientation, s, b, orientation);
      } else {
        Copy4(orientation, qRel);
      }
    }
  }
  // 3.
  const float g = key.LookBlend;
  if (g > 0.0f) {
    const AutoStruct& car = KeyCar(key.LookCar);
    const float forward[3] = {car.Pos[0] - position[0], car.Pos[1] - position[1], car.Pos[2] - position[2]};
    float look[9], qLook[4];
    MatrixLookDir3(look, forward);
    QuatFromMatrix3(qLook, look);
    if (g >= 1.0f) {
      Copy4(orientation, qLook);
    } else {
      float s[4], q[4];
      Copy4(q, orientation);
      TowardHemisphere(q, qLook, s);
      SlerpFromTo(q, s, g, orientation);
    }
  }
}

void EndStuntCameraFlight(bool withEvent) {
  const int32_t ref = StuntCamRef;
  if (withEvent) {
    // 2.
    const bool prepared = ref != kNoStuntCamRef && g_StuntCameraHooks.prepareDoneEvent &&
                          g_StuntCameraHooks.prepareDoneEvent(ref);
    StuntCamRef = kNoStuntCamRef;
    StuntCamActive = 0;
    if (CurrentView) CurrentView->CameraCut = 1;
    if (prepared && g_StuntCameraHooks.callDoneEvent) g_StuntCameraHooks.callDoneEvent();
    if (StuntCamActive && StuntCamTrack.Count > 0) {
      SoundResyncFlag = 1;
      return;
    }
    StuntCamCountdown = -1.0f;
  } else {
    // 3.
    if (ref != kNoStuntCamRef && g_StuntCameraHooks.releaseFlight) g_StuntCameraHooks.releaseFlight(ref);
    StuntCamCountdown = -1.0f;
    StuntCamRef = kNoStuntCamRef;
    StuntCamActive = 0;
    if (CurrentView) CurrentView->CameraCut = 1;
    for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
      float& fade = CarArray[i].Camera.StuntCamFadeTimer;
      if (fade > 1.0f) fade = 1.0f;
    }
  }
  // 4.
  SoundResyncFlag = 1;
}

void SkipStuntCameraFlight() {
  if (!StuntCamActive) return;
  const float left = StuntCamTrack.EndTime - (ReplayRecordClock - StuntCamStart);
  EndStuntCameraFlight(false);
  if (left > 0.0f) {
    RaceStateTimer += left;
    RaceTotalTime += left;
  }
}

void StepStuntCameraCountdown() {
  if (!StuntCamActive || StuntCamTrack.Count <= 0 || StuntCamCountdown < 0.0f) return;
  StuntCamCountdown -= FrameTime;
  if (StuntCamCountdown <= 0.0f) EndStuntCameraFlight(false);
}
