// Every car's position on the road network, and the player's route
// guidance along the road network to the current goal.

#include <algorithm>
#include <cmath>

#include "ai/dyn_race_line.h"
#include "ai/ki_driver.h"
#include "ai/ki_road.h"
#include "ai/ki_road_detail.h"
#include "ai/waypoints.h"
#include "state/missions_cases.h"
#include "state/race_info.h"

using namespace ki_road;

int16_t GuidanceEdges[kGuidanceSlots];
int32_t GuidanceEdgeCount = 0;

namespace {

// How far to the side of the planned path a car may be and still take its
// road position from it.
constexpr float kPathSideReach = 1000.0f;

}  // namespace

void UpdateRoadPosition(AutoStruct* car) {
  CarAi& ai = car->Ai;
  RoadPos& at = ai.KiRoadPos;
  // 1.
  if (RoadNetwork.segmentCount <= 0) {
    at.segment = -1;  // no network, no position on it
    return;
  }
  if ((!car->Present && at.segment >= 0) || !ai.AiModule) return;
  if (!ValidSegment(at.segment)) at.segment = -1;
  DynRaceLine& planner = *ai.AiModule;

  // 2. A car no AI drives has no planned path.
  if (!(car->Flags & CF_Computer)) {
    ai.KiPathEdgeCount = 0;
    planner.mergedCount = 0;
  }
  // 3. The tracking prefers the planned edges at junctions.
  at.pathEdges = ai.KiPathEdges;
  at.pathEdgeCount = &ai.KiPathEdgeCount;

  // 4. On the planned path.
  if (planner.mergedCount >= 2) {
    PathProjection p;
    std::copy(car->Pos, car->Pos + 3, p.position);
    if (planner.ProjectOntoPath(p) && ValidSegment(p.segment) && std::isfinite(p.t)) {
      at.segment = p.segment;
      at.t = p.t;
      if (std::fabs(p.sideOffset) <= kPathSideReach) return;
    }
  }
  // 5. Else the network's own tracking along the way the car moves.
  Vec3 heading = CarVelocity(*car);
  float length = Length(heading);
  if (length < 1e-8f) length = 1;
  heading = heading * (1.0f / length);
  const float h[3] = {heading.x, heading.y, heading.z};
  UpdateRoadPos(at, car->Pos, h);
}

void UpdatePlayerRouteGuidance(AutoStruct* car) {
  CarAi& ai = car->Ai;
  // 1. The AI fields the guidance borrows.
  const uint8_t waypointCruise = ai.WaypointCruise, scripted = ai.KiScripted,
                lastWaypoint = ai.KiLastWaypoint;
  const int32_t mode = ai.KiMode, routePos = ai.KiRoutePos, target = ai.KiTarget, route = ai.KiRoute;
  const float stopTime = ai.WaypointStopTime;
  ai.KiScripted = 0;

  // 2. The goal: the active route, the selected map point's route, the
  // objective's target car.
  auto followRoute = [&](int32_t index, int32_t position) {
    ai.KiScripted = 1;
    ai.KiRoute = index;
    ai.KiRoutePos = position;
    ai.WaypointCruise = 0;
    ai.WaypointStopTime = 0;
    ai.KiTarget = -1;  // a route the tables do not hold leads nowhere
    AdvanceWaypoint(car);
    ai.KiMode = kKiModeWaypoints;
  };
  const MissionsCasesData* career = CurrentCareer;
  int32_t targetCar = -1;
  if (ActiveRouteCount > 0) {
    followRoute(ActiveRouteIndex, RaceInfo.FreeWaypoint ? car->Race.NextTarget : car->Race.LastGate + 1);
  } else if (career && career->SelectedMapPoint >= 0 &&
             size_t(career->SelectedMapPoint) < career->MapPoints.size()) {
    followRoute(career->MapPoints[size_t(career->SelectedMapPoint)].Route, 0);
  } else if (g_KiRoadHooks.objectiveTargetCar && g_KiRoadHooks.objectiveTargetCar(&targetCar) &&
             targetCar >= 0 && targetCar < CarCount && &CarArray[targetCar] != car) {
    ai.KiScripted = 1;
    ai.KiMode = kKiModeHunt;
    ai.KiTarget = targetCar;
  }

  // 3. and 4.
  if (ai.KiScripted && ai.AiModule) RefreshRoute(car);
  const int32_t n = std::clamp<int32_t>(ai.KiPathEdgeCount, 0, kGuidanceSlots);
  std::copy(ai.KiPathEdges, ai.KiPathEdges + n, GuidanceEdges);
  GuidanceEdgeCount = n;

  // 5.
  ai.WaypointCruise = waypointCruise;
  ai.KiScripted = scripted;
  ai.KiMode = mode;
  ai.WaypointStopTime = stopTime;
  ai.KiLastWaypoint = lastWaypoint;
  ai.KiRoutePos = routePos;
  ai.KiTarget = target;
  ai.KiRoute = route;
}
