#pragma once

#include <cstdint>

struct AutoStruct;

struct Profile;

// The events the engine raises in the mission script: global functions of
// fixed names that a script defines when it cares. A global that is no
// function is not called; an error inside one is logged and dropped, so a
// broken script never stops the race. Cars are passed as their elements of
// the script table `Cars` (nil when `Cars` is no table). Nothing happens
// without a mission state.

// The global `name` without arguments ("OnLoadingDone",
// "InitDialogFunctions", "OnWrecked", ...).
void CallScriptEvent(const char* name);
// "OnFailure"(goal name); true when the script has the function, also when
// it failed.
bool FireOnFailure(const char* goalName);
void FireOnStateChanged(int32_t state, int32_t code);
void FireOnRaceFinished(int32_t car);
// A launched drone's action key.
void FireOnDroneAction(int32_t car);
// "OnSirenChanged"(car, sounding, lamps): the siren sounds (its mode is 1),
// its lamps are on.
void FireOnSirenChanged(AutoStruct* car);
void FireOnWaypointDone(int32_t car, int32_t waypoint);
// A car began lap `lap`.
void FireOnLapDone(int32_t car, int32_t lap);
void FireOnLocation(int32_t car, int32_t location);
void FireOnChangePoint(int32_t car, int32_t location);
void FireOnCollectable(int32_t car, int32_t collectable, int32_t found);
void FireOnHitCountCollision(int32_t playerCar, int32_t targetCar, int32_t hits);

// The collectables the player has found: the sum of the profile's twelve
// collectable slots.
int32_t CountFoundCollectables(const Profile& profile);
