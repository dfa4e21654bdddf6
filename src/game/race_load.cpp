// The race load and unload sequences: the scenario's own files (world/),
// then what the road network, the AI, traffic, scripts and the HUD build on
// them, and all of it released again in a fixed order.

#include "game/race_load.h"

#include <cstring>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "hud/hud_element.h"
#include "platform/sys.h"
#include "render/lighting_table.h"
#include "render/models/instance_queue.h"
#include "render/shadows.h"
#include "render/textures.h"
#include "script/script_world.h"
#include "state/dyn_props.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "traffic/rail_paths.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/effects/pool_particles.h"
#include "world/effects/smoke_emitters.h"
#include "world/named_objects.h"
#include "world/object_types.h"
#include "world/props.h"
#include "world/roadside_sprites.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

namespace {
constexpr double kMb = 1024.0 * 1024.0;
}  // namespace

void ResetRaceEffects() {
  ResetParticlePool();
  CollectSmokeEmitters();
}

void UnloadRace(int /*flags*/) {
  if (RaceUnloaded) return;
  RecordSubsystemCall("UnloadRace");
  RaceUnloaded = true;
}

bool LoadScenario(const RaceInfoRecord& race, int32_t trackNumber) {
  ScenarioLoaded = false;
  const uint64_t memoryAtStart = platform::GetMemoryStatus().availPhys;
  ScenarioLoadSteps steps;
  if (!LoadScenarioFiles(race, steps)) return false;
  ScenarioPaths paths;

  // Road network, waypoints, rail paths and the track.
  steps.Begin("road network");
  TestCenterTrack = false;
  ScenarioTrackNumber = trackNumber;
  if (!LoadRoadNet(paths.Of("Tracks\\Roads.net"))) return ScenarioLoadFailed("no road network");
  steps.Begin("waypoints");
  LoadWaypointFile(paths.Named("%s.wyp"));
  steps.Begin("rail paths");
  LoadRailPathFiles(ScenarioName);
  steps.Begin("track");
  if (!RoadLengthKi(ScenarioName, trackNumber)) return ScenarioLoadFailed("the track does not load");
  steps.End();

  // Done.
  steps.Begin("lighting");
  ModelInstanceQueue.Count = 0;
  DebugLog("--- ScenarioMemory: %.2f Mb\n",
           (double(memoryAtStart) - double(platform::GetMemoryStatus().availPhys)) / kMb);
  LoadLightingParams();
  // The first frame of a race draws every face of the environment cube.
  ResetEnvCubeSchedule();
  ScenarioLoaded = true;
  return true;
}

void UnloadScenario(bool keepScriptState) {
  // 1. The mission's script world (its timers never stay).
  RecordScenarioStep("unload script world");
  g_ScriptWorld.Clear(keepScriptState, false);

  // 2. Identity.
  RecordScenarioStep("unload identity");
  std::strcpy(ScenarioName, "nix");
  ScenarioLoaded = false;

  // 3. The .qad's name blocks.
  RecordScenarioStep("unload names");
  FreeQadNameBlocks();

  // 4. Scenario textures.
  RecordScenarioStep("unload textures");
  ReleaseScenarioTextures();

  // 5. The merged road-side objects' texture references.
  RecordScenarioStep("unload placed objects");
  ReleaseObjPosBBTextures();

  // 6. Models of the object types, trees, impostors, vegetation.
  RecordScenarioStep("unload object models");
  FreeObjectTypeModels();

  // 7. Lights, sound points, collision grid, placements and object types.
  RecordScenarioStep("unload objects");
  FreeObjectRecords();

  // 8. The props' shared box.
  RecordScenarioStep("unload prop box");
  DeletePropUnitBox();

  // 9. Road-side sprites.
  RecordScenarioStep("unload road-side sprites");
  FreeRoadSideSprites();

  // 10. Terrain grid and geometry with their buffers.
  RecordScenarioStep("unload terrain");
  FreeTerrainGridRecords();
  ReleaseRoadSideObjectBuffers();
  FreeTerrainGeometry();

  // 11. Named objects.
  RecordScenarioStep("unload named objects");
  FreeNamedObjects();

  // 12. Track objects.
  RecordScenarioStep("unload track objects");
  FreeTrackObjects();

  // 13. Dynamic prop placements.
  RecordScenarioStep("unload dynamic props");
  FreeDynamicProps();

  // 14. Rail paths.
  RecordScenarioStep("unload rail paths");
  FreeRailPaths();

  // 15. Waypoint routes.
  RecordScenarioStep("unload waypoints");
  FreeWaypoints();

  // 16. Road network and race line.
  RecordScenarioStep("unload road network");
  RoadNetwork.Clear();
  FreeRaceLine();

  // 17. Surface materials.
  RecordScenarioStep("unload materials");
  SurfaceMaterialCount = 0;

  // 18. Key-path objects.
  RecordScenarioStep("unload key paths");
  FreePathObjects();

  // 19. The active race route.
  RecordScenarioStep("unload route");
  FreeActiveRoute();

  // 20. Shadow map.
  RecordScenarioStep("unload shadow map");
  FreeShadowMap();

  // 21. Sky dome.
  RecordScenarioStep("unload sky dome");
  ReleaseSkyDome();

  // 22. The HUD elements of every view and of the map screen.
  RecordScenarioStep("unload hud");
  for (int v = 0; v < 5; ++v) DeleteHudListElements(&Views[v].ViewHud);
  DeleteHudListElements(&MapScreenHUD);
}
