#pragma once

#include <cstdint>

// The scripted drive of a race launched from the command line ("--race
// --drive"): the start flight skipped at once, and once the start countdown
// lets the cars go, the player's car is
// driven by a scripted input record (first gear, full throttle up to the
// speed the race line names ahead, steering along the right-hand half of
// the road, the automatic gearbox) for `DemoDriveSeconds` of
// game time, and the drive is logged: distance travelled, top speed and
// gear changes. Then the scripted driver takes the car on to the finish.
// Where the car is stuck it finds its way out as a player does: on its side
// or roof it presses the reset key; without headway along the race line it
// backs off in reverse, and after two such tries presses the reset key. It
// runs inside the race frame, around the simulation step; the armed race
// steps in fixed 0.04 s frames from its load on.

struct AutoStruct;

// Steering (-1..1) toward the race line three points ahead of the car, or
// `lane` units to the right of it: how the scripted drives follow the track.
float SteerAlongRaceLine(const AutoStruct& car, float lane = 0.0f);

// Steering (-1..1) toward the point `at` (world units), as the scripted
// drives steer toward their point on the race line.
float SteerToward(const AutoStruct& car, const float* at);

// Seconds of the scripted drive; 0 drives nothing.
extern float DemoDriveSeconds;

// Seconds of race time the drive to the finish may take (600; a lap of the
// demo circuit takes some 100): a car not at the finish by then is stuck
// for good, and the drive ends the game with status 1 and a line in the log
// and on stderr. Counted in the race's own steps, so a slow machine takes
// longer to get there but never gets there sooner.
extern float DemoDriveFinishLimit;

// Arms the scripted drive for the race that loads next.
void ArmLaunchRaceStart();

// True from ArmLaunchRaceStart until the race's first step; DisarmLaunchRace
// ends it for a race that never ran (it could not be loaded).
bool LaunchRaceAwaitingStart();
void DisarmLaunchRace();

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
  float LastSpeed = 0;  // km/h, the step before
  uint8_t HitLogged = 0;
  uint8_t Reported = 0;
};
extern DemoDriveRecord DemoDrive;
