#include "race/car_resets.h"

#include "state/car_record.h"

void StartCarExplosion(AutoStruct* car, float delay) {
  if (car->Effects.ExplosionStep != kExplosionNone) return;
  car->Effects.ExplosionStep = kExplosionStarted;
  car->Effects.ExplosionTimer = -delay;
  if (car->Race.Outcome == 0) car->Race.Outcome = 1;
}
