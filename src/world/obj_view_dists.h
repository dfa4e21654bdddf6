#pragma once

#include <cstdint>

// The ObjViewDists table: two view distances per object type name, from the
// tuning script "stdstuff\ObjViewDists.lua" (its ".lc" file), e.g.
//   Haus01 = { 300, 150 }   -- drawn up to 3000 units, second distance 1500
// The script runs in a private Lua state with only the math library; every
// global it assigns whose value is a table becomes an entry: value[1] and
// value[2] times 10 are the view distance and the second distance (a
// non-number counts as 0; an entry whose two values are 0 is ignored). A view
// distance of 0 means unlimited; the second distance is never larger than the
// view distance. Names are compared without regard to case and cut to 48
// characters; the first entry of a name wins. The table lives for the whole
// run and is loaded by the first apply.

// The distance of a type that has no entry (and of an entry's 0).
constexpr float kUnlimitedViewDistance = 100000000.0f;

// Fills the table from the script (a missing, refused or failing script
// leaves it empty) and marks it loaded.
void LoadObjViewDists();
// Loads the table when it is not loaded in this run, then sets both
// distances of every ObjectType: the entry's distances scaled for split
// screen (0.75 with two views, 0.5 with more), or kUnlimitedViewDistance for
// both when the type has no entry. Start-up's call (a start-up step) comes
// before any scenario exists.
void ApplyObjViewDists();
// The same without reporting as a start-up step: the scenario load's call on
// the race loader thread.
void AssignObjViewDists();
// Empties the table and marks it not loaded (program shutdown).
void ClearObjViewDists();
bool ObjViewDistsLoaded();

// The entry of a type name: false when the table has none.
bool FindObjViewDist(const char* name, float* viewDistance, float* secondDistance);
int32_t ObjViewDistCount();
