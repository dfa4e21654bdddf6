#include "traffic/traffic_damage.h"

#include <algorithm>

#include "cars/deform.h"
#include "frame/random.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/traffic_car.h"
#include "traffic/traffic_main.h"

float TrafficHitNoteTime = -60.0f;

namespace {

// The breakable parts' damage value: how loose the loosest part is.
float PartsDamage(const PartStateBlock& b) {
  float worst = 0.0f;
  for (int32_t i = 0; i < std::clamp(b.PartCount, 0, kPartStateSlots); ++i)
    worst = std::max(worst, b.PartStates[i].Loosening);
  return worst;
}

}  // namespace

void TrafficCarEvent(int32_t ownIndex, int32_t kind, float value, int32_t extra) {
  if (TrafficInterface) TrafficInterface->OnCarEvent(ownIndex, kind, value, extra);
}

void ReportTrafficCarImpact(TrafficCar* car, const DeformImpact& impact) {
  if (!car || !car->Near || car->PlacementGrace > 0.0f) return;
  const float strength = DeformMeshAtImpact(impact, &car->Deform);
  if (strength > 0.0f && car->Parts.PartCount > 0)
    TrafficCarEvent(car->OwnIndex, 7, PartsDamage(car->Parts), 0);
  if (strength > 1500.0f) {
    car->HeavyHit = 1;
    TrafficCarEvent(car->OwnIndex, 6, 0.0f, 0);
  }
}

void StartTrafficExplosionFuse(TrafficCar* car, float strength) {
  if (!car || car->Exploded || car->FuseTime > 0.0f) return;
  if (strength < 75.0f) {
    car->FuseTime = 0.75f + RandomFloat() * 0.5f;
    return;
  }
  car->FuseTime = 0.1f;
  // A hard hit on the traffic car a race car is marked with is noted for
  // that car at most every 30 s.
  if (car->HitBy < 0 || car->HitBy >= CarCount) return;
  CarTrafficHit& hit = CarArray[car->HitBy].Contacts.TrafficHit;
  if (hit.TrafficCar != car || !(ReplayRecordClock > TrafficHitNoteTime + 30.0f)) return;
  hit.Time = ReplayRecordClock;
  TrafficHitNoteTime = ReplayRecordClock;
}
