#pragma once

#include <cstdint>

#include "state/car_record.h"
#include "state/race_info.h"

namespace platform::gfx {
class Texture;
}

// The steps of a race load and unload that race control owns: the cars of
// the race, the race-wide resources (sounds, the replay, the frame state,
// the handling of every car, the obstacle grid) and their release. The
// thread bodies that run them with the scenario, the scripts and the HUD
// live with the game's load sequence.

// The race's sample handles (LoadSample), -1 none, in their load order.
constexpr int kRaceSampleCount = 44;
extern int32_t RaceSamples[kRaceSampleCount];
// The split-screen filler picture, loaded only in split screen.
extern platform::gfx::Texture* SplitScreenFiller;

// The largest texture edge the texture loader keeps while the level and the
// cars load, for the "TexRes" setting 0, 1, 2; 8192 otherwise.
uint32_t RaceTextureSizeLimit();

// Builds one car per car entry of `info` (at least one); the player's car,
// or in split screen every car, also gets its cockpit. False at the first
// car that cannot be built. `carMs`, when given, gets the milliseconds each
// car took.
bool LoadRaceCars(const RaceInfoRecord& info, double* carMs = nullptr);

// Milliseconds on the installed clock's counter since `start` (a
// QueryPerformanceCounter value).
double MillisecondsSince(int64_t start);

// The race-wide step of a full load (after the cars).
void LoadRaceResources();

// Releases what the car loaded: models, shadow, texture set, hull, the
// deformation history, the path planner. The record keeps its values.
void FreeCarResources(AutoStruct* car);

// The first unload step: the sounds, the replay ring, the race textures, the
// props knocked about; the race no longer counts as loaded.
void UnloadRaceSounds();
// Frees every car's resources; CarCount 0.
void UnloadRaceCars();
