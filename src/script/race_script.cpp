#include "script/race_script.h"

void FireOnSirenChanged(AutoStruct*) {}

void FinishCurrentObjective() {}

void CloseCurrentObjectiveAtUnload() {}

void ResetCareerForRaceStart(bool) {}
