/*
 * Decides when a rewind happens and sets up the replay that shows it. Requests from the controls,
 * the automatic rewind, a long prop series or a crash end in the same shared values: camera,
 * delay, start time and a flag that the rewind is due. DetectCrashForRewind runs the delay down,
 * starts a due rewind once a frame has been written, and otherwise watches the player's car. For a
 * crash it first builds a camera flight from the car's recorded trail. StartRewind then chooses
 * the range of frames, saves the live state and switches the replay on, in that order.
 */
#include "race/rewind.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/math3d.h"
#include "frame/random.h"
#include "frame/user_data_folder.h"
#include "physics/collision/level_mesh.h"
#include "platform/ini.h"
#include "race/race_hooks.h"
#include "race/replay_events.h"
#include "race/replay_ring.h"
#include "race/replay_run.h"
#include "race/stunt_camera.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "traffic/helis.h"
#include "traffic/trains.h"

int32_t RewindCamera = 0;
// A time on the recording clock; 0 or less means the configured number of seconds back from now.
float RewindFromTime = 0.0f;
uint8_t RewindByPlayer = 0;
uint8_t RewindOrbitRequest = 0;
// A hit whose timer is still 0 is dropped while its sum is below this.
int32_t ReplayCrashPoints = 160;
uint8_t ReplayFromRing = 0;
float ReplayStartTime = 0.0f, ReplayEndTime = 0.0f;
int32_t ReplayFrameNumber = 0;
uint8_t ReplayUserControl = 0, ReplayEnding = 0, ReplayManualCamera = 0;
ReplayPlaybackRecord ReplayPlayback;
RewindSaveRecord RewindSave;

namespace {

// The camera of the wear's automatic rewind, of a long prop series and of
// the crash flight.
constexpr int32_t kWearRewindCamera = 2;
constexpr int32_t kPropSeriesCamera = 5;
constexpr int32_t kFarOffCourseCamera = 7;
constexpr int32_t kCrashFlightCamera = 14;
// A prop series arms at 20 props and ends when no prop follows for a second.
constexpr int32_t kPropSeriesArm = 20;
constexpr float kPropSeriesHold = 1.0f;
// A crash: a speed change of 80 km/h with either speed above 20 km/h, shown
// 2.5 s after it began from 1 s before it, keys 0.5 s apart.
constexpr float kCrashSpeedChange = 80.0f;
constexpr float kCrashMinSpeed = 20.0f;
constexpr float kCrashShowAfter = 2.5f;
constexpr float kCrashLead = 1.0f;
constexpr float kKeySpacing = 0.5f;

// Without a hook installed nothing counts as pending.
bool OnCancelPending() {
  return g_RaceHooks.onCancelPending && g_RaceHooks.onCancelPending();
}

AutoStruct* PlayerCar() {
  return PlayerCarIndex >= 0 && PlayerCarIndex < CarCount && PlayerCarIndex < kCarSlots
             ? &CarArray[PlayerCarIndex]
             : nullptr;
}

int32_t ConfiguredRewindSeconds() {
  // 10 seconds apply when the setting is absent from Config.ini.
  return int32_t(platform::GetPrivateProfileInt("Replay", "Rewind", 10,
                                                (UserDataFolderPath() + "\\Config.ini").c_str()));
}

Vec3 V(const float* p) {
  return {p[0], p[1], p[2]};
}

// A traffic car's position at a recording time. Traffic cars keep no trail
// of their own yet: the place of the hit stands for every time.
Vec3 TrafficPositionAt(const CarTrafficHit& hit, float) {
  return V(hit.Pos);
}

// Each inner point the mean of itself twice and its neighbours.
void Smooth(const Vec3* in, Vec3* out, int32_t n) {
  // The end points are copied unchanged. `out` must be another array than `in`, or a point would
  // be averaged with an already smoothed neighbour. Heights 0, 4, 0 give (0 + 8 + 0) / 4 = 2 in
  // the middle.
  for (int32_t i = 0; i < n; ++i)
    out[i] = i == 0 || i == n - 1 ? in[i] : (in[i - 1] + in[i] * 2.0f + in[i + 1]) * 0.25f;
}

// Builds the crash flight's keys into StuntCamTrack; false when none can be
// shown (no room for the keys, too few keys, the crash hidden behind scenery
// from both sides).
bool BuildCrashFlight(const AutoStruct& car, float start) {
  // 9.
  const float now = ReplayRecordClock;
  // One key per half second, both ends included: a start at 10.0 s with the clock at 13.5 s gives
  // 7 + 1 = 8 keys. A start after the clock gives none.
  const int32_t n = start <= now ? int32_t(std::floor((now - start) / kKeySpacing)) + 1 : 0;
  StuntCameraTrack& track = StuntCamTrack;
  if (!ReserveStuntCameraKeys(&track, n)) {
    DebugLog("Replay: no memory for %d crash camera keys\n", n);
    return false;
  }
  // The track stays empty until all keys are written, so a failure further down leaves no
  // half-built flight.
  track.Count = 0;
  // The flight needs a first and a last key apart.
  if (n < 2) return false;

  // 10. Path and look-at points.
  const CarTrafficHit& hit = car.Contacts.TrafficHit;
  const bool traffic = hit.TrafficCar != nullptr;
  std::vector<Vec3> carAt(static_cast<size_t>(n)), smoothCar(static_cast<size_t>(n)),
      path(static_cast<size_t>(n)), look(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    float p[3];
    SampleCarTrail(car.Trail, start + kKeySpacing * float(i), p);
    carAt[size_t(i)] = V(p);
  }
  Smooth(carAt.data(), smoothCar.data(), n);
  if (traffic) {
    std::vector<Vec3> otherAt(static_cast<size_t>(n)), smoothOther(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      otherAt[size_t(i)] = TrafficPositionAt(hit, start + kKeySpacing * float(i));
    Smooth(otherAt.data(), smoothOther.data(), n);
    for (int32_t i = 0; i < n; ++i) {
      path[size_t(i)] = (smoothCar[size_t(i)] + smoothOther[size_t(i)]) * 0.5f;
      // The aim moves from the player's car to the other one during the second around the hit. For
      // a hit at 11.0 s, f is 0 at 10.5 s (the car), 0.5 at 11.0 s (halfway) and 1 at 11.5 s (the
      // other car).
      const float f = start + kKeySpacing * float(i) - (hit.Time - 0.5f);
      const Vec3 o = otherAt[size_t(i)], c = carAt[size_t(i)];
      look[size_t(i)] = f <= 0.0f ? c : f >= 1.0f ? o : o * f + c * (1.0f - f);
    }
  } else {
    for (int32_t i = 0; i < n; ++i) {
      path[size_t(i)] = smoothCar[size_t(i)];
      look[size_t(i)] = carAt[size_t(i)];
    }
  }
  // Drawn once for all keys, so the aim does not jump in height from key to key.
  const float lift = 5.0f + 10.0f * RandomFloat();
  for (Vec3& l : look) l.y += lift;

  // 11. The side of the path the camera flies on.
  const Vec3 first = path.front(), middle = path[size_t(n / 2)], last = path.back();
  // The first, middle and last points span the plane of the bend. On a straight path they give no
  // usable normal, and straight up is taken instead.
  Vec3 normal = Cross(middle - first, last - first);
  if (std::fabs(normal.y) < 1e-6f) normal = Vec3{0, 1, 0};
  // This cross product points away from the middle point, to the inside of the bend. For a path
  // (0,0,0), (5,0,5), (10,0,0) the side becomes (0,0,-1). When the first and last points coincide,
  // the x axis is used.
  Vec3 side = Cross(normal, last - first);
  side.y = 0.0f;
  side = LengthSq(side) > 1e-12f ? side * (1.0f / Length(side)) : Vec3{1, 0, 0};

  std::vector<Vec3> keys(static_cast<size_t>(n)), start5(static_cast<size_t>(n));
  std::vector<float> freeDistance(static_cast<size_t>(n));
  bool placed = false;
  // The second attempt takes the opposite side, with fresh random values for distance, share and
  // raise.
  for (int attempt = 0; attempt < 2 && !placed; ++attempt) {
    const Vec3 s = attempt == 0 ? side : -side;
    const Vec3 d = NormalizeSafe(Vec3{s.x, 0.2f, s.z});
    const float distance = 100.0f + 50.0f * RandomFloat();
    for (int32_t i = 0; i < n; ++i) keys[size_t(i)] = path[size_t(i)] + d * distance;
    // 12. A straight dolly from the first key to the last.
    const float share = 0.5f + 0.3f * RandomFloat();
    const float raise = 5.0f * RandomFloat();
    const Vec3 k0 = keys.front(), k1 = keys.back();
    const float t0 = 0.0f, t1 = kKeySpacing * float(n - 1);
    for (int32_t i = 0; i < n; ++i) {
      const float u = (kKeySpacing * float(i) - t0) / (t1 - t0);
      // `share` shortens the dolly around its middle: at 0.6 the keys run from 0.2 to 0.8 of the
      // line between k0 and k1. Only the end keys shape it; the curve of the path between them is
      // dropped.
      keys[size_t(i)] = k0 + (k1 - k0) * (share * u + (1.0f - share) * 0.5f);
      keys[size_t(i)].y += raise;
    }
    // 13. The camera must see the car.
    placed = true;
    for (int32_t i = 0; i < n && placed; ++i) {
      const Vec3 from = look[size_t(i)], want = keys[size_t(i)];
      Vec3 got;
      TraceFreeLine(from, want, &got);
      // A blocked key moves to the point the trace returns, and its free distance becomes the
      // limit for the smoothing.
      keys[size_t(i)] = got;
      const float free = Length(got - from), wanted = Length(want - from);
      freeDistance[size_t(i)] = free;
      // Under 20 units the view is too close in any case; under 40 it fails only if scenery took
      // more than 10. So 30 free of 35 wanted passes, 30 of 120 fails, and 45 of 120 passes.
      if (free < 20.0f || (free < 40.0f && wanted - free > 10.0f)) placed = false;
    }
  }
  if (!placed) return false;

  // 14. Five smoothing passes, each key kept on its ray from the look-at
  // point and within its free distance.
  for (int pass = 0; pass < 5; ++pass) {
    // Each pass reads from a copy, so a key moved in this pass does not influence its neighbours
    // until the next one.
    start5 = keys;
    for (int32_t i = 0; i < n; ++i) {
      Vec3 sum = start5[size_t(i)];
      float count = 1.0f;
      if (i > 0) sum += start5[size_t(i - 1)], count += 1.0f;
      if (i < n - 1) sum += start5[size_t(i + 1)], count += 1.0f;
      const Vec3 mean = sum * (1.0f / count);
      const Vec3 from = look[size_t(i)];
      const Vec3 ray = NormalizeSafe(start5[size_t(i)] - from);
      // The mean is projected onto the key's own ray and clamped: with 60 units free, a projection
      // of 75 becomes 60, and a negative one puts the key at the look-at point.
      const float along = std::min(std::max(Dot(mean - from, ray), 0.0f), freeDistance[size_t(i)]);
      keys[size_t(i)] = from + ray * along;
    }
  }

  // 15. Not nearer than R.
  const float R = 100.0f + 50.0f * RandomFloat();
  const float rise = (25.0f + 15.0f * RandomFloat()) / R;
  for (int32_t i = 0; i < n; ++i) {
    const Vec3 from = look[size_t(i)];
    Vec3& k = keys[size_t(i)];
    float distance = Length(k - from);
    if (distance >= R) continue;
    // The raise grows with the missing distance. With R = 100 and rise = 0.25, a key 60 away goes
    // up by 10; if it is still nearer than R, it is pushed out along its ray to exactly R.
    k.y += rise * (R - distance);
    distance = Length(k - from);
    if (distance < R) k = from + NormalizeSafe(k - from) * R;
  }

  // 16. The keys look at their points.
  for (int32_t i = 0; i < n; ++i) {
    StuntCameraKey& key = track.Keys[i];
    key = StuntCameraKey{};
    const Vec3 k = keys[size_t(i)];
    key.Position[0] = k.x, key.Position[1] = k.y, key.Position[2] = k.z;
    const Vec3 d = look[size_t(i)] - k;
    const float dir[3] = {d.x, d.y, d.z}, up[3] = {0, 1, 0};
    float rows[9];
    MatrixFromDirUp3(dir, rows, up);
    QuatFromMatrix3(key.Orientation, rows);
    // Key times count from the start of the flight; StuntCamStart below holds where that lies on
    // the recording clock.
    key.Time = kKeySpacing * float(i);
    key.Flags = kKeyPosition | kKeyOrientation;
    if (i == 0) {
      key.RelBlend = 0.0f;
      key.Flags |= kKeyRelBlend;
    }
  }
  // The count has to be set before the track is built from its keys.
  track.Count = n;
  BuildStuntCameraTrack(&track);
  StuntCamStart = start;
  return true;
}

// The player car's prop series (step 6).
void WatchPropSeries(AutoStruct& car) {
  CarHitSeries& s = car.Hits;
  const float dt = FrameTime;
  // The series ends when no prop follows for a while.
  if (s.Hold > 0.0f) {
    s.Hold -= dt;
    if (s.Hold <= 0.0f) {
      s.Hold = -1.0f;
      s.Count = 0;
    }
  }
  // Counts the time since a series was last shown; one that ends within 5 seconds of that is
  // dropped.
  s.Value += dt;
  if (s.Armed) {
    // The count was cleared above in the same call, so an armed series is handled in the frame it
    // ends. A series begun at 40 s with its last prop at 43 s ends at 44 s, and the rewind, due a
    // second later, goes back to 37 s.
    if (s.Count == 0) {
      s.Armed = 0;
      if (s.Value > 5.0f) {
        s.Value = 0.0f;
        RequestRewind(kPropSeriesCamera, 1.0f, s.StartTime - 3.0f);
      }
    }
  } else if (s.Count >= kPropSeriesArm) {
    s.Armed = 1;
  }
}

// The crash test (step 7) and its timer (step 8): true when the crash is to
// be shown now.
bool WatchCrash(AutoStruct& car) {
  // The timer is negative while no crash is followed, 0 when a hit is fresh and positive while it
  // counts. A crash found here is counted on in the same call, so the tests for exactly 0 apply
  // only to a timer that is 0 on entry.
  CarTrafficHit& hit = car.Contacts.TrafficHit;
  const float a = car.State.PrevSpeed * 3.6f, b = car.State.Speed * 3.6f;
  if (a > kCrashMinSpeed || b > kCrashMinSpeed) {
    // A drop from 100 to 15 km/h counts, since the change is 85 and one of the speeds is above 20.
    // While a crash is being followed, a further one does not restart it.
    if (hit.Timer < 0.0f && std::fabs(b - a) >= kCrashSpeedChange) {
      hit.Timer = 0.0f;
      hit.Time = ReplayRecordClock;
      hit.TrafficCar = nullptr;
      DebugLog("Replay: a crash of the player's car at %.2f s (%.0f to %.0f km/h)\n", double(hit.Time),
               double(a), double(b));
    } else if (hit.Timer == 0.0f && hit.Sum < ReplayCrashPoints) {
      hit.Timer = -1.0f;
    }
  } else if (hit.Timer == 0.0f) {
    hit.Timer = -1.0f;
  }
  // A car that is blinking after a reset drops the crash, even one already counting.
  if (car.Race.ResetBlinkTime > 0.0f) hit.Timer = -1.0f;
  if (hit.Timer < 0.0f) return false;
  hit.Timer += FrameTime;
  if (hit.Timer <= kCrashShowAfter) return false;
  // Back to idle before reporting, so one crash is reported once.
  hit.Timer = -1.0f;
  return true;
}

}  // namespace

// ---- Requests --------------------------------------------------------------------------

bool RequestRewind(int32_t camera, float delay, float fromTime) {
  if (OnCancelPending()) return false;
  // Only delayed requests wait out the 3 seconds after the last rewind; an immediate one is let
  // through.
  if (delay > 0.0f && TimeSinceRewind < 3.0f) return false;
  // A running delay keeps its own camera and start time; a later request does not replace them.
  if (RewindDelay > 0.0f) return false;
  RewindCamera = camera;
  if (delay <= 0.0f) {
    RewindDelay = 0.0f;
    RewindNow = 1;
  } else {
    RewindDelay = delay;
  }
  RewindFromTime = fromTime;
  DebugLog("Replay: a rewind is requested (camera %d, in %.1f s, from %.2f s)\n", int(camera), double(delay),
           double(fromTime));
  return true;
}

void RequestRewindByControls(int32_t camera, float delay, bool byPlayer) {
  // The mark is set only when the request was accepted, so a refused key press does not turn a
  // waiting automatic rewind into the player's. It matters because a player's rewind starts even
  // with automatic rewinds switched off.
  if (RequestRewind(camera, delay, 0.0f) && byPlayer) RewindByPlayer = 1;
}

void RequestAutoRewind(float back, float delay) {
  const bool pending = RewindNow || RewindDelay > 0.0f;
  // At 25 frames a second this asks for at least 3 seconds of recording.
  const bool stored = ReplayRecording && ReplayFrameCount >= 3 * 25;
  if (MovieCapture || !stored || pending) return;
  RequestRewind(kWearRewindCamera, delay, ReplayRecordClock - back);
}

void ClearRewindRequest() {
  RewindDelay = 0.0f;
  // Starts the 3 second wait again, as a rewind that has just begun would.
  TimeSinceRewind = 0.0f;
  RewindNow = 0;
  if (AutoStruct* car = PlayerCar()) car->Hits.Armed = 0;
}

void GrowPropHitSeries(AutoStruct* car, int32_t props) {
  CarHitSeries& s = car->Hits;
  // Only the first prop sets the start time, so the rewind can go back to before the whole series.
  if (s.Count == 0) s.StartTime = ReplayRecordClock;
  s.Count += props;
  s.Hold = kPropSeriesHold;
}

// ---- The start -------------------------------------------------------------------------

void StartRewind() {
  // 1.
  RewindDelay = -1.0f;
  // Reset before the checks below, so a start that they refuse also begins the wait for delayed
  // requests.
  TimeSinceRewind = 0.0f;
  ReplayPlaybackRecord& p = ReplayPlayback;
  p.SelectedButton = -1;
  p.BarFade = 0.0f;
  p.BarShown = 0;

  // 2.
  if (OnCancelPending() || RaceInfo.SplitScreen || ReplayFrameCount < 10 ||
      ReplayFrameCount > kReplayFrameLimit - 1)
    return;

  // 3.
  const AutoStruct* viewed = ViewedCarIndex >= 0 && ViewedCarIndex < CarCount && ViewedCarIndex < kCarSlots
                                 ? &CarArray[ViewedCarIndex]
                                 : nullptr;
  // The off-course camera replaces cameras below 8 only, which leaves the crash flight's camera 14
  // in place; other values are brought into 1 to 14.
  const int32_t camera = viewed && viewed->Rules.FarOffCourse && RewindCamera < 8
                             ? kFarOffCourseCamera
                             : std::clamp(RewindCamera, 1, 14);

  // 4. and 5. How far back.
  const int32_t end = ReplayFrameCount;
  p.CloudLimit = ReplayCloudRing.Count;
  // With the clock at 60 s and a start at 52 s this is 8 * 25 = 200 frames; the default of 10
  // seconds gives 250.
  int32_t back = RewindFromTime > 0.0f ? int32_t((ReplayRecordClock - RewindFromTime) * 25.0f)
                                       : ConfiguredRewindSeconds() * 25;
  back = std::max(back, 0);
  RewindFromTime = 0.0f;

  // 6. and 7. The oldest frame the ring holds with a full prop record behind it.
  int32_t first = std::max(end - ReplayRingFrames + 1, 0);
  const int32_t full = OldestFullRecordFrame();
  if (full > first) first = full;

  // 8. to 10.
  p.FrameSize = ReplayFrameSize;
  // The start never lies before the oldest usable frame: with 1000 frames and 250 back it is 750,
  // but 800 if `first` is 800.
  const int32_t startFrame = std::max(end - std::min(back, ReplayRingFrames - 1), first);
  p.EndFrame = end;
  p.FirstFrame = first;
  p.StartFrame = startFrame;
  ReplayStartTime = float(startFrame) * kReplayFrameStep;
  // Two frames before the count, so frame end - 1 still follows the end time.
  ReplayEndTime = float(end - 2) * kReplayFrameStep;
  p.EarliestTime = float(first) * kReplayFrameStep;
  ReplayTime = ReplayStartTime;

  // 11.
  RewindCamera = camera;
  const int32_t point = viewed ? viewed->Track.Point : 0;
  p.TrackPoints[0] = p.TrackPoints[1] = point;
  p.Fade = 1.0f;
  ReplayEnding = ReplayUserControl = 0;

  // 12.
  ReplaySnapshotsRecord& s = ReplaySnapshots;
  // Frame numbers start at 0, so -1 marks a snapshot as holding none and nothing from the last
  // replay is taken for a loaded frame.
  for (ReplaySnapshot* snap : {s.PlayA, s.PlayB})
    if (snap) *snap = ReplaySnapshot{}, snap->FrameNumber = -1;
  for (PropSnapshot* props : {s.PlayPropsA, s.PlayPropsB})
    if (props) *props = PropSnapshot{}, props->FrameNumber = -1;
  ReplayFrameNumber = 0;
  p.CloudCursor = 0;

  // 13. The live state, for the race to go on from it.
  RewindSaveRecord& save = RewindSave;
  // Saved before the mode is switched on, because the replay poses the same live records that the
  // race will need again.
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    const AutoStruct& car = CarArray[i];
    std::copy(car.Pos, car.Pos + 3, save.Cars[i].Pos);
    std::copy(car.Rot, car.Rot + 9, save.Cars[i].Rot);
    save.Cars[i].Flags = car.Flags;
    save.Cars[i].Track = car.Track;
  }
  for (int32_t i = 0; i < kTrailerSlots; ++i) {
    const Haenger& t = TrailerArray[i];
    // A free slot is skipped and its saved entry keeps older values, so only slots in use have
    // fresh ones.
    if (t.Free) continue;
    RewindSaveRecord::Trailer& st = save.Trailers[i];
    st.Pos[0] = t.Body.position.x, st.Pos[1] = t.Body.position.y, st.Pos[2] = t.Body.position.z;
    std::copy(t.Body.rotation.m, t.Body.rotation.m + 9, st.Rot);
    for (int32_t w = 0; w < t.WheelCount && w < kTrailerWheelSlots; ++w) {
      st.Wheels[w][0] = t.Wheels[w].suspensionLength;
      st.Wheels[w][1] = t.Wheels[w].spinAngle;
    }
  }
  for (int32_t i = 0; i < TrainWagonCount && i < kTrainWagonSlots; ++i) {
    save.Wagons[i].Path[0] = TrainWagonArray[i].FrontParam;
    save.Wagons[i].Path[1] = TrainWagonArray[i].RearParam;
  }
  for (int32_t i = 0; i < HeliCount && i < kHeliSlots; ++i) {
    const AniXBody& h = HeliArray[i];
    float* m = save.Helis[i].Motion;
    // Here the path value is the first of four numbers, while ReplayHeliEntry keeps it apart from
    // its three motion values.
    m[0] = h.Param, m[1] = h.Speed, m[2] = h.SmoothedAccel, m[3] = h.Bank;
  }
  const ViewRecord& view = CurrentView ? *CurrentView : Views[0];
  std::copy(view.CamPos, view.CamPos + 3, save.CamPos);
  std::copy(view.CamRot, view.CamRot + 9, save.CamRot);

  // 14.
  ReplayMode = 1;
  ReplayFromRing = 1;
  ReplayManualCamera = p.Moving = 0;
  ReplayOrbitCamera = 0;
  // Every replay starts at speed 1: a speed left from the last one (a
  // backward speed would hold an untouched replay at its start for ever).
  ReplaySpeed = 1.0f;
  ReplayShuttle = 0;
  // Clears the force and rumble targets, so an effect active at this moment is not held through
  // the replay.
  for (InputDevice& d : InputDevices) d.forceTarget = d.rumbleTarget = 0.0f;
  DebugLog("Replay: rewind from frame %d to %d (camera %d)\n", int(startFrame), int(end), int(camera));

  // 15.
  if (RewindOrbitRequest) {
    // The orbit circles the spot where the viewed car stood when the rewind began; without a
    // viewed car the previous centre stays.
    if (viewed) std::copy(viewed->Pos, viewed->Pos + 3, p.OrbitCentre);
    ReplayOrbitCamera = 1;
    p.OrbitMode = 2;
    p.OrbitAngle = 0.0f;
    RewindOrbitRequest = 0;
  }
}

// ---- The automatic rewind ----------------------------------------------------------------

void DetectCrashForRewind() {
  // 1. and 2.
  if (RaceInfo.SplitScreen || ReplayFrameCount < 10 || EngineLink.Paused) return;
  // A running camera flight cancels waiting requests and pauses the watching below.
  if (StuntCamActive) {
    ClearRewindRequest();
    return;
  }
  const float dt = FrameTime;

  // 3. and 4.
  if (TimeSinceRewind < 3.0f) TimeSinceRewind += dt;
  if (RewindDelay > 0.0f) {
    // When the delay runs out the rewind is only marked as due; it starts in this same call if a
    // frame has been written, otherwise in a later one.
    RewindDelay -= dt;
    if (RewindDelay <= 0.0f) RewindNow = 1;
  }

  // 5. A due rewind starts after a written frame.
  if (RewindNow && ReplayFrameWritten) {
    const bool byPlayer = RewindByPlayer != 0;
    // The request is used up even when automatic rewinds are off and it is then ignored.
    RewindNow = RewindByPlayer = ReplayFrameWritten = 0;
    if (GameSwitches.AutoRewind || byPlayer) StartRewind();
    return;
  }

  AutoStruct* car = PlayerCar();
  if (!car) return;
  // 6. to 8.
  WatchPropSeries(*car);
  if (!WatchCrash(*car)) return;

  // 9. to 16.
  if (StuntCamActive) EndStuntCameraFlight(false);
  const float start = car->Contacts.TrafficHit.Time - kCrashLead;
  // The flight starts a second before the crash; without one the crash is not shown.
  if (!BuildCrashFlight(*car, start)) return;

  // 17.
  if (OnCancelPending() || RewindDelay > 0.0f) return;
  RewindCamera = kCrashFlightCamera;
  RewindDelay = 0.0f;
  // The rewind is only marked here and begins in a later call, after a written frame.
  RewindNow = 1;
  RewindFromTime = start;
  DebugLog("Replay: the crash is shown again from %.2f s with %d camera keys\n", double(start),
           int(StuntCamTrack.Count));
}
