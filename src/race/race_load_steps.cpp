/*
 * Builds the race's cars, loads their sounds and shared textures, sets the frame state of a fresh
 * race, and later frees it all. LoadRaceCars has to run before LoadRaceResources, because it sets
 * the CarCount and builds the cars the latter loops over. One file table fills RaceSamples, and
 * the collision code, car sounds, explosions and props get their handles copied from it. On the
 * way out UnloadRaceSounds belongs before UnloadRaceCars: it stops the sounds of each car, and the
 * latter sets CarCount to 0.
 */
#include "race/race_load_steps.h"

#include <cstring>

#include <algorithm>

#include "ai/dyn_race_line.h"
#include "audio/mixer.h"
#include "audio/race_sounds.h"
#include "audio/scenario_sounds.h"
#include "cars/car_build.h"
#include "cars/car_damage.h"
#include "cars/car_handling.h"
#include "cars/car_record.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "hud/race_hud.h"
#include "physics/shapes.h"
#include "physics/world.h"
#include "platform/clock.h"
#include "race/race_handover.h"
#include "race/race_input.h"
#include "race/replay_ring.h"
#include "render/models/model_registry.h"
#include "render/rotor_blur.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "traffic/obstacle_tracker.h"
#include "traffic/race_traffic.h"
#include "world/effects/explosions.h"
#include "world/props.h"

// One handle per row of kRaceSampleFiles, at the same index; -1 means no sample.
int32_t RaceSamples[kRaceSampleCount];
// Loaded for split-screen races only.
platform::gfx::Texture* SplitScreenFiller = nullptr;

namespace {

// The loop value goes to LoadSample unchanged: 1 for the lasting sounds such as rolling and wind,
// 0 for those played once.
struct RaceSampleFile {
  const char* name;
  int32_t loop;
};

// In their load order; "Sounds\waypoint.wav" fills five handles, and two more
// near the end.
constexpr RaceSampleFile kRaceSampleFiles[kRaceSampleCount] = {
    {"Sounds\\rb_asph.wav", 1},        {"Sounds\\rb_gras.wav", 1},       {"Sounds\\rb_schot.wav", 1},
    {"Sounds\\ru_asph.wav", 1},        {"Sounds\\ru_gras.wav", 1},       {"Sounds\\ru_scho.wav", 1},
    {"Sounds\\fa_wind.wav", 1},        {"Sounds\\rd_platz.wav", 1},      {"Sounds\\rd_eier.wav", 1},
    {"Sounds\\fg_motor.wav", 1},       {"Sounds\\ge_ausf.wav", 1},       {"Sounds\\waypoint.wav", 0},
    {"Sounds\\waypoint.wav", 0},       {"Sounds\\waypoint.wav", 0},      {"Sounds\\waypoint.wav", 0},
    {"Sounds\\waypoint.wav", 0},       {"Sounds\\ko_stein_l.wav", 0},    {"Sounds\\ko_stein_h.wav", 0},
    {"Sounds\\ko_metal_l.wav", 0},     {"Sounds\\ko_metal_h.wav", 0},    {"Sounds\\ko_dirt_l.wav", 0},
    {"Sounds\\ko_dirt_h.wav", 0},      {"Sounds\\ko_carcar_1_h.wav", 0}, {"Sounds\\ko_carcar_2_h.wav", 0},
    {"Sounds\\ko_carcar_3_h.wav", 0},  {"Sounds\\ko_carcar_1_l.wav", 0}, {"Sounds\\ko_carcar_2_l.wav", 0},
    {"Sounds\\ko_carcar_3_l.wav", 0},  {"Sounds\\expl_1.wav", 0},        {"Sounds\\expl_2.wav", 0},
    {"Sounds\\expl_3.wav", 0},         {"Sounds\\expl_w.wav", 0},        {"Sounds\\ko_carterr_1_l.wav", 0},
    {"Sounds\\ko_carterr_1_h.wav", 0}, {"Sounds\\ko_holz.wav", 0},       {"Sounds\\ko_pylon.wav", 0},
    {"Sounds\\ko_barke1.wav", 0},      {"Sounds\\ko_barke2.wav", 0},     {"Sounds\\nb_einse.wav", 0},
    {"Sounds\\Sirene.wav", 0},         {"Sounds\\waypoint.wav", 0},      {"Sounds\\waypoint.wav", 0},
    {"Sounds\\ticktick.wav", 0},       {"Sounds\\pieppiep.wav", 0},
};
// Positions in the table above, counted from 0. Inserting or moving a row before one of them
// shifts it, and these constants must follow; the lookups by name do not depend on the order.
constexpr int kFirstWaypointSample = 11;
constexpr int kBoxImpactSample = 25;       // "ko_carcar_1_l"
constexpr int kFirstExplosionSample = 28;  // "expl_1" to "expl_3", "expl_w"
constexpr int kImpactSampleLow = 32;       // "ko_carterr_1_l", then "_h"

// Fills the table during static initialisation, so that before the first load it reads as no
// sample instead of 0.
struct RaceSamplesInit {
  RaceSamplesInit() { std::fill(std::begin(RaceSamples), std::end(RaceSamples), -1); }
} g_RaceSamplesInit;

// Resetting the slot keeps a car from holding the handle of a model already given back.
void FreeModelSlot(int32_t& slot) {
  FreeModel(slot, false);
  slot = -1;
}

}  // namespace

// Every setting other than 0 and 1 gets 8192, the value LoadRaceCars also puts back when it is
// done.
uint32_t RaceTextureSizeLimit() {
  switch (TexRes) {
    case 0:
      return 512;
    case 1:
      return 1024;
    default:
      return 8192;
  }
}

// Scales to milliseconds before dividing, in double, so fractions survive: 25,000 ticks at
// 10,000,000 per second give 2.5. A frequency of 0 yields 0.0 instead of a division by zero.
double MillisecondsSince(int64_t start) {
  const int64_t frequency = platform::QueryPerformanceFrequency();
  return frequency > 0 ? double(platform::QueryPerformanceCounter() - start) * 1000.0 / double(frequency)
                       : 0.0;
}

// Stops at the first car that cannot be built and returns false. `carMs` may be null; otherwise it
// needs room for one value per car.
bool LoadRaceCars(const RaceInfoRecord& info, double* carMs) {
  // 1. and 2.
  TextureSizeLimit = RaceTextureSizeLimit();
  // At least one car is built: a record with a count of 0 still uses entry 0.
  CarCount = std::clamp(info.CarCount, 1, kCarSlots);
  RacingCarCount = CarCount;

  // 3.
  for (int32_t i = 0; i < CarCount; ++i) {
    const int64_t start = platform::QueryPerformanceCounter();
    LogMemoryDelta();
    const bool built = BuildCar(&CarArray[i], i, &info.Entries[i]);
    // Taken before the result is tested, so a failed car has its time too; the cockpit load below
    // is not included.
    if (carMs) carMs[i] = MillisecondsSince(start);
    if (!built) {
      // The limit is global, so both ways out must restore it, or later loads would still run
      // under the cars' limit.
      TextureSizeLimit = 8192;
      return false;
    }
    // Only cars a player can sit in need a cockpit: the player's own, or in split screen every
    // car.
    if (i == PlayerCarIndex || info.SplitScreen) {
      LogMemoryDelta();
      LoadCockpit(&CarArray[i]);
    }
  }

  // 4.
  LogMemoryDelta();
  TextureSizeLimit = 8192;
  return true;
}

namespace {

// The race's sample of a file: the first handle loaded from it.
int32_t RaceSampleOf(const char* name) {
  // Compares the exact spelling used in the table. For the repeated waypoint file it gives index
  // 11, the first of its handles; an unknown name gives -1.
  for (int i = 0; i < kRaceSampleCount; ++i)
    if (std::strcmp(kRaceSampleFiles[i].name, name) == 0) return RaceSamples[i];
  return -1;
}

// The collision code's samples out of the race's table.
void LinkCollisionSamples() {
  // Copies handles, so it must run after RaceSamples is filled; run earlier it would store -1
  // everywhere.
  CollisionSamplesRecord& s = CollisionSamples;
  s.StoneLight = RaceSampleOf("Sounds\\ko_stein_l.wav");
  s.StoneHeavy = RaceSampleOf("Sounds\\ko_stein_h.wav");
  const char* light[3] = {"Sounds\\ko_carcar_1_l.wav", "Sounds\\ko_carcar_2_l.wav",
                          "Sounds\\ko_carcar_3_l.wav"};
  const char* heavy[3] = {"Sounds\\ko_carcar_1_h.wav", "Sounds\\ko_carcar_2_h.wav",
                          "Sounds\\ko_carcar_3_h.wav"};
  for (int i = 0; i < 3; ++i) {
    s.CarLight[i] = RaceSampleOf(light[i]);
    s.CarHeavy[i] = RaceSampleOf(heavy[i]);
  }
  s.TyreBurst = RaceSampleOf("Sounds\\rd_platz.wav");
  s.EngineBlown = RaceSampleOf("Sounds\\fg_motor.wav");
}

// The car sounds' samples out of the race's table.
void LinkRaceSoundSamples() {
  RaceSoundSamplesRecord& r = RaceSoundSamples;
  const char* squeal[kSoundSurfaces] = {"Sounds\\rb_asph.wav", "Sounds\\rb_gras.wav", "Sounds\\rb_schot.wav"};
  const char* rolling[kSoundSurfaces] = {"Sounds\\ru_asph.wav", "Sounds\\ru_gras.wav", "Sounds\\ru_scho.wav"};
  // The two name lists share one order, so index i means the same surface for squeal and rolling.
  for (int i = 0; i < kSoundSurfaces; ++i) {
    r.Squeal[i] = RaceSampleOf(squeal[i]);
    r.Rolling[i] = RaceSampleOf(rolling[i]);
  }
  r.Wind = RaceSampleOf("Sounds\\fa_wind.wav");
  r.Wobble = RaceSampleOf("Sounds\\rd_eier.wav");
  r.GearKnock = RaceSampleOf("Sounds\\ge_ausf.wav");
  // The waypoint sound's second to fifth handles.
  for (int i = 0; i < 4; ++i) r.StartLight[i] = RaceSamples[kFirstWaypointSample + 1 + i];
  r.Nitro = RaceSampleOf("Sounds\\nb_einse.wav");
  r.Siren = RaceSampleOf("Sounds\\Sirene.wav");
}

}  // namespace

// The order matters: the samples are loaded before their handles are handed out, and every car's
// engine sounds before its voices start.
void LoadRaceResources() {
  // 1. and 2.
  if (RaceInfo.SplitScreen) {
    // Split screen goes without the environment map whatever EnvMode says.
    SplitScreenFiller = LoadTexture("MultiDummy.tga", "stdstuff", nullptr);
    RaceUsesEnvMap = 0;
  } else {
    RaceUsesEnvMap = EnvMode > 0;
  }
  LoadWaterBumpTexture();
  CreateRotorBlurTexture();
  InitReplayRecording();
  LogMemoryDelta();

  // 3. to 5.
  for (int32_t i = 0; i < CarCount; ++i) LoadCarEngineSounds(&CarArray[i]);
  for (int i = 0; i < kRaceSampleCount; ++i)
    RaceSamples[i] = LoadSample(kRaceSampleFiles[i].name, kRaceSampleFiles[i].loop);
  // The first waypoint handle, index 11, is kept for the waypoint itself; indices 12 to 15 become
  // the start-light sounds.
  WaypointSample = RaceSamples[kFirstWaypointSample];
  LinkCollisionSamples();
  LinkRaceSoundSamples();
  // The world's explosions and props play some of them.
  for (int i = 0; i < kExplosionSamples; ++i) ExplosionSamples[i] = RaceSamples[kFirstExplosionSample + i];
  PropBoxImpactSample = RaceSamples[kBoxImpactSample];
  PropImpactSampleLow = RaceSamples[kImpactSampleLow];
  PropImpactSampleHigh = RaceSamples[kImpactSampleLow + 1];
  LoadObjectSounds();
  LoadObjectTypeSounds();
  LoadAmbientSounds();
  LogMemoryDelta();
  for (int32_t i = 0; i < CarCount; ++i) StartCarEngineVoices(&CarArray[i]);

  // 6. The frame state of a fresh race: not paused and no time in the
  // pause menu, no orbit camera, no demo camera (a race left from the pause
  // menu after the demo camera began takes it nowhere), no mirror asked for
  // (by a script or by a target behind, this frame or the last), the clocks
  // of the race frame at 0.
  EngineLink.Paused = 0;
  PauseMenuTimer = 0.0f;
  ReplayOrbitCamera = 0;
  DemoCamera = 0;
  ScriptShowMirror = 0;
  MirrorTargetBehind = MirrorTargetBehindPrev = 0;
  // Read from the clock only now, after the slow loads, so a frame time measured from it leaves
  // the loading out.
  LastFrameTick = platform::TimeGetTime();
  PrevFrameDuration = 20;
  RaceRunTime = 0.0f;
  WorldAnimTime = 0.0f;
  ResetPropPool();

  // 7.
  ApplyGameOptions(0);
  for (int32_t i = 0; i < CarCount; ++i) ComputeCarHandling(&CarArray[i], false);

  // 8. The obstacle lists, with room for every traffic car and 360 more.
  CreateObstacleGrid(TrafficCarCapacity + 360);
}

// Pointers and model slots are reset as their contents go, so the car record holds nothing stale
// when the next race builds into it.
void FreeCarResources(AutoStruct* car) {
  CarModels& m = car->Models;
  // The body leaves the world before its shapes go.
  if (CurrentPhysicsWorld && car->Body.worldSlot >= 0) CurrentPhysicsWorld->RemoveBody(&car->Body);
  // The hull is the car's: the model table only forgets it.
  if (m.BodyModel >= 0 && m.BodyModel < kModelTableSize) ModelHullTable[m.BodyModel] = nullptr;
  FreeModelSlot(m.BodyModel);
  for (int32_t& w : m.WheelModels) FreeModelSlot(w);
  for (int32_t& d : m.DetailModels) FreeModelSlot(d);
  FreeModelSlot(m.DriverModel);
  FreeModelSlot(m.CockpitModel);
  FreeModelSlot(m.ArmsModel);
  FreeModelSlot(m.DriverHeadModel);
  ReleaseTexture(m.ShadowTexture);
  m.ShadowIsDefault = 0;
  if (m.SharedTextures) {
    // Cars can share one set of textures. With two users the first call takes the count from 2 to
    // 1 and only drops its own pointer; the second reaches 0 and releases the textures and the
    // record.
    if (--m.SharedTextures->RefCount <= 0) {
      for (int32_t i = 0; i < m.SharedTextures->Count; ++i)
        if (m.SharedTextures->Textures[i]) m.SharedTextures->Textures[i]->Release();
      delete m.SharedTextures;
    }
    m.SharedTextures = nullptr;
  }
  car->Body.shapes = nullptr;
  // Comes after the body has left the world and let go of its shapes, and after the model table
  // has forgotten the hull, so nothing above still refers to it.
  delete m.CollisionHull;
  m.CollisionHull = nullptr;
  car->Parts.ModelData = nullptr;
  car->Parts.PartCount = 0;
  FreeDeformHistory(&car->Deform);
  FreeCarAiModule(car->Ai.AiModule);
  car->Ai.AiModule = nullptr;
}

void UnloadRaceSounds() {
  // 1. and 2.
  if (ReplayMode && RaceLoaded.load()) RelinkPropBodies();
  // Cleared before the teardown below, so code that tests the flag takes the race as gone while
  // its parts are being freed. The prop relink above needs the flag still set and so comes first.
  RaceLoaded.store(0, std::memory_order_release);
  // Needs CarCount as it was during the race, and the sound system before its reset.
  for (int32_t i = 0; i < CarCount; ++i) StopCarSounds(&CarArray[i]);
  ResetSoundSys();
  // After the reset the old handles mean nothing, so the table and the copies below go back to -1.
  std::fill(std::begin(RaceSamples), std::end(RaceSamples), -1);
  ClearRaceSoundSamples();
  WaypointSample = -1;
  std::fill(std::begin(ExplosionSamples), std::end(ExplosionSamples), -1);
  PropBoxImpactSample = PropImpactSampleLow = PropImpactSampleHigh = -1;
  // 3. to 5.
  FreeReplayRing();
  ReleaseWaterBumpTexture();
  RemoveRotorBlur();
  ReleaseTexture(SplitScreenFiller);
  ResetTouchedProps();
}

// With CarCount at 0 afterwards, a second call finds no cars and frees nothing twice.
void UnloadRaceCars() {
  for (int32_t i = 0; i < CarCount; ++i) FreeCarResources(&CarArray[i]);
  CarCount = 0;
}
