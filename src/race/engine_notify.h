#pragma once

#include <cstdint>

// How the engine talks back to the front end: named notifications on its
// queue and status words in its data set. Before a menu opens the race goes
// quiet and the live camera, mirror and minimap switches go back into the
// profile. Main thread only.

// The race has ended (the race state machine): pauses the race; the first
// call writes "QuitRace" into the status cell (and the player's completed
// laps in race type 2) and posts "QuitRace"; later calls only pause.
void EndRaceAndQuit();
// A player asked for the pause menu: posts "EngineMenu" with the player.
void OpenEngineMenu(int32_t player);
// The first player's controller, or the controller of `player`, is gone:
// posts "LostDefaultPort" or "LostPort" with the player.
void OpenLostDefaultPort();
void OpenLostPort(int32_t player);
// A load failed: silences the race and posts "BadDisc". The paused flag and
// the profile are not touched.
void ReportReadError();

// The live camera, mirror and minimap switches go back into the profile
// (GameOptions 3, 8 and 6), so the next race starts with them.
void StoreLiveSettings();

// Writes a status word into the front end's status cell (3, 2, 1).
void WriteRaceStatus(const char* word);

// The time step of this frame from the millisecond timer: the mean of the
// last two frame durations times the one-frame time scale, at most 0.2 s; at
// most 0.03 s in the first two frames after a load; a fixed 0.04 s times the
// scale while movie frames are captured. Resets the time scale to 1.
void StepFrameTime();
