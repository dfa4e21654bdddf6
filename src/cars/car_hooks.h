#pragma once

#include <cstdint>

struct AutoStruct;
struct TrackPos;
class DynRaceLine;

// What the car code asks of the subsystems above it (the AI's race line,
// road network and path planner, the mission scripts). The game fills these
// in at start-up; a hook left empty answers "none".
struct CarHooks {
  // A path planner bound to the race's road network (DynRaceLine::Init and
  // Allocate), or null when the road network has no edge.
  DynRaceLine* (*createAiModule)() = nullptr;
  // Frees a planner made by createAiModule (DynRaceLine::Free and delete).
  void (*freeAiModule)(DynRaceLine* module) = nullptr;
  // Puts the car's planner back to its start: no plan, the spacing ratio,
  // look-ahead and margin at their defaults (DynRaceLine::Reset).
  void (*resetAiModule)(DynRaceLine* module) = nullptr;
  // A race line is loaded.
  bool (*raceLineLoaded)() = nullptr;
  // Keeps a race-line position current for a world position.
  void (*updateTrackPos)(TrackPos& pos, float x, float y, float z) = nullptr;
  // Tracks the car's position on the road network.
  void (*updateRoadPosition)(AutoStruct* car) = nullptr;
  // Calls the mission script's "OnSirenChanged" for the car.
  void (*onSirenChanged)(AutoStruct* car) = nullptr;
  // The moving models of the current view besides the cars and props,
  // queued after them: the traffic cars with their flares; the train wagons
  // and the helicopters.
  void (*queueTrafficModels)() = nullptr;
  void (*queueRailAndAirModels)() = nullptr;
  // The rewind key: asks the race for a rewind of `kind` after `delay`
  // seconds, marked as asked for by the player when `byPlayer`.
  void (*requestRewind)(int32_t kind, float delay, bool byPlayer) = nullptr;
  // The current mission objective's target car (false without one).
  bool (*objectiveTargetCar)(int32_t* car) = nullptr;
};
extern CarHooks g_CarHooks;
