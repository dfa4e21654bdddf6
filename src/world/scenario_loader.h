#pragma once

#include <cstdint>

#include "race/race_info.h"

// Loading and unloading the scenario of a race: every file of the variant
// folder "Scenarios\<name>\V<n>\" in a fixed order into the scenario records
// (scenario_records.h), the models, textures and collision of its object
// types, the road network and the track. The load runs on the race loader
// thread; the main thread touches no scenario record until it has ended.
// Device objects are made through the graphics layer, which takes care of
// their creation off the device's thread; every file is read through its own
// record of the file layer.

// ---- Atmosphere ---------------------------------------------------------------

// The race's atmosphere word (copied from the race info before
// ApplyShadowFogQuality): 1 dims the sun, 2 and 3 are dense fog.
extern int32_t AtmosphereMode;
// Fog density of the scenario drawing.
extern float FogDensity;
constexpr float kFogDensityDefault = 0.00014f;
// Dense fog: the views are cleared to kDenseFogClearColour ...
extern bool DenseFogClear;
constexpr uint32_t kDenseFogClearColour = 0x606060;
// ... and the level renderer's range is limited to 5 cells.
extern bool DenseFogRangeLimit;
// (SunDimmed: scenario_light.h.)

// Sets FogDensity, DenseFogClear, DenseFogRangeLimit and SunDimmed from
// AtmosphereMode and the view-distance level of the settings.
void ApplyShadowFogQuality();

// ---- Load and unload --------------------------------------------------------------

// The track number the scenario was loaded with.
extern int32_t ScenarioTrackNumber;

// Loads the race's scenario (race.ScenarioName, variant race.ScenarioVariant
// when it is 1..3, else 1) and the track `trackNumber`. True when the
// scenario, its road network and the track loaded; false when the start
// view, terrain or grid file is missing or damaged, a terrain buffer cannot
// be made, or the road network or track does not load (each with a line in
// the debug log). A failed load leaves partly filled records that
// UnloadScenario releases; ScenarioLoaded is set only by a load that
// succeeded.
bool LoadScenario(const RaceInfoRecord& race, int32_t trackNumber);

// Releases everything the scenario load and the race load built on the
// scenario; afterwards every scenario count is 0 and ScenarioName is "nix".
// `keepScriptState` keeps the mission's script state (its timers go in any
// case). Harmless when nothing is loaded.
void UnloadScenario(bool keepScriptState);

// ---- Helpers of the load --------------------------------------------------------

// Writes "+++ TimeTotal: %.2f Last: %.2f" (seconds since the start mark and
// since the last mark) to the debug log and moves the last mark to now.
void LogLoadTime(uint32_t startMark, uint32_t* lastMark);
// Releases the scenario's textures; the texture count becomes 0.
void ReleaseScenarioTextures();
// One unit normal per terrain triangle of every cell that has vertices.
void ComputeFaceNormals();
// The surface flags of a scenario texture by its name.
uint8_t TextureSurfaceFlagsOf(const char* name);

// Test hook: sees every step of the load and the unload, in order, on the
// thread that runs them. Null removes it.
using ScenarioStepRecorder = void (*)(const char* step, void* user);
void SetScenarioStepRecorder(ScenarioStepRecorder recorder, void* user);
void RecordScenarioStep(const char* step);
