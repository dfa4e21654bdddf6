#pragma once

// Shared set-up of the track-data fuzz targets: a folder of their own under
// TMPDIR that is the current folder (the loaders open relative game paths),
// a scenario "F" of variant 1 with a 4 x 4 object grid and a few object
// types, and a writer of the files the loaders read.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "race/race_info.h"
#include "world/scenario_records.h"

namespace track_fuzz {

inline void EnterScratchFolder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("fuzz_track_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Scenarios/F/V1/Tracks");
  std::filesystem::current_path(dir);
}

inline void Write(const std::string& rel, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(rel.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline void Write(const std::string& rel, const std::string& bytes) {
  Write(rel, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The scenario records the track loaders read: its name and variant, a 4 x
// 4 grid of 1024-unit cells, five object types (kinds 0, 4, 5, 0, 7).
inline void SetUpScenario() {
  EnterScratchFolder();
  static Quad cells[16];
  static ObjectType types[5];
  std::snprintf(ScenarioName, sizeof ScenarioName, "F");
  ScenarioVariant = 1;
  ScenarioDataVersion = 0x10003;
  std::memset(cells, 0, sizeof cells);
  QuadGrid = QuadGridRecord{4, 4, 16, cells};
  const int16_t kinds[5] = {0, 4, 5, 0, 7};
  for (int i = 0; i < 5; ++i) types[i].kind = kinds[i];
  ObjectTypes = types;
  ObjectTypeCount = 5;
  DirectionArrowType = 3;
  RaceType = 0;
  RaceInfo = RaceInfoRecord{};
  StartRaceInfo = RaceInfoRecord{};
}

}  // namespace track_fuzz
