// The race load and unload sequences: the scenario's own files (world/),
// then what the road network, the AI, traffic, scripts and the HUD build on
// them, and all of it released again in a fixed order.

#include "game/race_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "ai/race_line.h"
#include "ai/road_net.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "audio/race_sounds.h"
#include "audio/sound_events.h"
#include "cars/car_build.h"
#include "cars/car_damage.h"
#include "cars/car_record.h"
#include "cars/trailers.h"
#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "hud/hud_element.h"
#include "hud/race_hud.h"
#include "physics/world.h"
#include "platform/clock.h"
#include "platform/sys.h"
#include "race/race_frame.h"
#include "race/race_load_steps.h"
#include "race/race_markers.h"
#include "race/race_start.h"
#include "race/view_layout.h"
#include "render/lighting_table.h"
#include "render/models/debris_model.h"
#include "render/models/instance_queue.h"
#include "render/shadows.h"
#include "render/targets.h"
#include "render/textures.h"
#include "script/named_obj.h"
#include "script/objectives.h"
#include "script/race_info_class.h"
#include "script/script_events.h"
#include "script/script_world.h"
#include "script/triggers.h"
#include "state/dyn_props.h"
#include "state/engine_link.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/show_counts.h"
#include "state/views.h"
#include "traffic/obstacle_tracker.h"
#include "traffic/race_traffic.h"
#include "traffic/rail_paths.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/dyn_objects.h"
#include "world/effects/debris_bursts.h"
#include "world/effects/explosions.h"
#include "world/effects/pool_particles.h"
#include "world/effects/skid_marks.h"
#include "world/effects/smoke_emitters.h"
#include "world/effects/sparks.h"
#include "world/grass_file.h"
#include "world/named_objects.h"
#include "world/object_types.h"
#include "world/props.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

namespace {
constexpr double kMb = 1024.0 * 1024.0;
}  // namespace

void ResetRaceEffects() {
  ResetParticlePool();
  CollectSmokeEmitters();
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
  if (!LoadRoadNet(paths.Of("Tracks\\Roads.net")))
    return ScenarioLoadFailed("road network", paths.Of("Tracks\\Roads.net"));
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

void LoadRaceScripts() {
  // The front end makes the race's mission state; a race started without it
  // still gets one, so that its scripts find the race globals.
  if (!g_ScriptWorld.State) RunMissionScript(nullptr);
  ResetShowCounts();
  for (int32_t i = 0; i < MovedObjectCount; ++i) BindNamedObject(i);
  g_ScriptWorld.Clear(true, false);
  RegisterRaceGlobals();
  CallScriptEvent("OnLoadingDone");
  CallScriptEvent("InitDialogFunctions");
  ScenarioPaths paths;
  LoadTriggerFile(paths.Named("%s.trg"), true);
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

  // 9. Grass.
  RecordScenarioStep("unload grass");
  FreeGrass();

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

// ---- The loader thread ------------------------------------------------------

uint32_t MinFullLoadMs = 4000;
uint32_t MinQuickLoadMs = 1000;
RaceLoadTimesRecord RaceLoadTimes;

namespace {

// Sleeps on the installed clock until `minimum` ms have passed since `start`.
void PadLoad(uint32_t start, uint32_t minimum) {
  const uint32_t elapsed = platform::TimeGetTime() - start;
  if (elapsed < minimum) platform::Sleep(minimum - elapsed);
}

// Room for a reason that names a file and the absolute folder it was
// looked for in.
char g_LoadFailure[1024] = "";
// Why LoadRaceLevel gave false: the physics world, or the scenario's own
// reason (empty when the scenario gave none).
char g_LevelFailure[1024] = "";

// The failure exit of a load: the reason first, then the flags (the main
// thread reads the reason after it sees LoaderFailed).
void FailLoad(const char* why) {
  std::snprintf(g_LoadFailure, sizeof g_LoadFailure, "%s", why);
  LoaderFailed.store(1, std::memory_order_release);
  LoaderBusy.store(0, std::memory_order_release);
}

// The boundary walls of the physics world on the edges of the level grid.
void PlaceBoundaryWalls() {
  const float x = float(QuadGrid.width) * 512.0f * 0.1f, z = float(QuadGrid.height) * 512.0f * 0.1f;
  const Vec3 at[4] = {{x, 0, 0}, {-x, 0, 0}, {0, 0, z}, {0, 0, -z}};
  for (int i = 0; i < 4; ++i) {
    if (!PhysWallBodies[i]) continue;
    PhysWallBodies[i]->position = at[i];
    PhysWallBodies[i]->UpdateMatrices();
  }
}

void LogRaceLoadTimes() {
  const RaceLoadTimesRecord& t = RaceLoadTimes;
  DebugLog("RaceLoad: level %.1f ms, resources %.1f ms, total %.1f ms\n", t.Level, t.Resources, t.Total);
  for (int32_t i = 0; i < CarCount && i < 8; ++i) DebugLog("RaceLoad: car %d %.1f ms\n", i, t.Cars[i]);
}

}  // namespace

const char* RaceLoadFailure() {
  return g_LoadFailure;
}

bool LoadRaceLevel(const RaceInfoRecord& info) {
  // 1. to 4.
  TextureSizeLimit = RaceTextureSizeLimit();
  PlayerCarIndex = info.PlayerCar;
  AtmosphereMode = info.ScenarioClass;
  FogDensity = 0.01f;
  DenseFogClear = false;
  DenseFogRangeLimit = false;
  ApplyShadowFogQuality();
  RaceType = info.RaceMode;
  SetupViews();

  // 5. and 6. The physics world and the scenario.
  g_LevelFailure[0] = '\0';
  if (!CreatePhysicsWorld(OnBodyContact)) {
    DebugLog("RaceLoad: no physics world\n");
    std::snprintf(g_LevelFailure, sizeof g_LevelFailure, "no physics world");
    TextureSizeLimit = 8192;
    return false;
  }
  ResetPhysicsWorld();
  if (!LoadScenario(info, info.TrackNumber)) {
    std::snprintf(g_LevelFailure, sizeof g_LevelFailure, "%s", ScenarioLoadFailure());
    DestroyPhysicsWorld();
    UnloadScenario(false);
    TextureSizeLimit = 8192;
    return false;
  }

  // 7. to 9.
  LoadTraffic(info);
  PlaceBoundaryWalls();
  ResetSkidMarksAndSprites();
  ResetSparks();
  ResetPropPool();

  // 10. and 11. The race's common models: the markers and the explosion debris.
  LoadRaceMarkerModels(info.WaypointObj);
  DebrisModelIndex = LoadDebrisModel();
  TextureSizeLimit = 8192;
  return true;
}

void ResetRaceWorldObjects() {
  ComputeStaticObjectBounds();
  FreeDynamicProps();
  for (int32_t i = 0; i < MovedObjectCount; ++i) ResetNamedObject(i);
}

void LoadRaceThread(RaceInfoRecord* info) {
  // 1.
  const uint32_t start = platform::TimeGetTime();
  const int64_t counterStart = platform::QueryPerformanceCounter();
  LoaderFailed.store(0, std::memory_order_relaxed);
  g_LoadFailure[0] = '\0';
  RaceEnded = 0;
  ReplayMode = 0;
  RaceLoadTimes = RaceLoadTimesRecord{};
  // Files the load reads more than once (the traffic cars of one type, say)
  // come from the disk once.
  GameFileLoadScope keepFiles;

  // 2. and 3.
  if (!LoadRaceLevel(*info)) {
    // The scenario's own reason, when it got as far as the scenario: which
    // file, and what of its path is missing where.
    std::string why =
        "the level \"" +
        std::string(info->ScenarioName, strnlen(info->ScenarioName, sizeof info->ScenarioName)) +
        "\" did not load";
    if (g_LevelFailure[0]) why += std::string(": ") + g_LevelFailure;
    DebugLog("RaceLoad: %s\n", why.c_str());
    FailLoad(why.c_str());
    return;
  }
  int64_t mark = platform::QueryPerformanceCounter();
  RaceLoadTimes.Level = MillisecondsSince(counterStart);
  if (!LoadRaceCars(*info, RaceLoadTimes.Cars)) {
    DebugLog("RaceLoad: a car did not load\n");
    FailLoad("a car did not load");
    return;
  }
  mark = platform::QueryPerformanceCounter();

  // 4. Trains and helicopters run on the road network.
  char folder[96];
  std::snprintf(folder, sizeof folder, "Scenarios\\%s\\V%i", ScenarioName, ScenarioVariant);
  if (RoadNetwork.nodeCount >= 2) LoadTrains(folder);
  if (RoadNetwork.nodeCount >= 2) LoadHelis(folder);

  // 5. to 7.
  LoadRaceResources();
  RaceLoadTimes.Resources = MillisecondsSince(mark);
  ResetRaceStart();
  ResetTrafficCars();
  InitExplosionTemplates();
  ResetRaceEffects();
  ClearSoundEvents();
  CreatePostTargetsForLayout(RaceInfo.SplitScreen != 0, CarCount);

  // 8. The scenario's objects in the physics world.
  ResetRaceWorldObjects();

  // 9. to 13. Show counts, the named objects, the mission script's part and
  // the triggers.
  LoadRaceScripts();

  // 14. and 15. The scenario's blinking lights need no collecting: the
  // object list lights them from the race clock as it draws them.
  CreateHUDElements();
  RaceLoadTimes.Total = MillisecondsSince(counterStart);
  LogRaceLoadTimes();
  LogMemoryDelta();
  PadLoad(start, MinFullLoadMs);

  // 16. Busy clear first: the engine frame reads it before RaceLoaded.
  LoaderBusy.store(0, std::memory_order_release);
  RaceLoaded.store(1, std::memory_order_release);
}

void RestartRaceThread(RaceInfoRecord* info) {
  // 1. to 4.
  const uint32_t start = platform::TimeGetTime();
  LoaderFailed.store(0, std::memory_order_relaxed);
  g_LoadFailure[0] = '\0';
  GameFileLoadScope keepFiles;
  if (info->SplitScreen) SetupViews();
  CloseCurrentObjective();
  SwapObstacleGrid();
  ReportObstacleChanges();
  ClearTrafficMain();

  // 5. Which entries changed.
  const int32_t oldCount = CarCount;
  const int32_t newCount = std::clamp(info->CarCount, 1, kCarSlots);
  for (int32_t e = newCount; e < oldCount; ++e) info->Entries[e].RestartState = kEntryRemoved;
  for (int32_t e = 0; e < newCount; ++e) {
    const RaceInfoEntry &now = info->Entries[e], &before = PreviousRaceInfo.Entries[e];
    const bool same = e < oldCount && now.CarId == before.CarId && now.PaintVariant == before.PaintVariant &&
                      now.DriverFigure == before.DriverFigure;
    info->Entries[e].RestartState = same ? kEntryUnchanged : kEntryRebuild;
  }

  // 6. The changed and removed cars go.
  for (int32_t i = 0; i < oldCount; ++i) {
    if (info->Entries[i].RestartState == kEntryUnchanged) continue;
    AutoStruct& car = CarArray[i];
    StopCarSounds(&car);
    FreeTrailer(car.Identity.TrailerIndex);
    car.Identity.TrailerIndex = -1;
    if (CurrentPhysicsWorld) CurrentPhysicsWorld->RemoveBody(&car.Body);
    FreeCarResources(&car);
  }

  // 7. and 8. The changed cars are built again.
  CarCount = newCount;
  TextureSizeLimit = RaceTextureSizeLimit();
  for (int32_t i = 0; i < newCount; ++i) {
    if (info->Entries[i].RestartState != kEntryRebuild) continue;
    if (!BuildCar(&CarArray[i], i, &info->Entries[i])) {
      DebugLog("RaceRestart: car %d did not load\n", i);
      std::snprintf(g_LoadFailure, sizeof g_LoadFailure, "car %d did not load", int(i));
      LoaderFailed.store(1, std::memory_order_relaxed);
      break;
    }
    LoadCarEngineSounds(&CarArray[i]);
    StartCarEngineVoices(&CarArray[i]);
  }

  // 9. and 10.
  TextureSizeLimit = 8192;
  RoadLengthKi(ScenarioName, info->TrackNumber);
  SelectGateModels(info->WaypointObj);
  CreatePostTargetsForLayout(info->SplitScreen != 0, CarCount);
  LogMemoryDelta();
  SetActiveTrafficCarCount(info->TrafficDensity * SpawnedTrafficCarCount() / 100);
  InitTrafficMain();

  // 11. to 13. The next race frame restarts the race in place.
  if (!LoaderFailed.load(std::memory_order_relaxed)) EngineLink.EngineCommand = kEngineCommandRestart;
  PadLoad(start, MinQuickLoadMs);
  LoaderBusy.store(0, std::memory_order_release);
}

void StartRaceLoader(uint8_t quick) {
  // 1. to 3.
  RaceUnloaded = false;
  while (LoaderBusy.load(std::memory_order_acquire)) {
    platform::Sleep(100);
    std::this_thread::yield();
  }
  // The last thread has ended; its handle is closed before the next one.
  if (LoaderThread.joinable()) LoaderThread.join();
  LoaderBusy.store(1, std::memory_order_release);

  // 4. and 5.
  RaceInfoRecord* info = &RaceInfo;
  LoaderThread = quick ? std::thread(RestartRaceThread, info) : std::thread(LoadRaceThread, info);
}

void UnloadRace(int keepScriptState) {
  // 1. and 2.
  if (RaceUnloaded) return;
  RecordSubsystemCall("UnloadRace");
  while (LoaderBusy.load(std::memory_order_acquire)) {
    platform::Sleep(50);
    std::this_thread::yield();
  }
  if (LoaderThread.joinable()) LoaderThread.join();

  // 3. and 4.
  UnloadRaceSounds();
  UnloadRaceCars();
  UnloadRaceWorld(keepScriptState != 0);
  RaceUnloaded = true;
}

void UnloadRaceWorld(bool keepScriptState) {
  // 1. and 2. The debris model goes with the world (the props went with
  // the race's sounds).
  FreeDebrisModel(DebrisModelIndex);
  DebrisModelIndex = -1;
  DestroyPhysicsWorld();
  LogMemoryDelta();
  FreeRaceMarkerModels();

  // 3. and 4.
  CloseCurrentObjective();
  SwapObstacleGrid();
  ReportObstacleChanges();
  ClearTrafficMain();

  // 5. and 6.
  UnloadScenario(keepScriptState);
  FreeTrafficBuffers();
  FreeTrafficTypes();
  FreeAllTrailers();
  FreeTrains();
  FreeHelis();
  FreeObstacleGrid();
  LogMemoryDelta();
}
