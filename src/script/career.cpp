#include "script/career.h"

#include "frame/debug_log.h"
#include "state/missions_cases.h"
#include "state/race_setup.h"

void LoadCareerMission(MissionsCasesData& career, int mode) {
  // What the loader always does: the change of start location is used up.
  career.NextLocation = -1;
  const CaseRecord* current = career.Current();
  DebugLog(
      "LoadMission: case %d, mission %d, mode %d: no mission loader yet; the mission is a race on "
      "the first track\n",
      current ? current->Id : 0, current ? current->Progress : 0, mode);
  // Until the mission scripts run, a case's mission is a plain race on the
  // first track with the case's car, so the menus' ways into a case lead to
  // a race that loads.
  if (RaceSetup* setup = CurrentRaceSetup) {
    const int32_t frontEndMode = setup->FrontEndMode;
    setup->Track = 1;
    setup->ChooseOpponents();
    setup->FrontEndMode = frontEndMode;
  }
}

void BuildCareerMapPoints(MissionsCasesData& career) {
  career.MapPoints.clear();
  DebugLog("BuildMapPoints: location %d: no map points yet\n", career.CurrentLocation);
}
