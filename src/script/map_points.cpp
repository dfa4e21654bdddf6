/*
 * Compares the player's car with each map point's place once per call and fires that point's event
 * when the car stands close enough. Reached blocks a second firing until the car leaves the range
 * or the point goes inactive, while Fade moves by FrameTime between 0 and 1.
 * ResetCareerForRaceStart writes the same fields, so the first update of a race starts from a
 * known state.
 */
#include "script/map_points.h"

#include <algorithm>
#include <cmath>

#include "ai/waypoints.h"
#include "audio/mixer.h"
#include "audio/volumes.h"
#include "cars/car_damage.h"
#include "frame/settings.h"
#include "script/script_events.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_info.h"

namespace {

constexpr float kPointReach = 50.0f;  // world units
constexpr float kStandingSpeed = 1.0f;
// The released-by value of what finding every collectable unlocks.
constexpr int32_t kReleasedByCollectables = 777;

// The place of route `route`: its first waypoint; false for a route the
// scenario's waypoint file lacks.
bool RouteStart(int32_t route, const float** at) {
  const WaypointTablesRecord& t = WaypointTables;
  if (route < 0 || route >= t.routeCount || !t.routes) return false;
  const int32_t first = t.routes[route].FirstWaypoint;
  // The result points into the waypoint table and is written only on success.
  if (first < 0 || first >= t.waypointCount || !t.waypoints) return false;
  *at = t.waypoints[first].Pos;
  return true;
}

void PlayPickupSound(const float* at) {
  const int32_t voice = PlayWaypointSound();
  if (voice < 0) return;
  if (SoundEnable) SetVoicePosition(voice, at[0] * 0.1f, at[1] * 0.1f, at[2] * 0.1f);
  SetVoiceVolume(voice, EffectsVolume);
  SetVoiceRefDistance(voice, 60.0f);
}

}  // namespace

void UpdateMapPoints() {
  MissionsCasesData* career = CurrentCareer;
  if (!RaceInfo.CareerMission || !career || career->MapPoints.empty()) return;
  if (PlayerCarIndex < 0 || PlayerCarIndex >= CarCount || PlayerCarIndex >= kCarSlots) return;
  AutoStruct& car = CarArray[PlayerCarIndex];
  // 1.
  car.Rules.MustStop = 0;
  const int32_t selected = career->SelectedMapPoint;
  // 2. By index: the events may change the career's list.
  for (size_t i = 0; i < career->MapPoints.size(); ++i) {
    MapPoint& p = career->MapPoints[i];
    const float* at = nullptr;
    if (!RouteStart(p.Route, &at)) {
      p.Fade = 0.0f;
      continue;
    }
    // A selected point is the sole active one, even if it is unreleased or already found.
    const bool active = selected >= 0 ? int32_t(i) == selected : p.Released != 0 && p.Found == 0;
    if (!active) {
      p.Reached = 0;
      p.Fade = std::max(p.Fade - FrameTime, 0.0f);
      continue;
    }
    const float dx = car.Pos[0] - at[0], dy = car.Pos[1] - at[1], dz = car.Pos[2] - at[2];
    // Written as a negated "less than" so that a NaN distance counts as out of reach; offsets of
    // 30, 40 and 0 give exactly 50, which is outside too.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < kPointReach)) {
      p.Reached = 0;
      p.Fade = std::min(p.Fade + FrameTime, 1.0f);
      continue;
    }
    if (p.Reached) {
      p.Fade = std::max(p.Fade - FrameTime, 0.0f);
      continue;
    }
    if (car.State.Speed > kStandingSpeed) {
      car.Rules.MustStop = 1;
      continue;
    }
    p.Reached = 1;
    // Copied before any event fires: the event may change the list, after which `p` must not be
    // used.
    const float place[3] = {at[0], at[1], at[2]};
    const int32_t kind = p.Kind, location = p.Location, change = p.ChangeTarget, number = p.Collectable;
    if (kind == kMapPointLocation) {
      FireOnLocation(PlayerCarIndex, location);
      RepairCar(&car);
    } else if (kind == kMapPointChange) {
      FireOnChangePoint(PlayerCarIndex, location);
      career->NextLocation = change;
    } else if (kind == kMapPointCollectable) {
      Profile* profile = CurrentProfile;
      if (profile && number >= 1 && number <= kCollectableCount)
        profile->slots[kProfileCollectablesSlot + number - 1] = 1;
      // Looked up again by index, because the list may have shrunk.
      if (i < career->MapPoints.size()) career->MapPoints[i].Found = 1;
      // Counted after the slot is set, so the total includes this collectable.
      const int32_t found = profile ? CountFoundCollectables(*profile) : 0;
      if (found == kCollectableCount) career->ReleaseByCase(kReleasedByCollectables);
      FireOnCollectable(PlayerCarIndex, number, found);
    } else {
      continue;
    }
    PlayPickupSound(place);
  }
}

void ResetCareerForRaceStart(bool missionFinish) {
  MissionsCasesData* career = CurrentCareer;
  if (!career) return;
  career->SelectedMapPoint = -1;
  if (!missionFinish) return;
  for (MapPoint& p : career->MapPoints) {
    const bool here = p.Location == career->CurrentLocation;
    // Without this, a car standing at its starting point could fire that point's event at once.
    p.Reached = here ? 1 : 0;
    p.Fade = here ? 0.0f : 1.0f;
  }
}
