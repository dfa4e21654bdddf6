#pragma once

// The restart in place: the loaded race goes back to its start on the main
// thread without loading anything: the race start, the traffic, the replay
// recording, every car repaired, the props, particles, skid marks and
// sparks, the sound-event log, the frame clocks, the start lights, the
// named objects at their start placements, the script world with the
// events "OnLoadingDone" and "InitDialogFunctions" and the triggers, and
// the HUD elements made anew. The pause menu's restart and the end of a
// quick restart run it.
void RestartRace();

// Installs the race input's hooks: the restart in place and the mission
// script's cancel handler.
void InstallRaceRestartHooks();
