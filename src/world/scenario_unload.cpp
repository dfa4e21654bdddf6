// The scenario unload: everything the scenario load and the race load built
// on the scenario, in a fixed order. Every release tolerates what is missing,
// so it also cleans up after a load that failed half-way.

#include <cstring>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "hud/hud_element.h"
#include "race/views.h"
#include "render/textures.h"
#include "script/script_world.h"
#include "traffic/rail_paths.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/dyn_props.h"
#include "world/named_objects.h"
#include "world/object_types.h"
#include "world/props.h"
#include "world/roadside_sprites.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"
#include "world/scenario_records.h"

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
  for (int v = 0; v < 5; ++v) DeleteHudListElements(&ViewRecords[v].ViewHud);
  DeleteHudListElements(&MapScreenHUD);
}
