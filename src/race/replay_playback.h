#pragma once

#include <cstdint>

#include "race/replay_ring.h"

// Replay playback: the whole race world posed as it stood at the replay
// clock ReplayTime, from the frame ring, the prop records and the cloud
// ring. Posing is a pure function of the clock: the same time gives the same
// world however it was reached. Nothing is simulated; bodies are posed.

// How much playback has done in the current replay (the hand-back logs
// the counts and clears them; the benchmark reads them).
struct ReplayCountsRecord {
  int64_t Shown;    // displayed frames posed
  int64_t Decoded;  // frames unpacked from the ring
};
extern ReplayCountsRecord ReplayCounts;

// Poses the world for ReplayTime (pulled back to ReplayEndTime when beyond
// it). Nothing but the frame number while the replay does not play from the
// ring.
void UpdateReplayPlayback();

// The decode slots: when `a` does not hold frame n but `b` does, they swap;
// then when `b` does not hold n + 1 but `a` does, they swap again (a step
// back or forward reuses what is decoded).
void KeepDecodedFrames(ReplaySnapshot** a, ReplaySnapshot** b, int32_t n);
void KeepDecodedProps(PropSnapshot** a, PropSnapshot** b, int32_t n);

// The checkpoint gates' highlights at a time: a gate fades out during the
// second after it was passed while the next one fades in.
void SetGateHighlightsForTime(float time);

// Rebuilds the smoke particles alive at `time` from the cloud ring (the
// window of the current replay, at most 2048); the particles rebuilt.
int32_t RebuildSmokeClouds(float time);
