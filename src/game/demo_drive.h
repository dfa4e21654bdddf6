#pragma once

#include <cstdint>

// The start of a race launched from the command line ("--race"), until the
// race state machine starts races: after a three-second countdown the cars
// leave their start hold in first gear. With "--drive" the player's car is
// driven by a scripted input record (full throttle, steering along the race
// line) for `DemoDriveSeconds` of game time, and the drive is logged:
// distance travelled, top speed and gear changes. Both run inside the race
// frame, around the simulation step.

// Seconds of the scripted drive; 0 drives nothing.
extern float DemoDriveSeconds;

// Arms the launch start for the race that loads next.
void ArmLaunchRaceStart();

// Before and after the simulation step of a race frame.
void LaunchRaceBeforeStep();
void LaunchRaceAfterStep();

// The scripted drive's figures so far.
struct DemoDriveRecord {
  float Time = 0;      // seconds driven
  float Distance = 0;  // world units
  float TopSpeed = 0;  // km/h
  int32_t GearChanges = 0;
  int32_t TopGear = 0;
  uint8_t Reported = 0;
};
extern DemoDriveRecord DemoDrive;
