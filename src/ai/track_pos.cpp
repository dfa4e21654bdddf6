/*
 * Projects a world position onto the race line: it searches all points for the nearest, steps back
 * one if the position lies behind it, and interpolates along the segment from there to the next
 * point.
 */
#include "ai/track_pos.h"

#include <cmath>

#include "ai/race_line.h"

void UpdateTrackPos(TrackPos& pos, float x, float y, float z) {
  if (!RaceLine || RaceLineCount <= 0) return;
  const int32_t n = RaceLineCount;
  // The nearest point, then the one behind the position.
  int32_t best = 0;
  float bestD = -1.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float* p = RaceLine[i].Pos;
    const float d = (x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]) + (z - p[2]) * (z - p[2]);
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  const auto along = [&](int32_t i) {
    const RaceLinePoint& p = RaceLine[i];
    return (x - p.Pos[0]) * p.Axes[2] + (y - p.Pos[1]) * p.Axes[5] + (z - p.Pos[2]) * p.Axes[8];
  };
  // Point 0 has nothing before it, so a position behind it stays there and gets a negative
  // fraction.
  if (along(best) < 0 && best > 0) --best;
  const RaceLinePoint& A = RaceLine[best];
  // The last index searched is RaceLineCount - 1, so the line must also hold a point at index
  // RaceLineCount.
  const RaceLinePoint& B = RaceLine[best + 1];
  float seg[3], segLenSq = 0;
  for (int k = 0; k < 3; ++k) {
    seg[k] = B.Pos[k] - A.Pos[k];
    segLenSq += seg[k] * seg[k];
  }
  const float rel[3] = {x - A.Pos[0], y - A.Pos[1], z - A.Pos[2]};
  // Not clamped to 0..1; points that coincide give 0.
  const float t = segLenSq > 0 ? (rel[0] * seg[0] + rel[1] * seg[1] + rel[2] * seg[2]) / segLenSq : 0.0f;
  pos.Point = best;
  pos.Frac = t;
  pos.Dist = A.Dist + (B.Dist - A.Dist) * t;
  for (int k = 0; k < 3; ++k) pos.LinePos[k] = A.Pos[k] + seg[k] * t;
  for (int k = 0; k < 9; ++k) pos.LineAxes[k] = A.Axes[k];
  pos.Lateral =
      (x - pos.LinePos[0]) * A.Axes[0] + (y - pos.LinePos[1]) * A.Axes[3] + (z - pos.LinePos[2]) * A.Axes[6];
  pos.LeftLimit = (A.LeftLimit + (B.LeftLimit - A.LeftLimit) * t) * 0.1f;
  pos.RightLimit = (A.RightLimit + (B.RightLimit - A.RightLimit) * t) * 0.1f;
}
