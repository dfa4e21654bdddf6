#include "ai/track_loader.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ai/race_line.h"
#include "ai/waypoints.h"
#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/math3d.h"
#include "frame/sort.h"
#include "state/race_info.h"
#include "state/scenario_records.h"

int32_t RaceStartPoint = -1;
int32_t RaceFinishPoint = -1;
bool TestCenterTrack = false;

namespace {

constexpr uint32_t kTobHeaderSize = 16;

// Cell key of a position; positions outside the grid count to its edge.
int32_t CellKey(float x, float z) {
  const int32_t w = QuadGrid.width, h = QuadGrid.height;
  const int32_t col = std::clamp(int32_t(std::floor(x / kQuadCellSize)) + w / 2, 0, w - 1);
  const int32_t row = std::clamp(int32_t(std::floor(z / kQuadCellSize)) + h / 2, 0, h - 1);
  return row * w + col;
}

// The track objects of the ".tob" file, binned by terrain cell. A missing or
// damaged file loads none; that is no error.
void LoadTrackObjects(const char* path) {
  GameFile* f = OpenGameFile(path);
  if (!f) return;
  uint8_t header[kTobHeaderSize];
  const ByteReader h(header);
  const uint32_t recordSize = ScenarioDataVersion < 0x10002 ? 112 : 124;
  int32_t n = 0;
  if (ReadGameFile(f, header, kTobHeaderSize) == kTobHeaderSize) n = h.S32(0);
  // Cells name their run with 16-bit fields.
  if (n <= 0 || n > 65535 || uint64_t(n) * recordSize > f->left || QuadGrid.cellCount <= 0) {
    if (n != 0) DebugLog("Track objects %s: %d records the file or the grid cannot hold; none\n", path, n);
    CloseGameFile(f);
    return;
  }
  std::vector<uint8_t> records(size_t(n) * recordSize);
  TrackObjects = new (std::nothrow) TrackObject[size_t(n)]();
  if (!TrackObjects || ReadGameFile(f, records.data(), uint32_t(records.size())) != records.size()) {
    delete[] TrackObjects;
    TrackObjects = nullptr;
    CloseGameFile(f);
    return;
  }
  CloseGameFile(f);
  std::vector<SortPair> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const ByteReader r(records.data() + size_t(i) * recordSize, recordSize);
    order[size_t(i)] = SortPair{CellKey(r.F32(36), r.F32(44)), i};
  }
  HeapSortPairs(order.data(), n);
  int32_t badTypes = 0;
  for (int32_t k = 0; k < n; ++k) {
    const ByteReader r(records.data() + size_t(order[size_t(k)].value) * recordSize, recordSize);
    TrackObject& o = TrackObjects[k];
    o.objectType = r.S16(32);
    if (o.objectType >= ObjectTypeCount) {
      ++badTypes;
      o.objectType = -1;
    }
    o.leafVariant = r.S16(34);
    o.linkWord = -1;
    r.Floats(&o.position.x, 36, 3);
    r.Floats(o.rotation.m, 48, 9);
    if (recordSize == 112) {
      const float rotation[3] = {0, -r.F32(84), 0};
      QuatFromRotationVector(rotation, &o.orientation.x);
    } else {
      r.Floats(&o.orientation.x, 84, 4);
    }
    const uint32_t tail = recordSize == 112 ? 92 : 104;
    o.raceLinePoint = -1;
    o.shadow = r.S16(tail);
    o.hidden = 0;
    o.inUse = 0;
    o.objectWord = r.U32(tail + 4);
    o.scale = r.F32(tail + 8);
    if (o.scale < 0.0001f) o.scale = 1;
    o.boxMin = o.boxMax = Vec3{0, 0, 0};
  }
  if (badTypes > 0)
    DebugLog("Track objects %s: %d objects of an unknown object type; they have none\n", path, badTypes);
  TrackObjectCount = n;
  for (int32_t k = 0; k < n;) {
    int32_t end = k;
    while (end < n && order[size_t(end)].key == order[size_t(k)].key) ++end;
    Quad& q = QuadGrid.cells[order[size_t(k)].key];
    q.firstTrackObject = uint16_t(k);
    q.trackObjectCount = uint16_t(end - k);
    k = end;
  }
}

// Start and finish of the race line: a loop starts at point 0; an open line
// starts at the first point 480 units along and ends at the last point at
// least 1000 units before its end.
void SetStartAndFinish() {
  if (RaceLineClosed) {
    RaceStartPoint = 0;
    RaceFinishPoint = -1;
    return;
  }
  RaceStartPoint = -1;
  for (int32_t i = 0; i <= RaceLineCount && RaceStartPoint < 0; ++i)
    if (RaceLine[i].Dist >= 480.0f) RaceStartPoint = i;
  RaceFinishPoint = -1;
  for (int32_t i = RaceLineCount; i >= 0 && RaceFinishPoint < 0; --i)
    if (RaceLine[i].Dist <= RaceLineLength - 1000.0f) RaceFinishPoint = i;
}

}  // namespace

void FreeTrackObjects() {
  delete[] TrackObjects;
  TrackObjects = nullptr;
  TrackObjectCount = 0;
  for (int32_t i = 0; i < QuadGrid.cellCount; ++i)
    QuadGrid.cells[i].firstTrackObject = QuadGrid.cells[i].trackObjectCount = 0;
}

bool RoadLengthKi(const char* scenarioName, int32_t track) {
  FreeTrackObjects();
  char path[260];
  if (RaceType != 3 && RaceType != 6 && RaceType != 20) {
    std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\Tracks\\%s_%02d.tob", scenarioName, ScenarioVariant,
                  scenarioName, track);
    LoadTrackObjects(path);
  }
  FreeActiveRoute();
  if (RaceType == 20) {
    FreeRaceLine();
    return track - 1 >= 0 && track - 1 < WaypointTables.routeCount &&
           WaypointTables.routes[track - 1].WaypointCount >= 1;
  }
  if (RaceType == 3 || RaceType == 4) {
    FreeRaceLine();
    return BuildWaypointRoute(track - 1, 0);
  }
  TestCenterTrack = strcasecmp(scenarioName, "testcenter") == 0 && (track == 1 || track == 17);
  std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\Tracks\\%s_%02d.trk", scenarioName, ScenarioVariant,
                scenarioName, track);
  if (!(RaceLine && std::strcmp(RaceLinePath, path) == 0)) {
    switch (LoadRaceLineFile(path)) {
      case RaceLineLoad::kFailed:
        return false;
      case RaceLineLoad::kMissing:
        if (!MakeSubstituteRaceLine()) return false;
        if (std::snprintf(RaceLinePath, sizeof RaceLinePath, "%s", path) >= int(sizeof RaceLinePath))
          RaceLinePath[0] = 0;  // too long to remember: read again next time
        break;
      case RaceLineLoad::kLoaded:
        DebugLog("RoadLengthKi: %.1f\nRoadLength: %.1f\nRoadSize: %i\n", double(RaceLineKiLength),
                 double(RaceLineLength), RaceLineCount);
        break;
    }
    SetStartAndFinish();
  }
  return true;
}
