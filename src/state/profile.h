#pragma once

#include <cstdint>

// The player's profile: 86 signed 32-bit slots of progress and preferences.
// The front end holds it, loads and saves it; lower subsystems read the
// options they need through CurrentProfile.
//
//   0-7    PreviewData: four 64-bit values, low word first (value 0 is the
//          career completion in percent)
//   8-22   RaceOptions 0..14
//   23-38  GameOptions 0..15
//   39-47  PlayerStats 0..8
//   48-49  PlayerStats64: one 64-bit value, low word first
//   50-52  PlayerStatsFloat 0..2: floats kept in their bits
//   53-68  working values, never saved
//   69-80  Collectables 0..11: flags 0/1
//   81-84  SplitSels 0..3
//   85     spare

constexpr int kProfileSlotCount = 86;
constexpr int kProfilePreviewSlot = 0;
constexpr int kProfilePreviewCount = 4;  // 64-bit values
constexpr int kProfileRaceOptionsSlot = 8;
constexpr int kRaceOptionCount = 15;
constexpr int kProfileGameOptionsSlot = 23;
constexpr int kGameOptionCount = 16;
constexpr int kProfilePlayerStatsSlot = 39;
constexpr int kPlayerStatCount = 9;
constexpr int kProfilePlayerStats64Slot = 48;
constexpr int kProfilePlayerStatsFloatSlot = 50;
constexpr int kPlayerStatFloatCount = 3;
constexpr int kProfileWorkingSlot = 53;
constexpr int kProfileCollectablesSlot = 69;
constexpr int kCollectableCount = 12;
constexpr int kProfileSplitSelsSlot = 81;
constexpr int kSplitSelCount = 4;

// Options whose use is settled outside the option screens.
enum : int {
  kRaceOptionNitro = 0,
  kRaceOptionTraffic = 2,
  kRaceOptionLaps = 4,
  kRaceOptionOpponents = 5,
  kRaceOptionRatedOpponentCars = 6,
  kRaceOptionOpponentStrength = 7,
  kRaceOptionPlayerPort = 8,
  kRaceOptionSplitSideBySide = 9,  // two split-screen views side by side
  kRaceOptionTipCase = 10,         // last loading tip of case and career races
  kRaceOptionTipSingle = 11,
  kRaceOptionTipSplit = 12,
  kRaceOptionRacesWon = 13,
};
enum : int {
  kGameOptionCameraMode = 3,
  kGameOptionMinimap = 6,
  kGameOptionMirror = 8,
  kGameOptionEffectsVolume = 10,
  kGameOptionMusicVolume = 11,
  kGameOptionThirdVolume = 12,
  kGameOptionScriptVolume = 13,
  kGameOptionDialogTexts = 14,
};
enum : int {
  // Counters the race adds to outside split screen.
  kPlayerStatTrafficDestroyed = 2,  // traffic cars a player's car blew up
  kPlayerStatRamps = 3,
  kPlayerStatWrecks = 4,
  kPlayerStatJumps = 5,
  kPlayerStatLocationChanges = 8,
};
// The float totals: distance driven, in the car park, with game option 0.
enum : int { kPlayerDistance = 0, kPlayerDistanceCarPark = 1, kPlayerDistanceOption = 2 };

struct Profile {
  int32_t slots[kProfileSlotCount] = {};

  // The defaults of a new profile; the spare slot stays as it is.
  void Reset();

  int32_t GameOption(int n) const { return slots[kProfileGameOptionsSlot + n]; }
  void SetGameOption(int n, int32_t v) { slots[kProfileGameOptionsSlot + n] = v; }
  int32_t RaceOption(int n) const { return slots[kProfileRaceOptionsSlot + n]; }
  void SetRaceOption(int n, int32_t v) { slots[kProfileRaceOptionsSlot + n] = v; }
  int32_t PlayerStat(int n) const { return slots[kProfilePlayerStatsSlot + n]; }
  void SetPlayerStat(int n, int32_t v) { slots[kProfilePlayerStatsSlot + n] = v; }
  // A 64-bit value kept in two slots, low word first.
  int64_t Get64(int slot) const;
  void Set64(int slot, int64_t v);
};

// The front end's current profile; null before the front end exists.
extern Profile* CurrentProfile;
