#include "script/race_script.h"

void FinishCurrentObjective() {}

void CloseCurrentObjectiveAtUnload() {}

void ResetCareerForRaceStart(bool) {}
