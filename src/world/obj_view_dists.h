#pragma once

// The ObjViewDists table ("stdstuff\ObjViewDists.lua"): view distances of
// the scenario's object types, loaded by the first apply of a run.
void ApplyObjViewDists();
void ClearObjViewDists();
bool ObjViewDistsLoaded();
