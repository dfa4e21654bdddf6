#pragma once

#include <cstdint>

struct AutoStruct;

// The mission script's part in a race load, restart and unload that waits
// for the objectives and the career: so far no objective is current and the
// career keeps its selection. (The race globals: script/race_info_class.h.)

// The current objective settled (achieved or failed) and deleted; nothing
// when none is current.
void FinishCurrentObjective();
void CloseCurrentObjectiveAtUnload();
// The career's current selection to none and the location list reset for
// a race the mission flow may end.
void ResetCareerForRaceStart(bool missionFinish);
