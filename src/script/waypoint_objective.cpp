// The waypoint course objective. It builds the race's active route from a
// route of the scenario's waypoint file and leads the player through it.
// The player's car shows its progress to the HUD in the fields the
// checkpoints use: the waypoints passed in Race.LastGate, the request to
// stop in Rules.MustStop, the time left in Race.TimeLeft.
#include <algorithm>
#include <cmath>

#include "ai/waypoints.h"
#include "audio/mixer.h"
#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "frame/settings.h"
#include "race/race_markers.h"
#include "script/objective_kinds.h"
#include "script/script_events.h"
#include "state/car_record.h"
#include "state/race_info.h"

namespace {

constexpr int32_t kTextWait = 582;
// A waypoint is reached within this horizontal distance, from 5 units below
// it up to 100 (50 where the car has to stop) above it.
constexpr float kReach = 72.0f;
constexpr float kBelow = -5.0f;
constexpr float kAbove = 100.0f;
constexpr float kAboveTimed = 50.0f;
// A player this near the first waypoint at the start begins with the next.
constexpr float kStartNear = 10.0f;
constexpr float kStandingSpeed = 1.0f;

int32_t TimedWaypointMarker() {
  return RaceMarkerModels[kMarkerStop];
}
int32_t PlainWaypointMarker() {
  return RaceMarkerModels[kMarkerWaypoint];
}

void PlayWaypointSample(const RouteWaypoint& w) {
  const int32_t voice = PlaySample(WaypointSample, 0, 2);
  if (voice < 0) return;
  if (SoundEnable) SetVoicePosition(voice, w.Pos[0] * 0.1f, w.Pos[1] * 0.1f, w.Pos[2] * 0.1f);
  SetVoiceVolume(voice, EffectsVolume);
  SetVoiceRefDistance(voice, 60.0f);
}

}  // namespace

MissObj_WayPoint::MissObj_WayPoint(int32_t routeIndex, int32_t countLimit, float waitTime, float timeLimit,
                                   int32_t startIndex)
    : Route(routeIndex), WaitTimer(waitTime), WaitTime(waitTime), TimeLimit(timeLimit) {
  RaceInfo.WaypointObj = 5;
  if (!BuildWaypointRoute(routeIndex, 5) || ActiveRouteCount <= 0)
    DebugLog("Waypoint objective: route %d of the scenario has no waypoints\n", routeIndex + 1);
  if (countLimit != 0 && countLimit <= ActiveRouteCount) ActiveRouteCount = countLimit;
  const int32_t n = ActiveRouteCount;
  for (int32_t k = 0; k < n; ++k)
    ActiveRoute[k].Marker =
        int16_t(waitTime > 0.0f || k == n - 1 ? TimedWaypointMarker() : PlainWaypointMarker());
  if (n > 0) ActiveRoute[0].Active = 1, ActiveRoute[0].Anim = 1.0f;
  AutoStruct* p = ObjectivePlayerCar();
  if (p && timeLimit > 0.0f) p->Race.TimeLeft = timeLimit;
  if (p) p->Race.LastGate = 0;
  WaypointObjectiveMode = timeLimit > 0.0f ? 2 : 1;
  int32_t s = startIndex;
  if (n >= 2 && s == 0 && p) {
    const float* a = ActiveRoute[0].Pos;
    const float dx = p->Pos[0] - a[0], dy = p->Pos[1] - a[1], dz = p->Pos[2] - a[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kStartNear) s = 1;
  }
  s = std::max(std::min(s, n - 1), 0);
  if (s != 0) {
    ActiveRoute[0].Active = 0, ActiveRoute[0].Anim = 0.0f;
    ActiveRoute[s].Active = 1, ActiveRoute[s].Anim = 1.0f;
  }
  if (p) p->Race.LastGate = s - 1;
  Current = s;
  RouteCountOffset = s;
}

void MissObj_WayPoint::Start() {
  State = ReportedState = kObjectiveRunning;
}

void MissObj_WayPoint::Update(float dt) {
  AutoStruct* p = ObjectivePlayerCar();
  if (!p) return;
  p->Rules.MustStop = 0;
  if (State != kObjectiveRunning) return;
  if (TimeLimit > 0.0f && p->Race.TimeLeft <= 0.0f) {
    State = kObjectiveFailed;
    return;
  }
  Condition = 0;
  if (Current < 0 || Current >= ActiveRouteCount || !ActiveRoute) return;
  RouteWaypoint& w = ActiveRoute[Current];
  const float dx = w.Pos[0] - p->Pos[0], dz = w.Pos[2] - p->Pos[2];
  const float h = std::sqrt(dx * dx + dz * dz);
  const float rise = p->Pos[1] - w.Pos[1];
  const bool timed = WaitTime > 0.0f || Current == ActiveRouteCount - 1;
  if (h < kReach && rise > kBelow && rise < (timed ? kAboveTimed : kAbove)) Condition = 1;
  if (Condition == 0) {
    WaitTimer = WaitTime;
    return;
  }
  if (timed) {
    if (p->State.Speed > kStandingSpeed) {
      p->Rules.MustStop = 1;
      WaitTimer = WaitTime;
      return;
    }
    if (WaitTime > 0.0f) {
      WaitTimer -= dt;
      if (WaitTimer > 0.0f) return;
    }
  }
  PlayWaypointSample(w);
  FireOnWaypointDone(PlayerCarIndex, Current);
  // The script may have replaced this objective (and its route) in the event.
  if (CurrentObjective != this || Current >= ActiveRouteCount) return;
  ActiveRoute[Current].Active = 0;
  if (Current < ActiveRouteCount - 1) {
    ++Current;
    ActiveRoute[Current].Active = 1;
    WaitTimer = WaitTime;
  } else {
    ++Current;
    Succeed();
  }
  p->Race.LastGate = Current - 1;
  Condition = 0;
}

bool MissObj_WayPoint::GetTimerInfo(float* elapsed, float* limit, int32_t* textNumber) {
  const AutoStruct* p = ObjectivePlayerCar();
  if (!(WaitTime > 0.0f) || !(WaitTimer > 0.0f) || Condition != 1 || (p && p->Rules.MustStop)) return false;
  *elapsed = WaitTime - WaitTimer;
  *limit = WaitTime;
  *textNumber = kTextWait;
  return true;
}

bool MissObj_WayPoint::GetWaypointPos(float* position) {
  if (State != kObjectiveRunning || Condition != 0 || Current < 0 || Current >= ActiveRouteCount ||
      !ActiveRoute)
    return false;
  std::copy(ActiveRoute[Current].Pos, ActiveRoute[Current].Pos + 3, position);
  return true;
}

bool MissObj_WayPoint::GetNextWaypointPos(float* position) {
  if (State != kObjectiveRunning || Current < -1 || Current >= ActiveRouteCount - 1 || !ActiveRoute)
    return false;
  std::copy(ActiveRoute[Current + 1].Pos, ActiveRoute[Current + 1].Pos + 3, position);
  return true;
}

void MissObj_WayPoint::ReleaseRecords() {
  FreeActiveRoute();
  ActiveRouteIndex = -1;
  WaypointObjectiveMode = 0;
}
