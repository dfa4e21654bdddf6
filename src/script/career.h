#pragma once

class MissionsCasesData;

// The script side of the career. The mission loader and the map points are
// not built yet: loading a mission and building the map points only say so
// in the debug log, and the race setup keeps what it had.
void LoadCareerMission(MissionsCasesData& career, int mode);
void BuildCareerMapPoints(MissionsCasesData& career);
