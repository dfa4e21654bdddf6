#include "script/race_script.h"

void RegisterRaceGlobals(bool) {}

void FireOnSirenChanged(AutoStruct*) {}

void BindNamedObject(int32_t) {}

void FinishCurrentObjective() {}

void CloseCurrentObjectiveAtUnload() {}

void ResetCareerForRaceStart(bool) {}
