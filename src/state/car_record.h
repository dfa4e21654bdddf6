#pragma once

#include <cstdint>

#include "state/skid_mark_record.h"

// The cars of a race: eight records, built by the car builder for the car
// entries of the race and worked on by free functions of the driving model,
// the damage code, the effects, the race rules and the drawing. Only records
// 0 .. CarCount - 1 are valid.
//
// The fields held so far are those the world's effects read and write;
// the car code adds its groups as it arrives.

constexpr int kMaxCars = 8;
// No water under the car.
constexpr float kNoWaterLevel = -5000.0f;
// StateWord of a car whose explosion wrecked it.
constexpr int16_t kCarStateExploded = 5;

// Explosion steps: 0 none, 1 to 4 counting, then done over water or on land.
enum : int32_t {
  kExplosionNone = 0,
  kExplosionStarted = 1,
  kExplosionWaterDone = 5,
  kExplosionLandDone = 6,
};

struct AutoStruct {
  int32_t SlotIndex = 0;  // the record's own index in CarArray
  uint32_t Flags = 0;
  float Pos[3] = {0, 0, 0};                    // world units
  float Rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows; the columns are the car's axes, the third its heading
  int32_t BodyModel = -1;                      // model table slot of the body, -1 none
  int32_t TrailerIndex = -1;                   // towed trailer, -1 none

  // Water under the car: the surface height, kNoWaterLevel when there is none.
  float WaterLevel = kNoWaterLevel;

  // The explosion sequence: the step and the seconds since it started (it
  // starts at minus the delay).
  int32_t ExplosionStep = kExplosionNone;
  float ExplosionTimer = 0;
  // 0 while the car is in the race; 1 once it finished, fell out or blew up.
  int32_t Outcome = 0;
  // Seconds for which the car stays on fire.
  float FireTimer = 0;

  // A car named "Drone"; the car it belongs to, -1 none. EnemyDrone marks
  // the drones of the start grid's "EnemyDrone" entries.
  uint8_t IsDrone = 0;
  int32_t DroneOwner = -1;
  uint8_t EnemyDrone = 0;
  int16_t StateWord = 0;  // kCarStateExploded once wrecked by its explosion
  float Throttle = 0;     // 0..1

  // Set while the car's body is queued for drawing in the current view.
  uint8_t DrawnInView = 0;
  // The skid marks being laid by the four wheels.
  TyreSkidRecord SkidRecords[4];
};

extern AutoStruct CarArray[kMaxCars];
extern int32_t CarCount;
