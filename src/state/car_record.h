#pragma once

#include <cstdint>

#include "state/car_params.h"
#include "state/phys_wheel.h"
#include "state/rigid_body.h"
#include "state/skid_mark_record.h"

// The car record. Every car of a race, the player's and the opponents', lives
// in one fixed AutoStruct of CarArray; the car code builds it once per race
// and the driving model, the damage code, the drawing, the race rules, the
// cameras, the replay and the scripts (class "Car") work on it with free
// functions. Fields that one part of the game owns sit together in a
// sub-record of their own, so the code that places, starts or repairs a car
// can reset a whole group at once.
//
// Units: world units; the body and its wheels use body units (world units
// times 0.1), and every value copied between the record and its body is
// scaled by 0.1 one way and 10 the other. Car velocities are body units per
// second.

namespace platform::gfx {
class Texture;
}
class DynRaceLine;
struct AutoStruct;
struct CarTextureSet;
struct DeformNode;
struct MoxModel;

constexpr int kCarSlots = 8;
constexpr int kCarWheelSlots = 6;  // four, or six with a middle axle
constexpr int kTrailSamples = 50;
// No water under the car (its water level).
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

// Car flags (AutoStruct::Flags).
enum : uint32_t {
  CF_WheelContact0 = 0x1,  // wheels 0..3 (front left, front right, rear left,
  CF_WheelContact1 = 0x2,  // rear right) touch the ground this step
  CF_WheelContact2 = 0x4,
  CF_WheelContact3 = 0x8,
  CF_Finished = 0x1000,    // the car has finished the race
  CF_StartHold = 0x40000,  // held in gear 0 until the start
  CF_Computer = 0x200000,  // driven by the computer this step (AI or drone)
  CF_Out = 0x800000,       // out of the race
};

// The car's body: a rigid body that knows its car.
struct CarPhysic : RigidBody {
  AutoStruct* Car = nullptr;
};

// Position trail: samples about 0.2 s apart, the newest last.
struct TrailSample {
  float x, y, z, time;
};
struct CarTrail {
  TrailSample Samples[kTrailSamples];
  int32_t Count;
};

// An animated axle of the body model: five node indices A, B, C, L, D (-1
// none) and the values read from them.
struct AxlePart {
  int16_t NodeA, NodeB, NodeC, NodeL, NodeD;
  float PosA[3];     // A's position
  float BX;          // B's x
  float CY;          // C's y
  float DX;          // D's x
  float LY;          // L's y
  float DLength;     // D's length value
  float AxleOffset;  // set by the handling values
  float Side;        // +1 right, -1 left
  float SignedBZ;    // B's z, negated when A's own x is negative
};

// The breakable parts of a vehicle model (doors, bonnets, bumpers); the
// per-group states follow with the breakable-part code.
struct PartStateBlock {
  int32_t Model;  // -1 none
  RigidBody* Body;
  MoxModel* ModelData;
  int32_t PartCount;  // draw groups when 2..64, else 0
  int32_t SettleSteps;
  float FlapTimer;
  float SpinTimer;
};

// The time-keyed history of the mesh's dents (its nodes are the deformation
// code's) with the parameters the owner fills when it builds the vehicle.
struct DeformNode {
  DeformNode* Prev;  // older
  DeformNode* Next;  // newer
};
struct DeformHistory {
  DeformNode* Head;     // oldest
  DeformNode* Tail;     // newest
  DeformNode* Current;  // the state the mesh shows (replay)
  float SparkClock;
  float SparkClock2;
  float DeformFactor;
  float AmountFactor;
  int32_t Model;  // -1 none
  PartStateBlock* Parts;
  RigidBody* Body;
  float RearAxleZ, FrontAxleZ;
};

// The identity the race entry and the catalogue give the car.
struct CarIdentity {
  int32_t ColourIndex;                // paint variant, handed to the model loader
  int32_t DriverNumber;               // driver figure 0..11
  int32_t VinylIndex, RimIndex;       // 0 none
  uint64_t VinylAddOnId, RimAddOnId;  // 0 built in
  int32_t TrailerIndex;               // into TrailerArray, -1 none
  float HitchPoint[3];                // body units
  char PlateText[32];
  char VinylName[64];  // blanks turned into '_'
  char RimName[32];    // blanks turned into '_'
};

// Model, texture and hull slots the builder loads and the unload frees.
struct CarModels {
  int32_t BodyModel;        // -1 none
  int32_t WheelModels[4];   // front left, front right, rear left, rear right
  int32_t DetailModels[6];  // second level of the body and the wheels, one more
  platform::gfx::Texture* ShadowTexture;
  uint8_t ShadowIsDefault;  // the shared default shadow is used
  int32_t DriverModel, DriverHeadModel;
  int32_t CockpitModel, ArmsModel;  // -1 until the cockpit is loaded
  CarTextureSet* SharedTextures;
  AxlePart AxleParts[4];
  int32_t WheelCount;  // 4, or 6 with a middle axle
  uint8_t HasMidAxle, MidAxle2, HighHitch, IsMinilader;
  float MidAxleZ;
  float SirenPhase;
  uint8_t HasSirenLamps, SirenAllowed;
  uint8_t IsDrone, DroneActive;  // the model folder is "Drone"
  int32_t MarkerExtra;           // first extra of kind 17 of the body model, -1 none
  uint32_t PaintColour;          // ARGB of the first paint material
  CollBase* CollisionHull;       // the car's collision shape chain
};

// Bytes the mission scripts write; read by the race rules, the cameras, the
// damage and the reset code.
struct CarScriptFlags {
  uint8_t RespawnAltMode;
  uint8_t NoRespawnHere;
  uint8_t IgnoreBlocking;
  uint8_t NoChase2Camera;
  uint8_t NoChaseForTrucks;
  uint8_t NoWaterCheck;
  uint8_t NoWheelDetach;
  uint8_t HallEffect;
  uint8_t IsInCarPark;
};

// The car's place in the race.
struct CarRace {
  int32_t TargetSlots[2];  // -1 none
  int32_t Lap;
  int32_t Position;  // 1 = leader
  float Damage;
  int32_t Outcome;  // 0 while in the race; 1 once finished, out or blown up
};

// A drone's ties: the car it belongs to (-1 none), and the start grid's mark
// of the "EnemyDrone" entries.
struct CarDrone {
  int32_t Owner;
  uint8_t EnemyDrone;
};

// The effects of the vehicle: its explosion sequence (the step, and the
// seconds since it started, starting at minus the delay), the seconds it
// stays on fire, and the skid marks its four wheels are laying.
struct CarEffects {
  int32_t ExplosionStep;
  float ExplosionTimer;
  float FireTimer;
  TyreSkidRecord SkidRecords[4];
};

// Values the handling derives from the parameters.
struct CarHandling {
  float TyreRadiusV, TyreRadiusH;
  float WheelGrip[kCarWheelSlots];
  float BoxCorners[8][3];
  float LocalBox[6];  // min x, y, z, max x, y, z
};

// Drivetrain state.
struct CarDrivetrain {
  int16_t DriveType;  // 0 rear, 1 front, 2 all wheels
  int16_t Gear;       // -1 reverse, 0 neutral, 1.. forward
  int16_t GearCount;
  float GearRatios[9];  // gear g uses entry g + 1
  float EngineRpm, EngineRpm2;
  float Clutch;  // 0 open .. 1 closed
};

// State read back from the body every step.
struct CarBodyState {
  float WheelSpinRate[kCarWheelSlots];
  float WheelSpinAngle[kCarWheelSlots];
  uint8_t LiftRequest;
  float LiftAmount;
};

// The road-network position the AI keeps, and the AI-module settings the
// script method SetKiModule changes.
struct CarAi {
  DynRaceLine* AiModule;  // null when the race has no road network
  int32_t RoadSegment;    // -1 none
  float RoadFactor;       // 1.0
  float RoadT;
  uint8_t RoadReverse;
  int32_t KiModuleSlots[4];  // -1
  int32_t KiModuleValue;
};

// The record. IObstacleBase comes first; the rest in the order the car code
// knows it.
struct AutoStruct : IObstacleBase {
  AutoStruct();
  ~AutoStruct();
  AutoStruct(const AutoStruct&) = delete;
  AutoStruct& operator=(const AutoStruct&) = delete;

  // Obstacle: 8, or 0 while the computer drives; the body's position times
  // 10; its velocity unscaled; its rotation; its mass; LocalBox; state 0.
  int GetObstacleType() const override;
  Vec3 GetPosition() const override;
  Vec3 GetVelocity() const override;
  const Mat3* GetOrientation() const override;
  float GetMass() const override;
  void GetLocalBounds(float* bounds) const override;

  CarParams* Params;  // always &ParamBlock: every reader goes through it
  CarParams ParamBlock;
  CarIdentity Identity;
  CarModels Models;
  CarScriptFlags Script;
  CarTrail Trail;
  int32_t SlotIndex;  // the record's own index in CarArray
  CarRace Race;
  DeformHistory Deform;
  uint8_t Present;  // the car is in the scene
  CarPhysic Body;
  PhysWheel Wheels[kCarWheelSlots];
  uint32_t Flags;
  float Pos[3];
  float Rot[9];  // its third column is the heading
  float Vel[3], AngVel[3];
  CarBodyState State;
  CarHandling Handling;
  CarDrivetrain Drive;
  CarAi Ai;
  uint8_t NitroAllowed;  // written by scripts
  PartStateBlock Parts;
  CarDrone Drone;
  float WaterLevel;     // the water surface at the car, kNoWaterLevel without water
  int16_t StateWord;    // kCarStateExploded once wrecked by its explosion
  float Throttle;       // 0..1
  uint8_t DrawnInView;  // the body is queued for drawing in the current view
  CarEffects Effects;
};

// The eight car records. They live in static storage for the whole run:
// InitCarArray constructs them at program start and FreeCarArray destroys
// them at exit; a race only rebuilds them.
extern AutoStruct (&CarArray)[kCarSlots];
// Cars of the current race, 1..8 (0 at program start); only records
// 0..CarCount-1 are valid.
extern int32_t CarCount;
// The car the first player drives, and the car the main view, the HUD, the
// cockpit view and the debug overlays show. Both are set when a race starts;
// the race frame may move ViewedCarIndex alone.
extern int32_t PlayerCarIndex;
extern int32_t ViewedCarIndex;
