#pragma once

// The race sound without a race load, for its tests and benchmarks: the
// race's common samples, loaded from the demo tree's "Sounds" folder (the
// current folder holds it) and linked as race control's sound load links
// them, and cars set up as the car builder leaves them.

#include <string>

#include <cstdio>

#include "audio/mixer.h"
#include "audio/race_sounds.h"
#include "state/car_record.h"

namespace testsupport {

inline void LoadRaceSoundSamples() {
  auto common = [](const char* name, int32_t loop) {
    return LoadSample(("Sounds\\" + std::string(name) + ".wav").c_str(), loop);
  };
  RaceSoundSamplesRecord& r = RaceSoundSamples;
  const char* squeal[3] = {"rb_asph", "rb_gras", "rb_schot"};
  const char* rolling[3] = {"ru_asph", "ru_gras", "ru_scho"};
  for (int i = 0; i < 3; ++i) {
    r.Squeal[i] = common(squeal[i], 1);
    r.Rolling[i] = common(rolling[i], 1);
  }
  r.Wind = common("fa_wind", 1);
  r.Wobble = common("rd_eier", 1);
  r.GearKnock = common("ge_ausf", 1);
  for (int32_t& s : r.StartLight) s = common("waypoint", 0);
  r.Nitro = common("nb_einse", 0);
  r.Siren = common("Sirene", 0);
}

// Car `slot` of CarArray as the car builder leaves it for the race sound:
// present, no sound slots yet, the demo engine sound set `set` (1 the
// coupe's, 2 the hauler's) with the values the sound reads of its
// parameters and handling: a maximum of `maxRpm`, the 2000 rpm layer at its
// own pitch at `referenceRpm`, the car's sound level 1.
inline void SoundCar(int32_t slot, int32_t set, float maxRpm = 7500.0f, float referenceRpm = 2000.0f) {
  AutoStruct& car = CarArray[slot];
  car.SlotIndex = slot;
  car.Present = 1;
  SetCarSoundSlotsNone(car.Sounds);
  CarParams& p = car.ParamBlock;
  p.MotoSound = p.AuspSound = p.SaugSound = p.LastSound = set;
  p.MaxRpm = car.Drive.MaxRpm = maxRpm;
  p.Sound0 = referenceRpm * 0.5f;
  car.Handling.EnginePitch = referenceRpm;
  std::snprintf(p.ModelFolder, sizeof p.ModelFolder, "%s", set == 2 ? "Hauler" : "Demo");
  car.Handling.EngineVolume = 1.0f;
  car.Handling.CarMass = 1200;
  car.Drive.EngineRpm = 1000;
  if (slot > 0) car.Flags |= CF_Computer;
}

}  // namespace testsupport
