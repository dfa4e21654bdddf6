#include "script/script_world.h"

ScriptWorld g_ScriptWorld;

// The mission state, its triggers and timers are not part of this build
// yet, so a clear has nothing to release.
void ScriptWorld::Clear(bool /*keepState*/, bool /*keepTimers*/) {
  ++clearCount_;
}
