#include "race/car_resets.h"

#include <algorithm>
#include <cmath>

#include "ai/race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "audio/mixer.h"
#include "cars/car_place.h"
#include "frame/debug_log.h"
#include "race/race_rules.h"
#include "race/rewind.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/props.h"

void StartCarExplosion(AutoStruct* car, float delay) {
  if (car->Effects.ExplosionStep != kExplosionNone) return;
  car->Effects.ExplosionStep = kExplosionStarted;
  car->Effects.ExplosionTimer = -delay;
  if (car->Race.Outcome == 0) car->Race.Outcome = 1;
}

bool RoadNetworkDrivesCar(const AutoStruct& car) {
  return (car.Flags & CF_Computer) && car.Ai.KiScripted;
}

bool InItsLaneFacingAlong(const AutoStruct& car) {
  constexpr float kAlong = 0.9063f;  // cos 25 degrees
  const Vec3 forward{car.Rot[2], car.Rot[5], car.Rot[8]};
  if (RaceLineLoaded() && !RoadNetworkDrivesCar(car)) {
    const TrackPos& t = car.Track;
    const Vec3 way{t.LineAxes[2], t.LineAxes[5], t.LineAxes[8]};
    return t.Lateral >= t.LeftLimit && t.Lateral <= t.RightLimit && Dot(forward, way) >= kAlong;
  }
  const RoadNet& net = RoadNetwork;
  if (!net.segments || net.segmentCount <= 0) return true;
  const RoadPos& at = car.Ai.KiRoadPos;
  if (at.segment < 0 || at.segment >= net.segmentCount || !(at.t >= 0.0f && at.t <= 1.0f)) return false;
  // Without a lane profile the road's width is not known: only its middle
  // (where GetCarResetTransform puts a car) is sure.
  float profile[4];
  SampleLaneProfile(at.segment, false, at.t, profile);
  const float half = std::max(std::fabs(profile[0]), std::fabs(profile[3]));
  const float* curve = net.segments[at.segment].start;
  const Vec3 way = NormalizeSafe(RoadCurveDerivative(curve, at.t));
  const Vec3 side = NormalizeSafe(Vec3{way.z, 0, -way.x});
  const Vec3 off = Vec3{car.Pos[0], car.Pos[1], car.Pos[2]} - RoadCurvePoint(curve, at.t);
  // A road has no lane of the car's own: the whole car lies on its asphalt
  // beside the road point the car's position is taken from, and it faces
  // closely along the road (one way or the other). A car that runs wide out
  // of a bend still touches the asphalt's edge while it heads off the road:
  // put back there, it would head off again.
  const float width = std::max(car.Handling.LocalBox[3], -car.Handling.LocalBox[0]);
  return half > 0.0f && std::fabs(Dot(off, side)) + width <= half && std::fabs(Dot(off, way)) <= half &&
         std::fabs(Dot(forward, way)) >= kAlong;
}

namespace {

constexpr int32_t kAiIdleState = 7;
// How far below the terrain's lowest point a place may lie and still count
// as inside the level.
constexpr float kBelowLevelLimit = 2000.0f;

// The height of the car's origin over the ground with its wheels hanging
// down to it.
float RideHeight(const AutoStruct& car) {
  const CarHandling& h = car.Handling;
  return -(h.WheelMountV[1] + h.TravelMin - h.TyreRadiusV);
}

bool Finite(const float* v, int n) {
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

// A place a car may be put: finite, and not below the level.
bool PlaceInsideLevel(const float* position, const float* rotation) {
  if (!Finite(position, 3) || !Finite(rotation, 9)) return false;
  if (std::fabs(position[0]) > 1.0e7f || std::fabs(position[1]) > 1.0e7f || std::fabs(position[2]) > 1.0e7f)
    return false;
  return TerrainMinY >= TerrainMaxY || position[1] >= TerrainMinY - kBelowLevelLimit;
}

bool IsPlayerCar(const AutoStruct& car) {
  return car.SlotIndex == PlayerCarIndex;
}

// Every view that watches the car starts its camera afresh.
void SnapCameras(const AutoStruct& car) {
  for (ViewRecord& v : Views)
    if (v.WatchedCar == car.SlotIndex) v.CameraCut = 1;
  SoundResyncFlag = 1;
}

// The lateral offset on race-line point p for a car `half` units wide to
// either side: the ideal line's, kept within the lane's edges there (a line
// may run outside its own lane; a lane narrower than the car takes it in
// its middle).
float LaneOffset(const RaceLinePoint& p, float half) {
  const float left = float(p.LeftLimit) * 0.1f, right = float(p.RightLimit) * 0.1f;
  if (!(left <= right)) return p.KiOffset;
  if (left + half > right - half) return (left + right) * 0.5f;
  return std::clamp(p.KiOffset, left + half, right - half);
}

float HalfWidth(const AutoStruct& car) {
  return std::max(std::max(car.Handling.LocalBox[3], -car.Handling.LocalBox[0]), 0.0f);
}

// Race-line point `point` as a place for the car: beside the point at its
// ideal-line offset within the lane, at the car's ride height, facing along
// the line.
void PointPlace(const AutoStruct& car, int32_t point, float* position, float* rotation) {
  const RaceLinePoint& p = RaceLine[point];
  const float ground = RideHeight(car);
  const float lateral = LaneOffset(p, HalfWidth(car));
  for (int r = 0; r < 3; ++r) position[r] = p.Pos[r] + lateral * p.Axes[r * 3] + ground * p.Axes[r * 3 + 1];
  std::copy(p.Axes, p.Axes + 9, rotation);
}

// The race-line point two on (or the preferred one), even. On a closed line
// the count runs on over the start to the first points: held at the last
// point, rounding down to even would put a car near the end of the lap
// behind the place it was taken from, back in front of what stopped it.
int32_t LinePlace(const AutoStruct& car, float* position, float* rotation) {
  const int32_t last = RaceLineCount - 1;
  int32_t point = car.Race.PreferredResetPoint >= 0 ? car.Race.PreferredResetPoint
                                                    : std::max(car.Track.Point, int32_t(0)) + 2;
  if (RaceLineClosed && car.Race.PreferredResetPoint < 0 && point > last) point %= RaceLineCount;
  point = std::clamp(point, int32_t(0), last) & ~1;
  PointPlace(car, point, position, rotation);
  return point;
}

// A reset point is kept only where the car drives in the race's lane; one
// that drives on beside the lane (on a road wider than the lane) keeps the
// last one it had, which may lie far back, at the start, or a lap or more
// behind at the same place in the lap. Such a point would set the car back
// by all the way it came since, and the lap counting would read a jump of
// more than half a lap back as a crossing of the line forward. So the
// reset point is used only while the car has come no further than this
// many race-line points from it, or has gone back no more than as many
// since; otherwise the car is put on the line at the even point behind it.
constexpr int32_t kResetPointReach = 2;

// The distance along the line from point `from` to point `to` going on
// (wrapped on a closed line; 0 the other way on an open one).
float LineDistanceOn(int32_t from, int32_t to) {
  float d = RaceLine[to].Dist - RaceLine[from].Dist;
  if (RaceLineClosed && d < 0.0f) d += RaceLineLength;
  return std::max(d, 0.0f);
}

// The car has come this far along the course since its reset point was kept
// (negative: it has gone back), laps included where the rules count them.
float ComeSinceResetPoint(const AutoStruct& car) {
  float come = CourseProgress(car) - car.Race.Reset.Progress;
  if (!RaceTypeCountsLaps() && RaceLineClosed && RaceLineLength > 0.0f) {
    // The lap counter stands still: only the place within the lap tells.
    come = std::remainder(come, RaceLineLength);
  }
  return come;
}

bool ResetPointNearBy(const AutoStruct& car) {
  // The free ride keeps no course; a car the road network drives keeps its
  // reset point on its road, whatever the race line says.
  if (RaceType == 6 || RoadNetworkDrivesCar(car)) return true;
  const int32_t n = RaceLineCount, at = std::clamp(car.Track.Point, int32_t(0), n - 1);
  const auto point = [&](int32_t i) {
    return RaceLineClosed ? ((i % n) + n) % n : std::clamp(i, int32_t(0), n - 1);
  };
  const float frac = std::clamp(car.Track.Frac, 0.0f, 1.0f);
  const float back =
      LineDistanceOn(point(at - kResetPointReach), at) + frac * LineDistanceOn(at, point(at + 1));
  const float ahead =
      LineDistanceOn(at, point(at + kResetPointReach)) - frac * LineDistanceOn(at, point(at + 1));
  const float come = ComeSinceResetPoint(car);
  return std::isfinite(come) && come <= back && come >= -std::max(ahead, 0.0f);
}

// The even race-line point at or behind the car: where a car whose reset
// point lies too far off is put back, in its lane, facing along the line.
int32_t PointBehindPlace(const AutoStruct& car, float* position, float* rotation) {
  const int32_t point = std::clamp(car.Track.Point, int32_t(0), RaceLineCount - 1) & ~1;
  PointPlace(car, point, position, rotation);
  return point;
}

// Where the reset puts the car (b. to e.); the race-line index to search from.
int32_t ResetPlace(const AutoStruct& car, float* position, float* rotation) {
  const bool line = RaceLineLoaded();
  const CarResetPoint& reset = car.Race.Reset;
  if (reset.Present && line && !ResetPointNearBy(car)) return PointBehindPlace(car, position, rotation);
  if (reset.Present) {
    std::copy(reset.Pos, reset.Pos + 3, position);
    std::copy(reset.Rot, reset.Rot + 9, rotation);
    if (RaceType == 6) return std::max(FindNearestRaceLinePoint(position[0], position[1], position[2]), 0);
    if (!line) return std::max(car.Ai.KiRoadPos.segment, int32_t(0));
    return car.Track.Point;
  }
  if (!line) {
    if (RoadNetwork.segments && RoadNetwork.segmentCount > 0) {
      GetCarResetTransform(&car, position, rotation);
    } else {
      std::copy(car.Pos, car.Pos + 3, position);
      std::copy(car.Rot, car.Rot + 9, rotation);
    }
    return 0;
  }
  return LinePlace(car, position, rotation);
}

// A launched drone that was reset gives the player back to its carrier.
void DroneHandOver(AutoStruct& drone) {
  const int32_t q = drone.Drone.Owner;
  if (!drone.Models.IsDrone || !drone.Models.DroneActive || q < 0 || q >= CarCount || q == drone.SlotIndex)
    return;
  AutoStruct& carrier = CarArray[q];
  carrier.Drive.Gear = -1;  // the carrier's gearbox starts again
  carrier.Models.DroneActive = 0;
  drone.Models.DroneActive = 0;
  drone.Ai.KiState = kAiIdleState;
  drone.Body.enabled = 0;
  drone.Track = carrier.Track;
  drone.PrevTrack = carrier.PrevTrack;
  if (!IsPlayerCar(drone)) return;
  drone.Flags |= CF_Computer;
  const int32_t d = drone.SlotIndex;
  RaceInfo.ControlPlayer[q] = RaceInfo.ControlPlayer[d];
  RaceInfo.ControlPlayer[d] = -1;
  carrier.Flags &= ~uint32_t(CF_Computer);
  RaceInfo.PlayerCar = PlayerCarIndex = ViewedCarIndex = q;
  Views[0].WatchedCar = q;
  Views[0].CameraCut = 1;
  carrier.Ai.KiState = 0;
  carrier.Controls.ResetTimer = drone.Controls.ResetTimer;
  carrier.Race.OffRoadTimer = 0.0f;
  carrier.Controls.ResetRequested = 0;
  carrier.Race.ResetPlaced = 1;
  carrier.Race.AirborneTimer = 0.0f;  // the time it stood waiting is no lack of progress
  carrier.Race.Outcome = 0;
  ResetCheckpointGateColours();  // the next-gate marks follow the player's car again
  RaceScriptEvent("OnDroneReset");
}

// Puts the car back; true when it went through the free camera's place.
void PlaceForReset(AutoStruct& car) {
  float position[3], rotation[9];
  int32_t index;
  const bool orbit = ReplayOrbitCamera && !(car.Flags & CF_Computer) && CurrentView;
  if (orbit) {
    std::copy(CurrentView->CamPos, CurrentView->CamPos + 3, position);
    position[1] += 30.0f;
    std::copy(CurrentView->CamRot, CurrentView->CamRot + 9, rotation);
    const int32_t v = std::clamp(ViewedCarIndex, int32_t(0), std::max(CarCount - 1, int32_t(0)));
    index = CarArray[v].Track.Point;
  } else {
    index = ResetPlace(car, position, rotation);
  }
  if (!PlaceInsideLevel(position, rotation)) {
    DebugLog("CarReset: car %d: the reset place (%g, %g, %g) lies outside the level; the car stays\n",
             car.SlotIndex, position[0], position[1], position[2]);
    std::copy(car.Pos, car.Pos + 3, position);
    std::copy(car.Rot, car.Rot + 9, rotation);
    if (!PlaceInsideLevel(position, rotation)) return;
  }
  PlaceCarAt(&car, position[0], position[1], position[2], rotation, index);
  car.Race.ResetPlaced = 1;
  car.Race.AirborneTimer = 0.0f;
  // Back in the race: the outcome the countdown set ends with the
  // placement, so that the car can be reset again.
  if (!(car.Flags & (CF_Finished | CF_Out)) && !car.Wrecked && car.Effects.ExplosionStep == kExplosionNone)
    car.Race.Outcome = 0;
  if (IsPlayerCar(car)) {
    SnapCameras(car);
    ReplayOrbitCamera = 0;
  }
  const bool drone = !orbit && car.Models.IsDrone && car.Models.DroneActive && car.Drone.Owner >= 0;
  if (drone) DroneHandOver(car);
  if (car.Controls.ResetRequested && !RaceInfo.SplitScreen && !drone) ResetTouchedProps();
  car.Controls.ResetRequested = 0;
}

// Step 4: the car leaves the road. A car the road network drives is not
// raced on the race line: the line's edges say nothing about its road.
void WatchOffRoad(AutoStruct& car) {
  const bool detect = RaceType != 6 && !ReplayOrbitCamera && !car.Race.ResetPlaced &&
                      !RoadNetworkDrivesCar(car) && !car.Race.OnRoad && !(car.Controls.ResetTimer > 0.0f) &&
                      car.Race.Outcome == 0 && !HandoverDone;
  if (!detect) {
    car.Race.OffRoadTimer = 0.0f;
    return;
  }
  const TrackPos& t = car.Track;
  const float h = car.Vel[0] * t.LineAxes[2] + car.Vel[1] * t.LineAxes[5] + car.Vel[2] * t.LineAxes[8];
  const bool leaving = (t.Lateral < 0.0f && h < 0.1f) || (t.Lateral > 0.0f && h > -0.1f);
  if (car.Race.OffRoadTimer > 0.0f) {
    // When the grace runs out: a car still leaving the road, or one far
    // beyond its edge whatever its heading, is counted down.
    car.Race.OffRoadTimer -= FrameTime;
    const bool far = t.Lateral < t.LeftLimit - 362.5f || t.Lateral > t.RightLimit + 362.5f;
    if (car.Race.OffRoadTimer <= 0.0f && (leaving || far)) {
      car.Race.OffRoadTimer = 0.0f;
      car.Controls.ResetTimer = RaceType == 17 ? 12.0f : 3.0f;
      car.Controls.ResetRequested = 0;
      car.Race.Outcome = 1;
    }
  } else if (leaving) {
    car.Race.OffRoadTimer = 2.0f;
  }
}

}  // namespace

void ResetCarResets() {
  for (AutoStruct& car : CarArray) {
    car.Race.OnRoad = 1;
    car.Race.OffRoadTimer = 0.0f;
    car.Race.ResetPlaced = 0;
    car.Race.PreferredResetPoint = -1;
    car.Race.SetBackDone = 0;
    car.Controls.ResetTimer = 0.0f;
    car.Controls.ResetRequested = 0;
  }
}

void StartFallOutReset(AutoStruct* car) {
  car->Race.OffRoadTimer = 0.0f;
  car->Controls.ResetTimer = kFallOutResetSeconds;
  car->Controls.ResetRequested = 0;
  car->Race.Outcome = 1;
}

int32_t FindNearestRaceLinePoint(float x, float y, float z) {
  if (!RaceLineLoaded() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return -1;
  int32_t best = -1;
  float bestD = 0.0f;
  for (int32_t i = 0; i < RaceLineCount; ++i) {
    const float* p = RaceLine[i].Pos;
    const float dx = p[0] - x, dy = p[1] - y, dz = p[2] - z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (best < 0 || d < bestD) best = i, bestD = d;
  }
  return best;
}

void UpdateCarResets() {
  // 1.
  if (PlayerCarIndex >= 0 && PlayerCarIndex < CarCount && CarArray[PlayerCarIndex].Controls.ResetTimer > 0.0f)
    ClearRewindRequest();
  const bool line = RaceLineLoaded();
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    // 2.
    car.Race.OnRoad = 1;
    if (!car.Racing) {
      car.Controls.ResetTimer = -1.0f;
      continue;
    }
    // 3.
    if (line && !(car.Flags & CF_Finished) && !car.Wrecked) {
      const TrackPos& t = car.Track;
      car.Race.OnRoad = (t.Lateral >= t.LeftLimit - 162.5f || t.Lateral >= -25.0f) &&
                        (t.Lateral <= 25.0f || t.Lateral <= t.RightLimit + 162.5f);
    }
    // 4.
    WatchOffRoad(car);
    // The AI gave up on a computer car: it goes back on the line at once.
    if ((car.Flags & CF_Computer) && !car.Wrecked && car.Race.AirborneTimer > kAirborneRespawnLimit &&
        !(car.Controls.ResetTimer > 0.0f)) {
      car.Race.AirborneTimer = 0.0f;
      if (line && car.Present) {
        float position[3], rotation[9];
        const int32_t point = LinePlace(car, position, rotation);
        if (PlaceInsideLevel(position, rotation))
          PlaceCarAt(&car, position[0], position[1], position[2], rotation, point);
      }
    }
    // 5.
    if (car.Controls.ResetTimer > 0.0f) {
      car.Controls.ResetTimer -= FrameTime;
      if (car.Controls.ResetTimer < 0.0f) car.Controls.ResetTimer = 0.0f;
      if (RaceType == 17 && car.Controls.ResetTimer < 4.0f && !car.Wrecked && IsPlayerCar(car)) {
        StartCarExplosion(&car, 0.0f);
        car.Flags |= CF_Out;
        return;
      }
      if (car.Controls.ResetTimer <= 0.75f && !car.Race.ResetPlaced) PlaceForReset(car);
    }
    // 6.
    if (car.Controls.ResetTimer <= 0.0f) car.Race.ResetPlaced = 0;
  }
}

void UpdateDelayedCarPlacements() {
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    float& timer = car.Race.SetBackTimer;
    if (timer > 0.0f) {
      timer -= FrameTime;
      if (timer <= 1.0f && !car.Race.SetBackDone) {
        const CarResetPoint& reset = car.Race.Reset;
        float at[3], rotation[9];
        std::copy(car.Rot, car.Rot + 9, rotation);
        int32_t index = car.Track.Point;
        if (reset.Present && RaceLineLoaded() && !ResetPointNearBy(car)) {
          // The reset point lies too far off to set the car back to (see
          // the resets): the line's point behind the car instead.
          index = PointBehindPlace(car, at, rotation);
        } else {
          const float* from = reset.Present ? reset.Pos : car.Pos;
          std::copy(from, from + 3, at);
        }
        if (Finite(at, 3)) {
          PlaceCarAt(&car, at[0], at[1], at[2], rotation, index);
          SnapCameras(car);
        } else {
          DebugLog("CarReset: car %d: the set-back place is not finite; the car stays\n", i);
        }
        car.Race.SetBackDone = 1;
      }
    }
    if (timer <= 0.0f) car.Race.SetBackDone = 0;
  }
}

void GetCarResetTransform(const AutoStruct* car, float* position, float* rotation) {
  // 1. The stored reset point.
  const CarResetPoint& reset = car->Race.Reset;
  if (reset.Present) {
    std::copy(reset.Pos, reset.Pos + 3, position);
    std::copy(reset.Rot, reset.Rot + 9, rotation);
    return;
  }
  GetCarRoadTransform(car, position, rotation);
}

void GetCarRoadTransform(const AutoStruct* car, float* position, float* rotation) {
  const RoadNet& net = RoadNetwork;
  const int32_t segment = car->Ai.KiRoadPos.segment;
  if (!net.segments || segment < 0 || segment >= net.segmentCount) {
    std::copy(car->Pos, car->Pos + 3, position);
    std::copy(car->Rot, car->Rot + 9, rotation);
    return;
  }
  // 2. and 3. The road point and the way the car drives along the road:
  // the way its road path runs along this segment (the edge of its path on
  // the segment, with the edge's direction), else the way it points.
  const float* curve = net.segments[segment].start;
  const float t = car->Ai.KiRoadPos.t;
  const Vec3 p = RoadCurvePoint(curve, t);
  Vec3 f = NormalizeSafe(RoadCurveDerivative(curve, t));
  const int32_t edge = car->Ai.KiPathEdgeCount > 0 ? car->Ai.KiPathEdges[0] : -1;
  const bool laneData = edge >= 0 && edge < net.edgeCount && net.edges[edge].segment == segment;
  const bool against = laneData ? net.edges[edge].reversed != 0
                                : f.x * car->Rot[2] + f.y * car->Rot[5] + f.z * car->Rot[8] < 0;
  if (against) f = f * -1.0f;
  // 4. The frame.
  const Vec3 s = NormalizeSafe(Vec3{f.z, 0, -f.x});
  const Vec3 u = NormalizeSafe(Cross(f, s));
  // 5. Beside the middle of the road, on the car's side.
  float profile[4];
  SampleLaneProfile(segment, against, t, profile);
  const bool hasProfile = profile[0] != 0 || profile[1] != 0 || profile[2] != 0 || profile[3] != 0;
  const float lane = hasProfile ? profile[2] + car->Handling.LocalBox[3] + 2.0f : 0.0f;
  // 6.
  const Vec3 at = p + s * lane + u * RideHeight(*car);
  position[0] = at.x, position[1] = at.y, position[2] = at.z;
  const Vec3 columns[3] = {s, u, f};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rotation[r * 3 + c] = (&columns[c].x)[r];
}
