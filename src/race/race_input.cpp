#include "race/race_input.h"

#include "state/engine_link.h"

void ReadRaceInput() {}

void HandlePauseMenu() {
  if (EngineLink.EngineCommand == kEngineCommandResume) {
    EngineLink.EngineCommand = kEngineCommandNone;
    EngineLink.Paused = 0;
  }
}

void ReadOverviewInput() {}
