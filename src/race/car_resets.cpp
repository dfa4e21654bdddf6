#include "race/car_resets.h"

#include <algorithm>
#include <cmath>

#include "ai/race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "cars/car_place.h"
#include "state/car_record.h"

void StartCarExplosion(AutoStruct* car, float delay) {
  if (car->Effects.ExplosionStep != kExplosionNone) return;
  car->Effects.ExplosionStep = kExplosionStarted;
  car->Effects.ExplosionTimer = -delay;
  if (car->Race.Outcome == 0) car->Race.Outcome = 1;
}

namespace {

// Whether a car other than `car` stands within 60 units of the position.
bool Occupied(const AutoStruct& car, const float* p) {
  for (int32_t i = 0; i < CarCount; ++i) {
    const AutoStruct& other = CarArray[i];
    if (&other == &car || !other.Present) continue;
    const float dx = other.Pos[0] - p[0], dy = other.Pos[1] - p[1], dz = other.Pos[2] - p[2];
    if (dx * dx + dy * dy + dz * dz < 60.0f * 60.0f) return true;
  }
  return false;
}

// The height of the car's origin over the ground with its wheels hanging
// down to it.
float RideHeight(const AutoStruct& car) {
  const CarHandling& h = car.Handling;
  return -(h.WheelMountV[1] + h.TravelMin - h.TyreRadiusV);
}

void PutBackOnLine(AutoStruct& car) {
  const int32_t n = RaceLineCount;
  int32_t point = std::max(car.Track.Point, int32_t(0)) + 2;
  if (!RaceLineClosed) point = std::min(point, n - 1);
  point = (point % n) & ~1;
  const float ground = RideHeight(car);
  float at[3] = {};
  for (int tries = 0; tries < 4; ++tries) {
    const RaceLinePoint& p = RaceLine[point];
    for (int r = 0; r < 3; ++r) at[r] = p.Pos[r] + p.KiOffset * p.Axes[r * 3] + ground * p.Axes[r * 3 + 1];
    if (!Occupied(car, at)) break;
    const int32_t next = point + 2;
    point = RaceLineClosed ? (next % n) & ~1 : std::min(next, (n - 1) & ~1);
  }
  PlaceCarAt(&car, at[0], at[1], at[2], RaceLine[point].Axes, point);
  car.Race.AirborneTimer = 0.0f;
}

}  // namespace

void RespawnLostComputerCars() {
  if (!RaceLine || RaceLineCount <= 0) return;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    if (!car.Present || !(car.Flags & CF_Computer) || car.Wrecked) continue;
    if (car.Race.AirborneTimer > kAirborneRespawnLimit) PutBackOnLine(car);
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
  const RoadNet& net = RoadNetwork;
  const int32_t segment = car->Ai.KiRoadPos.segment;
  if (!net.segments || segment < 0 || segment >= net.segmentCount) {
    std::copy(car->Pos, car->Pos + 3, position);
    std::copy(car->Rot, car->Rot + 9, rotation);
    return;
  }
  // 2. and 3. The road point and the way the car points along the road.
  const float* curve = net.segments[segment].start;
  const float t = car->Ai.KiRoadPos.t;
  const Vec3 p = RoadCurvePoint(curve, t);
  Vec3 f = NormalizeSafe(RoadCurveDerivative(curve, t));
  const bool against = f.x * car->Rot[2] + f.y * car->Rot[5] + f.z * car->Rot[8] < 0;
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
