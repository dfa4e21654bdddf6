#pragma once

// Shared set-up of the track-data fuzz targets: a folder of their own under
// TMPDIR that is the current folder (the loaders open relative game paths),
// a scenario "F" of variant 1 with a 4 x 4 object grid and a few object
// types, and a writer of the files the loaders read.

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "state/race_info.h"
#include "state/scenario_records.h"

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

// A "Roads.net" file of a loop of roads through `corners`, each way: node
// i's edges are 2i (on to i + 1) and 2i + 1 (back to i - 1). The curves
// leave with `leave` x and arrive with `arrive` x the chord as tangents.
inline std::string LoopRoadNetwork(const std::vector<std::array<float, 3>>& corners, float leave = 1,
                                   float arrive = 1) {
  std::string f;
  auto put = [&f](const void* p, size_t n) { f.append(static_cast<const char*>(p), n); };
  const uint32_t n = uint32_t(corners.size());
  const uint32_t header[12] = {0x52444E54, 0x0001000A, n, n, 2 * n, 0, 0, 0, 0, 0, 0, 0};
  put(header, sizeof header);
  for (uint32_t i = 0; i < n; ++i) {
    put(corners[i].data(), 12);
    const int16_t words[6] = {int16_t(2 * i), 2, 0, 0, 0, 0};
    put(words, sizeof words);
  }
  std::vector<float> lengths;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t s[396] = {};
    const int16_t ends[2] = {int16_t(i), int16_t((i + 1) % n)};
    std::memcpy(s, ends, 4);
    float curve[13];
    float length = 0;
    for (int k = 0; k < 3; ++k) {
      curve[k] = corners[i][size_t(k)];
      curve[3 + k] = corners[(i + 1) % n][size_t(k)];
      const float chord = curve[3 + k] - curve[k];
      curve[6 + k] = chord * leave;
      curve[9 + k] = chord * arrive;
      length += chord * chord;
    }
    curve[12] = std::sqrt(length);
    lengths.push_back(curve[12]);
    std::memcpy(s + 4, curve, sizeof curve);
    put(s, sizeof s);
  }
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t back = 0; back < 2; ++back) {
      uint8_t e[40] = {};
      const uint32_t segment = back ? (i + n - 1) % n : i;
      const int16_t words[6] = {
          int16_t(i), int16_t(back ? (i + n - 1) % n : (i + 1) % n), 0, 0, int16_t(segment), int16_t(back)};
      std::memcpy(e, words, 4);
      std::memcpy(e + 8, words + 4, 4);
      std::memcpy(e + 36, &lengths[segment], 4);  // the cost
      put(e, sizeof e);
    }
  return f;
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
  ResetRaceInfo();
}

}  // namespace track_fuzz
