#pragma once

#include <cstdint>

// What race control keeps for the scenario drawing: the car a frame draws
// for, the start of the race, the player's drawing options and the slots of
// the race's common marker models. Race control writes them; the object
// list reads them.

// The car the race, overview or replay frame draws for (-1 none).
extern int32_t FrameCarIndex;
// Set by the race start reset until the race starts: no ideal-line markers
// while set.
extern uint8_t RaceStartPending;
// Game options: the ideal line (0 off), and the direction arrows (2 on, 0
// off).
extern uint8_t IdealLineOption;
extern uint8_t DirectionArrowOption;

// The race's common marker models (model slots, -1 while not loaded).
enum RaceModel : int {
  kRaceModelIdealLine,       // "stdstuff\idealobp.mox"
  kRaceModelArrow,           // "stdstuff\Pfeil2.mox"
  kRaceModelWaypointFlag,    // "stdstuff\waypoint1.mox"
  kRaceModelWaypointArrow,   // "stdstuff\waypoint1_pf.mox"
  kRaceModelCareerExchange,  // "stdstuff\WP_Wexel.mox"
  kRaceModelCareerCollect,   // "stdstuff\WP_Collectable.mox"
  kRaceModelCareerLocation,  // "stdstuff\WP_Location.mox"
  kRaceModelCareerRepair,    // "stdstuff\WP_Repair.mox"
  kRaceModelCount
};
extern int32_t RaceModelSlots[kRaceModelCount];

// Everything above back to its program-start value.
void ResetRaceDrawing();
