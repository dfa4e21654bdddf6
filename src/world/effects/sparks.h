#pragma once

#include <cstdint>

// Sparks and flashes: short effect records the vehicles leave where a heavy
// part breaks off. The frame keeps at most 32; a history of at most 256,
// stamped with the recording clock, lets a replay show them again. Records
// beyond either limit are dropped.

struct SparkRecord {
  float Position[3];  // world units
  float Velocity[3];  // world units per second
  float Axes[9];      // direction frame, rows: side, up, forward
  float Value;
  float Age;  // seconds
  int32_t Kind;
};
static_assert(sizeof(SparkRecord) == 72);

struct SparkHistoryEntry {
  SparkRecord Record;
  float Time;  // ReplayRecordClock when it was added
};

constexpr int kFrameSparkSlots = 32;
constexpr int kSparkHistorySlots = 256;
// A record lives this long in the frame's list and in the replay window.
constexpr float kSparkLife = 3.0f;

struct SparkListsRecord {
  SparkRecord Frame[kFrameSparkSlots];
  int32_t FrameCount;
  SparkHistoryEntry History[kSparkHistorySlots];
  int32_t HistoryCount;
};
extern SparkListsRecord SparkLists;

// Adds a record to the frame's list and to the history.
void AddSpark(float value, const float* position, const float* velocity, const float* axes, int32_t kind);
// Keeps the history records of time T - 3 s or later, in their order.
void TrimEffectHistory(float t);
// The frame's list again from the history records whose age at ReplayTime
// lies in [0, 3) s.
void RebuildEffectsFromHistory();
// Once per step: the frame's records age and go after their life.
void UpdateSparks(float dt);
// Both lists empty.
void ResetSparks();
