#include "race/car_resets.h"

#include <algorithm>
#include <cmath>

#include "ai/race_line.h"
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

void PutBackOnLine(AutoStruct& car) {
  const int32_t n = RaceLineCount;
  int32_t point = std::max(car.Track.Point, int32_t(0)) + 2;
  if (!RaceLineClosed) point = std::min(point, n - 1);
  point = (point % n) & ~1;
  // The height of the car's origin over the ground with its wheels hanging
  // down to it.
  const CarHandling& h = car.Handling;
  const float ground = -(h.WheelMountV[1] + h.TravelMin - h.TyreRadiusV);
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
