#pragma once

// The race's common samples for the car sounds, loaded from the demo tree's
// "Sounds" folder (the current folder holds it) and linked as race
// control's sound load links them: for tests and benchmarks of the race
// sound that run without a race load.

#include <string>

#include "audio/mixer.h"
#include "audio/race_sounds.h"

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

}  // namespace testsupport
