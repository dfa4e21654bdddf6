#pragma once

class MissionsCasesData;

// The mission loader (MissionsCasesData::LoadMission): makes a fresh mission
// script state with the career published as MissionData, runs
// "Missions\DialogFunctions.lua" and the current case's mission script
// ("Missions\<name>.lua" after the missions table's row 82, else
// "Missions\m<nn>.lua"), and turns the script's table StartParams into the
// front end's race setup: scenario, track, race mode (a number or a name),
// laps, the car list (entries from key 0), player slot, goals by name,
// nitro, traffic, arcade level, opponent strength, flying start and finish,
// lead, jump zone, waypoint style, contact size and stop time, each with
// its default when missing or of another type; the grid positions made
// unique and renumbered. With `keep`, a free-roam race on the same scenario
// hands its car over to the mission.
//
// Data the script gives is checked: a script name from the data set that
// is too long or holds a path separator is refused (the numbered script
// runs instead), and a car list without an entry at key 0 (a list written
// from key 1) is refused with a line in the debug log, leaving the one
// default car.
void LoadMissionScript(MissionsCasesData& career, bool keep);
