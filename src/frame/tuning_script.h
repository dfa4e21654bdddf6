#pragma once

#include <cstdint>
#include <functional>

struct lua_State;

// Tuning scripts ("stdstuff\ObjValues.lua", "stdstuff\ObjViewDists.lua"):
// plain assignments of globals, read from the script's ".lc" file (a source
// chunk; precompiled chunks are refused) and run in a private Lua state with
// only the math library. The chunk's globals are a fresh table T (T._G = T,
// T.math the math library), which is also the real global `tableName`; what
// the script assigns lands in T.
//
// Runs the script and calls collect(L) with T on the top of the stack, also
// after the script failed half-way (the entries assigned before the error
// count). The script runs under an instruction budget (a script that runs
// longer is stopped with an error) and the memory cap of NewScriptState.
// Errors are logged, prefixed with `tableName`. False when the file is
// missing, empty or refused, or no state can be made.
bool RunTuningScript(const char* scriptName, const char* tableName,
                     const std::function<void(lua_State*)>& collect);

// The budget of one tuning script, in instructions.
extern int64_t TuningScriptInstructionLimit;
