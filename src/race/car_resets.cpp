#include "race/car_resets.h"

#include "state/car_record.h"

void StartCarExplosion(AutoStruct* car, float delay) {
  if (car->ExplosionStep != kExplosionNone) return;
  car->ExplosionStep = kExplosionStarted;
  car->ExplosionTimer = -delay;
  if (car->Outcome == 0) car->Outcome = 1;
}
