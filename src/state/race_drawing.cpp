#include "state/race_drawing.h"

uint8_t RaceStartPending = 0;
uint8_t IdealLineOption = 0;

void ResetRaceDrawing() {
  RaceStartPending = 0;
  IdealLineOption = 0;
}
