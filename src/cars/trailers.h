#pragma once

#include <cstdint>

#include "state/car_record.h"

// Trailers: the types a race loads from "Haenger\<name>" and the towed
// trailer records: bodies of their own held at the towing body's hitch by a
// coupling joint, braked with it, damaged with their own breakable parts and
// hulls, set on fire after explosions and drawn with their own detail
// levels, wheels and ground shadow.
//
// A type's folder "Haenger\<name>": "<name>.mox" (its marker of kind 24 is
// the coupling point; nodes of control kind 6 ask for a second hull),
// "<name>_colli.cpo" and "<name>_colli2.cpo" (the hull once damaged),
// "<name>_med.mox" and "<name>_low.mox" (detail levels, optional), the wheel
// model "<name>_r.mox" (or "<name>_r_l.mox") with a pair of wheels for every
// kind-20 marker at x above 0, "Textures\Shadow.tga" and the textures.

constexpr int kTrailerSlots = 64;
constexpr int kTrailerWheelSlots = 8;

struct PhysJoint;
namespace platform::gfx {
class Texture;
}

struct TrailerType {
  char Name[64];
  uint8_t Used;
  int32_t Model;                          // -1 none
  int32_t MediumModel;                    // -1 none
  int32_t LowModel;                       // -1 none
  int32_t WheelModel;                     // -1 none
  platform::gfx::Texture* ShadowTexture;  // one reference held
  float Length;                           // from the coupling point to the rear, world units
  CollBase* Hull;                         // owned through the main model's slot
  CollBase* SecondHull;                   // owned, null for none
  uint8_t HasSecondHull;
  float BoxMin[3], BoxMax[3];  // the main model's box, model units
  float CouplingPoint[3];      // body units, the trailer's frame
  int32_t WheelCount;
  float WheelPoints[kTrailerWheelSlots][3];  // body units
  float WheelRadius;                         // body units
};

struct Haenger final : BodyObstacle<Haenger> {
  // Obstacle: 2, moving with Body; the type model's box (none without a
  // model).
  const RigidBody& ObstacleBody() const { return Body; }
  int GetObstacleType() const override { return kObstacleTrailer; }
  void GetLocalBounds(float* bounds) const override;
  // 1 while a traffic car tows it (the traffic then knows it as part of
  // that car), else 0; the obstacle tracker announces it again on a change.
  int GetObstacleState() const override;

  uint8_t Free = 1;   // the record is unused
  int32_t Type = -1;  // into TrailerTypeArray
  RigidBody Body;     // owner kind 5
  PhysWheel Wheels[kTrailerWheelSlots];
  int32_t WheelCount;
  // Straight down at the corners of the main model's box: where the ground
  // shadow lies.
  PhysProbe Probes[4];
  // The coupling: the towing body (a car's or a traffic car's; the car
  // towing it is the one whose body this is), whether the trailer hangs at
  // its hitch, and the joint that holds it there.
  RigidBody* TowingBody;
  uint8_t CouplingActive;
  float HitchPoint[3];  // body units, the towing body's frame
  PhysJoint* Coupling;
  float Angle;  // the angle it was last set behind the car at
  float WaterLevel;
  float SplashClock;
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
  int32_t InShadow;
  float ShadeLevel;
  float AreaValue;      // box height x width x 0.2, body units
  uint8_t HullVariant;  // 0 the first hull, 1 the wrecked one
  float GraceTime;      // s after a placement (its towing traffic car's)
  float FlameTimer, SmokeTimer;
  float BurnTime;  // s of fire left
};

extern Haenger TrailerArray[kTrailerSlots];
extern TrailerType TrailerTypeArray[kTrailerSlots];

// Program start and exit: every trailer record and type free; at exit
// whatever a race left (couplings, deformation histories, types) is
// released.
void InitTrailerArray();
void FreeTrailerArray();
// The type of that name (loaded once per race), or -1.
int32_t LoadTrailerType(const char* name);
// A trailer of the type hitched to the towing body (a car's or a traffic
// car's) at `hitch` (body units): the first free record, or -1.
int32_t CreateTrailer(int32_t type, RigidBody* towingBody, const float* hitch);
// Sets up the body of a record CreateTrailer has just taken as a trailer of
// the type (hull, mass, wheels, ground probes, breakable parts), joins it to
// the towing body at `hitch` (body units) and sets it behind that body.
void CoupleTrailer(Haenger* trailer, int32_t type, RigidBody* towingBody, const float* hitch);
// Sets the trailer behind its towing body, turned by `angle` (radians)
// about the body's up axis, its coupling point on the hitch, moving with
// the body; the coupling is active again.
void SyncTrailerToCar(Haenger* trailer, float angle);
// Frees one trailer and its type: the coupling, the body out of the world,
// the deformation history (the quick restart's rebuilt cars).
void FreeTrailer(int32_t index);
// Lets go of the towing body (the trailer stays where it is).
void UncoupleTrailer(Haenger* trailer);
// The hull the trailer uses: 0 its first, 1 the wrecked one (the type's
// second hull; a type without one keeps its first).
void SetBodyColliVariant(Haenger* trailer, int32_t variant);
// The z of the trailer's rear end in its towing body's frame, world units.
float TrailerRearExtent(const Haenger& trailer);
// Releases one type (its models, hulls and shadow) and marks it unused.
void FreeTrailerType(int32_t type);
// Once per simulation step, last: brakes, the second hull on the first real
// damage, breakable parts and fire.
void UpdateTrailers();
// Sets the trailer on fire for `seconds` (a car's explosion).
void SetTrailerFire(int32_t trailer, float seconds);
// Once per frame: the shade of every trailer that was drawn.
void UpdateTrailerShading();
// The detail level a trailer is drawn with at squared camera distance
// `distanceSq`: 0 main, 1 medium, 2 low model.
int32_t TrailerDetailLevel(const Haenger& trailer, float distanceSq);
// Every trailer and type back to free.
void FreeAllTrailers();

// The trailer in slot `index` when that slot is in use, else null.
Haenger* TrailerInSlot(int32_t index);
// The trailer `car` tows (in use and coupled to it), null for none.
Haenger* CarTrailer(const AutoStruct& car);
// The model of the trailer's type, null for none.
MoxModel* TrailerModel(const Haenger& trailer);
