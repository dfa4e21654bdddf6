#pragma once

#include <cstdint>

// Race-wide values of the race rules: the race state machine's state and
// clocks, the rule switches the race start sets from the race type, the
// rolling start and the rewind request. The race start sets them; the race
// frame, the rules, the HUD and the AI read them.

// -1 idle, 0 countdown, 1 running, 2 after the race.
extern int32_t RaceState;
extern float RaceStateTimer;
extern float RaceTotalTime;
extern float AfterRaceWait;  // -1 none
extern uint8_t RaceRunning;
extern uint8_t RaceWinnerFlag;
extern uint8_t WonByRule;
extern uint8_t LeadLost;
// The player's position when the lead was lost (type 8; the results read it).
extern int32_t LeadLostPosition;
extern uint8_t HandoverDone;
extern uint8_t StartDelayApplied;
// A mission script set the start countdown (RaceInfo.SetCountdown).
extern uint8_t CountdownStarted;
extern float HandoverTimer;  // -1 none
// The player's damage when the relay hand-over took the player to the next
// car (type 16; the results' damage goals read it).
extern float HandoverDamage;
// Counting past the last lap finishes a car.
extern uint8_t LapsFinishRace;
// 1 while the player's start countdown is 4 s or more (the start flight may
// be skipped), 2 after the race, else 0; the hint asks the race frame to show
// the skip button.
extern int32_t RaceSkipState;
extern uint8_t RaceSkipHint;
// The scripted stunt camera's cut-off countdown (s); outside 0..1 none is
// pending soon.
extern float StuntCamCountdown;
// Cars that still take part in the race.
extern int32_t RacingCarCount;
extern uint8_t AllPlayersOut;

// Race events the mission goals raise: 0x8000 the player's damage limit
// was broken, 0x10000 the limit of the damage caused was broken or the
// mission's failure message was shown. Cleared at every race start.
extern uint32_t RaceEventFlags;
enum : uint32_t { kRaceEventOwnDamage = 0x8000, kRaceEventFailureShown = 0x10000 };

// The rolling start: its speed (m/s) and distance (world units).
extern float StartSpeed;
extern float StartRollDistance;

// The switches the race start takes from the race type and the race info.
struct RaceStartSwitchesRecord {
  uint8_t TestCentre;         // scenario "testcenter", track 1 or 17
  uint8_t TestCentreTrack17;  // ... track 17
  uint8_t RaceMarkers;        // section highlights and view overlays
  uint8_t TimeRace;           // race types 4 and 5
  uint8_t ContactCount;       // opponent contacts are counted
  uint8_t CheckpointRace;     // race types 3 and 4
  uint8_t StyleScoring;
  uint8_t ClumsySecondImpact;
  float AiTopSpeed;
  float BestLap;           // seconds
  int32_t BestLapHolder;   // -1 none
  float TrafficStartTime;  // seconds of RaceTotalTime
};
extern RaceStartSwitchesRecord RaceStartSwitches;

// The rewind request (automatic rewind and the rewind key).
extern float RewindDelay;
extern uint8_t RewindNow;
extern float TimeSinceRewind;

// Everything above back to its program-start value.
void ResetRaceRules();
