#pragma once

#include <cstdint>

#include "state/skid_mark_record.h"

// The cars of a race: eight records, built by the car builder for the car
// entries of the race and worked on by free functions of the driving model,
// the damage code, the effects, the race rules and the drawing. Only records
// 0 .. CarCount - 1 are valid. Fields that one part of the game owns sit
// together in a sub-record of their own.
//
// The fields held so far are those the world's effects read and write; the
// car code adds its groups as it arrives.

constexpr int kCarSlots = 8;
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

// The identity the race entry and the catalogue give the car.
struct CarIdentity {
  int32_t TrailerIndex = -1;  // towed trailer, -1 none
};

// Model slots the builder loads.
struct CarModels {
  int32_t BodyModel = -1;  // model table slot of the body, -1 none
  uint8_t IsDrone = 0;     // the model folder is "Drone"
};

// The car's place in the race.
struct CarRace {
  int32_t Outcome = 0;  // 0 while in the race; 1 once finished, out or blown up
};

// A drone's ties: the car it belongs to (-1 none), and the start grid's mark
// of the "EnemyDrone" entries.
struct CarDrone {
  int32_t Owner = -1;
  uint8_t EnemyDrone = 0;
};

// The effects of the vehicle: its explosion sequence (the step, and the
// seconds since it started, starting at minus the delay), the seconds it
// stays on fire, and the skid marks its four wheels are laying.
struct CarEffects {
  int32_t ExplosionStep = kExplosionNone;
  float ExplosionTimer = 0;
  float FireTimer = 0;
  TyreSkidRecord SkidRecords[4];
};

struct AutoStruct {
  CarIdentity Identity;
  CarModels Models;
  int32_t SlotIndex = 0;  // the record's own index in CarArray
  CarRace Race;
  CarDrone Drone;
  uint32_t Flags = 0;
  float Pos[3] = {0, 0, 0};                   // world units
  float Rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows; the columns are the car's axes, the third its heading
  float WaterLevel = kNoWaterLevel;           // the water surface at the car
  int16_t StateWord = 0;                      // kCarStateExploded once wrecked by its explosion
  float Throttle = 0;                         // 0..1
  uint8_t DrawnInView = 0;  // the car's body is queued for drawing in the current view
  CarEffects Effects;
};

extern AutoStruct CarArray[kCarSlots];
extern int32_t CarCount;
