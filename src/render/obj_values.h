#pragma once

#include <cstdint>

// The ObjValues table: a number per model name (what knocking the object
// over is worth), read from the tuning script "stdstuff\ObjValues.lua" (its
// ".lc" file). The script runs in a private Lua state with only the math
// library; every global it assigns becomes an entry. Names are compared
// without regard to case and cut to 47 characters; only values of 1 or more
// are kept (truncated toward zero).

// Runs the script and fills the table (a missing or failing script leaves it
// with what it held before the failure). Marks the table loaded.
void LoadObjValues();
// Empties the table and clears the loaded flag.
void ClearObjValues();
bool ObjValuesLoaded();

// The value of the model file at `path` ("Objects\Bank.mox" looks up
// "Bank"), or 0. Loads the table first when it is not loaded.
int32_t GetObjValue(const char* path);
