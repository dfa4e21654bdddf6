#pragma once

#include <cstdint>

// The race about to be loaded or running: which scenario and track, the race
// mode, the cars with their drivers and plates, who controls each car, the
// goals of a mission and the values the race rules count during the race.
// One instance. The front end fills it from its race setup right before
// every race (CopyRaceSetupToRaceInfo, which first clears it to zero); the
// loader thread, the race rules, the cars, the HUD and the mission scripts
// read it, and the rules and scripts write their counters into it.

constexpr int kRaceCarSlots = 8;
constexpr int kGoalCount = 24;
constexpr int kCheckpointSlots = 48;

// Goal numbers with a name in the mission scripts (the keys of the start
// parameters' Goals table). Goals 16 to 23 count the objectives achieved
// of each kind.
enum : int {
  kGoalMinPlacement = 0,  // script field LeadPos
  kGoalMaxCarDamage = 2,  // script field MaxDamage
  kGoalRaceTimeTotal = 3,
  kGoalSlowestLap = 4,
  kGoalMinOppHitCount = 9,
  kGoalNumOppKills = 10,
  kGoalMaxOppDamage = 11,
  kGoalMinRampJumps = 13,
  kGoalMinTankBooms = 14,
  kGoalMaxDamageCaused = 15,  // script field MaxDamageCaused
  kGoalObjectiveStop = 16,
  kGoalObjectiveDestroy = 17,
  kGoalObjectiveObserve = 18,
  kGoalObjectiveFollow = 19,
  kGoalObjectiveContact = 20,
  kGoalObjectiveHitCount = 21,
  kGoalObjectiveWayPoint = 22,
  kGoalObjectiveEscape = 23,
};

// One car of the race. The car builder reads it from CarId on.
struct RaceInfoEntry {
  int32_t Driver{};         // controlling player in split screen, -1 none ("Driver")
  int32_t CarId{};          // column of the car catalogue, at least 1 ("Car")
  int32_t PaintVariant{};   // -1 default ("Color")
  int32_t DriverFigure{};   // "Model"
  int32_t DriverNumber{};   // 0; the car builder uses it minus 1, clamped to 0..11
  char PlateText[32]{};     // "NX-RV7204"
  char VinylName[32]{};     // "none"
  char RimName[32]{};       // "none"
  char DriverName[64]{};    // "Name"
  int32_t RestartState{};   // quick restart: 0 unchanged, 1 rebuild, 2 removed
  uint16_t StartPos{};      // grid position ("StartPos")
  uint16_t RacePosition{};  // written during the race by the race positions
  uint16_t DriveMode{};     // 0 normal, 1 invisible, 2 idle ("Mode"); 0 for the player's car
  int16_t StartSlot{};      // first waypoint: the setup's "Waypoint" minus 1, -1 none
  // The per-car race values of the race start and the rules follow here.
  // Penalty and style totals of the race (added to, never reset by the rules).
  int32_t UnfairPoints{};
  int32_t ShortcutPoints{};
  int32_t ClumsyPoints{};
  int32_t OvertakePoints{};
  int32_t DriftPoints{};
};

// Quick-restart states of an entry.
enum : int32_t { kEntryUnchanged = 0, kEntryRebuild = 1, kEntryRemoved = 2 };
// Driving modes of an entry.
enum : uint16_t { kDriveNormal = 0, kDriveInvisible = 1, kDriveIdle = 2 };

// One gate of the course: the race-line point of the gate (0xFFFF none) and
// the gate's time value (time bonus in race types 4 and 5, reference split
// time in race type 9). Filled by the track loader into StartRaceInfo.
struct CheckpointEntry {
  uint16_t Point{};
  uint8_t Spare[2]{};
  float Value{};
  float Time{};
};

// Fields in the order the race code knows them; the copy sets everything to
// zero first, so every field without a value below is 0 at race start.
struct RaceInfoRecord {
  char ScenarioName[64]{};
  int32_t ScenarioClass{};    // the atmosphere word: 1 dim sun, 2 and 3 dense fog (0 after the copy)
  int32_t ScenarioVariant{};  // -1 after the copy: the loader uses it when 1..3, else variant 1
  int32_t TrackNumber{};      // race line and track object files of the scenario ("Track")
  int32_t StartColumn{};      // always 1: a data-set column the race start reads
  int32_t RaceMode{};         // 1..21 after the conversions ("RaceMode"); copied into RaceType
  int32_t CarCount{};         // 0..8 as handed over; the loader builds at least one car
  int32_t PlayerCar{};        // index of the car the first player drives ("PlayerSlot")
  int32_t TotalLaps{};        // "Laps"
  int32_t OppStrength1{};     // "OppStrength"
  int32_t ArcadeLevel{};      // "Arcade" (ApplyGameOptions)
  int32_t OppStrength2{};     // "OppStrength" (ApplyGameOptions and the copy)
  int32_t OppStrength3{};     // a copy of OppStrength2, written last
  int32_t OppStrength4{};     // "OppStrength"
  int32_t StartConstant{};    // always 2
  int32_t TrafficDensity{};   // percent ("Traffic", ApplyGameOptions)
  uint8_t SplitScreen{};      // more than one player: the setup's race mode was 21
  uint8_t StartSwitch{};      // always 0
  uint8_t PointToPoint{};     // 1: an open race line without a route becomes a two-gate course
  float BestLapTime{};        // seconds
  int32_t BestLapCar{};       // -1 none
  uint8_t FreeWaypoint{};     // the setup's race mode was 19
  uint8_t CareerMission{};    // the front-end race mode is 1 (career): the mission flow may end the race
  uint8_t HasStartPlacement{};
  float StartPlacement[12]{};  // explicit start position and rotation, copied only with the flag
  uint8_t Mission{};           // a mission script runs
  int32_t MissionID{};
  uint8_t StateMachineSwitch{};  // always 0
  // "LeadPos": the stagger count, the cars on the first grid positions
  // that start together (and from the saved reference in stagger rows) in
  // a staggered start; 0 every car one interval after the one before.
  int32_t LeadPosition{};
  int32_t LeadMeter{};           // "LeadMeter"
  int32_t StartDelay{};          // 0, or 300 from the mission parameters
  uint8_t NitroAllowed{};        // the nitro amount is above 0
  float NitroAmount{};           // 1.0 full ("Nitro")
  uint8_t GoalEnabled[kGoalCount]{};
  int32_t GoalValue[kGoalCount]{};
  // Race statistics counted during the race.
  int32_t RampsDone{};
  int32_t TankBooms{};
  int32_t DamageCaused{};
  int32_t GoalStats[kGoalCount]{};  // per objective category: the amount of finished objectives
  uint8_t GoalMet[kGoalCount]{};
  uint8_t GoalReported[kGoalCount]{};
  uint8_t GoalMessagePending{};
  // The results' verdict on the mission's goals.
  uint8_t MissionSuccess{};
  uint8_t BuildSwitch{};  // always 0
  // Race limits from the enabled goals (ApplyMissionParameters).
  int32_t Goal3Limit{};
  int32_t Goal5Limit{};
  int32_t Goal7Limit{};
  int32_t Goal6SpeedLimit{};
  int32_t RuleValues[3]{};         // -1
  float RuleFloats[4]{};           // 0
  float RuleFactor{};              // 1.0
  uint8_t TrafficSwitch{};         // always 0
  uint8_t FlyingStart{};           // "FlyingStart" in race modes other than 3 and 20
  uint8_t FlyingStartWaypoints{};  // "FlyingStart" in race modes 3 and 20
  // The finish line is not flown through ("FlyingFinish" is 0): the cars
  // stop at the gates (the stop-at-gate flag of the rules and checkpoints).
  uint8_t StopAtFinish{};
  float Goal11Damage{};    // 100.0, or goal 11's value
  float StopTime{};        // seconds; above 0 the checkpoints use the stop marker ("StopTime")
  float ObjectiveValue{};  // 0
  int32_t WaypointObj{};   // waypoint style 0..5: the checkpoint gate models ("WaypointObj")
  float ContactSize{};     // "ContactSize"
  uint8_t Spare{};
  int32_t JumpZonePos{};  // "JumpZonePos"
  float Goal12Value{};    // 80.0, then goal 12's value
  uint8_t RuleBytes[4]{};
  int32_t NumRamps{};           // goal 13
  int32_t TankBoomTarget{};     // goal 14
  int32_t DamageCausedLimit{};  // goal 15
  // The race start sets them by the race type (13 destroy, 14 hit count);
  // a destroy and a hit-count objective set them while they exist. The
  // damage code reads them.
  uint8_t DestroyMode{};
  uint8_t HitCountMode{};
  int32_t HitCountTarget{1};        // the car whose hits count in hit-count mode
  float DestroyDamageFactor{5.0f};  // damage factor of AI cars a player hits in destroy mode
  uint8_t PlayerControlEnabled{};   // 0 holds the player cars with full brake
  RaceInfoEntry Entries[kRaceCarSlots]{};
  // Per car the input record that drives it (0 the single player, 1..4 the
  // split-screen ports 0..3), -1 for a car the program drives.
  int32_t ControlPlayer[kRaceCarSlots]{};
  CheckpointEntry Checkpoints[kCheckpointSlots]{};
  // The start grid as a mission's start parameters may ask for it (0 in
  // every other race): rows of the grid staggered ahead of the reference
  // and their distance in tenths of a unit, the number of opponents that
  // race in type 13, the opponents' top speed (km/h, 0 the AI's own) and the
  // grid rank the start grid writes back (2: the player starts first).
  int32_t StaggerRows{};
  float StaggerRowDistance{};
  int32_t OpponentCount{};
  float OpponentTopSpeed{};  // m/s (RaceInfo.SetOppMaxSpeed: km/h x 0.2777778), 0 the AI's own
  int32_t GridRank{};
  // Seconds between the starts of successive cars of a staggered start; 0
  // without one.
  float StartInterval{};
  // Checkpoints: the gate mode (0 drive through, 1, 4 and 5 hold in the
  // zone, 2 hold within the radius), the zone radius, the hold time (s).
  int32_t GateMode{};
  float GateZoneRadius{};
  float GateHoldTime{};
  // Seconds an opponent must be held (types 15 and 18) or the lead kept
  // (type 8); running out of time does not wreck the car; finished
  // opponents blow up; the mission may end the race; the damage goals arm.
  float CatchTime{};
  uint8_t TimeOutOff{};
  uint8_t ExplodeFinished{};
  uint8_t DamageGoalSwitch{};
  uint8_t OppDamageGoalSwitch{};
  uint8_t HeldStartGates{};  // gates count while the car is still held
  float JumpZoneScale{};
  // The parameters of the mission objectives, kept between SetObjective
  // calls (a long form stores them, a short form reuses them): the target
  // car, the distances (body units) and times (seconds) of the objective
  // kinds, and the stop objective's reaction time. 0 at every race start
  // but the target (1).
  int32_t ObjectiveTarget{};
  float ObjMinDistance{};
  float ObjMaxDistance{};
  float ObjMinTime{};
  float ObjMaxTime{};
  float StopReaction{};
};

extern RaceInfoRecord RaceInfo;
// The record as it was before the last copy (the quick restart compares with
// it) and as the copy left it (the race start reset reads it back).
extern RaceInfoRecord PreviousRaceInfo;
extern RaceInfoRecord StartRaceInfo;

// The race mode of the loaded race (3 "Waypoint", 4 "Checkpoint", 6
// "FreeRide", 20 "FreeMode", ...).
extern int32_t RaceType;

// The race switches ApplyGameOptions copies from the player's options; the
// race reads them every frame.
struct GameSwitchesRecord {
  uint8_t AutoReverse[4]{};      // per input port: "AutoRueck" of its controller
  uint8_t SplitSideBySide{};     // two split views side by side instead of stacked
  uint8_t MirrorOn{};            // rear-view mirror
  uint8_t MinimapOn{};           // minimap
  uint8_t SpeedUnitMph{};        // speeds in mph
  int32_t SpeedAssist{};         // speed-control assist level of the player car, 0 off
  uint8_t DrivetrainSwitch{};    // game option 2
  uint8_t DisplaySwitch{};       // game option 4
  int32_t SectionDisplayMode{};  // 2 with the display switch, else 0
  uint8_t DrivetrainSwitch2{};   // game option 0 is 0
  uint8_t DamageOn{};            // dents, damage, skid marks and wear
  uint8_t OpponentIndicator{};
  uint8_t AutoRewind{};
};
extern GameSwitchesRecord GameSwitches;

// Sets the record, both copies, RaceType and the switches to zero.
void ResetRaceInfo();
