/*
 * Keeps the race lifecycle flags; unloading checks RaceUnloaded first, so repeated calls do
 * nothing.
 */
#include "race/race_state.h"

#include "frame/call_trace.h"

bool RaceUnloaded = true;
bool FreeCameraActive = false;
bool MouseCursorMode = false;
uint8_t RaceUsesEnvMap = 0;

void UnloadRace(int /*flags*/) {
  if (RaceUnloaded) return;
  RecordSubsystemCall("UnloadRace");
  RaceUnloaded = true;
}
