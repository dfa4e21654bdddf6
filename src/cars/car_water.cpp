/*
 * Runs the water forces over the cars and trailers in use, and finds for a rigid body the water
 * height kept by its owner.
 */
#include "cars/car_water.h"

#include "cars/trailers.h"
#include "physics/water.h"
#include "state/car_record.h"

void ApplyCarWaterForces(float dt) {
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    AutoStruct& car = CarArray[i];
    // Set again on each pass, before the forces are worked out, so that an earlier height does not
    // count.
    if (car.Script.NoWaterCheck) car.WaterLevel = kNoWaterLevel;
    ApplyWaterForces(&car.Body, &car.WaterLevel, &car.SplashClock, dt);
  }
}

float* CarWaterHeight(RigidBody* body) {
  if (!body || body->ownerKind != kOwnerCar) return nullptr;
  // The cast relies on the owner kind tested above.
  AutoStruct* car = static_cast<CarPhysic*>(body)->Car;
  return car && !car->Script.NoWaterCheck ? &car->WaterLevel : nullptr;
}

void ApplyTrailerWaterForces(float dt) {
  for (Haenger& t : TrailerArray)
    if (!t.Free) ApplyWaterForces(&t.Body, &t.WaterLevel, &t.SplashClock, dt);
}

float* TrailerWaterHeight(RigidBody* body) {
  if (!body || body->ownerKind != kOwnerTrailer) return nullptr;
  for (Haenger& t : TrailerArray)
    if (&t.Body == body) return t.Free ? nullptr : &t.WaterLevel;
  return nullptr;
}
