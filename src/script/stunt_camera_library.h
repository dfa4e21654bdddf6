#pragma once

#include <cstdint>

struct lua_State;

// "Engine.StuntCamera" (Create, Stop) and the class StuntCamera (Play): the
// mission scripts' camera flights, flown by race control's stunt camera.
//
// Engine.StuntCamera.Create(keys) turns a list of key tables into a
// StuntCamera object (nil for anything but one non-empty table, or when no
// key gives anything); the keys are sorted by time, and two keys that give
// something at one time, or a time that is no finite number, are a script
// error. camera:Play() starts its flight (asking "StuntCamHasSuccessor"
// whether another follows); Engine.StuntCamera.Stop(seconds) cuts the
// running flight off after that many seconds, Stop() at once.
void OpenStuntCameraLibrary(lua_State* L);

// Race control's hooks into the mission state (g_StuntCameraHooks): release
// a flight's object reference, make "OnStuntCameraDone" ready with the
// object (releasing the reference) and call it.
void ReleaseStuntCameraFlight(int32_t ref);
bool PrepareStuntCameraDone(int32_t ref);
void CallStuntCameraDone();

// When the mission state closes: the arrays the scripts' keys made the
// game hold (the build track's, and the running track's where Play grew
// it) are freed, and their bytes go back to the scripts' account; a flight
// still running on such keys ends without the event.
void ReleaseScriptCameraKeys();
