#include "ai/track_loader.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "ai/race_line.h"
#include "ai/waypoints.h"
#include "frame/debug_log.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"

bool TestCenterTrack = false;

namespace {

constexpr int32_t kCourseSpacing = 94;  // race-line points between two gates of a course
constexpr uint16_t kNoCheckpoint = 0xFFFF;  // an empty checkpoint slot (point -1)

// Start and finish of the race line: a loop starts at point 0; an open line
// starts at the first point 480 units along and ends at the last point at
// least 1000 units before its end.
void SetStartAndFinish() {
  if (RaceLineClosed) {
    RaceStartPoint = 0;
    RaceFinishPoint = -1;
    return;
  }
  RaceStartPoint = 0;
  for (int32_t i = 0; i <= RaceLineCount; ++i)
    if (RaceLine[i].Dist >= 480.0f) {
      RaceStartPoint = i;
      break;
    }
  RaceFinishPoint = RaceLineCount;
  for (int32_t i = RaceLineCount; i >= 0; --i)
    if (RaceLine[i].Dist <= RaceLineLength - 1000.0f) {
      RaceFinishPoint = i;
      break;
    }
}

void ClearCheckpoints() {
  for (CheckpointEntry& c : StartRaceInfo.Checkpoints) {
    c.Point = kNoCheckpoint;
    c.Value = 0;
  }
}

// A course entry at a race-line point: its position and frame, no model.
void SetCourseEntry(RouteWaypoint& e, int32_t point, int16_t linkWord) {
  const RaceLinePoint& p = RaceLine[point];
  std::memcpy(e.Pos, p.Pos, sizeof e.Pos);
  std::memcpy(e.Axes, p.Axes, sizeof e.Axes);
  e.WaypointModel = -1;
  e.ParamWord = 0;
  e.LinkWord = linkWord;
  e.Marker = -1;
  e.Active = 0;
  e.Anim = 0;
  e.PassTime = -1;
}

void LinkCourse() {
  for (int32_t k = 0; k + 1 < ActiveRouteCount; ++k) {
    ActiveRoute[k].HasNext = 1;
    std::memcpy(ActiveRoute[k].NextPos, ActiveRoute[k + 1].Pos, sizeof ActiveRoute[k].NextPos);
  }
  if (ActiveRouteCount > 0) ActiveRoute[ActiveRouteCount - 1].HasNext = 0;
}

// The course of a track-checkpoint race or rally: a gate every 94 points,
// the last one a point before the end (50 points before it on an open
// line), each also a checkpoint.
bool BuildRaceLineCourse(const char* trackPath) {
  const int32_t n = RaceLineCount - (RaceLineClosed ? 0 : 50);
  ClearCheckpoints();
  if (n <= 0) {
    DebugLog("Race line %s: too short for a course of gates\n", trackPath);
    return true;
  }
  const int32_t count = (n + kCourseSpacing - 1) / kCourseSpacing;
  ActiveRoute = new (std::nothrow) RouteWaypoint[size_t(count)]();
  if (!ActiveRoute) return false;
  ActiveRouteCount = count;
  RouteCountOffset = 1;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t point = k < count - 1 ? kCourseSpacing * k : n - 1;
    SetCourseEntry(ActiveRoute[k], point, k == 0 || k == count - 1 ? int16_t(-1) : int16_t(0));
    if (k < kCheckpointSlots) StartRaceInfo.Checkpoints[k].Point = uint16_t(point);
  }
  if (count > kCheckpointSlots)
    DebugLog("Race line %s: a course of %d gates; the checkpoint table holds the first %d\n", trackPath,
             count, kCheckpointSlots);
  LinkCourse();
  return true;
}

// A race from the start to the end of an open race line: a two-gate course
// shown in waypoint style 5.
bool BuildPointToPointCourse() {
  if (!RaceInfo.PointToPoint) return true;
  RaceInfo.PointToPoint = StartRaceInfo.PointToPoint = 0;
  if (ActiveRouteCount > 0 || !RaceLine || RaceLineClosed) return true;
  ActiveRoute = new (std::nothrow) RouteWaypoint[2]();
  if (!ActiveRoute) return false;
  ActiveRouteCount = 2;
  RouteCountOffset = 1;
  SetCourseEntry(ActiveRoute[0], 0, 0);
  SetCourseEntry(ActiveRoute[1], RaceLineCount, 0);
  LinkCourse();
  RaceInfo.WaypointObj = StartRaceInfo.WaypointObj = 5;
  RaceInfo.PointToPoint = StartRaceInfo.PointToPoint = 1;
  return true;
}

}  // namespace

bool RoadLengthKi(const char* scenarioName, int32_t track) {
  char path[260];
  FreeTrackObjects();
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
    if (!BuildWaypointRoute(track - 1, RaceInfo.WaypointObj)) return false;
    ClearCheckpoints();
    return BuildPointToPointCourse();
  }

  TestCenterTrack = strcasecmp(scenarioName, "testcenter") == 0 && (track == 1 || track == 17);
  std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\Tracks\\%s_%02d.trk", scenarioName, ScenarioVariant,
                scenarioName, track);
  if (RaceLine && std::strcmp(RaceLinePath, path) == 0) {
    AnalyseRaceLineCorners();  // the same line: only the arrows and corners anew
  } else {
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
    ComputeKiRadii();
    SmoothCornerRadii();
    SmoothKiRadii();
    SmoothKiRadii();
    AnalyseRaceLineCorners();
  }
  if ((RaceType == 5 || RaceType == 9) && !BuildRaceLineCourse(path)) return false;
  return BuildPointToPointCourse();
}
