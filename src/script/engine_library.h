#pragma once

struct lua_State;

// The script libraries of the mission state.

// "Engine": the engine's functions for mission scripts. So far the timers
// and the on-cancel handler (CreateTimer, KillTimer, SetOnCancel,
// ClearOnCancel), the added objects (AddObjects, ClearObjects) and the HUD's
// event texts (TextOut); the rest of the library joins them in its order.
void OpenEngineLibrary(lua_State* L);

// "Engine.StuntCamera" (Create, Stop) and the class StuntCamera (Play). The
// flights are race control's scripted camera, which this build does not
// have yet: Create makes no camera (nil) and Stop has no flight to end.
void OpenStuntCameraLibrary(lua_State* L);
