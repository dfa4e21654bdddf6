#pragma once

#include <cstdint>
#include <vector>

#include "state/car_params.h"
#include "state/car_rules.h"
#include "state/phys_wheel.h"
#include "state/rigid_body.h"
#include "state/road_pos.h"
#include "state/skid_mark_record.h"
#include "state/track_pos.h"
#include "state/trigger_records.h"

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

// The state of one model node that the model drawing reads: its rotation
// angles about x, y and z, bit 0 hides it, bit 1 rotates it about x and z
// only and stretches its y axis by the second value. The same layout as the
// renderer's NodeControl, so the array is handed to the drawing as it is.
struct PartNodeState {
  float Angles[3];
  uint8_t Flags;
  uint8_t Spare[3];
};
constexpr int kPartStateSlots = 64;

// The breakable parts of a vehicle model (doors, bonnets, bumpers) and the
// node states the drawing reads; the per-part motion follows with the
// breakable-part code.
struct PartState {
  int32_t Kind;   // 0 none, 1 hinge, 2, 5, 6 fixed, 3 free, 4 reset to 0 next update
  int32_t State;  // 0 attached, 1 loose; negative once gone
  uint8_t Marked;
  float Loosening;
  float AngularVelocity[3];
  float Angle[3];
  float LastPointVelocity[3];
  float LastBodySpin[3];
};
struct PartStateBlock {
  int32_t Model;  // -1 none
  RigidBody* Body;
  MoxModel* ModelData;
  int32_t PartCount;  // the model's nodes when 2..64, else 0
  int32_t SettleSteps;
  float FlapTimer;
  float SpinTimer;
  PartNodeState NodeStates[kPartStateSlots];  // by node index
  PartState PartStates[kPartStateSlots];
  int32_t DetachWords[kPartStateSlots];  // -1 once the part has come off
};

// The time-keyed history of the mesh's dents with the parameters the owner
// fills when it builds the vehicle. A node keeps only the vertices that
// changed since the node before it (sorted by index); a node without vertex
// data marks the mesh as undeformed from its time on, and the nodes after it
// count from the undeformed mesh again.
struct DeformVertexState {
  float Position[3];
  float Normal[3];
  float Paint;  // the paint channel's scratch value
};
struct DeformPartState {
  float Position[3];
  uint8_t Shown;
};
struct DeformNode {
  DeformNode* Prev = nullptr;  // older
  DeformNode* Next = nullptr;  // newer
  float Time = 0;              // ReplayRecordClock when the state was stored
  bool HasVertices = false;
  std::vector<uint32_t> Indices;            // changed vertices, ascending
  std::vector<DeformVertexState> Vertices;  // their state, by Indices
  std::vector<DeformPartState> PartStates;  // every model part (marker)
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

// A reference-counted set of textures that cars of one model folder may
// share: the body model load takes them from the set instead of the files.
struct CarTextureSet {
  int32_t RefCount;
  int32_t Count;
  platform::gfx::Texture** Textures;
  const char (*Names)[32];
};

// A body-model extra of kind 1: a smoke point of the wreck sequence.
struct WreckExtra {
  int32_t Extra;
  float Values[4];
  uint8_t Flag;
};
constexpr int kWreckExtraSlots = 4;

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
  WreckExtra WreckExtras[kWreckExtraSlots];
  int32_t WreckExtraCount;
};

// The car's sounds (the race sound's): sample and mixer voice slots, each
// an index or -1 for none, set to none when the car is built, and the state
// the race sound keeps from frame to frame.
constexpr int kEngineLayers = 6;   // engine at 2000, 4000, 6000 rpm, then exhaust at the same
constexpr int kSoundSurfaces = 3;  // asphalt, grass, gravel
enum : int32_t { kGearSoundUp = 0, kGearSoundDown = 1, kGearSoundReverse = 2 };
struct CarSounds {
  int16_t SingleSample, SingleVoice;  // one engine sound for a car without the layers
  int16_t LayerSamples[kEngineLayers], LayerVoices[kEngineLayers];
  int16_t GearSamples[3];  // shift up, shift down, reverse
  int16_t IntakeSample, IntakeVoice;
  int16_t RevLimiterSample;
  int16_t EngineLoadSample, EngineLoadVoice;
  int16_t SquealVoices[kSoundSurfaces];
  int16_t RollingVoices[kSoundSurfaces];
  int16_t WindVoice, WobbleVoice;
  int16_t HornSample, HornVoice, SirenVoice;
  int32_t ShiftSoundCount;  // 0 after a gear change: the engine sound plays it
  int32_t GearDirection;    // kGearSound... of the change being played
  uint8_t HornReported;     // the horn's on-state as last reported
  // The tyre squeal's smoothed level per surface (0..1), kept from frame to
  // frame and recorded for the replay.
  float SurfaceLevels[kSoundSurfaces];
  // Where the engine sits for the cockpit view: along the car's forward and
  // up axes from its origin.
  float EngineOffset[2];
};
// Every sample and voice slot to none.
void SetCarSoundSlotsNone(CarSounds& sounds);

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
  // Car.SetSpeedMarker: the HUD shows this speed limit (display units,
  // km/h or mph) while the switch is set.
  uint8_t SpeedMarkerShown;
  float SpeedMarkerValue;
};

// Where a car is put back after an accident.
struct CarResetPoint {
  float Pos[3];
  float Rot[9];
  float Timer;
  float Param;
  int32_t TrackPoint;   // -1 none
  int32_t RoadSegment;  // -1 none
  // How far along the course the car had come there, laps included (as the
  // race rules count the progress they rank by): a point kept a lap or more
  // ago lies beside the car's place in the lap, yet far behind it.
  float Progress;
  // The point holds a place to reset to (the start grid and the tracking
  // store one).
  uint8_t Present;
};

// The car's place in the race and the per-car values of the race rules.
struct CarRace {
  int32_t TargetSlots[2];  // -1 none
  int32_t Lap;
  int32_t LapCounter;
  int32_t Position;  // 1 = leader
  float Damage;
  // Seconds until this car's start; above 0 during the start countdown, -1
  // when the race type has none.
  float StartCountdown;
  // A points popup waits for its result (the points-shown byte of the car's
  // points): AddCarPoints sets it with the popup's value, the HUD's resolver
  // hands the value to the popup once it has held long enough.
  uint8_t ValueEventPending;
  int32_t PendingValue;
  float RaceTime, DrivingTime, TimeLeft;
  int32_t AirCount;
  float CatchTimer, LeadTimer;
  float ImpactTimers[4];  // seconds since the impacts of each kind
  float NitroAmount;
  int32_t LastGate, NextTarget, GateSide;
  uint8_t SkipNextLapTime;
  uint8_t DoneMarker;
  int32_t WreckKind;
  float WreckDelay;
  uint8_t RollingStart;
  uint8_t MustAvoid;
  float MustAvoidTimer;
  uint8_t Seen;
  float OdometerAtLastStep;  // Distance at the last rules step
  float PlaceTime;           // RaceClock when the car was last placed
  float ResetBlinkTime;
  float RuleValues[4];
  float ContactGripBlend;  // 0; set while two cars touch
  float BrakeHoldTime;     // > 0 while the rules hold the car braked
  CarResetPoint Reset;
  uint8_t PendingStore;
  float StatRefPoints[2][3];
  float StatDistance;
  int32_t Outcome;  // 0 while in the race; 1 once finished, out or blown up
  // Set by the start grid for a car it put on the race line: the AI may
  // race it there.
  uint8_t OnRaceLine;
  // Seconds without a wheel on the ground; the AI adds to it and sets it to
  // 20 to have the race control put a car without progress back.
  float AirborneTimer;
  // Seconds until a set-back a mission script scheduled (Car.SetBack) puts
  // the car back; race control counts it down and moves the car below 1.
  float SetBackTimer;
  // The set-back has moved the car during this countdown (to its reset
  // point, the last good place the race rules kept).
  uint8_t SetBackDone;
  // The car resets: the car is on the road this step; the grace time left
  // after it left the road; the reset placement has happened during the
  // present countdown (the countdown itself is Controls.ResetTimer); the
  // race-line point to reset to (-1 none).
  uint8_t OnRoad;
  float OffRoadTimer;
  uint8_t ResetPlaced;
  int32_t PreferredResetPoint = -1;
  // The mission's trigger volumes the car was in at its last test, as the
  // trigger query returns them.
  TriggerEntry Triggers[kCarTriggerEntries];
  int32_t TriggerCount;
};

// Per wheel: the tyre smoke timer (0..4), the laying skid mark's start
// (centre, direction, ground normal and texture) and the distance clocks of
// the dust and spray emitters.
struct CarWheelFx {
  float SmokeTimer;
  float StartCentre[3];
  float StartDir[3];
  float StartNormal[3];
  int16_t StartTexture;
  float DustTravel, DustNext, SprayTravel, SprayNext;
};

// The car's lamps: the packed lamp word (bit 0 headlight flash, 1 brake
// lights, 2 reverse, 3 and 4 the indicators, 6..10 the shift flame and
// 11..15 the nitro flame as 0..31), the headlight flash timer, the
// indicator switch (bit 0 first, bit 1 second) and its clock, and up to
// four exhaust flames.
struct CarExhaustFlame {
  int32_t Light;  // marker index of the flame in the body model
  float NitroLevel, NitroTarget;
  float ShiftLevel, ShiftTarget;
  uint8_t ShiftArmed;
};
constexpr int kCarFlameSlots = 4;
struct CarLamps {
  uint16_t LampState;
  float LampFlash;
  uint8_t FlashOn;
  uint16_t IndicatorSwitch;
  float IndicatorTime;
  CarExhaustFlame Flames[kCarFlameSlots];
  int32_t FlameCount;
};

// The effects of the vehicle: its explosion sequence (the step, and the
// seconds since it started, starting at minus the delay), the seconds it
// stays on fire, and the skid marks its four wheels are laying.
struct CarEffects {
  int32_t ExplosionStep;
  float ExplosionTimer;
  float FireTimer;
  TyreSkidRecord SkidRecords[kCarWheelSlots];
  CarWheelFx WheelFx[kCarWheelSlots];
};

// Values the handling derives from the parameters (ComputeCarHandling).
struct CarHandling {
  float LockShare;
  float ModelRadius;
  float ModelExtent[3];  // the body model box's max x, min z, max z
  float LocalBox[6];     // min x, y, z, max x, y, z
  float BoxCorners[8][3];
  float Inertia[3];
  float AirDrag;
  float EnginePitch, EngineVolume;
  float WheelMountV[3], WheelMountH[3];
  float CentreOfMass[3];
  float FrontWeight;
  float SlipV, SlipH, SlipRedV, SlipRedH;
  float ReturnTorque;
  float CarMass;
  float TravelMin, TravelMax;
  float SpringRate, DamperRate, AntiRoll;
  float ChaseDistance, ChaseHeight, CockpitEye[3], EyeHeight, MountForward, MountHeight;
  float TyreRadiusV, TyreRadiusH;
  float RpmStep;
  float GripRear, GripBase;
  float WheelGrip[kCarWheelSlots];
  float HeadPivot[3], SteeringWheelPivot[3], SteeringWheelTilt;
};

// Drivetrain state.
constexpr int kGearSlots = 9;  // reverse, neutral and seven forward gears
struct CarDrivetrain {
  int16_t DriveType;  // 0 rear, 1 front, 2 all wheels
  int16_t Gear;       // -1 reverse, 0 neutral, 1.. forward
  int16_t PrevGear;
  int16_t GearCount;
  float GearRatios[kGearSlots];     // gear g uses entry g + 1
  uint8_t GearBlocked[kGearSlots];  // by forward gear number: broken by the wear
  float TorqueCurve[32];
  float MaxTorque, ClutchTorque, EngineInertia, EngineFriction;
  float MaxRpm;
  float TopSpeedEst;
  float RevLimit, RevLimitNitro;
  float EngineRpm, EngineRpm2, PrevRpm;
  float Clutch;  // 0 open .. 1 closed
  float PrevStepTime;
  float WheelRpmPrev;
  float RevCut;
  float ThrottleLock;
  float RpmRate;                  // rpm change per second
  float ShiftTimer;               // > 0 after a downshift, < 0 after an upshift; counts toward 0
  float EffThrottle;              // the throttle the engine got this step
  float EngineTorque;             // of the engine this step
  float ClutchTransfer;           // torque the clutch passed this step
  uint8_t NitroEndless;           // nitro never runs out (Race.NitroAmount is what is left)
  float InvSlip[kCarWheelSlots];  // the wheels' slip stiffness this step
};

// A wheel's ground under it.
struct WheelGround {
  int32_t prim;  // contact primitive of the level mesh, -1 none
  int32_t mesh;
  int32_t triangle;
  float u, v;
  uint32_t colour;        // RGB; 0x808080 off the ground
  uint32_t shadedColour;  // darkened by the vertex light
  int16_t texture;
  int16_t layer;
  int16_t material;
  uint8_t onGround;
  float normal[3];
  float materialFactor;
};

// State exchanged with the body every step (ride height, push and pull).
struct CarBodyState {
  float WheelSpinRate[kCarWheelSlots];
  float WheelSpinAngle[kCarWheelSlots];
  uint8_t LiftRequest;
  float LiftAmount;
  float PrevPos[3];
  float PrevRot[9];
  float PrevAngVel[3];
  float Accel[3], LocalAccel[3];
  float Speed;
  float PrevSpeed;  // Speed of the step before
  float WheelTravel[kCarWheelSlots], WheelPrevTravel[kCarWheelSlots];
  uint8_t WheelState[kCarWheelSlots];  // 0 rolling, 1 spinning or in the air, 2 sliding
  float WheelSkid[kCarWheelSlots];
  float WheelContactVel[kCarWheelSlots][3];
  float WheelForwardVel[kCarWheelSlots], WheelSideVel[kCarWheelSlots];
  float WheelPos[kCarWheelSlots][3], WheelPrevPos[kCarWheelSlots][3];
  WheelGround Ground[kCarWheelSlots];
  float LandShock, ShockValue;
  float Distance;
  uint8_t Frozen;  // the record is not read back from the body after the step
  float SpeedShown;
  int32_t SpeedShownInt;
};

// The driver's and the assists' inputs, and what the car sends back to its
// player's controller.
struct CarControls {
  float Brake;        // 1.0 full
  float SteerTarget;  // radians, -0.6..0.6: where the steering goes
  float SteerAngle;   // radians, -0.8..0.8: where it is
  float DriftAngle;   // radians between the heading and the front wheels' path
  float SteerAngleL, SteerAngleR, SteerAngleML, SteerAngleMR;  // per steered wheel
  int32_t ReverseState;
  uint8_t BrakeAssistHeld, BrakeAssistOn;
  float BrakeAssistRamp;
  uint8_t NitroActive;
  float NitroTime;
  int32_t SirenMode;
  uint8_t SirenOn;
  float BrakeLightLevel;
  float Handbrake;   // 0 or 1
  float ShiftPause;  // seconds without drive after a gear change
  float HornValue;   // 0 or 1
  uint8_t LookBack;
  uint8_t StopRequest;  // the stop key was pressed this step
  uint8_t ResetRequested;
  // Seconds until a reset is carried out: the reset countdown. Its last
  // two seconds are the full-screen flash that covers the placement.
  float ResetTimer;
  uint8_t DroneLaunchRequest;
  float DroneActionValue;  // not 0 once the drone was launched
  int32_t RouteGuidance[2];
  // Controller outputs: while the hold timer runs both vibrations stay 0.
  float VibrationHold;
  float ControllerVibration;  // 0..1, raised by impacts
  float SlipVibration;        // 0..1, raised by the wheels' slip
  float SteeringForce;
};

// The cameras' values kept per car.
struct CarCamera {
  float NitroZoom, SpeedZoom;
  float ChaseAnchor[3];
  float ChaseUp[3];
  float SubmergedTimer;
  int32_t ChaseState;
  float ReplayValues[3];
  float DemoOffset[3];
  // Seconds in which the far chase keeps the near framing, and the blend
  // from the far framing to the near one (0..1).
  float FarChaseHold, FarChaseBlend;
  // The previous frame's camera mode of a car no player drives (players
  // keep theirs in PrevCameraMode); -1 starts afresh.
  int32_t PrevMode;
  // The tilts of the mounted and cockpit cameras are divided by this (0
  // counts as 1).
  float TiltScale;
  // The stunt camera's fade (0..2 s) and the screen fade of the car (the
  // fade overlay counts both down).
  float StuntCamFadeTimer, ScreenFadeTimer;
  // The race rules ask for the car to be shown from outside.
  uint8_t ShowFromOutside;
};

// What the car drawing keeps between frames and per view.
struct CarDrawState {
  int32_t DirtChange;  // +1 getting dirty, -1 being cleaned, 0 idle
  float HeadSway[3];   // the driver's head sway, each -1..1
  float AxleTilt[4];   // tilt of a rigid axle per wheel (radians)
};

// One worn component: its wear 0..100 and the severity the driving model
// feels, clamp((Value - 50) x 0.02, 0, 1) squared.
struct WearRecord {
  float Value;
  float Previous;
  float Recent[5];
  float WindowTimer;
  float Severity;
};
enum : int32_t { kWearEngine = 0, kWearGearbox, kWearChassis, kWearHull, kWearBrakes, kWearRecords = 10 };

// Wear and wreck values (per wheel factors, blown tyres, the wreck clock).
struct CarWear {
  WearRecord Components[kWearRecords];  // engine, gearbox, chassis, hull, brakes, four tyres, tyre summary
  float StutterTime;                    // > 0: the engine stutters (load at most 0.25, no nitro)
  float PullDirection;                  // a worn chassis pulls the steering this way
  uint8_t EngineOff;
  float WheelFactorA[kCarWheelSlots], WheelFactorB[kCarWheelSlots];
  float WheelValue[kCarWheelSlots];
  uint8_t TyreBlown[kCarWheelSlots];
  float WreckTimer, WreckTimer2;
  float EngineTemp;  // 0 at DAM_TEMP_MIN .. 1 at DAM_TEMP_MAX
  float BrakeTemp;   // 0..100
  float BrakeFade;   // 0..1
  int16_t BrokenGears;
  float DamageSmokeTimer;
  float StutterGap;
  float ShiftHint;  // how much harder the next gear would pull (HUD)
  uint8_t ShiftUpNow;
  int32_t CarValue, CarValueLeft;
  uint8_t TouchedSinceWear;
  uint8_t WheelDetached[kCarWheelSlots];
  float LastDistance;  // State.Distance at the last wear update
};

// What the contacts of the step leave on the car.
struct CarTrafficHit {
  int32_t Count;
  int32_t Sum;  // 4 x closing speed, summed
  void* TrafficCar;
  float Pos[3];
  float Time;   // ReplayRecordClock of the hit
  float Timer;  // -1 at the start
};
// The collision levels (ContactTime in total, at the front and at the
// rear) grow by twice the step's time in each step of contact and decay by
// 1 per second (AgeCarContacts); the times since the last contacts grow
// with the steps.
struct CarContacts {
  float TimeSinceWallContact, TimeSinceBodyContact, TimeSinceHumanContact;
  float ContactTime, FrontContactTime, RearContactTime;
  float HardHitTimer;
  float HumanContactFlag;
  float TrafficImpactSum, WallImpactSum;
  float ImpactDamageSum, LargestDeformation;
  CarTrafficHit TrafficHit;
  uint8_t CarTouched;
  int32_t OpponentHits[kCarSlots];
  float OpponentHitCooldown[kCarSlots];
};

// The props of the car's current hit series (the automatic rewind shows a
// long one): how many, the recording time of the first, the seconds since
// the rewind detection last fired, whether the series reached 20 props, and
// the seconds the series still waits for its next prop (-1 none).
struct CarHitSeries {
  int32_t Count;
  float StartTime, Value;
  uint8_t Armed;
  float Hold;
};

// The AI driver's state: the script-facing settings of its module (set by the
// script method SetKiModule and the race start), its state and target, the
// working values of race-line driving, nitro, and the road-network driving.
// Positions and lateral offsets are world units, speeds m/s, times seconds.
constexpr int kKiPathSlots = 256;
constexpr int kKiRecentSegments = 8;

// KiState of a race-line car.
enum : int32_t {
  kKiRacing = 0,     // ideal line, passing and following
  kKiRaceMode1 = 1,  // the hand-over race's flags apply (no state sets it here)
  kKiDefending = 2,  // cars closing from behind count from further back
  kKiChasing = 3,    // stays on KiTargetCar's tail instead of passing it
  kKiEscorting = 4,  // keeps station behind (KiBehind) or ahead of KiTargetCar
  kKiEvading = 5,    // like defending, and avoids cars about to hit it
  kKiAttacking = 6,  // goes for the player's car; brakes at most 0.19
  kKiIdle = 7,       // stands braking
};

// KiMode of a scripted car (driven through the road network).
enum : int32_t { kKiModeStop = 0, kKiModeCruise = 1, kKiModeHunt = 2, kKiModeWaypoints = 3 };

struct CarAi {
  DynRaceLine* AiModule;  // null when the race has no road network
  // The car's position on the road network (segment -1 unknown), kept by
  // UpdateRoadPosition.
  RoadPos KiRoadPos;

  // Script-facing settings.
  uint8_t KiScripted;  // a script (or a waypoint start) drives it through the road network
  int32_t KiMode;
  int32_t KiTarget;    // hunted car (mode 2), current waypoint of the waypoint table (mode 3)
  float HuntDistance;  // metres kept from the hunted car
  uint8_t KiWasCruising;
  uint8_t AllowBypassRoads;
  float GegPerf;           // driver strength 0.4..1.0
  float KiPerf;            // strength of this step
  float MaxSpeed;          // script speed cap on the roads (1000 none)
  int32_t KiRoute;         // waypoint route, -1 none
  int32_t KiRoutePos;      // position within it
  uint8_t KiLastWaypoint;  // the current waypoint is one to stop at
  uint8_t WaypointCruise;  // after the last waypoint the car cruises on
  float WaypointStopTime;
  float KiStopTimer;

  // State.
  int32_t KiState;
  int32_t KiTargetCar;  // states 3 to 6: the car the state refers to, -1 none
  int32_t KiBehind;     // state 4: stay behind the target car (else ahead)
  float FixedValue;     // set for the escorts of race type 17
  int32_t KiStopper;
  int32_t KiSpinEnabled;
  float KiReactionTime;
  uint8_t KiNoRespawn;
  uint8_t SpeedTarget;  // race type 17: the car the others escort
  uint8_t KiStartRoll;  // the start grid gave it a rolling speed to correct
  float KiOverspeed;

  // Race-line driving.
  float KiBrakeNeed;
  float KiTargetSpeed;
  float KiSpeedCap;
  float KiSetSpeed;
  float KiObstacleBrake;
  float KiLateralTime;  // 0.2..4: how slowly the lateral target may be approached
  float KiLateralTimeSmoothed;
  float KiBrakeOut, KiThrottleOut;
  float KiCornerRadius;  // signed radius of the race line at the car, metres
  float KiLineRadius;    // the same of the ideal line
  float KiRevTarget;
  int32_t KiRevPhase;  // 0 not started, 1 rising, -1 falling
  float KiNoProgressTime;
  float KiProgressDist;    // race-line distance at the last progress
  float KiProgressPos[3];  // body position (metres) at the last progress on the road network
  float KiLookedAhead;
  int32_t KiLookedPoints;
  float KiStopDist;  // ideal-line distance at which to stand, below 0 none
  float KiThrottleLift;
  float KiThrottleHold;
  float KiLateralTarget;
  float KiLateralSmoothed;
  int32_t KiLateralSet;
  float KiLateralBlend;
  float KiExtentLatMin, KiExtentLatMax, KiExtentLongMin, KiExtentLongMax;
  int32_t KiFollow;  // car 0..7, 8 + traffic car, -1 none
  float KiFollowSide;
  float KiFollowDist;
  uint8_t KiAvoiding;
  float KiStrengthSquareSum, KiStrengthTime;
  float KiLateralRampRight, KiLateralRampLeft;
  float KiYawRate;
  uint8_t KiAccelFree;
  uint8_t KiBoostNeeded;
  float AiGripFactor;  // tyre grip multiplier of an AI-driven car; 1.0 for a player's

  // Nitro.
  float NitroBurn;
  float NitroCooldown;
  float NitroMinBurn;
  float NitroDelay;
  int16_t NitroShots;
  uint16_t NitroMaxShots;

  // Road-network driving.
  int16_t KiPathNodes[kKiPathSlots];
  int16_t KiPathEdges[kKiPathSlots];
  int16_t KiPathNodeCount, KiPathEdgeCount;
  int16_t KiRecentSegments[kKiRecentSegments];  // -1 empty
  int32_t KiRecentIndex;
  uint8_t KiReverse;
  int32_t KiTurnState;
  float KiTurnSteer;
  float KiTurnMark;
  int32_t KiTurnWait;
  float KiTurnTime;  // seconds the present turning manoeuvre has run
  float KiSpinTimer;
  int32_t KiSpinPhase;

  // The placement's working values of the road-network driving: the car
  // build and PlaceCarAt reset them.
  uint8_t Stuck;
  int32_t Counters[2];
  float States[2];
  float Values[6];
  float LookAhead[2];
  float BlockedTimer;        // seconds the AI driver has been blocked
  float Progress;            // the track fraction of a computer-driven car at its placing
  uint8_t FarFlag;           // race type 17: an escort beyond the first two
  float LookAheadTime;       // seconds: the race-line position is kept for where the car will be
  float Factor2;             // 1.0
  int32_t KiModuleSlots[4];  // -1
  int32_t KiModuleValue;
  int32_t Index;  // -1
  float RouteValue;
  uint8_t StartWord;
};

// A drone's ties: the car it belongs to, the drone a car carries (-1 none).
// Whether a drone flies free (launched) is its DroneActive byte.
struct CarDrone {
  int32_t Owner;
  int32_t Drone;
  uint8_t EnemyDrone;  // its entry says "EnemyDrone"
};

// The HUD's own values of a car: the status label and the finish sequence,
// the start lights, the direction arrow, the message ticker and the camera
// label. Building the car clears them; the race start resets the label and
// the start lights, and placing the car the direction arrow.
constexpr int kStatusLabelSize = 68;
constexpr int kTickerRingSize = 256;
constexpr int kCameraLabelSize = 99;
struct CarHudState {
  char StatusLabel[kStatusLabelSize];  // the short status label
  float StatusLabelTimer;              // seconds left of it, 2.75 down to 0
  float FinishTimer;                   // seconds since the car's race ended; 0 until then
  int32_t StartLightState;             // the start lights for this car; -1 after a reset
  int32_t DirectionArrowKind;          // turn code the direction arrow took up; 0 none
  float DirectionArrowFade;            // opacity of the direction arrow, 0..1
  char TickerRing[kTickerRingSize];    // ring of ticker characters
  uint16_t TickerHead;                 // index of the ring's first character
  uint16_t TickerCount;                // characters in the ring
  char CameraLabel[kCameraLabelSize];  // upper-case name of the selected camera set
  float CameraLabelTimer;              // 4.5 when the label was set
};

// The record. IObstacleBase comes first; the rest in the order the car code
// knows it.
struct AutoStruct final : IObstacleBase {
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
  CarSounds Sounds;
  CarScriptFlags Script;
  CarTrail Trail;
  int32_t SlotIndex;  // the record's own index in CarArray
  CarRace Race;
  CarRules Rules;
  DeformHistory Deform;
  uint8_t Present;  // the car is in the scene
  uint8_t Racing;   // it still takes part in the race
  uint8_t Wrecked;
  CarPhysic Body;
  PhysWheel Wheels[kCarWheelSlots];
  uint32_t Flags;
  float Pos[3];
  float Rot[9];  // its third column is the heading
  float Vel[3], AngVel[3];
  int32_t StartTrackIndex;  // the race-line point the car was last placed at
  TrackPos Track;           // its place on the race line
  TrackPos PrevTrack;       // and the step before
  // While set, the waypoint arrow points at the car's race-line point and
  // the direction arrow stays off; cleared when the car is built.
  uint8_t RaceLineOverride;
  CarBodyState State;
  CarHandling Handling;
  CarDrivetrain Drive;
  CarControls Controls;
  CarCamera Camera;
  CarWear Wear;
  CarContacts Contacts;
  CarHitSeries Hits;
  CarAi Ai;
  CarDrone Drone;
  uint8_t NitroAllowed;  // written by scripts
  float WaterLevel;      // the water surface at the car, kNoWaterLevel without water
  float SplashClock;     // ReplayRecordClock up to which the water threw the car's splashes
  uint8_t InShadow;
  float ShadeLevel;
  int32_t DrawMark;  // -1
  PartStateBlock Parts;
  int16_t StateWord;    // kCarStateExploded once wrecked by its explosion
  float Throttle;       // 0..1
  uint8_t DrawnInView;  // the body is queued for drawing in the current view
  CarEffects Effects;
  CarDrawState Draw;
  CarLamps Lamps;
  CarHudState Hud;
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
