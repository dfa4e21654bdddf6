// Collision ratings (who caused a contact between two race cars) and the
// race positions.
#include <algorithm>
#include <cmath>

#include "race/race_rules.h"
#include "race/rules_math.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/race_rules.h"

namespace {

using rules_math::Column;
using rules_math::Dot3;

// Sorts a cosine into along, across or against. The limit of 0.7 lies near 45 degrees, so anything
// closer to sideways counts as 0.
int Sign(float v) {
  return v > 0.7f ? 1 : (v < -0.7f ? -1 : 0);
}

// The rating is kept by the causer, indexed by the victim's slot; the mask holds the index within
// 0 to 7.
void RateRear(AutoStruct* causer, AutoStruct* victim, float strength) {
  CarCollisionRating& c = causer->Rules.Ratings[victim->SlotIndex & 7];
  c.Rear += strength;
  c.RearWindow = 0.0f;
}

constexpr float kRatedSpeed = 8.3f;

}  // namespace

void RateCarCollision(AutoStruct* carA, AutoStruct* carB, const float* velocityB, const float* velocityA,
                      float strength) {
  float d[3] = {carA->Pos[0] - carB->Pos[0], carA->Pos[1] - carB->Pos[1], carA->Pos[2] - carB->Pos[2]};
  const float len = std::sqrt(Dot3(d, d));
  // Centres this close give no usable direction, and dividing by the length would blow up.
  if (len < 0.0001f) return;
  for (float& v : d) v /= len;
  float fa[3], fb[3];
  Column(carA->Rot, 2, fa);
  Column(carB->Rot, 2, fb);
  // d points from B to A, so l is 1 when B faces A, and m is 1 when A faces B. Opposite signs mean
  // one car ran into the other's rear, two ones a head-on contact, two zeros a side contact. Other
  // combinations are not rated.
  const int l = Sign(Dot3(fb, d));
  const int m = Sign(-Dot3(fa, d));
  if (l != 0 && m != 0 && l != m) {
    AutoStruct* behind = l == 1 ? carB : carA;
    AutoStruct* ahead = l == 1 ? carA : carB;
    RateRear(behind, ahead, strength);
    ahead->Rules.Ratings[behind->SlotIndex & 7].VictimTimer = 0.0f;
    return;
  }
  if (l == 1 && m == 1) {
    float la[3], lb[3];
    Column(carA->Track.LineAxes, 2, la);
    Column(carB->Track.LineAxes, 2, lb);
    const float pa = Dot3(fa, la), pb = Dot3(fb, lb);
    // Head-on, the car facing against its own line axis is to blame; if both or neither do, nobody
    // is rated.
    if ((pa < 0.0f) == (pb < 0.0f)) return;
    AutoStruct* wrong = pa < 0.0f ? carA : carB;
    AutoStruct* other = wrong == carA ? carB : carA;
    if (wrong->State.Speed > kRatedSpeed) RateRear(wrong, other, strength);
    return;
  }
  if (l == 0 && m == 0) {
    float sa[3], sb[3];
    Column(carA->Track.LineAxes, 0, sa);
    Column(carB->Track.LineAxes, 0, sb);
    // Positive when the summed sideways speed runs from A towards B. With a sum of 2, A at lateral
    // 1 and B at 4, t is 2 * 3 = 6 and A is the causer; a zero falls to B.
    const float t = (Dot3(sa, velocityA) + Dot3(sb, velocityB)) * (carB->Track.Lateral - carA->Track.Lateral);
    AutoStruct* causer = t > 0.0f ? carA : carB;
    AutoStruct* other = causer == carA ? carB : carA;
    if (!(causer->State.Speed > kRatedSpeed)) return;
    CarCollisionRating& c = causer->Rules.Ratings[other->SlotIndex & 7];
    c.Side += strength;
    c.SideWindow = 0.0f;
  }
}

// Finished cars keep their places, the others still racing fill the gaps by progress, and cars not
// racing come last in slot order. If car 2 finished first of four, the remaining three share
// places 2 to 4.
void RankCars() {
  const int32_t n = std::min<int32_t>(CarCount, kCarSlots);
  bool taken[kCarSlots + 1] = {};
  int32_t ranked[kCarSlots], rankedCount = 0;
  int32_t others[kCarSlots], otherCount = 0;
  for (int32_t i = 0; i < n; ++i) {
    AutoStruct& car = CarArray[i];
    car.Rules.Style.PrevPosition = car.Race.Position;
    const bool done =
        (car.Flags & CF_Finished) || car.Race.DoneMarker || (RaceType == 7 && (car.Flags & CF_Out));
    if (!car.Racing) {
      others[otherCount++] = i;
    } else if (done && car.Race.Position >= 1 && car.Race.Position <= n && !taken[car.Race.Position]) {
      taken[car.Race.Position] = true;
    } else {
      ranked[rankedCount++] = i;
    }
  }
  // The stable sort keeps cars of equal progress in slot order, so ties do not swap places between
  // calls.
  std::stable_sort(ranked, ranked + rankedCount, [](int32_t a, int32_t b) {
    return CarArray[a].Rules.Progress > CarArray[b].Rules.Progress;
  });
  int32_t next = 1;
  auto hand = [&](int32_t i) {
    while (next <= n && taken[next]) ++next;
    CarArray[i].Race.Position = next;
    if (next <= n) taken[next] = true;
    ++next;
  };
  for (int32_t k = 0; k < rankedCount; ++k) hand(ranked[k]);
  for (int32_t k = 0; k < otherCount; ++k) hand(others[k]);
  for (int32_t i = 0; i < n; ++i) RaceInfo.Entries[i].RacePosition = uint16_t(CarArray[i].Race.Position);
}
