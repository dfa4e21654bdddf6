#include "script/career.h"

#include "frame/debug_log.h"
#include "state/missions_cases.h"

void LoadCareerMission(MissionsCasesData& career, int mode) {
  // What the loader always does: the change of start location is used up.
  career.NextLocation = -1;
  const CaseRecord* current = career.Current();
  DebugLog("LoadMission: case %d, mission %d, mode %d: no mission loader yet\n", current ? current->Id : 0,
           current ? current->Progress : 0, mode);
}

void BuildCareerMapPoints(MissionsCasesData& career) {
  career.MapPoints.clear();
  DebugLog("BuildMapPoints: location %d: no map points yet\n", career.CurrentLocation);
}
