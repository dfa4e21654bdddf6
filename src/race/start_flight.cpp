#include "race/start_flight.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ai/race_line.h"
#include "audio/mixer.h"
#include "frame/debug_log.h"
#include "frame/math3d.h"
#include "race/race_start.h"
#include "race/stunt_camera.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

StartFlightPathRecord StartFlightPath;

namespace {

// Race-line point index i brought into the line, however far outside it
// lies (a short line or a long rolling start reaches past it more than once).
int32_t WrapPoint(int64_t i, int32_t count) {
  const int64_t m = i % count;
  return int32_t(m < 0 ? m + count : m);
}

float AsinClamped(float v) {
  return float(std::asin(double(std::clamp(v, -1.0f, 1.0f))));
}

void ComputeSegments(StartFlightPoint* p) {
  for (int32_t i = 0; i + 1 < kStartFlightPoints; ++i) {
    float sq = 0.0f;
    for (int k = 0; k < 3; ++k) {
      p[i].Segment[k] = p[i + 1].Position[k] - p[i].Position[k];
      sq += p[i].Segment[k] * p[i].Segment[k];
    }
    p[i].Length = std::sqrt(sq);
  }
  StartFlightPoint& last = p[kStartFlightPoints - 1];
  const StartFlightPoint& before = p[kStartFlightPoints - 2];
  for (int k = 0; k < 3; ++k) last.Segment[k] = before.Segment[k];
  last.Length = before.Length;
}

// The lift of point j above the track: low near track zones (and where the
// path turns into the car's end), up to 200.
float Lift(const StartFlightPoint* p, int32_t j) {
  float c = std::min(float(10 - j) * 32.0f, 320.0f);
  bool near = false;
  // Forward, up to 12 points, to the first zone or the path's end.
  float d = 0.0f;
  for (int32_t k = j; k < kStartFlightPoints && k < j + 12; ++k) {
    if (p[k].Zone) break;
    d += p[k].Length;
  }
  if (d > 0.0f && d < c) {
    c = d;
    near = true;
  }
  // Backward, 12 points, to the first zone; a walk that runs past point 0
  // first counts for nothing.
  float e = 0.0f;
  bool past = false;
  for (int32_t added = 0, k = j; added < 12; ++added, --k) {
    if (k < 0) {
      past = true;
      break;
    }
    if (p[k].Zone) break;
    e += p[k].Length;
  }
  if (!past && e > 0.0f && e < c) {
    c = e;
    near = true;
  }
  if (p[j].Zone) {
    c = 0.0f;
    near = true;
  }
  float g = (c * 0.01f) * (c * 0.01f) * 0.08f + 0.25f;
  if (near) g += (1.0f - c * 0.003125f) * 0.1f;
  return std::min(g * 100.0f, 200.0f);
}

// a x b of two rotations stored by rows (column vectors).
void Mul3(const float* a, const float* b, float* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

}  // namespace

void ReleaseStuntCameraPath() {
  if (!StartFlightPath.Points) return;
  delete[] StartFlightPath.Points;
  StartFlightPath.Points = nullptr;
  StartFlightPath.Count = 0;
  StartFlightPath.Time = 0.0f;
  StartFlightActive = 0;
  SoundResyncFlag = 1;
}

void CreateStartFlightPath() {
  // 1.
  ReleaseStuntCameraPath();
  StartFlightPathRecord& path = StartFlightPath;
  path.Speed = kStartFlightSpeed;
  path.Time = path.Length = 0.0f;
  // 2.
  if (RaceInfo.SplitScreen || !RaceLineLoaded() || RaceType == 3 || RaceType == 4 || RaceType == 6) {
    StartFlightActive = 0;
    return;
  }
  // 3.
  StartFlightPoint* p = new (std::nothrow) StartFlightPoint[kStartFlightPoints]();
  if (!p) {
    StartFlightActive = 0;
    return;
  }
  path.Points = p;
  path.Count = kStartFlightPoints;
  // 4.
  const int32_t player = PlayerCarIndex >= 0 && PlayerCarIndex < kCarSlots ? PlayerCarIndex : 0;
  const int32_t d = RollingStart() ? int32_t(StartSpeed * 0.625f) : (RaceLineClosed ? 10 : 0);
  const int64_t s = int64_t(std::max(CarArray[player].Track.Point, 0)) + 23 + d;
  // 5. From ahead of the car back toward it.
  for (int32_t k = 0; k < kStartFlightPoints; ++k) {
    const RaceLinePoint& from = RaceLine[WrapPoint(s - k, RaceLineCount)];
    for (int i = 0; i < 3; ++i) p[k].Position[i] = from.Pos[i];
    p[k].Zone = from.OnRoad != 0;
    p[k].Roll = AsinClamped(from.Axes[3]);  // the right axis' height: the bank
  }
  // 6. Each point from the third on the mean of itself and the (smoothed)
  // points before it, the first point left out.
  for (int32_t i = 2; i < kStartFlightPoints; ++i) {
    const int32_t first = std::max(i - 2, 1);
    for (int k = 0; k < 3; ++k) {
      float sum = 0.0f;
      for (int32_t j = first; j <= i; ++j) sum += p[j].Position[k];
      p[i].Position[k] = sum / float(i - first + 1);
    }
  }
  // 7. and 8.
  ComputeSegments(p);
  float lift[kStartFlightPoints];
  for (int32_t j = 0; j < kStartFlightPoints; ++j) lift[j] = Lift(p, j);
  for (int32_t j = 0; j < kStartFlightPoints; ++j) {
    p[j].Position[1] += lift[j];
    p[j].Pitch = AsinClamped(lift[j] * 0.002f);
  }
  // 9. and 10.
  ComputeSegments(p);
  path.Length = 0.0f;
  for (int32_t j = 0; j < kStartFlightPoints; ++j) path.Length += p[j].Length;
  StartFlightActive = 1;
}

void BuildStartFlightKeys() {
  // 1. and 2.
  EndStuntCameraFlight(false);
  const StartFlightPoint* p = StartFlightPath.Points;
  if (!p) return;
  StuntCameraTrack& track = StuntCamTrack;
  if (!ReserveStuntCameraKeys(&track, kStartFlightPoints)) {
    DebugLog("StuntCamera: no memory for the start flight's keys\n");
    ReleaseStuntCameraPath();
    return;
  }
  // 3.
  for (int32_t i = 0; i < kStartFlightPoints; ++i) {
    StuntCameraKey& key = track.Keys[i];
    key = StuntCameraKey{};
    for (int k = 0; k < 3; ++k) key.Position[k] = p[i].Position[k];
    const float heading[3] = {p[i].Segment[0], 0.0f, p[i].Segment[2]};
    float look[9], turn[9], m[9];
    MatrixLookDir3(look, heading);
    MatrixFromEuler3(turn, p[i].Pitch, 0.0f, p[i].Roll);
    Mul3(look, turn, m);
    QuatFromMatrix3(key.Orientation, m);
    if (i > 0) {
      const StuntCameraKey& prev = track.Keys[i - 1];
      float sq = 0.0f;
      for (int k = 0; k < 3; ++k)
        sq += (key.Position[k] - prev.Position[k]) * (key.Position[k] - prev.Position[k]);
      key.Time = prev.Time + std::sqrt(sq) / kStartFlightSpeed;
    }
    key.Flags = kKeyPosition | kKeyOrientation;
  }
  // The whole flight is absolute, with a projection distance of 0.9.
  track.Keys[0].RelBlend = 0.0f;
  track.Keys[0].Zoom = 0.45f;
  track.Keys[0].Flags |= kKeyRelBlend | kKeyZoom;
  track.Count = kStartFlightPoints;
  // 4. The recording clock starts at 0 with the race.
  BuildStuntCameraTrack(&track);
  if (CurrentView) CurrentView->CameraCut = 1;
  StuntCamStart = 0.0f;
  StuntCamActive = 1;
  StuntCamNoSuccessor = 1;
  RaceStateTimer -= track.EndTime;
  RaceTotalTime -= track.EndTime;
  DebugLog("StuntCamera: the start flight, %.1f s over %d keys\n", double(track.EndTime), int(track.Count));
  // 5.
  ReleaseStuntCameraPath();
}
