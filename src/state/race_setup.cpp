/*
 * Defines the current setup pointer and the defaults, which the default constructor also applies
 * through Reset.
 */
#include "state/race_setup.h"

RaceSetup* CurrentRaceSetup = nullptr;

// DataSet, the driver ids, AllowedCars and the mission results are not touched here and keep their
// values.
void RaceSetup::Reset() {
  Track = 1;
  PlayerCar = 2;
  Scenario.clear();
  TrackNumber = 1;
  RaceMode = 1;
  CarCount = 1;
  PlayerSlot = 0;
  Laps = 1;
  OppStrength = 0;
  Nitro = 0.0f;
  Traffic = 0;
  Arcade = 0;
  FlyingStart = 0;
  FlyingFinish = 1;
  LeadMeter = 0;
  LeadPos = 0;
  JumpZonePos = 0;
  WaypointObj = 5;
  ContactSize = 1.2f;
  StopTime = 0.0f;
  for (int i = 0; i < kSetupCarSlots; ++i) {
    Cars[i] = RaceSetupCarSlot{};
    // Slot 0 gets 8 and slot 7 gets 1, so no two slots tie.
    Cars[i].OrderValue = kSetupCarSlots - i;
    Cars[i].Name = "Driver #" + std::to_string(i + 1);
  }
  Mission = 0;
  MissionId = 0;
  for (int g = 0; g < kSetupGoalCount; ++g) {
    GoalValues[g] = 0;
    GoalSet[g] = 0;
  }
  HasStartPlacement = 0;
  for (float& v : StartPlacement) v = 0.0f;
  FrontEndMode = kFrontEndCase;
}
