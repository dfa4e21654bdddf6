#include "state/race_rules.h"

int32_t RaceState = -1;
float RaceStateTimer = 0.0f;
float RaceTotalTime = 0.0f;
float AfterRaceWait = -1.0f;
uint8_t RaceRunning = 0;
uint8_t RaceWinnerFlag = 0;
uint8_t WonByRule = 0;
uint8_t LeadLost = 0;
uint8_t HandoverDone = 0;
uint8_t StartDelayApplied = 0;
float HandoverTimer = -1.0f;
int32_t RacingCarCount = 0;
uint8_t AllPlayersOut = 0;
float StartSpeed = 27.8f;
float StartRollDistance = 70.0f * 27.8f;
RaceStartSwitchesRecord RaceStartSwitches{};
float RewindDelay = 0.0f;
uint8_t RewindNow = 0;
float TimeSinceRewind = 0.0f;

void ResetRaceRules() {
  RaceState = -1;
  RaceStateTimer = RaceTotalTime = 0.0f;
  AfterRaceWait = -1.0f;
  RaceRunning = RaceWinnerFlag = WonByRule = LeadLost = HandoverDone = StartDelayApplied = 0;
  HandoverTimer = -1.0f;
  RacingCarCount = 0;
  AllPlayersOut = 0;
  StartSpeed = 27.8f;
  StartRollDistance = 70.0f * 27.8f;
  RaceStartSwitches = RaceStartSwitchesRecord{};
  RewindDelay = 0.0f;
  RewindNow = 0;
  TimeSinceRewind = 0.0f;
}
