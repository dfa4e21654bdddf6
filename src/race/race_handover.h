#pragma once

#include <cstdint>

struct RaceSetup;

// Fills RaceInfo from the front end's race setup, right before every race:
// the first player's input port, the whole record to zero, the game options,
// every field of the setup with the two race-mode conversions (21 split race
// becomes 1 with the split-screen flag, 19 becomes 3 with the free-waypoint
// flag, in the setup and the record alike), the car entries and who controls
// each car, PlayerCarIndex and RaceType, then the mission parameters. The
// setup may come from a mission script: the car count is kept to 0..8, the
// player slot, the race mode, the controlling players and every entry value
// that indexes a table are checked, each bad value logged with the default
// that replaces it.
void CopyRaceSetupToRaceInfo(RaceSetup& setup);

// Copies the player's options (profile and controller settings) into the
// race switches, RaceInfo's opponent strength, arcade level and traffic, and
// applies the mission parameters. Without a race loaded it also applies the
// volume options at full scale.
void ApplyGameOptions(uint8_t raceLoaded);

// Turns the enabled mission goals of RaceInfo into the race limits the rules
// and the HUD read (speeds in mph with the speed-unit switch).
void ApplyMissionParameters();

// The profile's race options (slots 8..22) and game options (23..38).
int32_t ProfileRaceOption(int n);
int32_t ProfileGameOption(int n);

struct AutoStruct;
