#pragma once

#include <cstdint>

#include "state/race_info.h"

// Loading the scenario of a race: every file of the variant folder
// "Scenarios\<name>\V<n>\" in a fixed order into the scenario records
// (state/scenario_records.h), the models, textures and collision of its
// object types. The whole load with the road network and the track, and the
// unload, are LoadScenario and UnloadScenario (game/race_load.h). The load
// runs on the race loader thread; the main thread touches no scenario record
// until it has ended.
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

// The files of the variant folder of the scenario records' name and variant.
class ScenarioPaths {
 public:
  ScenarioPaths();
  // "<folder><rest>" with the scenario name for each "%s" of `rest`.
  const char* Named(const char* rest);
  const char* Of(const char* rest);

 private:
  char folder_[96];
  char path_[260];
};

// The steps of a load: each is reported to the step recorder, and End()
// times the steps since the last End() in the debug log.
class ScenarioLoadSteps {
 public:
  ScenarioLoadSteps();
  void Begin(const char* step);
  void End();

 private:
  uint32_t start_;
  uint32_t last_;
};

// The debug log's line of a failed load; false. `what` names the step; with
// the `path` of the file the step could not read, the reason says which file
// and, when it is not there, what of its path is missing and where the game
// looked ("the start view file "Scenarios/Demo/V1/Demo.lvl" cannot be
// opened: the folder "Scenarios" is missing in "/games/ec"").
bool ScenarioLoadFailed(const char* what, const char* path = nullptr);

// Why the last load on this thread's side failed, as its log line says it
// after "failed: "; empty once a load begins. Read by the loading thread
// after LoadScenarioFiles gave false.
const char* ScenarioLoadFailure();

// The scenario's own files of a load, up to the grass: identity
// (race.ScenarioName, variant race.ScenarioVariant when it is 1..3, else 1),
// sky, shadow map, start view, environment cubes, terrain, grid, textures,
// key paths, face normals, object types, road-side objects and sprites.
// False when the start view, terrain or grid file is missing or damaged or a
// terrain buffer cannot be made (each with a line in the debug log).
bool LoadScenarioFiles(const RaceInfoRecord& race, ScenarioLoadSteps& steps);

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
