/*
 * Keeps effect records in two fixed arrays: a live list that is aged and moved, and a history that
 * holds each record as it was added, with its time. A replay fills the live list from the history.
 * Both lists are thinned by compacting in place, which preserves their order.
 */
#include "world/effects/sparks.h"

#include <cstring>

#include "state/engine_frame.h"

SparkListsRecord SparkLists;

void AddSpark(float value, const float* position, const float* velocity, const float* axes, int32_t kind) {
  SparkRecord r{};
  std::memcpy(r.Position, position, sizeof r.Position);
  std::memcpy(r.Velocity, velocity, sizeof r.Velocity);
  std::memcpy(r.Axes, axes, sizeof r.Axes);
  r.Value = value;
  r.Kind = kind;
  SparkListsRecord& s = SparkLists;
  // The two limits are independent: a record refused by a full live list can still enter the
  // history.
  if (s.FrameCount < kFrameSparkSlots) s.Frame[s.FrameCount++] = r;
  if (s.HistoryCount < kSparkHistorySlots)
    s.History[s.HistoryCount++] = SparkHistoryEntry{r, ReplayRecordClock};
}

void TrimEffectHistory(float t) {
  SparkListsRecord& s = SparkLists;
  int32_t kept = 0;
  // Records up to one life older than t can still be showing at t: for t = 10, those from 7 on
  // stay.
  for (int32_t i = 0; i < s.HistoryCount; ++i)
    if (s.History[i].Time >= t - kSparkLife) s.History[kept++] = s.History[i];
  s.HistoryCount = kept;
}

void RebuildEffectsFromHistory() {
  SparkListsRecord& s = SparkLists;
  s.FrameCount = 0;
  for (int32_t i = 0; i < s.HistoryCount && s.FrameCount < kFrameSparkSlots; ++i) {
    const float age = ReplayTime - s.History[i].Time;
    if (!(age >= 0.0f && age < kSparkLife)) continue;
    SparkRecord r = s.History[i].Record;
    r.Age = age;
    s.Frame[s.FrameCount++] = r;
  }
}

void UpdateSparks(float dt) {
  SparkListsRecord& s = SparkLists;
  int32_t kept = 0;
  for (int32_t i = 0; i < s.FrameCount; ++i) {
    SparkRecord& r = s.Frame[i];
    r.Age += dt;
    if (r.Age >= kSparkLife) continue;
    for (int k = 0; k < 3; ++k) r.Position[k] += r.Velocity[k] * dt;
    s.Frame[kept++] = r;
  }
  s.FrameCount = kept;
}

void ResetSparks() {
  SparkLists.FrameCount = 0;
  SparkLists.HistoryCount = 0;
}
