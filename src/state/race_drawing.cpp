#include "state/race_drawing.h"

int32_t FrameCarIndex = -1;
uint8_t RaceStartPending = 0;
uint8_t IdealLineOption = 0;
uint8_t DirectionArrowOption = 0;
int32_t RaceModelSlots[kRaceModelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

void ResetRaceDrawing() {
  FrameCarIndex = -1;
  RaceStartPending = 0;
  IdealLineOption = DirectionArrowOption = 0;
  for (int32_t& slot : RaceModelSlots) slot = -1;
}
