/*
 * Keeps the ideal-line option, off at start and after each reset.
 */
#include "state/race_drawing.h"

uint8_t IdealLineOption = 0;

void ResetRaceDrawing() {
  IdealLineOption = 0;
}
