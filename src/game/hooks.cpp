/*
 * Connects the game's subsystems by filling their hook tables with functions of other subsystems,
 * so that the input, rendering, audio, race, world, traffic and physics code can call across
 * without knowing who answers. Entries whose signatures match are stored directly; the rest are
 * small adapters that check indices and pointers, convert types or units, or supply fixed
 * arguments. The adapters read the global state when they are called and not when they are
 * installed, so a race or front end that appears later is seen. Two entries copy an entry of
 * another table, so the table they copy from has to be filled first.
 */
#include "game/hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "ai/dyn_race_line.h"
#include "ai/ki_road.h"
#include "ai/race_line.h"
#include "ai/waypoints.h"
#include "audio/race_sounds.h"
#include "audio/video.h"
#include "audio/volumes.h"
#include "cars/breakable_parts.h"
#include "cars/car_damage.h"
#include "cars/car_draw.h"
#include "cars/car_hooks.h"
#include "cars/car_water.h"
#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frontend/fe_interface.h"
#include "game/career_wiring.h"
#include "game/frame_order.h"
#include "game/race_frame_order.h"
#include "game/race_load.h"
#include "game/race_restart.h"
#include "gui/device_objects.h"
#include "hud/event_text.h"
#include "hud/grass/grass_pass.h"
#include "hud/hud_element.h"
#include "hud/hud_sound.h"
#include "hud/hud_startup.h"
#include "hud/race_overlays.h"
#include "hud/view_overlays.h"
#include "physics/physics_hooks.h"
#include "physics/shapes.h"
#include "physics/water.h"
#include "platform/log.h"
#include "race/car_cameras.h"
#include "race/car_resets.h"
#include "race/race_hooks.h"
#include "race/race_markers.h"
#include "race/race_rules.h"
#include "race/replay_events.h"
#include "race/start_flight.h"
#include "race/stunt_camera.h"
#include "render/frame.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "script/map_points.h"
#include "script/mission_loader.h"
#include "script/objectives.h"
#include "script/script_events.h"
#include "script/script_world.h"
#include "script/stunt_camera_library.h"
#include "script/triggers.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/race_setup.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "traffic/helis.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_damage.h"
#include "traffic/traffic_draw.h"
#include "traffic/traffic_frame.h"
#include "traffic/traffic_hooks.h"
#include "traffic/traffic_load.h"
#include "traffic/trains.h"
#include "world/draw/level_draw.h"
#include "world/effects/glow_sprites.h"
#include "world/effects/particles.h"
#include "world/effects/smoke_emitters.h"
#include "world/named_objects.h"
#include "world/props.h"
#include "world/world_hooks.h"

namespace {

// The sink receives a view, which need not end in a zero byte, so the length goes along as the
// precision of the format. The text is passed as an argument and not as the format, so a percent
// sign in a log line is printed as it stands.
void PlatformLogLine(std::string_view line) {
  DebugLog("%.*s", int(line.size()), line.data());
}

// Null while there is no front end. It is looked up anew on each call, so callers have to test the
// result each time and should not keep it.
QorGui::Controller_PC* GuiController() {
  return g_FEInterface ? g_FEInterface->controller : nullptr;
}

}  // namespace

void InstallGameHooks() {
  // The sink comes before the tables, so a line logged through the platform during the rest of the
  // installation already reaches the debug log.
  platform::SetLogSink(PlatformLogLine);

  // A function and not a stored value: FrameTime changes from frame to frame, and a copy taken
  // here would stay at its value from the installation.
  g_InputHooks.frameTime = [] { return FrameTime; };
  g_InputHooks.mouseCursorMode = [] { return MouseCursorMode; };
  g_InputHooks.mapScreenShown = [] { return EngineLink.MapScreen != 0; };
  g_InputHooks.setGuiButtons = [](int slot, uint32_t word) {
    // Without a controller the button word is dropped, not kept for later. The slot is not checked
    // here, so the caller has to pass one that lies within currentButtons.
    if (QorGui::Controller_PC* c = GuiController()) c->currentButtons[slot] = word;
  };

  // The layout constants are the indices of this table, so each loader is tied to its constant and
  // not to the order of these lines. A new layout needs its own entry here.
  g_RenderHooks.loadHudLayout[kHudLayoutCombi] = LoadCombiLayout;
  g_RenderHooks.loadHudLayout[kHudLayoutMap] = LoadMapLayout;
  g_RenderHooks.loadHudLayout[kHudLayoutInfoTop] = LoadInfoTopLayout;
  g_RenderHooks.loadHudLayout[kHudLayoutInfoBtm] = LoadInfoBtmLayout;
  g_RenderHooks.loadHudLayout[kHudLayoutDistInfo] = LoadDistInfoLayout;
  g_RenderHooks.loadHudLayout[kHudLayoutEvent] = LoadEventLayout;
  g_RenderHooks.releaseHudDeviceObjects = ReleaseAllHUDDeviceObjects;
  g_RenderHooks.createHudDeviceObjects = CreateAllHUDDeviceObjects;
  g_RenderHooks.releaseGuiDeviceObjects = ReleaseGuiDeviceObjects;
  g_RenderHooks.createGuiDeviceObjects = CreateGuiDeviceObjects;
  // The hull has to come from new and belongs to the caller until this call; afterwards no pointer
  // to it may be used. Deleting needs the full CollBase type, which is why the step is done here
  // and not through a bare pointer elsewhere. A null hull does nothing.
  g_RenderHooks.deleteModelHull = [](CollBase* hull) { delete hull; };
  // The lifetime is fixed to kGlowOneFrame here, so the renderer has no say in it; the other
  // arguments pass through unchanged.
  g_RenderHooks.addMarkerGlow = [](const float* position, const float* direction, float size, uint32_t colour,
                                   int list) {
    AddGlowSprite(position, direction, size, colour, kGlowOneFrame, list);
  };

  g_RenderHooks.warmUpHudElements = WarmUpAllHudElements;
  g_RenderHooks.drawScenario = [] { DrawLevel(false, nullptr); };
  g_RenderHooks.prepareCarModelsForView = PrepareCarModelsForView;
  g_RenderHooks.dropOneFrameGlows = DropOneFrameSprites;
  // Returns false and leaves the position untouched for an index outside the cars of this race:
  // with CarCount 4, indices 0 to 3 are served and 4 is refused. The buffer has to hold as many
  // floats as the car's Pos.
  g_RenderHooks.carPosition = [](int index, float* position) {
    if (index < 0 || index >= CarCount) return false;
    std::memcpy(position, CarArray[index].Pos, sizeof CarArray[index].Pos);
    return true;
  };

  g_LevelDrawHooks.drawRaceLineMarkers = DrawRaceLineMarkers;
  g_LevelDrawHooks.drawGrass = DrawGrass;
  g_LevelDrawHooks.drawCars = DrawCars;
  g_LevelDrawHooks.drawNearTrafficCarShadows = DrawNearTrafficCarShadows;
  g_LevelDrawHooks.drawTrailers = DrawTrailers;
  // The closed flag is written in either case, but the count is 0 while there is no array,
  // whatever RaceLineCount holds. A loop over the count therefore does not ask for points of a
  // missing line.
  g_LevelDrawHooks.raceLineCount = [](bool* closed) {
    *closed = RaceLineClosed;
    return RaceLine ? RaceLineCount : 0;
  };
  // Copies the point into the drawing code's own view, so no pointer into the race line leaves
  // this function. On false the view is left as it was.
  g_LevelDrawHooks.raceLinePoint = [](int32_t index, RaceLinePointView* out) {
    if (!RaceLine || index < 0 || index >= RaceLineCount) return false;
    const RaceLinePoint& p = RaceLine[index];
    // The sizes are those of the destination, so the race line's own arrays must be at least as
    // large as the view's.
    std::memcpy(out->pos, p.Pos, sizeof out->pos);
    std::memcpy(out->axes, p.Axes, sizeof out->axes);
    out->kiOffset = p.KiOffset;
    out->leftLimit = p.LeftLimit;
    out->rightLimit = p.RightLimit;
    return true;
  };
  // A route starts at the position of its first waypoint, found in two steps. Both indices are
  // checked, since a route can exist and still name no valid waypoint: with 57 waypoints a
  // FirstWaypoint of 57 or of -1 gives false.
  g_LevelDrawHooks.routeStart = [](int32_t route, float* position) {
    const WaypointTablesRecord& w = WaypointTables;
    if (route < 0 || route >= w.routeCount) return false;
    const int32_t first = w.routes[route].FirstWaypoint;
    if (first < 0 || first >= w.waypointCount) return false;
    std::memcpy(position, w.waypoints[first].Pos, 3 * sizeof(float));
    return true;
  };

  g_AudioHooks.setHUDSoundVolume = SetHUDSoundVolume;
  // Read on each call, so a device created or replaced after the installation is the one the video
  // code gets.
  g_VideoHooks.device = [] { return DeviceD3D; };
  g_VideoHooks.beginFrame = BeginSceneFrame;
  g_VideoHooks.endFrame = EndSceneAndPresent;
  g_VideoHooks.displayAspect = GetDisplayAspect;
  g_VideoHooks.nextPowerOfTwo = NextPowerOfTwo;
  // A volume set while the front end or its context is missing is lost; nothing here applies it
  // afterwards.
  g_AudioHooks.setMenuSoundVolume = [](float volume) {
    if (g_FEInterface && g_FEInterface->context) g_FEInterface->context->volume = volume;
  };
  g_RaceSoundHooks.updateTrafficSounds = UpdateTrafficSounds;
  g_RaceSoundHooks.updateTrainSounds = UpdateTrainSounds;
  g_RaceSoundHooks.updateHeliSounds = UpdateHeliSounds;
  g_RaceSoundHooks.setPlayerHorn = SetTrafficPlayerHorn;
  g_RaceHooks.unloadRace = UnloadRace;
  g_FrontEndHooks.startRaceLoader = StartRaceLoader;
  g_FrontEndHooks.unloadRace = UnloadRace;
  g_RaceHooks.resetCareerForRaceStart = ResetCareerForRaceStart;
  g_RaceHooks.raceFrame = RunRaceFrame;
  g_RaceHooks.overviewFrame = RunOverviewFrame;
  g_RaceHooks.simulationStep = SimulationStep;
  // Finishing is asked for only while an objective is current; otherwise the call does nothing.
  g_RaceHooks.finishCurrentObjective = [] {
    if (CurrentObjective) FinishCurrentObjective();
  };
  g_RaceRulesHooks.scriptEvent = CallScriptEvent;
  g_StuntCameraHooks.releaseFlight = ReleaseStuntCameraFlight;
  g_StuntCameraHooks.prepareDoneEvent = PrepareStuntCameraDone;
  g_StuntCameraHooks.callDoneEvent = CallStuntCameraDone;
  g_RaceRulesHooks.onWaypointDone = FireOnWaypointDone;
  g_RaceRulesHooks.onRaceFinished = FireOnRaceFinished;
  g_RaceRulesHooks.onLapDone = FireOnLapDone;
  g_RaceRulesHooks.addTickerMessage = AddTickerMessage;
  // Null until the front end exists, so callers have to be ready for a missing text.
  g_RaceRulesHooks.text = [](int n) -> const char* {
    return g_FEInterface ? g_FEInterface->dataSet.GetText(n) : nullptr;
  };

  // The wear: data-set texts on the ticker and the viewing player's events,
  // the car's points, the automatic rewind after a sudden jump of the wear.
  g_DamageHooks.text = g_RaceRulesHooks.text;
  g_DamageHooks.tickerText = AddTickerMessage;
  g_DamageHooks.postEventText = PostCarEventText;
  g_DamageHooks.addCarPoints = AddCarPoints;
  g_DamageHooks.requestAutoRewind = RequestAutoRewind;

  g_CarHooks.createAiModule = CreateCarAiModule;
  g_CarHooks.freeAiModule = FreeCarAiModule;
  // Wraps the member function in a plain call. The module is used without a test, so it must not
  // be null.
  g_CarHooks.resetAiModule = [](DynRaceLine* module) { module->Reset(); };
  // Asks for both the array and a count above zero, so a count without its array does not pass as
  // a loaded line.
  g_CarHooks.raceLineLoaded = [] { return RaceLine != nullptr && RaceLineCount > 0; };
  g_CarHooks.updateTrackPos = UpdateTrackPos;
  // ThirdCarPass tests this entry for null before it calls it. Without this line the step would
  // still run, but it would silently leave out the road positions.
  g_CarHooks.updateRoadPosition = UpdateRoadPosition;
  // The road driver puts a stuck car back where the race control's resets
  // would, and guides the player to the objective's target car.
  g_KiRoadHooks.getCarResetTransform = GetCarResetTransform;
  g_KiRoadHooks.getCarRoadTransform = GetCarRoadTransform;
  g_KiRoadHooks.objectiveTargetCar = CurrentObjectiveTargetCar;
  g_CarHooks.onSirenChanged = FireOnSirenChanged;

  // The contact callback's calls into the traffic, the race rules and the
  // mission objective (its points go through the wear's AddCarPoints above).
  g_DamageHooks.trafficCarEvent = TrafficCarEvent;
  g_DamageHooks.reportTrafficCarImpact = ReportTrafficCarImpact;
  g_DamageHooks.startTrafficExplosionFuse = StartTrafficExplosionFuse;
  // The contact side hands over vectors while the rating takes pointers to their first float,
  // which relies on x, y and z lying next to each other in Vec3. The cars and their velocities
  // keep their order: b before a, but va before vb.
  g_DamageHooks.rateCarCollision = [](AutoStruct* b, AutoStruct* a, const Vec3& va, const Vec3& vb, float c) {
    RateCarCollision(b, a, &va.x, &vb.x, c);
  };
  g_DamageHooks.onCarCollision = ObjectiveOnCarCollision;
  // A car's explosion breaks its parts off and wrecks it; knocked props pay
  // their points to the car answerable for them.
  g_WorldHooks.addCarPoints = [](int32_t car, int32_t points) {
    // The limit is the array's capacity, not the number of cars in the race. A car of -1, the
    // value trafficResponsibleCar gives when no car is answerable, is dropped here.
    if (car >= 0 && car < kCarSlots) AddCarPoints(&CarArray[car], points);
  };
  g_WorldHooks.wreckCar = [](int32_t car) {
    if (car >= 0 && car < kCarSlots) WreckCar(&CarArray[car]);
  };
  g_WorldHooks.breakAllCarParts = [](int32_t car, float waterLevel) {
    // The same function that ThirdCarPass runs in each step, here with no time passing and with
    // 100 in the place of the hull's wear value, so the parts are judged as on a car with that
    // much damage.
    if (car >= 0 && car < kCarSlots) UpdateBreakableParts(&CarArray[car].Parts, 0.0f, 100.0f, waterLevel);
  };
  g_WorldHooks.breakAllTrailerParts = [](int32_t trailer, float waterLevel) {
    if (trailer >= 0 && trailer < kTrailerSlots)
      UpdateBreakableParts(&TrailerArray[trailer].Parts, 0.0f, 100.0f, waterLevel);
  };
  // The kind has to be tested before the cast: only a body owned by a traffic car is a TrafficCar,
  // and reading HitBy from another body would read foreign memory. A null body or another kind
  // gives -1.
  g_WorldHooks.trafficResponsibleCar = [](const RigidBody* body) {
    return body && body->ownerKind == kOwnerTrafficCar ? static_cast<const TrafficCar*>(body)->HitBy : -1;
  };
  // The smoke-emitter owners above the world: the built traffic cars (their
  // type's body model, puffing while active with a throttle of a quarter or
  // more), the trailer slots in use (while drawn), the train wagons and the
  // helicopters (while their bodies are enabled).
  g_WorldHooks.ownerCount = [](int32_t kind) -> int32_t {
    switch (kind) {
      case kSmokeOwnerTraffic:
        return TrafficCarArray ? TrafficCarsBuilt : 0;
      case kSmokeOwnerTrailer:
        return kTrailerSlots;
      case kSmokeOwnerWagon:
        // The clamp keeps the index range inside the fixed array even if the count is larger than
        // the slots, and turns a negative count into 0.
        return std::clamp(TrainWagonCount, 0, kTrainWagonSlots);
      case kSmokeOwnerHeli:
        return std::clamp(HeliCount, 0, kHeliSlots);
      default:
        return 0;
    }
  };
  // -1 stands for no model, be it an index out of range, a free slot or an owner without a type.
  // The ranges match those of ownerCount and have to be changed together with them.
  g_WorldHooks.ownerModel = [](int32_t kind, int32_t index) -> int32_t {
    switch (kind) {
      case kSmokeOwnerTraffic: {
        if (!TrafficCarArray || index < 0 || index >= TrafficCarsBuilt) return -1;
        const TrafficType* t = CarTrafficType(TrafficCarArray[index]);
        return t ? t->BodyModel : -1;
      }
      case kSmokeOwnerTrailer:
        if (index < 0 || index >= kTrailerSlots || TrailerArray[index].Free) return -1;
        // TrailerModel is tested first, so the type table is indexed by Type only for a trailer
        // that has a model.
        return TrailerModel(TrailerArray[index]) ? TrailerTypeArray[TrailerArray[index].Type].Model : -1;
      case kSmokeOwnerWagon:
        // The cast gives std::min two operands of the same type. A negative count needs no test of
        // its own, because an index of 0 or more is then already past it.
        if (index < 0 || index >= std::min(TrainWagonCount, int32_t(kTrainWagonSlots))) return -1;
        return TrainWagonArray[index].WagonType ? TrainWagonArray[index].WagonType->Model : -1;
      case kSmokeOwnerHeli:
        if (index < 0 || index >= std::min(HeliCount, int32_t(kHeliSlots))) return -1;
        return HeliArray[index].Model;
      default:
        return -1;
    }
  };
  // The result says whether the owner smokes now, not whether the pose was written. An idle or
  // hidden owner still gets its pose filled in and returns false, while an index without an owner
  // returns false and leaves both buffers untouched.
  g_WorldHooks.ownerPose = [](int32_t kind, int32_t index, float* rotation, float* position) {
    // A body's rows are its axes: world = transpose(rows) * local.
    auto bodyPose = [&](const RigidBody& b) {
      std::memcpy(rotation, b.rotationT.m, sizeof b.rotationT.m);
      // Body positions are a tenth of the world's scale: a body at x = 12.5 is reported at 125.
      position[0] = b.position.x * 10.0f, position[1] = b.position.y * 10.0f,
      position[2] = b.position.z * 10.0f;
    };
    switch (kind) {
      case kSmokeOwnerTraffic: {
        if (!TrafficCarArray || index < 0 || index >= TrafficCarsBuilt) return false;
        const TrafficCar& car = TrafficCarArray[index];
        // A traffic car's own Rot and Pos are used instead of its body's, and without the factor
        // of ten, since Pos is already in world scale. Sending it through bodyPose as well would
        // mix the two sources.
        std::memcpy(rotation, car.Rot.m, sizeof car.Rot.m);
        position[0] = car.Pos.x, position[1] = car.Pos.y, position[2] = car.Pos.z;
        return car.IsActive() && car.Throttle >= 0.25f;
      }
      case kSmokeOwnerTrailer: {
        if (index < 0 || index >= kTrailerSlots || TrailerArray[index].Free) return false;
        const Haenger& t = TrailerArray[index];
        bodyPose(t.Body);
        return t.DrawFlag != 0;
      }
      case kSmokeOwnerWagon: {
        if (index < 0 || index >= std::min(TrainWagonCount, int32_t(kTrainWagonSlots))) return false;
        // A wagon is itself a rigid body, as is a helicopter, so it is passed whole; a trailer
        // holds its body as a member.
        bodyPose(TrainWagonArray[index]);
        return TrainWagonArray[index].enabled != 0;
      }
      case kSmokeOwnerHeli: {
        if (index < 0 || index >= std::min(HeliCount, int32_t(kHeliSlots))) return false;
        bodyPose(HeliArray[index]);
        return HeliArray[index].enabled != 0;
      }
      default:
        return false;
    }
  };
  g_TrafficHooks.testObjectTriggers = TestObjectTriggers;
  g_CarHooks.queueTrafficModels = QueueTrafficCarModels;
  g_CarHooks.queueRailAndAirModels = QueueRailAndAirModels;
  g_WorldHooks.setTrailerFire = SetTrailerFire;

  // The replay records the particles (and is told of the skid marks); the
  // player's rewind key and the props' hit series ask for rewinds, which a
  // script's pending on-cancel handler holds back.
  g_WorldHooks.recordSmokeCloud = RecordSmokeCloud;
  g_WorldHooks.recordSkidMark = RecordSkidMark;
  g_WorldHooks.growHitCombo = [](int32_t car, int32_t props) {
    if (car >= 0 && car < kCarSlots) GrowPropHitSeries(&CarArray[car], props);
  };
  g_CarHooks.requestRewind = RequestRewindByControls;
  g_CarHooks.objectiveTargetCar = CurrentObjectiveTargetCar;
  g_RaceHooks.onCancelPending = [] { return g_ScriptWorld.CancelPending != 0; };
  InstallRaceRestartHooks();

  g_CareerHooks.loadMission = LoadMissionScript;
  InstallCareerHooks();
  g_RaceSetupHooks.resetScriptState = MakeFreshMissionState;

  g_HudHooks.frontEndLanguage = [] { return g_FEInterface ? g_FEInterface->language : -1; };
  // The marker's kind is required by CurrentObjectiveMarker but of no use to the HUD hook, so it
  // is thrown away and only the position and the result are passed on.
  g_HudHooks.objectiveTargetPos = [](float* position) {
    int32_t kind = 0;
    return CurrentObjectiveMarker(position, &kind);
  };
  // Looked up on each call, so a marker model loaded after the installation is found.
  g_HudHooks.stopMarkerModel = [] { return RaceMarkerModels[kMarkerStop]; };
  // Copies the pointer as it is now. Setting the race rules' entry to something else later would
  // not change the HUD's.
  g_HudHooks.text = g_RaceRulesHooks.text;
  // The buffer is ended before anything can fail, so the caller gets an empty label and not old
  // contents when there is no front end. With size 0 there is no room even for the end mark, so
  // nothing is written.
  g_HudHooks.labelText = [](int column, char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    if (!g_FEInterface) return;
    const std::string text = g_FEInterface->dataSet.GetText(KTB::CF_NDRef{0, 1, column});
    // Cuts a text that is too long and still ends it: a buffer of 8 turns "Position" into
    // "Positio". The fixed format keeps percent signs in the text from being read as conversions.
    std::snprintf(out, size, "%s", text.c_str());
  };
  // At the darkest moment of the camera-flight fade the start flight's path
  // is let go; the flight itself ends by its own countdown.
  g_HudHooks.releaseStuntCameraPath = ReleaseStuntCameraPath;
  g_HudHooks.placeViewCamera = UpdateChaseCamera;
  g_HudHooks.updateGateColours = UpdateCheckpointGateColours;
  g_LevelDrawHooks.drawJumpZoneMarker = DrawJumpZoneMarker;

  g_PhysicsHooks.movedObjectBody = MovedObjectBodyOf;
  // Each kind of water owner has two entries under the same index, one for its forces and one for
  // its water height. A new kind has to set both.
  WaterOwnerPasses[kWaterOwnerCars] = ApplyCarWaterForces;
  WaterHeightOfOwner[kWaterOwnerCars] = CarWaterHeight;
  WaterOwnerPasses[kWaterOwnerTrafficCars] = ApplyTrafficWaterForces;
  WaterHeightOfOwner[kWaterOwnerTrafficCars] = TrafficCarWaterHeight;
  WaterOwnerPasses[kWaterOwnerTrailers] = ApplyTrailerWaterForces;
  WaterHeightOfOwner[kWaterOwnerTrailers] = TrailerWaterHeight;
  WaterOwnerPasses[kWaterOwnerProps] = ApplyPropWaterForces;
  WaterHeightOfOwner[kWaterOwnerProps] = PropWaterHeight;
  // The flag only picks one of the two splash particle kinds; the remaining values reach
  // SpawnParticle unchanged.
  g_PhysicsHooks.splashParticle = [](const float* position, const float* velocity, float size, float growth,
                                     float life, uint32_t colour, bool column) {
    SpawnParticle(position, velocity, size, growth, life, colour,
                  column ? kParticleSplashColumn : kParticleSplashRing);
  };
}
