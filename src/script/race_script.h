#pragma once

#include <cstdint>

struct AutoStruct;

// The mission script's part in a race load, restart and unload that waits
// for the script classes of the race records, the objectives and the career:
// so far nothing is published, no objective is current and the career keeps
// its selection.

// Publishes the race records (RaceInfos, Cars, TrafficCars, Trains, Helis,
// Player) to the mission state.
void RegisterRaceGlobals(bool writable);
// Calls "OnSirenChanged" with the car, its siren sound and its lamps.
void FireOnSirenChanged(AutoStruct* car);
// The current objective settled (achieved or failed) and deleted; nothing
// when none is current.
void FinishCurrentObjective();
void CloseCurrentObjectiveAtUnload();
// The career's current selection to none and the location list reset for
// a race the mission flow may end.
void ResetCareerForRaceStart(bool missionFinish);
