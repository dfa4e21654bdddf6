#pragma once

#include <cstdint>

#include "state/car_record.h"

// Trailers: the types a race loads from "Haenger\<name>" and the towed
// trailer records. So far this holds what the car builder, the placing and
// the race unload use: the records, their bodies and wheels, the coupling
// to a car's hitch and the release; the trailer folders are not read yet,
// so LoadTrailerType finds no type.

constexpr int kTrailerSlots = 64;
constexpr int kTrailerWheelSlots = 4;

struct TrailerType {
  char Name[24];
  uint8_t Used;
  int32_t Model;  // -1 none
  float Length;   // from the hitch to the rear, world units
};

struct Haenger final : BodyObstacle<Haenger> {
  // Obstacle: 2, moving with Body; the type model's box (none without a
  // model).
  const RigidBody& ObstacleBody() const { return Body; }
  int GetObstacleType() const override { return kObstacleTrailer; }
  void GetLocalBounds(float* bounds) const override;

  uint8_t Free = 1;   // the record is unused
  int32_t Type = -1;  // into TrailerTypeArray
  RigidBody Body;     // owner kind 5
  PhysWheel Wheels[kTrailerWheelSlots];
  int32_t WheelCount;
  AutoStruct* Car;  // the towing car
  // The coupling: the towing body (a car's or a traffic car's) and whether
  // the trailer hangs at its hitch.
  RigidBody* TowingBody;
  uint8_t CouplingActive;
  float HitchPoint[3];
  float Angle;  // the angle it was last set behind the car at
  float WaterLevel;
  float WaterValue;
  float Brake;  // set every step from the towing car's brake
  DeformHistory Deform;
  PartStateBlock Parts;
  float DeformLock;  // above 0 the trailer takes no dents
  // Style points the trailer is worth and those still to be earned (the
  // main model's value).
  int32_t Points, PointsLeft;
  // Set for the view by the drawing of its car; the range it is drawn to.
  uint8_t DrawFlag;
  float DrawRange;
};

extern Haenger TrailerArray[kTrailerSlots];
extern TrailerType TrailerTypeArray[kTrailerSlots];

// The type of that name (loaded once per race), or -1.
int32_t LoadTrailerType(const char* name);
// A trailer of the type hitched to the car's body at `hitch` (body units):
// the first free record, or -1.
int32_t CreateTrailer(int32_t type, CarPhysic* carBody, const float* hitch);
// Sets the trailer straight behind its car's hitch, turned by `angle`
// (radians) about the car's up axis, at rest.
void SyncTrailerToCar(Haenger* trailer, float angle);
// Lets go of the towing body (the trailer stays where it is).
void UncoupleTrailer(Haenger* trailer);
// Releases one type (its model) and marks it unused.
void FreeTrailerType(int32_t type);
// Once per frame: the shade of every trailer. Follows with the trailer
// drawing.
void UpdateTrailerShading();
// Every trailer and type back to free.
void FreeAllTrailers();

// The trailer `car` tows (in use and coupled to it), null for none.
Haenger* CarTrailer(const AutoStruct& car);
// The model of the trailer's type, null for none.
MoxModel* TrailerModel(const Haenger& trailer);
