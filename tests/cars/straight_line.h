#pragma once

// A straight open race line along +z for tests: `count` points 10 units
// apart from z = 0, lanes `left` and `right` units to each side.

#include <new>

#include "ai/race_line.h"

namespace car_fixture {

inline void MakeStraightRaceLine(int count, float left, float right) {
  FreeRaceLine();
  RaceLine = new RaceLinePoint[size_t(count)]();
  for (int i = 0; i < count; ++i) {
    RaceLinePoint& p = RaceLine[i];
    p.Pos[2] = 10.0f * float(i);
    p.Dist = 10.0f * float(i);
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // columns right, up, forward
    for (int k = 0; k < 9; ++k) p.Axes[k] = axes[k];
    p.LeftLimit = int16_t(-left * 10.0f);
    p.RightLimit = int16_t(right * 10.0f);
  }
  RaceLineCount = count - 2;
  RaceLineClosed = false;
  RaceLineLength = 10.0f * float(count - 1);
}

}  // namespace car_fixture
