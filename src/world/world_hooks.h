#pragma once

#include <cstdint>

struct Particle;
struct RigidBody;
struct SkidMarkSegment;

// What the world's effects ask of the subsystems above them (the cars,
// traffic and race control). The game fills these in at start-up; a hook
// left empty is skipped (or answers "none").
struct WorldHooks {
  // The replay recorder of race control: every committed skid mark with the
  // time its laying began, and every spawned particle.
  void (*recordSkidMark)(const SkidMarkSegment& segment, float begin) = nullptr;
  void (*recordSmokeCloud)(const Particle& particle) = nullptr;

  // The car code, for the car explosion: every breakable part of the car
  // (or of the trailer) comes off at the water level given; the car is
  // wrecked; the trailer is set on fire for that many seconds.
  void (*breakAllCarParts)(int32_t car, float waterLevel) = nullptr;
  void (*breakAllTrailerParts)(int32_t trailer, float waterLevel) = nullptr;
  void (*wreckCar)(int32_t car) = nullptr;
  void (*setTrailerFire)(int32_t trailer, float seconds) = nullptr;

  // Race control's scoring, for knocked-over props: style points for a car,
  // and one more hit (or `hits` more) in the car's series of knocked props.
  void (*addCarPoints)(int32_t car, int32_t points) = nullptr;
  void (*growHitCombo)(int32_t car, int32_t hits) = nullptr;
  // The traffic code: the car answerable for what a traffic car's body
  // knocks over (-1 none).
  int32_t (*trafficResponsibleCar)(const RigidBody* body) = nullptr;

  // Smoke-emitter owners above the world: traffic cars, trailers, train
  // wagons and helicopters (SmokeOwner kinds 6 to 9). The number of records
  // of a kind; the model slot of one (-1 none, also for a trailer slot not
  // in use); and its pose: rotation (rows; world = rotation * local) and
  // position in world units, with true while its emitters are active.
  int32_t (*ownerCount)(int32_t kind) = nullptr;
  int32_t (*ownerModel)(int32_t kind, int32_t index) = nullptr;
  bool (*ownerPose)(int32_t kind, int32_t index, float* rotation, float* position) = nullptr;
};
extern WorldHooks g_WorldHooks;
