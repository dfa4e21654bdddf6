#pragma once

struct BindingRecord;

// The career as the mission scripts see it: the global MissionData, a
// read-only object of class MissionsCasesData on the front end's career
// with the fields Case, Mission, Difficulty, ScenarioName, StartLocation,
// StartCarIndex, Language, NumCollectables and MadCopFlag.
extern BindingRecord MissionsCasesDataClass[];
