/*
 * Places view 0 during a replay, giving it a position, a rotation and in most modes a projection
 * distance. UpdateReplayCamera is the frame's entry point: it hands over to the orbit or free
 * camera when those are on, otherwise it settles the numbered mode, raises a cut when that differs
 * from the last frame's, and runs the placement for it. The television modes carry their track
 * point in ReplayPlayback and their angles, turning speed and zoom in Tv, so each frame builds on
 * the one before until a cut resets them. The orbit camera likewise starts from the position left
 * in the view.
 */
#include "race/replay_cameras.h"

#include <algorithm>
#include <cmath>

#include "ai/race_line.h"
#include "audio/mixer.h"
#include "cars/trailers.h"
#include "frame/input.h"
#include "frame/math3d.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "physics/shapes.h"
#include "race/free_camera.h"
#include "race/replay_ring.h"
#include "race/replay_run.h"
#include "race/rewind.h"
#include "race/stunt_camera.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/views.h"

ReplayCameraPick ReplayCameraCountdown[4] = {{1, 1}, {2, 3}, {3, 4}, {4, 2}};
ReplayOrbitRecord ReplayOrbit;
uint8_t ReplayFreeCamera = 0;
int32_t ReplayPrevCameraMode = -1;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
// A thousandth of a radian short of pi/2: looking straight up or down would leave no horizontal
// direction from which atan2 could read the yaw back.
constexpr float kMaxPitch = 1.5697963f;
// Two pi over 1000, so 1000 units of mouse travel make one full turn.
constexpr float kMouseTurn = 0.006283186f;
constexpr float kOrbitMin = 50.0f, kOrbitMax = 1000.0f;

// The television camera.
struct TvCameraRecord {
  float Angles[3];  // pitch, yaw, roll
  float Vel[3];
  // The aim error of the previous frame, needed to tell how fast the error changes.
  float LastErr[3];
  float Zoom, ZoomTarget;
};
TvCameraRecord Tv;
float CirclingAngle = 0.0f;

Vec3 V(const float* p) {
  return {p[0], p[1], p[2]};
}
void Store(float* out, const Vec3& v) {
  out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

// Right, up and forward become the columns of a row-major 3x3 matrix, which is why forward is read
// back elsewhere from elements 2, 5 and 8.
void SetColumns(float* m, const Vec3& r, const Vec3& u, const Vec3& f) {
  m[0] = r.x, m[3] = r.y, m[6] = r.z;
  m[1] = u.x, m[4] = u.y, m[7] = u.z;
  m[2] = f.x, m[5] = f.y, m[8] = f.z;
}

// A rotation from pitch, yaw and roll: forward (sin yaw cos pitch, sin pitch,
// cos yaw cos pitch), rolled about it.
void RotationFromAngles(float* m, float pitch, float yaw, float roll) {
  const Vec3 f{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
  // This right vector has no height component, so the horizon stays level when roll is 0.
  const Vec3 r0{std::cos(yaw), 0.0f, -std::sin(yaw)};
  const Vec3 u0 = Cross(f, r0);
  const float c = std::cos(roll), s = std::sin(roll);
  SetColumns(m, r0 * c + u0 * s, u0 * c - r0 * s, f);
}

// View 0 looks from `eye` at `at` (never turned upside down).
void LookAt(ViewRecord& v, const Vec3& eye, const Vec3& at) {
  Store(v.CamPos, eye);
  const Vec3 d = at - eye;
  const float len = Length(d);
  // With eye and target in one place there is no direction to derive, so the old rotation stays.
  // The negated test also returns on a NaN length.
  if (!(len > 1e-6f)) return;
  const float pitch = std::asin(std::clamp(d.y / len, -1.0f, 1.0f));
  RotationFromAngles(v.CamRot, pitch, std::atan2(d.x, d.z), 0.0f);
}

void Cut() {
  Views[0].CameraCut = 1;
  SoundResyncFlag = 1;
}

// Null when the index lies outside the cars present or the array's slots, so callers test the
// result before reading the car.
AutoStruct* Watched() {
  const int32_t c = ViewedCarIndex;
  return c >= 0 && c < CarCount && c < kCarSlots ? &CarArray[c] : nullptr;
}

// Gives 0 for a body without shapes; the zoom and the camera distances therefore put their own
// lower limits under it.
float BodyRadius(const RigidBody& b) {
  return b.shapes ? b.shapes->boundingRadius * 10.0f : 0.0f;
}

const Haenger* TrailerOf(const AutoStruct& car) {
  const int32_t t = car.Identity.TrailerIndex;
  return t >= 0 && t < kTrailerSlots && !TrailerArray[t].Free ? &TrailerArray[t] : nullptr;
}

// Distance of a point along the race line.
float PointDist(int32_t p) {
  return RaceLine[std::clamp(p, 0, RaceLineCount - 1)].Dist;
}
float CarLineDist(const AutoStruct& car) {
  return car.Track.Dist;
}
float Wrapped(float m) {
  return RaceLineClosed ? WrapLineDistance(m, RaceLineLength) : m;
}
int32_t StepPoint(int32_t p, int32_t d) {
  p += d;
  // The second addition and modulo bring a negative remainder back into range: with 100 points,
  // stepping back from 0 gives -1, then 99. An open line stops at its ends instead.
  if (RaceLineClosed) return (p % RaceLineCount + RaceLineCount) % RaceLineCount;
  return std::clamp(p, 0, RaceLineCount - 1);
}
bool SideMarker(int32_t p) {
  return RaceLine[p].KiOffset < 0.0f;
}

// Moves the camera point ahead (dir 1) until the car is `gap` behind it, or
// back (dir -1) until it is `gap` ahead; once the car passed the point where
// the line changes sides, only 100 further.
void WalkTvPoint(int32_t& point, const AutoStruct& car, int32_t dir, float gap) {
  float limit = gap;
  bool capped = false;
  // At most one lap of steps, so a closed line too short to offer the wanted gap cannot loop
  // forever.
  for (int32_t guard = 0; guard < RaceLineCount; ++guard) {
    // Multiplying by dir makes the distance grow in the walking direction, so one test serves both
    // ways.
    const float behind = Wrapped(PointDist(point) - CarLineDist(car)) * float(dir);
    if (behind >= limit) return;
    const int32_t next = StepPoint(point, dir);
    if (next == point) return;
    // With a gap of 1300 and a side change met at 400, the limit drops to 500 and the walk ends at
    // the first point at least that far away. Only the first change counts.
    if (!capped && behind > 0.0f && SideMarker(next) != SideMarker(point)) {
      limit = std::min(limit, behind + 100.0f);
      capped = true;
    }
    point = next;
  }
}

// Television cameras, modes 1 to 4.
void TvCamera(ViewRecord& v, int32_t& mode, bool cut, const AutoStruct& car) {
  ReplayPlaybackRecord& p = ReplayPlayback;
  int32_t& point = p.TrackPoints[0];
  point = std::clamp(point, 0, RaceLineCount - 1);
  // Positive once the car is past the camera point, negative while it still approaches.
  float m = Wrapped(CarLineDist(car) - PointDist(point));
  // 2. A rewind on a closed line comes back to its start point.
  const int32_t start = std::clamp(p.TrackPoints[1], 0, RaceLineCount - 1);
  // Requiring a different point keeps this from cutting again on each frame near the start. The
  // accepted range lies inside the limits of step 3, so that step then leaves the start point
  // alone.
  if (ReplayFromRing && RaceLineClosed && point != start) {
    const float s = Wrapped(CarLineDist(car) - PointDist(start));
    if (s > -1400.0f && s < 1000.0f) {
      point = start;
      m = s;
      cut = true;
    }
  }
  // 3.
  if (m > 1000.0f || m < -1400.0f) {
    if (!ReplayManualCamera) mode = PickNextReplayCamera();
    cut = true;
    // The walks end inside the limits tested above, so the point is not replaced again at once:
    // about 1300 ahead of the car is within 1400, and about 900 behind it is within 1000.
    if (m > 0.0f)
      WalkTvPoint(point, car, 1, 1300.0f);
    else
      WalkTvPoint(point, car, -1, 900.0f);
  }
  if (cut) Cut();
  // 4. Placement in the point's frame.
  const RaceLinePoint& rp = RaceLine[point];
  const Vec3 side{rp.Axes[0], rp.Axes[3], rp.Axes[6]}, up{rp.Axes[1], rp.Axes[4], rp.Axes[7]};
  float x = 0.0f, h = 18.0f;
  if (mode <= 3) {
    x = rp.KiOffset < 0.0f ? 50.0f : -50.0f;
  } else {
    h = 10.0f;
    // Mode 4 varies its place with the point's index: remainder 0 stays on the line, 1 goes 10
    // inside the right limit and 2 goes 10 inside the left one.
    if (point % 3 == 1) x = float(rp.RightLimit) * 0.1f - 10.0f;
    if (point % 3 == 2) x = float(rp.LeftLimit) * 0.1f + 10.0f;
  }
  // In a corner the sign of the radius decides the side and overrides the choice above; a camera
  // on the line itself stays there.
  if (x != 0.0f && rp.CornerRadius != 0.0f) x = rp.CornerRadius > 0.0f ? -std::fabs(x) : std::fabs(x);
  Vec3 eye = V(rp.Pos) + side * x + up * h;
  const Vec3 target = V(car.Pos);
  // One percent of the distance is added as height, so a car 500 away lifts the camera by 5.
  if (mode != 4) eye = eye + up * (0.01f * Length(target - eye));
  Store(v.CamPos, eye);

  // 5. Aim with damped turning.
  const float dt = FrameTime > 1e-6f ? FrameTime : 1e-6f;
  const Vec3 d = target - eye;
  const float len = Length(d);
  float goal[3] = {len > 1e-6f ? std::asin(std::clamp(d.y / len, -1.0f, 1.0f)) : 0.0f, std::atan2(d.x, d.z),
                   0.0f};
  if (goal[1] < 0.0f) goal[1] += kTwoPi;
  // Last frame's velocity is applied before the new error is measured. The rate term below relies
  // on this order, as it adds that same velocity back.
  for (int k = 0; k < 3; ++k) Tv.Angles[k] += Tv.Vel[k] * FrameTime;
  Tv.Angles[1] = std::fmod(Tv.Angles[1], kTwoPi);
  if (Tv.Angles[1] < 0.0f) Tv.Angles[1] += kTwoPi;
  if (cut) {
    for (int k = 0; k < 3; ++k) Tv.Angles[k] = goal[k], Tv.Vel[k] = Tv.LastErr[k] = 0.0f;
  } else {
    // Undisturbed, the velocity falls to a hundredth within one second, whatever the frame rate.
    const float damp = std::pow(0.1f, 2.0f * dt);
    for (int k = 0; k < 3; ++k) {
      float e = goal[k] - Tv.Angles[k];
      // Takes the short way round: from yaw 6.2 to a goal of 0.1 the plain difference is -6.1, the
      // remainder about +0.18.
      if (k == 1) e = std::remainder(e, kTwoPi);
      const float vd = Tv.Vel[k] * damp;
      // The change of error per second plus the current velocity is the goal's own turning rate.
      // Unclamped, the new velocity is thus that rate plus 5 times the error; the clamp limits the
      // departure from the damped velocity to 20 radians per second squared.
      Tv.Vel[k] =
          vd + std::clamp(5.0f * e - vd + (e - Tv.LastErr[k]) / dt + Tv.Vel[k], -20.0f * dt, 20.0f * dt);
      Tv.LastErr[k] = e;
    }
  }
  RotationFromAngles(v.CamRot, Tv.Angles[0], Tv.Angles[1], Tv.Angles[2]);

  // 6. Zoom on the car.
  const float size = std::max(BodyRadius(car.Body), 1.0f);
  const float z = len / size * 0.5f;
  if (cut) {
    Tv.Zoom = Tv.ZoomTarget = std::clamp(z, 1.0f, 5.0f);
  } else if (std::fabs(Tv.Vel[0]) < 1.0f && std::fabs(Tv.Vel[1]) < 1.0f && std::fabs(Tv.Vel[2]) < 1.0f) {
    // The wide band keeps the zoom from hunting. With z at 3 it spans 1.2 to 4.2, so a zoom of 1
    // gets the target 3.6 and then rests until z has changed clearly.
    auto outside = [&](float a) { return a < 0.4f * z || a > 1.4f * z; };
    if (outside(Tv.Zoom) || outside(Tv.ZoomTarget))
      Tv.ZoomTarget = std::clamp(Tv.Zoom < z ? 1.2f * z : 0.6f * z, 1.0f, 5.0f);
    // The zoom changes by at most a factor of 4 per second and stops exactly at its target.
    const float rate = std::pow(2.0f, 2.0f * dt);
    Tv.Zoom = Tv.Zoom < Tv.ZoomTarget ? std::min(Tv.Zoom * rate, Tv.ZoomTarget)
                                      : std::max(Tv.Zoom / rate, Tv.ZoomTarget);
  } else {
    // While the camera turns quickly the zoom holds still, and dropping the target keeps an old
    // one from resuming afterwards.
    Tv.ZoomTarget = Tv.Zoom;
  }
  v.ProjDist = Tv.Zoom;
}

// Modes 5 and 6: at the car's race-line position in the line's frame.
void LineCamera(ViewRecord& v, int32_t mode, const AutoStruct& car) {
  const TrackPos& t = car.Track;
  const Vec3 side{t.LineAxes[0], t.LineAxes[3], t.LineAxes[6]},
      up{t.LineAxes[1], t.LineAxes[4], t.LineAxes[7]}, fwd{t.LineAxes[2], t.LineAxes[5], t.LineAxes[8]};
  Vec3 eye;
  if (mode == 5) {
    eye = V(t.LinePos) + side * (0.5f * t.Lateral) + up * 15.0f + fwd * 50.0f;
  } else {
    const float r = BodyRadius(car.Body);
    // The two cases meet at radius 3, where both give 60, so the distance does not jump.
    float back = r <= 3.0f ? 60.0f : 20.0f * r;
    if (const Haenger* tr = TrailerOf(car)) back += 20.0f * BodyRadius(tr->Body);
    eye = V(t.LinePos) + side * t.Lateral + up * 30.0f - fwd * back;
  }
  LookAt(v, eye, V(car.Pos));
  v.ProjDist = 1.1f;
}

// Mode 7: circling the car.
void CirclingCamera(ViewRecord& v, const AutoStruct& car) {
  // Half a radian per second at replay speed 1, about 12.6 seconds a turn. It follows ReplaySpeed,
  // so a speed of 0 stops the circling.
  CirclingAngle = std::fmod(CirclingAngle + ReplaySpeed * FrameTime * 0.5f, kTwoPi);
  if (CirclingAngle < 0.0f) CirclingAngle += kTwoPi;
  const float a = CirclingAngle;
  const float rr = 1.15f * BodyRadius(car.Body);
  const float r = rr <= 4.0f ? 40.0f : 10.0f * rr;
  float d = r;
  if (const Haenger* tr = TrailerOf(car)) {
    const Vec3 dir{std::sin(a), 0.0f, std::cos(a)};
    const Vec3 tf{tr->Body.rotationT.m[2], tr->Body.rotationT.m[5], tr->Body.rotationT.m[8]};
    float c = Dot(NormalizeSafe(tf), dir);
    // Only a camera on the trailer's rear side is pushed out; towards its front the extra distance
    // is 0.
    c = c < 0.0f ? c : 0.0f;
    // The fourth power confines the push to directions nearly straight behind: with the 60 below,
    // a cosine of -1 adds 60 and one of -0.5 only 3.75.
    const float tr4 = c * c * c * c;
    const float trr = BodyRadius(tr->Body);
    d = r + (trr <= 6.0f ? tr4 * 60.0f : tr4 * trr * 10.0f);
  }
  LookAt(v, V(car.Pos) + Vec3{d * std::sin(a), r * 0.5f, d * std::cos(a)}, V(car.Pos));
}

}  // namespace

void ResetReplayCameraCountdown() {
  const ReplayCameraPick start[4] = {{1, 1}, {2, 3}, {3, 4}, {4, 2}};
  std::copy(start, start + 4, ReplayCameraCountdown);
}

int32_t PickReplayCameraForDraw(int32_t draw) {
  ReplayCameraPick* t = ReplayCameraCountdown;
  // Insertion sort by count (stable).
  for (int i = 1; i < 4; ++i) {
    const ReplayCameraPick x = t[i];
    int j = i - 1;
    for (; j >= 0 && t[j].Count > x.Count; --j) t[j + 1] = t[j];
    t[j + 1] = x;
  }
  // The lowest count is taken off the others, while the chosen mode is put back by draw + 2. From
  // the starting table a draw of 2 returns mode 1 and leaves it at 5, with modes 3, 4 and 2 at 1,
  // 2 and 3, so mode 3 follows.
  for (int i = 1; i < 4; ++i) t[i].Count -= t[0].Count;
  t[0].Count += draw + 2;
  return t[0].Mode;
}

int32_t PickNextReplayCamera() {
  return PickReplayCameraForDraw(RandomInt() % 5);
}

uint8_t ReplayZoomMode = 0;

bool ReplayDeveloperCamera() {
  return KeyEnabled;
}

void SetReplayOrbitMode(int32_t mode) {
  ReplayPlayback.OrbitMode = mode;
  // Mode 2 shifts the camera by the car's distance from the stored centre, so the centre has to
  // start on the car or the first update would add the whole gap.
  if (mode == 2)
    if (const AutoStruct* car = Watched()) std::copy(car->Pos, car->Pos + 3, ReplayPlayback.OrbitCentre);
}

void UpdateReplayOrbitCamera() {
  ViewRecord& v = Views[0];
  Vec3 centre = V(ReplayPlayback.OrbitCentre);
  Vec3 cam = V(v.CamPos);
  const AutoStruct* car = Watched();
  // 1. and 2.
  if (ReplayPlayback.OrbitMode == 2 && car) {
    // The camera moves by the same step as the centre, which keeps the viewing angle while the car
    // drives.
    cam = cam + (V(car->Pos) - centre);
    centre = V(car->Pos);
  }
  const bool developer = ReplayDeveloperCamera();
  if (!developer && cam.y < centre.y) cam.y = centre.y;
  // 3.
  Vec3 d = cam - centre;
  float dist = Length(d);
  // Used when the camera sits on the centre and has no direction of its own: it then looks down
  // from almost straight above.
  float yaw = kPi, pitch = kMaxPitch;
  if (dist > 0.000001f) {
    yaw = std::atan2(d.x, d.z);
    if (yaw < 0.0f) yaw += kTwoPi;
    pitch = std::asin(std::clamp(d.y / dist, -1.0f, 1.0f));
  }
  // The remembered distance wins over the measured one, so raising the camera to the centre's
  // height above does not change the orbit's radius.
  if (ReplayOrbit.Distance > 0.0f) dist = ReplayOrbit.Distance;
  dist = std::clamp(dist, kOrbitMin, kOrbitMax);
  // 4. and 5.
  const uint32_t buttons = MouseState.buttons & 3u;
  if (buttons == 0) {
    yaw -= MouseState.x * kMouseTurn;
    pitch = std::clamp(pitch - MouseState.y * kMouseTurn, developer ? -kMaxPitch : 0.0f, kMaxPitch);
  } else if (buttons == 2 && ReplayPlayback.OrbitMode == 0) {
    // The camera looks around: the centre turns about it.
    const float cy = yaw + MouseState.x * kMouseTurn;
    const float cp = std::clamp(pitch + MouseState.y * kMouseTurn, 0.0f, kMaxPitch);
    centre = cam - Vec3{std::sin(cy) * std::cos(cp), std::sin(cp), std::cos(cy) * std::cos(cp)} * dist;
  } else if (buttons == 1) {
    // Dragging by 100 units multiplies the distance by 1.25.
    dist = std::clamp(dist * (MouseState.y * 0.0025f + 1.0f), kOrbitMin, kOrbitMax);
  }
  // The two wheel factors are reciprocal, so a step in and a step out cancel unless a limit was
  // hit.
  if (MouseState.wheel > 0.0f) dist = std::max(dist * 0.8333333f, kOrbitMin);
  if (MouseState.wheel < 0.0f) dist = std::min(dist * 1.2f, kOrbitMax);
  cam =
      centre + Vec3{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)} * dist;
  // 6.
  LookAt(v, cam, centre);
  const Vec3 fwd{v.CamRot[2], v.CamRot[5], v.CamRot[8]};
  Store(v.CamPos, centre - fwd * dist);
  ReplayOrbit.Distance = dist;
  Store(ReplayPlayback.OrbitCentre, centre);
  if (SoundResyncFlag) v.WindowParam = 2.0f;
}

void UpdateReplayCamera() {
  ViewRecord& v = Views[0];
  // 1.
  if (ReplayOrbitCamera) {
    if (ReplayFreeCamera)
      UpdateFreeCamera();
    else
      UpdateReplayOrbitCamera();
    // No numbered mode equals -1, so leaving the orbit or free camera brings a cut.
    ReplayPrevCameraMode = -1;
    return;
  }
  // 2.
  int32_t mode = RewindCamera;
  // Modes 1 to 6 place the camera from race-line data and cannot run without it.
  if (!RaceLineLoaded() && mode >= 1 && mode <= 6) mode = 0;
  const bool cut = mode != ReplayPrevCameraMode;
  if (cut) Cut();
  v.WindowParam = 2.0f;
  const AutoStruct* car = Watched();
  // The cases from 1 to 7 dereference the car, so without one the recorded camera takes over.
  if (!car && mode != 14) mode = 0;
  switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4: {
      int32_t m = mode;
      TvCamera(v, m, cut, *car);
      // TvCamera may have picked another mode. Storing it here and as the previous mode below
      // makes the next frame carry on with it without a second cut.
      if (m != mode) RewindCamera = m;
      mode = m;
      break;
    }
    case 5:
    case 6:
      LineCamera(v, mode, *car);
      break;
    case 7:
      CirclingCamera(v, *car);
      break;
    case 14: {
      StuntCameraKey key;
      EvaluateStuntCameraTrack(&key, &StuntCamTrack, ReplayTime - StuntCamStart);
      float q[4];
      ApplyStuntCameraKeyRelative(key, v.CamPos, q);
      QuatToColumnRotation3(v.CamRot, Quat{q[0], q[1], q[2], q[3]});
      v.ProjDist = key.Zoom * 2.0f;
      // The floor keeps the time scale above zero, even for a key whose factor is 0.
      FrameTimeScale = key.TimeFactor > 0.001f ? key.TimeFactor : 0.001f;
      break;
    }
    default: {
      const ReplaySnapshot* s = ReplaySnapshots.Interp;
      // Without a snapshot the view keeps its last placement, and a snapshot without a positive
      // Fov leaves the projection distance alone.
      if (s) {
        std::copy(s->CamPos, s->CamPos + 3, v.CamPos);
        std::copy(s->CamRot, s->CamRot + 9, v.CamRot);
        if (s->Fov > 0.0f) v.ProjDist = s->Fov;
      }
      break;
    }
  }
  ReplayPrevCameraMode = mode;
}
