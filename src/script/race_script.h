#pragma once

#include <cstdint>

struct AutoStruct;

// The mission script's part in a race load, restart and unload. The mission
// state with its binding, the objectives and the career records follow with
// the scripting: so far there is no mission state, so there is nothing to
// publish or call, no objective is current and no trigger is built; the
// trigger file is checked so that a broken one shows in the log.

// Publishes the race records (RaceInfos, Cars, TrafficCars, Trains, Helis,
// Player) to the mission state.
void RegisterRaceGlobals(bool writable);
// Calls the mission script's global function `name` without arguments.
void CallScriptEvent(const char* name);
// Calls "OnSirenChanged" with the car, its siren sound and its lamps.
void FireOnSirenChanged(AutoStruct* car);
// Reads a ".trg" file (magic "TRIG", version 0x10001) into the triggers;
// false when it cannot be opened or read or is not a trigger file.
bool LoadRaceTriggerFile(const char* path, bool bindTables);
// Publishes named object `index` to the mission state.
void BindNamedObject(int32_t index);
// Every group and marker show count to 1.
void ResetShowCounts();
// The current objective settled (achieved or failed) and deleted; nothing
// when none is current.
void FinishCurrentObjective();
void CloseCurrentObjectiveAtUnload();
// The career's current selection to none and the location list reset for
// a race the mission flow may end.
void ResetCareerForRaceStart(bool missionFinish);
