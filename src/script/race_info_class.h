#pragma once

struct BindingRecord;

// The running race as the mission scripts see it.
//
// Class RaceInfo (the race info record): Mission, MissionID, TotalLaps,
// LeadPos (goal 0), MaxDamage (goal 2), MaxDamageCaused (goal 15) and
// NumRamps read only; TankBooms and RampsDone writable; the methods
// SetCountdown, SetEngineExit, SetObjective, SetObjectiveTemp,
// SetObjectiveResult, SetOppMaxSpeed, FinishRace, WaypointsNum,
// StartTraffic, SetStopTime, SetPlayerControlEnabled, SetDestroyDamageFactor
// and ShowMirror. A method given the wrong number or kinds of arguments
// does nothing (WaypointsNum then answers 0).
extern BindingRecord RaceInfoClass[];

// Publishes the race into the mission state (nothing without one): the
// globals RaceInfos (the race info), Cars, TrafficCars and Helis (tables of
// the race's cars, traffic cars and helicopters from key 0), Trains (the
// first wagon of each train from key 0, the wagons coupled behind it
// unlisted) and the library PlayerStats (SetRedHerringFlag, GetRedHerringFlag: player
// statistic 1 of the profile). Every object is writable and takes no keys
// of its own. Run by the race load and the restart after the mission
// script, because the records it shows are rebuilt then.
void RegisterRaceGlobals();
