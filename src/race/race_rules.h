#pragma once

#include <cstdint>

#include "race/rewind.h"

struct AutoStruct;

// The race rules: the race state machine, the per-car rules with laps,
// lap times and penalties, collision ratings and race positions, the
// checkpoint gates, style scoring, the cars' points and the player's
// statistics. The simulation step calls them in its order; everything runs
// on the main thread.

// What the rules ask of subsystems that install themselves at start-up
// (each may stay null: the call is then skipped).
struct RaceRulesHooks {
  // A line in the car's ticker.
  void (*addTickerMessage)(AutoStruct* car, const char* text) = nullptr;
  // The career holds a mission result (a mission race may end then).
  bool (*missionResultPending)() = nullptr;
  // The mission script's events: a global function without arguments
  // ("OnWrecked"), "OnWaypointDone"(car, gate), "OnRaceFinished"(car) and
  // "OnLapDone"(car, lap).
  void (*scriptEvent)(const char* name) = nullptr;
  void (*onWaypointDone)(int32_t car, int32_t waypoint) = nullptr;
  void (*onRaceFinished)(int32_t car) = nullptr;
  void (*onLapDone)(int32_t car, int32_t lap) = nullptr;
  // Text number `n` of the data set in the current language.
  const char* (*text)(int n) = nullptr;
};
// Text `n` through the hook; "" without it.
const char* RaceText(int n);
// The script events through the hooks (nothing without them).
void RaceScriptEvent(const char* name);
void RaceOnWaypointDone(int32_t car, int32_t waypoint);
void RaceOnRaceFinished(int32_t car);
void RaceOnLapDone(int32_t car, int32_t lap);
extern RaceRulesHooks g_RaceRulesHooks;

// The checkpoint sample (-1 none), set by the race loader.
extern int32_t CheckpointSample;

// --- Race state machine ---
// Once per simulation step after RankCars; true when the after-race wait is
// over and the race must end.
bool RaceStateStep();

// --- Per-car rules ---
void UpdateCarRaceRules(AutoStruct* car);
void TrackCarResetPoint(AutoStruct* car);
// The rules' per-car values and the passing-time table back to the start
// (the race start, for every car).
void ResetCarRaceRules(AutoStruct* car);
// The race-line length one lap covers (the line length on a closed course,
// start to finish point on an open one).
float RaceLapLength();
// How far along the course the car has come, as the lap counting adds it
// up each step: on a closed course the laps begun over the line plus the
// distance within the lap, on an open one the distance from the start
// point. The ranking key (the rules keep it in Rules.Progress).
float CourseProgress(const AutoStruct& car);
// The rules count laps and progress in this race type (every type but the
// waypoint and checkpoint races and the free ride, whose steps end first).
bool RaceTypeCountsLaps();
// The time `car` passed race-line point `point` on the race clock (-1 none).
float CarPassTime(int32_t car, int32_t point);

// Pending wrecks, the recount of the racing cars, checkpoint times and the
// nitro refill.
void ScheduleCarWreck(AutoStruct* car, float delay, int kind);
void ProcessPendingWreck(AutoStruct* car);
void RecountRacingCars();
void AddCheckpointTime(int32_t gate, AutoStruct* car);
void ShowCheckpointSplit(AutoStruct* car, float seconds);
void StartNitroRefill(AutoStruct* car);
void UpdateNitroRefill(AutoStruct* car);

// Penalty helpers (the rules' arithmetic, exposed for the results).
int ClumsyPointsFor(float strength);
int UnfairPointsFor(float rating);

// --- Collision ratings and positions ---
void RateCarCollision(AutoStruct* carA, AutoStruct* carB, const float* velocityB, const float* velocityA,
                      float strength);
void RankCars();

// --- Checkpoints ---
void UpdateCheckpointRace(AutoStruct* car);
void UpdateTimeCheckpoints(AutoStruct* car);
bool CheckGateStop(AutoStruct* car);
void PickNearestGate(AutoStruct* car);

// --- Style scoring ---
void UpdateCarStyleScoring(AutoStruct* car);
void ResetCarStyleEvents(AutoStruct* car);
void CancelStyleEvents(AutoStruct* car);
void ScoreOvertaking(AutoStruct* car);
void ScoreDrift(AutoStruct* car);
void ScoreJump(AutoStruct* car, bool slow, int sidesOff);
void AgeStyleEvents(AutoStruct* car);
bool CompactStyleEvents(AutoStruct* car);
// A new event in the car's ring: a free slot, or the oldest one when all
// eight are in use.
struct StyleEvent* NewStyleEvent(AutoStruct* car);

// --- Points, statistics, gate colours ---
void AddCarPoints(AutoStruct* car, int32_t points);
void UpdateCarStatistics(AutoStruct* car);
void UpdateCheckpointGateColours();
// Forgets the car handled last (the race start).
void ResetCheckpointGateColours();
// The colour word of a car at speed ratio r: green below, yellow at, red
// above the limit.
uint32_t GateColourForRatio(float r);

// --- Rewind requests: race/rewind.h ---
