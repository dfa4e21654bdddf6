#pragma once

// The ObjValues tuning table ("stdstuff\ObjValues.lua"): loaded once per
// process, cleared at shutdown.
void LoadObjValues();
void ClearObjValues();
bool ObjValuesLoaded();
