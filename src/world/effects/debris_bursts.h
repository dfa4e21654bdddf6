#pragma once

#include <cstdint>

// Debris bursts: clouds of debris pieces that fly apart from a point for 3
// seconds. The pieces of the debris model are drawn around the burst's
// moving centre by DrawExplosionDebris, spread by the burst's age. Bursts
// come from explosions and from parts that break off vehicles.
//
// Every new burst is also written to a history stamped with the replay
// clock; replay playback rebuilds the current list from it for the replay
// time, and race control trims it to the replay window.

struct DebrisBurst {
  int32_t Model;         // debris model index; always 0
  float Position[3];     // world units, the centre at age 0
  float Velocity[3];     // world units per second; the centre moves by velocity x age
  float Orientation[9];  // rows
  float Size;            // scale of the pieces
  float AgeOrStamp;      // the age in the current list, ReplayRecordClock in the history
};

constexpr int kMaxDebrisBursts = 32;
constexpr int kDebrisHistorySize = 256;
constexpr float kDebrisBurstLife = 3.0f;

struct DebrisBurstListRecord {
  DebrisBurst Bursts[kMaxDebrisBursts];  // packed, oldest first
  int32_t Count = 0;
};
struct DebrisHistoryRecord {
  DebrisBurst Bursts[kDebrisHistorySize];  // packed, oldest first
  int32_t Count = 0;
};
extern DebrisBurstListRecord DebrisBurstList;
extern DebrisHistoryRecord DebrisHistory;

// The debris model the bursts draw, -1 while none is loaded (the race load
// loads it).
extern int32_t DebrisModelIndex;

// Appends a burst of age 0 while fewer than 32 fly, and then to the history
// while it has room. A full list drops the burst from both.
void AddDebrisBurst(const float* position, const float* velocity, const float* orientation, float size);
// Both lists empty (race load and restart).
void ClearDebrisBursts();
// Every burst ages by dt; those of 3 s and more go, the rest keep their order.
void AgeDebrisBursts(float dt);
// Once per drawn view: each burst through DrawExplosionDebris at its centre,
// faded out over its last second.
void DrawDebrisBursts();
// Drops the history entries whose stamp + 3 s is before `time`.
void TrimDebrisHistory(float time);
// The current list from the history for ReplayTime: the entries whose age
// there lies in [0, 3), oldest first, at most 32.
void RebuildDebrisBursts();
