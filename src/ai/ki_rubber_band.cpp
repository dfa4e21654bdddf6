// The rubber band of a race on the race line: the opponents' strength
// GegPerf moves toward targets by how far they are ahead of or behind the
// player, and the race's base strength follows the opponents' average.

#include <algorithm>
#include <cmath>

#include "ai/ki_road.h"
#include "ai/race_line.h"
#include "state/engine_frame.h"
#include "state/race_info.h"

float RaceStrength = 0.8f;
float BaseStrength = 0.8f;
uint8_t RubberBandWait = 0;

namespace {

constexpr float kNearFinish = 5000.0f;  // units to go
constexpr float kRiseRate = 0.05f;      // strength per second
constexpr float kDropRate = 0.5f;       // above the limit
constexpr float kPlaceGap = 25.0f;      // metres a place between counts
constexpr float kStrengthCurve = 0.02f / 300.0f;

// The car's race distance: units covered on the race line over its laps.
float RaceDistance(const AutoStruct& car) {
  return car.Rules.Progress;
}

bool Held(const AutoStruct& car) {
  return (car.Flags & (CF_Finished | CF_StartHold)) != 0;
}

}  // namespace

void ApplyRubberBanding() {
  // 1.
  if (!RaceLine || RaceLineCount <= 0 || RaceInfo.SplitScreen || RaceInfo.OpponentTopSpeed > 0) return;
  if (PlayerCarIndex < 0 || PlayerCarIndex >= CarCount) return;
  int32_t onLine = 0;
  for (int32_t i = 0; i < CarCount; ++i) onLine += CarArray[i].Race.OnRaceLine != 0;
  if (onLine < 2) return;
  const AutoStruct& player = CarArray[PlayerCarIndex];
  if (Held(player)) return;

  // 2. A staggered start waits until the player has reached the staggered
  // place.
  const int32_t q = player.Race.Position;
  if (RubberBandWait) {
    if (q > RaceInfo.LeadPosition) return;
    RubberBandWait = 0;
  }

  // 3. The bounds.
  const float toGo = float(RaceInfo.TotalLaps + 1) * RaceLineKiLength - RaceDistance(player);
  const float lo = std::max(0.4f, 0.6f * RaceStrength);
  float cap = RaceStrength, farCap = 1.0f;
  if (!(toGo > kNearFinish)) {
    cap = farCap = BaseStrength;
    for (int32_t i = 0; i < CarCount; ++i)
      CarArray[i].Ai.GegPerf = std::min(CarArray[i].Ai.GegPerf, BaseStrength);
  }
  const float startedFirst = RaceInfo.GridRank < 2 ? 1.0f : 0.0f;

  // 4. Each opponent toward its target.
  const float dt = FrameTime;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    CarAi& ai = car.Ai;
    const int32_t p = car.Race.Position;
    if (i == PlayerCarIndex || !car.Race.OnRaceLine || ai.KiState == kKiEscorting || Held(car) || p == q)
      continue;
    float t = BaseStrength, m = cap;
    if (ai.KiFollow >= 0 && ai.KiFollow < kCarSlots && ai.KiFollow < CarCount &&
        ai.KiFollow != PlayerCarIndex) {
      t = CarArray[ai.KiFollow].Ai.GegPerf;
    } else if (p > q) {
      const float v =
          (RaceDistance(player) - RaceDistance(car)) * 0.1f - float(p - q - startedFirst) * kPlaceGap;
      if (v > 0) {
        t = BaseStrength + v * v * kStrengthCurve;
        if (v > 150) m = farCap;
      }
    } else {
      const float v = (RaceDistance(car) - RaceDistance(player)) * 0.1f - float(q - p - 1) * kPlaceGap;
      if (v > 0) t = BaseStrength - v * v * kStrengthCurve;
    }
    t = std::min(m, std::max(lo, t));
    if (t > ai.GegPerf) {
      ai.GegPerf = std::min(t, ai.GegPerf + dt * kRiseRate);
    } else {
      const float rate = ai.GegPerf > m ? kDropRate : kRiseRate;
      ai.GegPerf = std::max(t, ai.GegPerf - dt * rate);
    }
  }

  // 5. and 6. The statistics, and the base from them.
  float S = 0, T = 0, Q = 0;
  int32_t n = 0;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    CarAi& ai = car.Ai;
    if (i == PlayerCarIndex || !car.Race.OnRaceLine) continue;
    if (!Held(car)) {
      ai.KiStrengthSquareSum += ai.GegPerf * ai.GegPerf * dt;
      ai.KiStrengthTime += dt;
    }
    if (ai.KiState == kKiEscorting) continue;
    S += ai.KiStrengthSquareSum;
    T += ai.KiStrengthTime;
    Q += ai.GegPerf * ai.GegPerf;
    ++n;
  }
  if (n > 0 && T > float(onLine - 1) * 10.0f)
    BaseStrength = (std::min(1.0f, std::sqrt(S / T)) + std::min(1.0f, std::sqrt(Q / float(n)))) * 0.5f;
}
