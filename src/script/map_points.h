#pragma once

// The free-roam map points of the career (MissionsCasesData::MapPoints) in
// the race: once per simulation step after the mission goals, the player
// who stops (at most 1 m/s) within 50 units of an active point's place
// fires its event once until he leaves it again: "OnLocation" (the car is
// repaired), "OnChangePoint" (the career moves to the change point's
// target after the race) or "OnCollectable" (the profile keeps it; the
// twelfth releases what the collectables unlock). Driving through faster
// asks the player to stop. Only in a race started from the career.
void UpdateMapPoints();

// At every race start: the career's selected point goes; with
// `missionFinish` the point of the location the player starts at counts
// as reached (and hidden) while every other point is shown and armed.
void ResetCareerForRaceStart(bool missionFinish);
