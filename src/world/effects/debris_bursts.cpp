/*
 * Keeps two fixed arrays of debris bursts: the live list that is aged and drawn, and a history
 * from which the live list can be rebuilt for a replay time. AgeOrStamp holds an age in the first
 * and a clock value in the second, so entries must be converted when they pass between them. Both
 * arrays are compacted in place, which keeps their order.
 */
#include "world/effects/debris_bursts.h"

#include <cstring>

#include "render/models/debris_model.h"
#include "state/engine_frame.h"

DebrisBurstListRecord DebrisBurstList;
DebrisHistoryRecord DebrisHistory;
int32_t DebrisModelIndex = -1;

void AddDebrisBurst(const float* position, const float* velocity, const float* orientation, float size) {
  if (DebrisBurstList.Count >= kMaxDebrisBursts) return;
  DebrisBurst b{};
  b.Model = 0;
  std::memcpy(b.Position, position, sizeof b.Position);
  std::memcpy(b.Velocity, velocity, sizeof b.Velocity);
  std::memcpy(b.Orientation, orientation, sizeof b.Orientation);
  b.Size = size;
  b.AgeOrStamp = 0;
  DebrisBurstList.Bursts[DebrisBurstList.Count++] = b;
  if (DebrisHistory.Count >= kDebrisHistorySize) return;  // shows live, missing from a replay
  // The live copy was stored above with age 0; from here b is the history's copy and carries the
  // clock instead.
  b.AgeOrStamp = ReplayRecordClock;
  DebrisHistory.Bursts[DebrisHistory.Count++] = b;
}

void ClearDebrisBursts() {
  DebrisBurstList.Count = 0;
  DebrisHistory.Count = 0;
}

void AgeDebrisBursts(float dt) {
  int32_t kept = 0;
  for (int32_t i = 0; i < DebrisBurstList.Count; ++i) {
    DebrisBurst& b = DebrisBurstList.Bursts[i];
    b.AgeOrStamp += dt;
    if (b.AgeOrStamp >= kDebrisBurstLife) continue;
    // kept never passes i, so no entry is overwritten before it has been read.
    DebrisBurstList.Bursts[kept++] = b;
  }
  DebrisBurstList.Count = kept;
}

void DrawDebrisBursts() {
  for (int32_t i = 0; i < DebrisBurstList.Count; ++i) {
    const DebrisBurst& b = DebrisBurstList.Bursts[i];
    const float a = b.AgeOrStamp;
    // Full strength up to age 2, then a straight fall to 0 at age 3; at 2.5 s the fade is 0.5.
    const float fade = a <= 2.0f ? 1.0f : 3.0f - a;
    // Every burst draws the race's one debris model.
    DrawExplosionDebris(b.Model, b.Orientation, b.Position[0] + b.Velocity[0] * a,
                        b.Position[1] + b.Velocity[1] * a, b.Position[2] + b.Velocity[2] * a, b.Size, a,
                        fade);
  }
}

void TrimDebrisHistory(float time) {
  int32_t kept = 0;
  for (int32_t i = 0; i < DebrisHistory.Count; ++i) {
    const DebrisBurst& b = DebrisHistory.Bursts[i];
    if (b.AgeOrStamp + kDebrisBurstLife < time) continue;
    DebrisHistory.Bursts[kept++] = b;
  }
  DebrisHistory.Count = kept;
}

void RebuildDebrisBursts() {
  DebrisBurstList.Count = 0;
  for (int32_t i = 0; i < DebrisHistory.Count && DebrisBurstList.Count < kMaxDebrisBursts; ++i) {
    DebrisBurst b = DebrisHistory.Bursts[i];
    const float age = ReplayTime - b.AgeOrStamp;
    // A negative age means the burst starts after ReplayTime, as when the replay is wound back.
    if (!(age >= 0.0f && age < kDebrisBurstLife)) continue;
    b.AgeOrStamp = age;
    DebrisBurstList.Bursts[DebrisBurstList.Count++] = b;
  }
}
