#include "script/race_script.h"

void RegisterRaceGlobals(bool) {}

void FireOnSirenChanged(AutoStruct*) {}

void FinishCurrentObjective() {}

void CloseCurrentObjectiveAtUnload() {}

void ResetCareerForRaceStart(bool) {}
