#include "game/career_wiring.h"

#include "frontend/dialogs/fe_cases.h"
#include "race/race_rules.h"
#include "script/career_class.h"
#include "state/missions_cases.h"

namespace {

// A mission race that the mission flow may end stops once the career holds
// its result: a case start a script asked for, or a change point reached.
bool CareerHoldsMissionResult() {
  const MissionsCasesData* career = CurrentCareer;
  return career && (career->PendingCase >= 0 || career->NextLocation > 0);
}

}  // namespace

void InstallCareerHooks() {
  g_CareerScriptHooks.openRequester = FE_OpenScriptRequester;
  g_CareerScriptHooks.showDialogText = FE_ShowScriptDialogText;
  g_RaceRulesHooks.missionResultPending = CareerHoldsMissionResult;
}
