/*
 * Moves one car's explosion on by a step each time it is due, using the step number and timer kept
 * in the car's effects record. On land the whole blast happens in one call; over water the calls
 * first count the step up, and the last one raises the blast at the surface. Both paths end in
 * Wreck and leave a step at which later calls return at once.
 */
#include "world/effects/car_explosion.h"

#include "frame/math3d.h"
#include "frame/random.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "world/effects/explosions.h"
#include "world/world_hooks.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kTickSeconds = 0.2f;

float FireSeconds() {
  return 10.0f + 5.0f * RandomFloat();
}

// Wrecked by its explosion, unless it is a drone that belongs to a car.
void Wreck(AutoStruct* car) {
  // An owned drone still gets its explosion, but skips the wreck hook and keeps its StateWord.
  if (car->Models.IsDrone && car->Drone.Owner >= 0) return;
  if (g_WorldHooks.wreckCar) g_WorldHooks.wreckCar(car->SlotIndex);
  car->StateWord = kCarStateExploded;
}

}  // namespace

void UpdateCarExplosion(AutoStruct* car) {
  if (car->Effects.ExplosionStep < kExplosionStarted || car->Effects.ExplosionStep >= kExplosionWaterDone)
    return;
  car->Effects.ExplosionTimer += FrameTime;
  // Step 1 is due once the timer passes 0, step 2 past 0.2 s and step 4 past 0.6 s.
  if (!(car->Effects.ExplosionTimer > float(car->Effects.ExplosionStep - 1) * kTickSeconds)) return;

  if (car->WaterLevel <= kNoWaterLevel) {
    float turn[9], orientation[9];
    RotationY3(turn, RandomFloat() * kTwoPi);
    MulMatrix3(turn, orientation, car->Rot);
    if (g_WorldHooks.breakAllCarParts) g_WorldHooks.breakAllCarParts(car->SlotIndex, car->WaterLevel);
    AddBigExplosion(ExplosionTemplateMedium, car->Pos, orientation, 8.0f, 0.0f);
    car->Effects.FireTimer = FireSeconds();
    Wreck(car);
    if (car->Identity.TrailerIndex >= 0) {
      if (g_WorldHooks.breakAllTrailerParts)
        g_WorldHooks.breakAllTrailerParts(car->Identity.TrailerIndex, car->WaterLevel);
      // Drawn separately from the car's own fire time, and even without a hook, so the hook does
      // not alter the random sequence.
      const float seconds = FireSeconds();
      if (g_WorldHooks.setTrailerFire) g_WorldHooks.setTrailerFire(car->Identity.TrailerIndex, seconds);
    }
    car->Effects.ExplosionStep = kExplosionLandDone;
    return;
  }

  // Over water: it sinks for three ticks, then the water explodes.
  if (++car->Effects.ExplosionStep < kExplosionWaterDone) return;
  float orientation[9];
  RotationY3(orientation, RandomFloat() * kTwoPi);
  const float at[3] = {car->Pos[0], car->WaterLevel, car->Pos[2]};
  AddBigExplosion(ExplosionTemplateWater, at, orientation, 12.0f, 0.0f);
  Wreck(car);
}
