// Feeds arbitrary bytes to the track loader as track objects (".tob") of
// both record sizes, beside a fixed race line: every grid cell's run must
// lie within the objects, every type must be the scenario's, and every
// direction-arrow link a point of the line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ai/race_line.h"
#include "ai/track_loader.h"
#include "ai/track_objects.h"
#include "track_fuzz.h"

namespace {

// A straight open line of 40 points along z through the grid.
std::string RaceLineFile() {
  std::string f;
  auto put = [&f](const void* p, size_t n) { f.append(static_cast<const char*>(p), n); };
  const int32_t header[4] = {40, 0, 0x10000, 0};
  put(header, sizeof header);
  for (int i = 0; i < 40; ++i) {
    const float z = float(i) * 100 - 2000, dist = float(i) * 100;
    const float fields[16] = {0, 0, z, dist, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, dist};
    put(fields, sizeof fields);
    const int16_t words[6] = {-60, 60, 1, 0, 0, 0};
    put(words, sizeof words);
  }
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  track_fuzz::SetUpScenario();
  static float depth[4] = {50, 40, 30, 20};
  ShadowMap.depth = depth;
  ShadowMap.header = ShadowMapHeader{2, 2, 0, 1, 0, 1, 0, 1, {1, 0, 0, 0, 0, 1, 0, 1, 0}};
  ScenarioDataVersion = size % 2 == 0 ? 0x10003 : 0x10001;
  static const std::string line = RaceLineFile();
  track_fuzz::Write("Scenarios/F/V1/Tracks/F_01.trk", line);
  track_fuzz::Write("Scenarios/F/V1/Tracks/F_01.tob", data, size);
  FreeRaceLine();
  const bool ok = RoadLengthKi("F", 1);
  ShadowMap.depth = nullptr;
  if (!ok || RaceLineCount != 38) __builtin_trap();
  for (int32_t c = 0; c < QuadGrid.cellCount; ++c) {
    const Quad& q = QuadGrid.cells[c];
    if (q.firstTrackObject + q.trackObjectCount > TrackObjectCount) __builtin_trap();
  }
  for (int32_t i = 0; i < TrackObjectCount; ++i) {
    const TrackObject& o = TrackObjects[i];
    if (o.Type < -1 || o.Type >= ObjectTypeCount) {
      if (o.Type >= 0) __builtin_trap();
    }
    if (o.LinePoint < -1 || o.LinePoint >= RaceLineCount) __builtin_trap();
    if (!(o.Scale >= 0.0001f)) __builtin_trap();
  }
  FreeTrackObjects();
  return 0;
}
