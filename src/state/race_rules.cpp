/*
 * Holds the race-wide rule values as plain globals, with one reset function supplying their
 * starting values both at program start and on later calls.
 */
#include "state/race_rules.h"

int32_t RaceState;
float RaceStateTimer;
float RaceTotalTime;
float AfterRaceWait;
uint8_t RaceRunning;
uint8_t RaceWinnerFlag;
uint8_t WonByRule;
uint8_t LeadLost;
int32_t LeadLostPosition;
uint8_t HandoverDone;
uint8_t StartDelayApplied;
uint8_t CountdownStarted;
float HandoverTimer;
float HandoverDamage;
uint8_t LapsFinishRace;
int32_t RaceSkipState;
uint8_t RaceSkipHint;
float StuntCamCountdown;
int32_t RacingCarCount;
uint8_t AllPlayersOut;
float StartSpeed;
float StartRollDistance;
RaceStartSwitchesRecord RaceStartSwitches;
float RewindDelay;
uint8_t RewindNow;
float TimeSinceRewind;
uint32_t RaceEventFlags;

namespace {
// The program-start values are the reset's.
struct ProgramStart {
  // Zeroed static storage alone would leave RaceState at 0, the countdown; running the reset
  // during static initialisation makes it -1, idle.
  ProgramStart() { ResetRaceRules(); }
} g_ProgramStart;
}  // namespace

void ResetRaceRules() {
  RaceState = -1;
  RaceStateTimer = RaceTotalTime = 0.0f;
  AfterRaceWait = -1.0f;
  RaceRunning = RaceWinnerFlag = WonByRule = LeadLost = HandoverDone = StartDelayApplied = 0;
  CountdownStarted = 0;
  HandoverTimer = -1.0f;
  LeadLostPosition = 0;
  HandoverDamage = 0.0f;
  RacingCarCount = 0;
  LapsFinishRace = 0;
  RaceSkipState = 0;
  RaceSkipHint = 0;
  StuntCamCountdown = -1.0f;
  AllPlayersOut = 0;
  StartSpeed = 27.8f;
  // 70 * 27.8 = 1946 world units, which is 7 s at 27.8 m/s with ten world units to the metre.
  StartRollDistance = 70.0f * 27.8f;
  RaceStartSwitches = RaceStartSwitchesRecord{};
  RewindDelay = 0.0f;
  RewindNow = 0;
  TimeSinceRewind = 0.0f;
  RaceEventFlags = 0;
}
