#pragma once

#include <cstdint>

// The race rules' own values of a car: lap times and progress, the penalty
// bookkeeping (impact records, off-course record, collision ratings), the
// checkpoint gate state, the style-event ring with its statistics, the
// car's points and the statistic counters. The race rules own and reset
// them; the HUD, the results and the replay read them.

constexpr int kStyleEventSlots = 8;

// A feat of style in the car's ring.
struct StyleEvent {
  uint16_t Kind;      // 1 overtaking, 2 drift, 4 jump; 0 free
  int16_t State;      // 0 free, 2 running, 3 waiting, 4 done unscored, 5 scored, -1 to remove
  float Value;        // places, drift amount or jump metres; negative once cancelled
  float DisplayTime;  // seconds the event stays after it ends, -1 while running
  uint16_t Points;
  float StartDamage;
  float StartPos[3];
  float StartTime;  // ReplayTime when the event began
  uint8_t Shown;    // counts toward a combo
};

enum : uint16_t { kStyleOvertake = 1, kStyleDrift = 2, kStyleJump = 4 };
enum : int16_t {
  kStyleFree = 0,
  kStyleRunning = 2,
  kStyleWaiting = 3,
  kStyleDone = 4,
  kStyleScored = 5,
  kStyleRemove = -1,
};

// One of the two impact records the contact callback writes (first kind:
// car against car; second kind: against the world): seconds since the
// impact and its strength.
struct CarImpactRecord {
  float Timer;
  float Strength;
};

// What a car caused against one opponent (indexed by the opponent).
struct CarCollisionRating {
  float Rear;         // rear-end and head-on strength this car caused
  float RearWindow;   // seconds since the last rear rating
  float Side;         // side strength this car caused
  float SideWindow;   // seconds since the last side rating
  float VictimTimer;  // seconds since the opponent rammed this car from behind
};

struct CarStyle {
  uint16_t Count;
  uint16_t Head;
  StyleEvent Events[kStyleEventSlots];
  int32_t PrevPosition;
  int32_t PlacesAccumulated;
  float ComboTimer;
  float DriftPause, DriftTime, DriftLineSpeed, DriftAmount;
  uint8_t FacingBackwards;
  float IdleTimer;
  int32_t ComboTotal, ComboCount;
  int32_t DriftScoreTotal, DriftCount;
  int32_t DriftScoreCounts[10];  // drift scores 1..10
  float OutstandingSum;
  int32_t OutstandingCount;
  int32_t JumpCount, JumpPointsTotal;
  float JumpDistanceSum;
  int32_t JumpDistanceCount;
  float LongestJump;
};

struct CarRules {
  float Progress;
  float LapTime, LastLapTime, BestLapTime, SlowestLapTime;
  float LapTimeShow;
  float PassClock;
  float SpeedSum, SpeedTime, AvgSpeed, MaxSpeed;
  float LeadLossTimer;
  int32_t TooSlowSteps;
  uint8_t JumpArmed, JumpLanded, InJumpZone;
  float RelayZoneTimer;  // seconds the player's car has stood in a relay hand-over zone
  float AirHoldTimer;
  uint8_t FarOffCourse;
  // Off course (the shortcut detection).
  uint8_t OffCourse;
  float OffDistance, OffTopSpeed, OffTime, OffLapDist;
  int32_t OffPoint;
  // A pulled trailer overlapped something while the car blinked after its
  // reset: the blinking (and with it the ghost, the body's trigger mode) is
  // held on.
  uint8_t ResetBlocked;
  float NitroIdleTimer;
  CarImpactRecord Impacts[2];
  uint8_t CooldownHold;  // holds the opponent-hit cooldowns (CarContacts) for one step
  CarCollisionRating Ratings[8];
  // Checkpoint gates.
  float GateSideDist;  // signed distance to the next gate's plane at the last step
  float GateLapTime;
  uint8_t MustStop;
  uint8_t GateArrival;
  // The hand-over race's flags, read while the car's AI race mode is 1: it
  // takes the player's race over (the next car becomes the player's), or it
  // blows up.
  uint8_t HandoverInMode1, ExplodeInMode1;
  // Pending wreck and nitro refill.
  uint8_t WreckFlag;
  float NitroRefillTimer, NitroRefillPending;
  uint16_t NitroUseCounter;
  // Points and statistics.
  int32_t CarPoints;
  uint8_t WreckCounted;  // the car's present wreck is in the profile's statistics
  float LastCountedPos[3];
  float LastGroundPos[3];
  float AirborneTime;
  int32_t RampsCounted;
  CarStyle Style;
};
