// The cars' points with their popup, the player's statistics and the
// colours of the next checkpoint gate section.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/ki_driver.h"
#include "ai/race_line.h"
#include "hud/event_text.h"
#include "race/race_rules.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

constexpr int32_t kPointsMax = 2147483647;

// The car whose gate section was coloured last (-1 none).
int32_t g_GateColourCar = -1;

AutoStruct* LinkedCar(AutoStruct* car) {
  for (int32_t t : car->Race.TargetSlots)
    if (t >= 0 && t < CarCount) return &CarArray[t];
  return nullptr;
}

float StatFloat(const Profile& p, int n) {
  float f;
  const int32_t bits = p.slots[kProfilePlayerStatsFloatSlot + n];
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void AddStatFloat(Profile& p, int n, float v) {
  const float f = StatFloat(p, n) + v;
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  p.slots[kProfilePlayerStatsFloatSlot + n] = bits;
}

void AddStat(Profile& p, int n, int32_t v) {
  p.SetPlayerStat(n, p.PlayerStat(n) + v);
}

// The points popup of the view that shows the car (or its linked car): the
// points go onto the popup that still counts, or onto a new one that waits
// for its result; both cars then wait for the HUD to resolve it.
void ShowPointsPopup(AutoStruct* car, AutoStruct* linked, int32_t points) {
  const int view = FindViewOfCar(car, linked);
  if (view < 0 || view >= kViewSlots) return;
  car->Race.ValueEventPending = 1;
  if (linked) linked->Race.ValueEventPending = 1;
  HUDList& list = Views[view].ViewHud;
  HUDElement_Event* counting = nullptr;
  for (HUDElement* e = list.Head; e && !counting; e = e->Next) {
    if (e->Kind != kHudKindEvent) continue;
    auto* ev = static_cast<HUDElement_Event*>(e);
    if (ev->Style == kEventTitleAndValue && ev->Result == kEventNoResult && ev->Phase != kEventBlendOut &&
        !ev->Closing)
      counting = ev;
  }
  if (!counting) {
    auto* ev = new HUDElement_Event;
    ev->Style = kEventTitleAndValue;
    ev->WaitForResult = 1;
    ev->SetText(RaceText(550));
    ev->SetUnit(RaceText(551));
    ev->Value = 0;
    ev->HoldTime = EventLayout.OnChangeHoldTime;
    if (!QueueEvent(&list, ev)) return;
    counting = ev;
  }
  counting->Value = int32_t(std::min<int64_t>(int64_t(counting->Value) + points, kPointsMax));
  car->Race.PendingValue = counting->Value;
  if (linked) linked->Race.PendingValue = counting->Value;
}

}  // namespace

void AddCarPoints(AutoStruct* car, int32_t points) {
  if (points <= 0 || (car->Flags & CF_Finished)) return;
  AutoStruct* linked = LinkedCar(car);
  // Room up to the cap in both counters, so neither overflows.
  int64_t room = int64_t(kPointsMax) - car->Rules.CarPoints;
  if (linked) room = std::min(room, int64_t(kPointsMax) - linked->Rules.CarPoints);
  if (room <= 0) return;
  points = int32_t(std::min<int64_t>(points, room));
  car->Rules.CarPoints += points;
  if (linked && linked != car) linked->Rules.CarPoints += points;
  const bool computerOnly = (car->Flags & CF_Computer) && (!linked || (linked->Flags & CF_Computer));
  if (!computerOnly && !RaceInfo.SplitScreen) {
    if (CurrentProfile)
      CurrentProfile->Set64(kProfilePlayerStats64Slot,
                            CurrentProfile->Get64(kProfilePlayerStats64Slot) + points);
    if (RaceInfo.GoalEnabled[kGoalMaxDamageCaused]) {
      const int64_t v = int64_t(RaceInfo.DamageCaused) + points;
      RaceInfo.DamageCaused = int32_t(std::min<int64_t>(v, kPointsMax));
    }
  }
  ShowPointsPopup(car, linked, points);
}

void UpdateCarStatistics(AutoStruct* car) {
  if (RaceInfo.SplitScreen || !CurrentProfile) return;
  Profile& p = *CurrentProfile;
  CarRules& r = car->Rules;
  if (car->Flags & CF_Computer) {
    // A computer car destroyed (wreck kinds 3 and 5) counts once per wreck:
    // it stays wrecked until it is repaired or the race starts again, and
    // a repaired car destroyed again is a wreck of its own.
    if (!car->Wrecked) {
      r.WreckCounted = 0;
    } else if ((car->Race.WreckKind == 3 || car->Race.WreckKind == 5) && !r.WreckCounted) {
      AddStat(p, kPlayerStatWrecks, 1);
      r.WreckCounted = 1;
    }
    return;
  }
  // The driving model's two counts of wheels on the ground: the contact
  // bits the state read-back sets and the body's own count.
  const int32_t bits = std::popcount(car->Flags & 0xFu);
  const int32_t body = car->Body.wheelsOnGround;
  if (bits == body && bits > 0) {
    // This step's way only: a flight is not driven distance.
    const float* prev = car->State.PrevPos;
    const float dx = car->Pos[0] - prev[0], dy = car->Pos[1] - prev[1], dz = car->Pos[2] - prev[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.1f;
    AddStatFloat(p, kPlayerDistance, d);
    if (car->Script.IsInCarPark) AddStatFloat(p, kPlayerDistanceCarPark, d);
    if (p.GameOption(0)) AddStatFloat(p, kPlayerDistanceOption, d);
    std::copy(car->Pos, car->Pos + 3, r.LastCountedPos);
  }
  if (body > 0) {
    std::copy(car->Pos, car->Pos + 3, r.LastGroundPos);
    r.AirborneTime = 0.0f;
  } else {
    const float before = r.AirborneTime;
    r.AirborneTime += FrameTime;
    if (before < 1.0f && r.AirborneTime >= 1.0f) AddStat(p, kPlayerStatJumps, 1);
  }
  if (RaceInfo.RampsDone > r.RampsCounted) {
    AddStat(p, kPlayerStatRamps, RaceInfo.RampsDone - r.RampsCounted);
    r.RampsCounted = RaceInfo.RampsDone;
  }
}

uint32_t GateColourForRatio(float r) {
  const float v = (r - 1.0f) * 2.5f;
  const float red = std::clamp(1.0f + v, 0.0f, 1.0f), green = std::clamp(1.0f - v, 0.0f, 1.0f);
  return 0xFF000000u | (uint32_t(std::lround(red * 255.0f)) << 16) |
         (uint32_t(std::lround(green * 255.0f)) << 8);
}

void ResetCheckpointGateColours() {
  g_GateColourCar = -1;
}

void UpdateCheckpointGateColours() {
  int32_t& handled = g_GateColourCar;
  if (GameSwitches.SectionDisplayMode != 2 || TrackSectionCount <= 0 || !TrackSections || !CurrentView)
    return;
  const int32_t c = CurrentView->WatchedCar;
  if (c < 0 || c >= CarCount || c == handled) return;
  handled = c;
  AutoStruct& car = CarArray[c];
  int32_t s = TrackSectionCount;
  for (int32_t k = 0; k < TrackSectionCount; ++k) {
    if (TrackSections[k].FirstPoint > car.Track.Point) {
      s = k;
      break;
    }
  }
  s %= TrackSectionCount;
  const int32_t next = (s + 1) % TrackSectionCount;
  const uint32_t mark = 4u << (4 * (c & 7));
  TrackSection& a = TrackSections[s];
  TrackSection& b = TrackSections[next];
  a.HighlightBits |= mark;
  if (RaceLine && RaceLineCount > 0) {
    const int32_t lastA =
        std::clamp<int32_t>(a.EndPoint > 0 ? a.EndPoint - 1 : a.FirstPoint, 0, RaceLineCount - 1);
    const int32_t firstB = std::clamp<int32_t>(b.FirstPoint, 0, RaceLineCount - 1);
    const float* fa = RaceLine[lastA].Axes;
    const float* fb = RaceLine[firstB].Axes;
    if (fa[2] * fb[2] + fa[5] * fb[5] + fa[8] * fb[8] >= 0.5f) b.HighlightBits |= mark;
  }
  // The car's speed against the speed it may carry there.
  const float ratio = ComputeRaceLineSpeedLimit(&car, true);
  const uint32_t colour = GateColourForRatio(ratio);
  a.GateColour[c & 7] = colour;
  b.GateColour[c & 7] = colour;
}
