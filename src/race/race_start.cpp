/*
 * Puts the shared race globals and every car back to starting condition. ResetRaceStart copies the
 * stored race info first, derives the rule switches and start speed from it, then fills the
 * per-car values and calls PlaceStartGrid near its end. PlaceStartGrid depends on all of that: it
 * sends cars with a start slot to fixed places, sorts the others by grid position and moves a
 * cursor along the race line, which PlaceAtDistance turns into a pose. Only when the cars stand
 * are their reset points, progress, AI modes and drone ties worked out.
 */
#include "race/race_start.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/dyn_race_line.h"
#include "ai/ki_driver.h"
#include "ai/ki_road.h"
#include "ai/race_line.h"
#include "ai/track_loader.h"
#include "ai/waypoints.h"
#include "cars/car_body_state.h"
#include "cars/car_place.h"
#include "cars/car_record.h"
#include "cars/damage_tunables.h"
#include "cars/trailers.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "frame/sort.h"
#include "hud/race_hud.h"
#include "race/car_resets.h"
#include "race/race_hooks.h"
#include "race/race_rules.h"
#include "race/race_rules_start.h"
#include "race/start_flight.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "traffic/race_traffic.h"
#include "world/shadow_queries.h"

bool RollingStart() {
  return RaceInfo.FlyingStart || RaceInfo.FlyingStartWaypoints;
}

namespace {

constexpr int kAiIdle = 7;

// A place on the race line at a distance along it.
struct LinePlace {
  float Pos[3];
  const float* Axes;          // columns right, up, forward
  float LeftEdge, RightEdge;  // distances to the course edges
  int32_t Point;
  bool Wrapped;  // a closed line was passed at its end
};

// Finds the line segment that holds distance d and interpolates the position on it; axes and edges
// come from the segment's first point. RaceLine must hold RaceLineCount + 1 points, because the
// last segment ends at RaceLine[n]. A distance that is not finite counts as 0.
LinePlace PlaceAtDistance(float d) {
  LinePlace p{};
  p.Wrapped = false;
  const int32_t n = RaceLineCount;
  const float length = RaceLineLength > 0.0f ? RaceLineLength : RaceLine[n].Dist;
  if (!std::isfinite(d)) d = 0.0f;
  if (RaceLineClosed && length > 0.0f) {
    // Round the course as often as it takes; a distance far larger than the
    // course (a long rolling start on a short line) wraps in one go.
    p.Wrapped = d >= length;
    // The remainder keeps the sign of d, so a place behind the line gets one length added: on a
    // course of 1000, -120 becomes 880. Wrapped stays false then, as it marks only distances past
    // the end.
    d = std::fmod(d, length);
    if (d < 0.0f) d += length;
    // Adding the length to a tiny negative remainder can round up to the length itself, which is
    // the same place as 0.
    if (!(d < length)) d = 0.0f;
  } else {
    // An open line has nothing beyond its ends, so a distance outside it lands on the nearer end.
    d = std::clamp(d, 0.0f, length);
  }
  int32_t i = 0;
  while (i + 1 < n && RaceLine[i + 1].Dist <= d) ++i;
  const RaceLinePoint &a = RaceLine[i], &b = RaceLine[i + 1];
  const float span = b.Dist - a.Dist;
  // Two points at the same distance leave no span to divide by; the place is then the first of
  // them.
  const float t = span > 0.0f ? std::clamp((d - a.Dist) / span, 0.0f, 1.0f) : 0.0f;
  for (int k = 0; k < 3; ++k) p.Pos[k] = a.Pos[k] + (b.Pos[k] - a.Pos[k]) * t;
  p.Axes = a.Axes;
  // The limits are in tenths of a world unit and may carry a sign; the edges are plain distances,
  // so a limit of -350 gives 35.
  p.LeftEdge = std::fabs(float(a.LeftLimit)) * 0.1f;
  p.RightEdge = std::fabs(float(a.RightLimit)) * 0.1f;
  p.Point = i;
  return p;
}

// How far the car's origin lies behind its front: placing it so puts its
// front at the grid line.
float FrontOffset(const AutoStruct& car) {
  return -car.Handling.LocalBox[5];
}

// The height of the car's origin over the ground while its wheels hang at
// full extension and just touch it.
float GroundOffset(const AutoStruct& car) {
  const CarHandling& h = car.Handling;
  // Example: a mount at -3, a travel minimum of -1 and a tyre radius of 3 put the tyre's lowest
  // point at -7, so the origin goes 7 above the ground.
  return -(h.WheelMountV[1] + h.TravelMin - h.TyreRadiusV);
}

float CarLength(const AutoStruct& car) {
  return car.Handling.LocalBox[5] - car.Handling.LocalBox[2];
}

// Starts at the line point and moves along its axes: sideways by lateral (positive is right), up
// by the ground offset, and back by the car's front, since FrontOffset is negative for a box that
// reaches forward of the origin.
void PlaceOnLine(AutoStruct* car, const LinePlace& at, float lateral) {
  const float* a = at.Axes;
  const float front = FrontOffset(*car), ground = GroundOffset(*car);
  float p[3];
  for (int r = 0; r < 3; ++r)
    p[r] = at.Pos[r] + lateral * a[r * 3] + ground * a[r * 3 + 1] + front * a[r * 3 + 2];
  PlaceCarAt(car, p[0], p[1], p[2], a, at.Point);
}

// A placement with the axes of a 3 x 3 matrix (columns right, up, forward).
void PlaceAt(AutoStruct* car, const float* pos, const float* axes, float forward) {
  // Adds no ground offset, so the caller's position counts as the height of the car's origin.
  float p[3];
  for (int r = 0; r < 3; ++r) p[r] = pos[r] + forward * axes[r * 3 + 2];
  PlaceCarAt(car, p[0], p[1], p[2], axes, 0);
}

// Call it after the car is placed: the speed is set with the rotation the car holds at that
// moment.
void StartRolling(AutoStruct* car) {
  SetCarRollingSpeed(car, car->Rot, StartSpeed);
  car->Race.RollingStart = 1;
  car->Ai.KiStartRoll = 1;  // the AI corrects the speed on its first step
}

// Leaving out the target writes -1, so a change of mode does not keep the car's previous target.
void SetAiMode(AutoStruct* car, int32_t mode, int32_t target = -1) {
  car->Ai.KiState = mode;
  car->Ai.KiTargetCar = target;
}

}  // namespace

float GridSpacing(float longestCar) {
  // Neighbours in the grid stand on alternate sides, so two cars on the same side are two spacings
  // apart: the longest length plus 40. A longest car of 45 gives a spacing of 42.5.
  return std::max((longestCar + 40.0f) * 0.5f, 4.0f);
}

float GridLateralOffset(float edge) {
  // An edge at 80 gives 40, one at 40 gives the minimum of 25, and one at 15 gives 15, because the
  // outer min keeps the car on the course.
  return std::min(std::max(edge * 0.5f, 25.0f), edge);
}

// The order matters: the copy of the race info overwrites whatever the last run changed in it,
// such as renumbered grid positions, and later steps read the player index, race type and start
// speed set on the way.
void ResetRaceStart() {
  // 1. The race info as the front end handed it over.
  RaceInfo = StartRaceInfo;
  for (int g = 0; g < kGoalCount; ++g) {
    RaceInfo.GoalMet[g] = 1;
    RaceInfo.GoalReported[g] = 0;
    RaceInfo.GoalStats[g] = 0;
  }
  // The failure message of the mission goals waits to be shown once.
  RaceInfo.GoalMessagePending = 1;
  RaceEventFlags = 0;

  // 2. and 3.
  PlayerCarIndex = RaceInfo.PlayerCar;
  RaceType = RaceInfo.RaceMode;
  RaceInfo.PlayerControlEnabled = 1;
  RaceInfo.DestroyMode = RaceType == 13;
  RaceInfo.HitCountMode = RaceType == 14;
  RaceInfo.ObjectiveTarget = 1;
  RaceInfo.HitCountTarget = 1;
  RaceInfo.DestroyDamageFactor = 5.0f;
  if (g_RaceHooks.resetCareerForRaceStart) g_RaceHooks.resetCareerForRaceStart(RaceInfo.CareerMission != 0);

  // 4. Routes: the player's start location, the routes the entries name.
  const int32_t routeCount = WaypointTables.routeCount;
  const bool gates = ActiveRoute && ActiveRouteCount > 0;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    RaceInfoEntry& e = RaceInfo.Entries[i];
    // StartSlot changes its meaning here: it comes in as a route number and leaves as the index of
    // a waypoint to start on, or -1 for a place on the grid.
    const int32_t named = e.StartSlot;
    e.StartSlot = -1;
    car.Ai.KiRoute = -1;
    car.Ai.KiRoutePos = 0;
    car.Ai.WaypointStopTime = 4.0f;
    car.Ai.RouteValue = 0.0f;
    int32_t route = -1;
    if (i == PlayerCarIndex) {
      // StartColumn counts from 1, so column 3 is route 2. It applies only without a race line.
      if (!RaceLineLoaded() && RaceInfo.StartColumn >= 1 && RaceInfo.StartColumn <= routeCount)
        route = RaceInfo.StartColumn - 1;
    } else if (named >= 0 && named < routeCount) {
      route = named;
    }
    if (route >= 0) {
      car.Ai.KiRoute = route;
      car.Ai.KiRoutePos = 1;
      // With checkpoint gates the car keeps its route but no start slot, so PlaceStartGrid puts it
      // in the grid list.
      if (!gates) e.StartSlot = int16_t(WaypointTables.routes[route].FirstWaypoint);
    }
    AdvanceWaypoint(&car);
  }

  // 5. and 6. The rule switches of the race type.
  RaceStartSwitchesRecord& sw = RaceStartSwitches;
  sw = RaceStartSwitchesRecord{};
  sw.TestCentre = strcasecmp(ScenarioName, "testcenter") == 0 &&
                  (RaceInfo.TrackNumber == 1 || RaceInfo.TrackNumber == 17);
  sw.TestCentreTrack17 = sw.TestCentre && RaceInfo.TrackNumber == 17;
  AllPlayersOut = 0;
  // The strength is a percentage of at least 40: a setting of 25 becomes 0.4, one of 85 becomes
  // 0.85.
  const int32_t strength = std::max(RaceInfo.OppStrength2, 40);
  DebugLog("Using Default-GegPerf %i%%\n", strength);
  RaceStrength = BaseStrength = float(strength) * 0.01f;
  sw.AiTopSpeed = RaceInfo.OpponentTopSpeed > 0.0f ? RaceInfo.OpponentTopSpeed : 1000.0f;
  // The factor turns km/h into m/s, and the 1 m/s on top starts the car above the limit: 100 km/h
  // gives about 28.8. With no minimum speed the start speed is 0 and the cars stand.
  if (RaceType == 17)
    StartSpeed = MinimumSpeedKmh() > 0 ? float(MinimumSpeedKmh()) * 0.2777778f + 1.0f : 0.0f;
  else
    StartSpeed = 27.8f;
  // Seven seconds of travel at ten world units per metre: 27.8 m/s gives 1946 units.
  StartRollDistance = 70.0f * StartSpeed;
  if (EngineLink.DataSet)
    sw.BestLap = float(EngineLink.DataSet->GetCellAt(13, 17, RaceInfo.TrackNumber).ToInt()) * 0.1f;
  sw.BestLapHolder = -1;
  sw.TimeRace = RaceType == 4 || RaceType == 5;
  sw.CheckpointRace = RaceType == 3 || RaceType == 4;
  sw.RaceMarkers = !sw.TestCentre &&
                   !(RaceType == 3 || RaceType == 4 || RaceType == 6 || RaceType == 11 || RaceType == 12);
  sw.ContactCount = RaceInfo.GoalEnabled[8] || sw.TestCentre;
  sw.StyleScoring = RaceInfo.RuleBytes[0];
  sw.ClumsySecondImpact = RaceInfo.RuleBytes[1];

  // 7. Every car's race values.
  RacingCarCount = CarCount;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    car.Race.Seen = 0;
    car.Wrecked = 0;
    car.Present = 1;
    car.Racing = 1;
    car.Race.DoneMarker = 0;
    car.Race.WreckKind = 0;
    car.Race.WreckDelay = 0.0f;
    car.Effects.ExplosionStep = kExplosionNone;
    car.Effects.ExplosionTimer = 0.0f;
    car.NitroAllowed = 0;
    // Only normal cars get the start hold. Invisible ones are neither present nor racing, and the
    // remaining modes leave a visible car that does not race.
    switch (RaceInfo.Entries[i].DriveMode) {
      case kDriveNormal:
        car.Flags |= CF_StartHold;
        break;
      case kDriveInvisible:
        car.Present = 0;
        car.Racing = 0;
        break;
      default:
        car.Racing = 0;
        break;
    }
    car.Drive.Gear = 0;
    car.Ai.GegPerf = car.Ai.KiPerf = RaceStrength;
    // Sum and time start as if ten seconds had passed at the base strength, so their quotient is
    // its square: 0.8 gives 6.4 over 10, or 0.64.
    car.Ai.KiStrengthTime = 10.0f;
    car.Ai.KiStrengthSquareSum = BaseStrength * BaseStrength * 10.0f;
    car.Contacts.TimeSinceHumanContact = 10.0f;
    car.Ai.MaxSpeed = sw.AiTopSpeed;
  }
  // Has to follow the loop above, because it reads each car's Racing flag.
  ResetStartCountdowns();
  ResetCheckpointGateColours();
  ResetCarResets();

  // 8. and 9.
  ResetRaceDisplay();
  ViewedCarIndex = PlayerCarIndex;
  Views[0].WatchedCar = PlayerCarIndex;
  RaceClock = 0.0f;
  RaceStateTimer = RaceTotalTime = 0.0f;
  // Negative means that no wait is set, and the after-race state then uses its own times.
  AfterRaceWait = -1.0f;
  RaceState = 0;
  RaceRunning = RaceWinnerFlag = WonByRule = LeadLost = HandoverDone = StartDelayApplied = 0;
  CountdownStarted = 0;
  HandoverTimer = -1.0f;
  sw.TrafficStartTime = 2.0f;
  TrafficSpawningOn = 0;
  RewindDelay = 0.0f;
  RewindNow = 0;
  TimeSinceRewind = 0.0f;

  // 10. Checkpoint gates.
  if (gates) {
    if (!RaceInfo.FreeWaypoint) {
      for (int32_t g = 0; g < ActiveRouteCount; ++g) {
        ActiveRoute[g].Active = 0;
        ActiveRoute[g].Anim = 0.0f;
        ActiveRoute[g].PassTime = -1.0f;
      }
      // Matches the cars' start values with this option: gate 0 counts as the last one passed and
      // gate 1 is the next target.
      if (RaceInfo.StopAtFinish && ActiveRouteCount >= 2) {
        ActiveRoute[1].Active = 1;
        ActiveRoute[1].Anim = 1.0f;
      }
    } else {
      for (int32_t g = 0; g < ActiveRouteCount; ++g) {
        // All gates between the first and the last are open at once: of five gates, 1, 2 and 3 are
        // active.
        const bool on = g >= 1 && g <= ActiveRouteCount - 2;
        ActiveRoute[g].Active = on;
        ActiveRoute[g].Anim = on ? 1.0f : 0.0f;
      }
    }
  }

  // 11. to 13.
  ResetTrafficCarVoices();
  // Must come before the rubber-band test below, which reads the player's StartPos after the grid
  // has renumbered it.
  PlaceStartGrid();
  const int32_t player = std::clamp(PlayerCarIndex, 0, kRaceCarSlots - 1);
  RubberBandWait =
      RaceInfo.LeadMeter > 0 && int32_t(RaceInfo.Entries[player].StartPos) > RaceInfo.LeadPosition;
}

void PlaceStartGrid() {
  // 1.
  LoadDamageTunables();

  // 2. Fixed slots now; the other cars join the grid list.
  SortPair grid[kCarSlots];
  int gridCount = 0;
  float longest = 0.0f;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    RaceInfoEntry& e = RaceInfo.Entries[i];
    for (PhysWheel& w : car.Wheels) {
      w.worldOrientation = IdentityQuat();
      w.onGround = 0;
    }
    car.Ai.KiScripted = 0;
    // A slot of 0 or more takes the car out of the grid: it is placed here, does not count for the
    // spacing and is skipped by the grid loop.
    const int32_t slot = e.StartSlot;
    const bool player = i == PlayerCarIndex;
    if (slot >= 0) {
      if (player && RaceInfo.HasStartPlacement) {
        PlaceCarAt(&car, RaceInfo.StartPlacement[0], RaceInfo.StartPlacement[1], RaceInfo.StartPlacement[2],
                   RaceInfo.StartPlacement + 3, 0);
      } else if (slot < WaypointTables.waypointCount) {
        const Waypoint& w = WaypointTables.waypoints[slot];
        float axes[9];
        // Waypoints store their axes transposed, while PlaceAt wants right, up and forward as
        // columns.
        TransposeMatrix3(w.AxesT, axes);
        PlaceAt(&car, w.Pos, axes, FrontOffset(car));
      } else {
        DebugLog("StartGrid: car %d: start slot %d is no waypoint, placed at the origin\n", i, slot);
        const float origin[3] = {0, 0, 0};
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        PlaceAt(&car, origin, identity, 0.0f);
      }
      car.Ai.KiState = kAiIdle;
      car.Race.OnRaceLine = 0;
      // Of the cars on fixed slots only the player's races; the others become idle.
      car.Racing = player;
      if (RaceInfo.FlyingStartWaypoints && player) StartRolling(&car);
      continue;
    }
    // The grid position is the sort key and the car index the value carried along.
    grid[gridCount++] = SortPair{int32_t(e.StartPos), i};
    float length = CarLength(car);
    // A car with a trailer counts from its front to the trailer's end. With a front of 22, a hitch
    // at -2 (times 10) and a trailer of 80, the length is 22 - (-20 - 80) = 122.
    const int32_t t = car.Identity.TrailerIndex;
    if (t >= 0 && t < kTrailerSlots && TrailerArray[t].Type >= 0)
      length = car.Handling.LocalBox[5] -
               (car.Identity.HitchPoint[2] * 10.0f - TrailerTypeArray[TrailerArray[t].Type].Length);
    longest = std::max(longest, length);
  }

  // 3. and 4.
  InsertionSortPairs(gridCount, grid);
  const float spacing = GridSpacing(longest);

  // 5. The race line's start and finish points.
  const bool line = RaceLineLoaded();
  const bool rolling = RollingStart();
  // A lead in metres and staggered rows exclude each other; the lead wins.
  if (RaceInfo.LeadMeter) RaceInfo.StaggerRows = 0;
  RaceStartPoint = RaceFinishPoint = -1;
  if (line) {
    const int32_t n = RaceLineCount;
    if (RaceLineClosed) {
      RaceStartPoint = 0;
    } else {
      // On an open line the start point must lie beyond the whole grid, the gap of 120 and the
      // rolling distance. Eight cars at 42.5 without a roll need 460; a line that is too short
      // uses point n - 1.
      const float d = float(CarCount) * spacing + 120.0f + (rolling ? StartRollDistance : 0.0f);
      RaceStartPoint = n - 1;
      for (int32_t i = 0; i < n; ++i)
        if (RaceLine[i].Dist >= d) {
          RaceStartPoint = i;
          break;
        }
    }
    if (RaceType == 5) {
      RaceFinishPoint = (std::max(ActiveRouteCount, 1) - 1) * 94;
    } else if (RaceType == 17 || RaceInfo.StopAtFinish) {
      RaceFinishPoint = n;
    } else {
      RaceFinishPoint = 0;
      // Searches back from the end for the last point at least 1500 units before it: on a line of
      // 20000 that is the last one at or below 18500. A shorter line keeps point 0.
      for (int32_t i = n; i >= 0; --i)
        if (RaceLine[i].Dist <= RaceLineLength - 1500.0f) {
          RaceFinishPoint = i;
          break;
        }
    }
  }

  // 6. The grid's reference.
  const bool mission = RaceInfo.Mission != 0;
  float reference = 0.0f, firstGap = 120.0f;
  bool reverse = false;
  if (line) {
    const float length = RaceLineLength;
    // Measured back from the end of the line, so on a closed course the cars approach the start
    // line: length 20000 with a roll of 1946 gives 18054.
    if ((mission && RaceInfo.LeadMeter > 0) || (rolling && RaceLineClosed)) {
      reference = length - (float(RaceInfo.LeadMeter) * 10.0f + (rolling ? StartRollDistance : 0.0f));
    } else if (!RaceLineClosed && !rolling) {
      // A standing start on an open line has no room behind distance 0, so the grid is built
      // forward from there, last car first.
      reference = 0.0f;
      firstGap = 0.0f;
      reverse = true;
    } else {
      reference = RaceLine[std::max(RaceStartPoint, 0)].Dist;
    }
    const LinePlace ref = PlaceAtDistance(reference);
    TrackPos tracked;
    tracked.Point = ref.Point;
    UpdateTrackPos(tracked, ref.Pos[0], ref.Pos[1], ref.Pos[2]);
  }

  // 7. The grid cars.
  const bool staggered = mission && RaceInfo.StaggerRows > 0;
  int32_t beyondLine = -1;
  float cursor = reference;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < gridCount; ++k) {
    // In reverse order the cursor climbs and the leader ends up farthest along: three cars at
    // spacing 42.5 stand at 85, 42.5 and 0.
    const int32_t index = grid[reverse ? gridCount - 1 - k : k].value;
    const int rank = reverse ? gridCount - 1 - k : k;  // its place in the grid order
    AutoStruct& car = CarArray[index];
    // Renumbers the positions without gaps, so 2, 5 and 9 become 1, 2 and 3. The AI modes and the
    // start countdown rely on the first car having position 1.
    RaceInfo.Entries[index].StartPos = uint16_t(rank + 1);
    car.Race.Position = rank + 1;
    car.Race.OnRaceLine = 0;
    const float gap = k == 0 ? firstGap : spacing;
    // Staggered rows form two groups: the first car stands ahead of the reference with the next
    // ones behind it, and the car at index LeadPosition starts the second group on the reference
    // itself.
    if (staggered && k == 0) {
      cursor = reference + RaceInfo.StaggerRowDistance * 10.0f;
    } else if (staggered && k == RaceInfo.LeadPosition) {
      cursor = reference;
    } else {
      cursor += reverse ? gap : -gap;
    }
    // In these types every grid car gets the same pose, at gate 0 or the start pose; the cursor
    // has no effect.
    if (RaceType == 3 || RaceType == 4) {
      if (ActiveRoute && ActiveRouteCount > 0) {
        PlaceAt(&car, ActiveRoute[0].Pos, ActiveRoute[0].Axes, FrontOffset(car));
      } else {
        const float* p = StartPose.Pos;
        PlaceAt(&car, p, StartPose.Axes, FrontOffset(car));
      }
    } else if (line) {
      const LinePlace at = PlaceAtDistance(cursor);
      // The front group can reach past the end of a closed line. Its first car is remembered,
      // because it starts with the line already crossed.
      if (staggered && k == 0 && at.Wrapped) beyondLine = index;
      float lateral = 0.0f;
      // A lone car stays on the line itself; otherwise even ranks stand to the right and odd ranks
      // to the left.
      if (gridCount >= 2)
        lateral = (rank & 1) ? -GridLateralOffset(at.LeftEdge) : GridLateralOffset(at.RightEdge);
      PlaceOnLine(&car, at, lateral);
      car.Race.OnRaceLine = 1;
    } else {
      // No race line: the default rotation at the reference, moved back by the gaps.
      const float at[3] = {StartPose.Pos[0], StartPose.Pos[1] + GroundOffset(car), StartPose.Pos[2] + cursor};
      PlaceAt(&car, at, identity, FrontOffset(car));
    }
    if (rolling && car.Racing) StartRolling(&car);
  }

  // 8. Every car's start values.
  const float nitro = RaceInfo.NitroAmount;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    CarRace& r = car.Race;
    // Writes the placement to the body and reads it back before position and rotation are stored
    // below as the car's first reset point.
    PushCarStateToBody(&car.Body);
    PullCarStateFromBody(&car.Body);
    car.Body.triggerFlag = 0;  // the start grid's cars collide again
    std::copy(car.Pos, car.Pos + 3, r.Reset.Pos);
    std::copy(car.Rot, car.Rot + 9, r.Reset.Rot);
    r.Reset.Timer = r.Reset.Param = 0.0f;
    r.Reset.TrackPoint = r.Reset.RoadSegment = -1;
    r.Reset.Present = 1;
    car.Script = CarScriptFlags{};
    r.PendingStore = 0;
    car.PrevTrack = car.Track;
    car.Ai.KiRoadPos = RoadPos{};
    if (car.Ai.AiModule) car.Ai.AiModule->Reset();
    r.LastGate = RaceInfo.StopAtFinish ? 0 : -1;
    r.NextTarget = r.LastGate + 1;
    r.GateSide = 1;
    r.LapCounter = 0;
    r.Lap = RaceType == 5 ? 1 : 0;
    r.SkipNextLapTime = 0;
    // This car already stands past the line, so it begins in lap 1, and its next lap time is
    // skipped because that lap was not driven in full.
    if (i == beyondLine) {
      r.LapCounter = r.Lap = 1;
      r.SkipNextLapTime = 1;
    }
    // Needs the lap values set just above, since progress on a closed course includes the laps
    // begun.
    r.Reset.Progress = CourseProgress(car);  // where the grid stands on the course
    car.Flags &= ~(CF_Finished | CF_Out);
    // The race-over state of the run before (a car that had finished, or was
    // waiting to be put back when the race was left or restarted) would end
    // the new race at once through the finish sequence.
    r.Outcome = 0;
    r.CatchTimer = r.LeadTimer = 0.0f;
    r.RaceTime = r.DrivingTime = 0.0f;
    r.AirCount = 0;
    r.Damage = 0.0f;
    for (float& t : r.ImpactTimers) t = 10.0f;
    // The limit is in tenths of a second, so 900 gives 90 s; the two time races begin at 0.
    r.TimeLeft = (RaceType == 4 || RaceType == 5) ? 0.0f : float(RaceInfo.Goal3Limit) * 0.1f;
    r.NitroAmount = nitro;
    ResetCarRaceRules(&car);
    CarAi& ai = car.Ai;
    ai.NitroBurn = ai.NitroCooldown = ai.NitroMinBurn = ai.NitroDelay = 0.0f;
    ai.NitroShots = 0;
    ai.NitroMaxShots = 15;
    // Shifts each car's siren a little so that they do not flash in step: car 3 starts at about
    // 0.929.
    if (car.Models.HasSirenLamps) car.Models.SirenPhase = 1.0f - 0.0237f * float(i);
  }

  // 9. The AI's race mode by race type.
  const int32_t first = gridCount > 0 ? grid[0].value : 0;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    // Without the hold, the release at the start passes these cars by and leaves their gear alone.
    if (!car.Racing) {
      SetAiMode(&car, kAiIdle);
      car.Flags &= ~CF_StartHold;
      continue;
    }
    const int32_t pos = RaceInfo.Entries[i].StartPos;
    switch (RaceType) {
      case 8:
        pos == 1 ? SetAiMode(&car, 2) : SetAiMode(&car, 3, first);
        break;
      case 13:
        pos <= RaceInfo.OpponentCount ? SetAiMode(&car, 5) : SetAiMode(&car, 4, first);
        break;
      case 14:
        SetAiMode(&car, 5);
        break;
      case 15:
        SetAiMode(&car, 2);
        break;
      case 16:
        if (pos == 1) {
          SetAiMode(&car, 0);
        } else {
          SetAiMode(&car, 4, first);
          // Goes by the car index, so odd and even cars get different values whatever their grid
          // places.
          car.Ai.KiBehind = i & 1;
        }
        break;
      case 17:
        if (i == first) {
          SetAiMode(&car, 0);
        } else {
          SetAiMode(&car, 4, first);
          car.Ai.FixedValue = 100.0f;
          car.Ai.FarFlag = i > 2;
        }
        break;
      case 18:
        SetAiMode(&car, 6, PlayerCarIndex);
        break;
      default:
        SetAiMode(&car, 0);  // 9 to 12, below 8 and above 18
        break;
    }
  }

  // 10. Drones: a drone that is not the enemy's belongs to the player's car.
  // The ties of the race before are forgotten first, so a restart pairs the
  // drone with its car again.
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Drone.Drone = -1;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    car.Drone.Owner = -1;
    if (!car.Models.IsDrone) continue;
    car.Models.DroneActive = car.Models.IsDrone;
    car.Drone.EnemyDrone = std::strcmp(RaceInfo.Entries[i].DriverName, "EnemyDrone") == 0;
    const int32_t p = PlayerCarIndex;
    // A drone is tied only to a player's car with a lower index that is no drone itself and has
    // none yet, so further drones stay on their own.
    if (car.Drone.EnemyDrone || p < 0 || p >= i) continue;
    AutoStruct& owner = CarArray[p];
    if (owner.Models.IsDrone || owner.Drone.Drone >= 0) continue;
    owner.Drone.Drone = i;
    car.Drone.Owner = p;
    // A tied drone waits idle with its body switched off, yet counts as racing and held. This
    // comes after the AI modes, which would otherwise replace the idle mode.
    car.Models.DroneActive = 0;
    SetAiMode(&car, kAiIdle);
    car.Racing = 1;
    car.Flags |= CF_StartHold;
    car.Body.enabled = 0;
  }

  // 11. and 12.
  const int32_t player = std::clamp(PlayerCarIndex, 0, kRaceCarSlots - 1);
  RaceInfo.GridRank = RaceInfo.Entries[player].StartPos == 1 ? 2 : 1;

  // 13.
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    car.Race.MustAvoid = 0;
    // Reads the AI mode, so it must follow the steps that assign it; cars in mode 4 are exempt.
    if (i != PlayerCarIndex && mission && RaceInfo.GoalEnabled[11] && car.Ai.KiState != 4) {
      car.Race.MustAvoid = 1;
      car.Race.MustAvoidTimer = 0.0f;
    }
    const float* box = car.Handling.LocalBox;
    // Tests the middle of the car's height: a box from -5 to 9 is sampled 2 above the origin.
    car.InShadow = IsPointInShadow(car.Pos[0], car.Pos[1] + (box[1] + box[4]) * 0.5f, car.Pos[2]);
    UpdateRoadPosition(&car);
    TrackCarResetPoint(&car);
  }

  // 14.
  CreateStartFlightPath();
  BuildStartFlightKeys();
  StopAllTrafficCarVoices();
}
