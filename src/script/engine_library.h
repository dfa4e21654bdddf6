#pragma once

struct lua_State;

// The script libraries of the mission state.

// "Engine": the engine's functions for mission scripts, in this order:
// MsgOut, TextOut, Random, ClearObjects, AddObjects, AddTrigger, ShowGroup,
// ShowMarker, CreateTimer, KillTimer, StartRecording, StopRecording,
// GetCellData, SetCellData, Muckt, SetOnCancel, ClearOnCancel and
// CancelDialogs. Each checks its arguments and gives its neutral result
// (nil, false or nothing) for a wrong count or kind; only ShowGroup and
// ShowMarker raise an error.
void OpenEngineLibrary(lua_State* L);

// "Engine.StuntCamera": script/stunt_camera_library.h.
