#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/math3d.h"

struct AutoStruct;
struct ContactReport;
struct RigidBody;
struct DeformImpact;
struct TrafficCar;

// Contacts and their damage: the physics world's contact callback, dents,
// impact damage, wheel loss and the collision sounds; then the wear of the
// engine, gearbox, chassis, hull, brakes and tyres, breakdowns, the wreck
// and the repair.

// The collision samples (-1 until loaded).
struct CollisionSamplesRecord {
  int32_t StoneLight = -1, StoneHeavy = -1;
  int32_t CarLight[3] = {-1, -1, -1}, CarHeavy[3] = {-1, -1, -1};
  int32_t TyreBurst = -1, EngineBlown = -1;
};
extern CollisionSamplesRecord CollisionSamples;
// The race load fills it from its sample table.

// Contact kinds handed to the traffic manager.
int32_t GetContactKind(int32_t bodyKind, const RigidBody* body);
// Negates impulse, relative velocity, normal and sliding vector in place.
void FlipContact(ContactReport* report);
// The physics world's contact callback.
void OnBodyContact(ContactReport* report);
// Once per step: the collision levels decay by 1 per second (the contacts
// add twice the step's time while they last) and the times since the last
// wall, body and human contact grow.
void AgeCarContacts(AutoStruct* car);
// Deformation and damage of the vehicles of one report.
void ApplyImpactDamage(ContactReport* report);
// Dents the car's mesh, turns the amount into damage, may detach wheels.
void DamageFromDeformation(const DeformImpact& impact, AutoStruct* car);
// Damage from a velocity change without a dent.
void DamageFromImpactSpeed(AutoStruct* car, const Vec3& v);

// Hooks to the traffic, the race rules and the mission objective above the
// cars; a hook left empty does nothing.
struct DamageHooks {
  // ITrafficMain::OnCarEvent(traffic car's own index, event, value, contact kind).
  void (*trafficCarEvent)(int32_t ownIndex, int32_t event, float value, int32_t kind) = nullptr;
  // ReportTrafficCarImpact: dents a traffic car.
  void (*reportTrafficCarImpact)(TrafficCar* car, const DeformImpact& impact) = nullptr;
  // Lights a traffic car's fuse after a hard hit.
  void (*startTrafficExplosionFuse)(TrafficCar* car, float strength) = nullptr;
  // AddCarPoints.
  void (*addCarPoints)(AutoStruct* car, int32_t points) = nullptr;
  // RateCarCollision(car B, car A, velocity A, velocity B, closing speed).
  void (*rateCarCollision)(AutoStruct* b, AutoStruct* a, const Vec3& va, const Vec3& vb, float c) = nullptr;
  // The current objective's OnCarCollision(participant A, participant B, impact).
  void (*onCarCollision)(int32_t a, int32_t b, float impact) = nullptr;
  // Asks for an automatic rewind (kind 2, `back` seconds before now, after `delay`).
  void (*requestAutoRewind)(float back, float delay) = nullptr;
  // Puts a text on the car's ticker.
  void (*tickerText)(AutoStruct* car, const char* text) = nullptr;
  // Text n of the data set in the current language (null when it has none).
  const char* (*text)(int32_t n) = nullptr;
  // Shows a text as an event on the view that watches the car.
  void (*postEventText)(AutoStruct* car, const char* text) = nullptr;
};
extern DamageHooks g_DamageHooks;

// Throws a loose model (a wheel, or node `node` of a body model; -1 the
// whole model) as a debris prop: world position, 3x3 orientation (columns
// the local axes), velocity and spin (body units per second, world axes)
// and the water level. False when no prop can be had; `mass`, when given,
// receives the prop's mass.
bool SpawnLoosePart(int32_t model, int32_t node, const float* pos, const float* rot, const float* vel,
                    const float* spin, float waterLevel, float* mass = nullptr);

// ---- Wear ----
void UpdateCarWear(AutoStruct* car);
void OnTyreBlown(int32_t tyre, AutoStruct* car);
void WreckCar(AutoStruct* car);
void EmitDamageSmoke(AutoStruct* car);
void RepairCar(AutoStruct* car);
// The wear part of a repair: every component, tyre and temperature back to
// new, no broken gear, the damage 0 and the car's points value whole.
void ResetCarWear(AutoStruct* car);
void ResetCarDamageState(AutoStruct* car, bool freeAll);
// The overall damage percentage from the wear values (step 8 of the wear).
void ComputeCarDamage(AutoStruct* car);
// Copies a data-set text into `out` (bounded) with `number` in place of its
// first "%d". The text is never used as a format: any other '%' stays.
void FillTextNumber(char* out, size_t size, const char* text, int32_t number);

// ---- Airborne alignment ----
void AlignAirborneCars();
