#pragma once

struct ViewRecord;

// Lays out the views for the race in RaceInfo (race load and quick restart):
// a single view with the rear-view mirror as view 1 (a quarter of the screen
// wide, an eighth high, centred at the top of the safe rectangle), or one
// split view per player, at most four: two stacked or side by side, three or
// four in quarters (with three players each takes the quarter of its input
// port). Then the overview frame's view as a copy of view 0. Reads the screen
// size of view 0.
void SetupViews();

// Copies every field of `from` into `to`; the HUD list is assigned (to's
// elements deleted, the list metrics copied, not the elements).
void CopyViewRecord(const ViewRecord& from, ViewRecord* to);

// Program exit: deletes the HUD elements of the five views and of the
// overview view.
void FreeViewRecords();
