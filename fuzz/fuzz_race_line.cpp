// Feeds arbitrary bytes to the track loader as a race line (".trk"), in a
// race type with a course of gates: whatever loads must keep its sections,
// gates, corner marks, course and checkpoint table in range, and track
// positions anywhere near the line must stay on its points.
#include <cstddef>
#include <cstdint>

#include "ai/race_line.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "track_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  track_fuzz::SetUpScenario();
  static const int32_t kRaceTypes[4] = {0, 5, 9, 6};
  RaceType = kRaceTypes[size % 4];
  RaceInfo.PointToPoint = StartRaceInfo.PointToPoint = 1;
  FreeRaceLine();  // the same path again would keep the previous line
  track_fuzz::Write("Scenarios/F/V1/Tracks/F_01.trk", data, size);
  RoadLengthKi("F", 1);
  if (!RaceLine) {
    if (RaceLineCount != 0) __builtin_trap();
    return 0;
  }
  const int32_t n = RaceLineCount;
  if (n < 1) __builtin_trap();
  // Every kept section's gates name a kept section (a gate that two sections
  // share names the later one).
  for (int32_t s = 0; s < TrackSectionCount; ++s) {
    const TrackSection& section = TrackSections[s];
    if (section.FirstPoint > n + 1 || section.FirstGate + section.GateCount > SectionGateCount)
      __builtin_trap();
    for (int32_t g = section.FirstGate; g < section.FirstGate + section.GateCount; ++g)
      if (int32_t(SectionGates[g].GateFlags >> 20) >= TrackSectionCount) __builtin_trap();
  }
  for (int32_t i = 0; i < n; ++i) {
    const RaceLinePoint& p = RaceLine[i];
    if (p.CornerAhead < 0 || p.CornerAhead >= n || p.BendAhead < 0 || p.BendAhead >= n) __builtin_trap();
  }
  for (const CheckpointEntry& c : StartRaceInfo.Checkpoints)
    if (c.Point != 0xFFFF && c.Point > n) __builtin_trap();
  if (RaceStartPoint < 0 || RaceStartPoint > n) __builtin_trap();

  // Positions beside, above and far from the first points.
  TrackPos pos;
  const int32_t points = n < 24 ? n : 24;
  for (int32_t i = 0; i < points; ++i) {
    const float* at = RaceLine[(i * 37) % n].Pos;
    for (float side : {0.0f, 30.0f, -250.0f}) {
      UpdateTrackPos(pos, at[0] + side, at[1] + 1, at[2] - side);
      if (pos.Point < 0 || pos.Point >= n) __builtin_trap();
    }
  }
  DrawRaceLineMarkers(RaceStartPoint, true);
  DrawRaceLineMarkers(RaceFinishPoint, false);
  return 0;
}
