#include "game/race_restart.h"

#include <algorithm>

#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "cars/car_damage.h"
#include "cars/car_record.h"
#include "frame/debug_log.h"
#include "game/race_load.h"
#include "hud/race_hud.h"
#include "platform/clock.h"
#include "race/race_hooks.h"
#include "race/race_markers.h"
#include "race/race_start.h"
#include "race/replay_ring.h"
#include "render/targets.h"
#include "script/objectives.h"
#include "script/script_timers.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "traffic/helis.h"
#include "traffic/traffic_car.h"
#include "traffic/trains.h"
#include "world/dyn_objects.h"
#include "world/effects/explosions.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/skid_marks.h"
#include "world/effects/sparks.h"
#include "world/named_objects.h"
#include "world/props.h"

void RestartRace() {
  // 1. No end of race handled yet, no objective.
  RaceEnded = 0;
  CloseCurrentObjective();

  // 2. The race start (the start grid, every car's race values, the start
  // flight), the traffic, the post-processing targets.
  ResetRaceStart();
  ResetTrafficCars();
  CreatePostTargetsForLayout(RaceInfo.SplitScreen != 0, CarCount);

  // 3. The replay recording starts over.
  FreeReplayRing();
  InitReplayRecording();

  // 4. Every car undamaged, its mesh back to the model's; its wear too, or
  // the next step would compute the first run's damage again.
  for (int32_t i = 0; i < std::clamp(CarCount, 0, kCarSlots); ++i) {
    ResetCarDamageState(&CarArray[i], true);
    ResetCarWear(&CarArray[i]);
  }

  // 5. No placed object touched yet.
  for (int32_t i = 0; i < PlacedObjectCount; ++i) PlacedObjects[i].lastTouchTime = -1.0f;

  // 6. and 7. Props, pooled particles, explosions, the trains and
  // helicopters back at their start; particles, skid marks and sparks of the
  // first run go.
  ResetTouchedProps();
  ResetParticlePool();
  InitExplosionTemplates();
  RestartTrains();
  RestartHelis();
  ClearParticles(false);
  ResetSkidMarksAndSprites();
  ResetSparks();

  // 8. The sound-event log.
  ClearSoundEvents();

  // 9. The frame clocks.
  LastFrameTick = platform::TimeGetTime();
  PrevFrameDuration = 20;
  RaceRunTime = 0.0f;

  // 10. and 11. The start lights off; the sound follows the jump at once.
  SwitchStartLightsOff();
  SoundResyncFlag = 1;

  // 12. and 13. The props the scripts added go; every named object back at
  // its start placement with its body.
  ResetRaceWorldObjects();

  // 14. and 15. Show counts, the named objects bound again, the script
  // world cleared with its timers, the events "OnLoadingDone" and
  // "InitDialogFunctions", the triggers, the HUD elements made anew.
  LoadRaceScripts();
  CreateHUDElements();
  DebugLog("RestartRace: the race starts again\n");
}

void InstallRaceRestartHooks() {
  g_RaceHooks.restartRace = RestartRace;
  g_RaceHooks.fireOnCancel = FireOnCancel;
}
