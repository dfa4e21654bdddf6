#pragma once

#include <cstdint>

struct RigidBody;

// What the physics engine asks of the subsystems above it. The game fills
// these in at start-up; a hook left empty answers "none".
struct PhysicsHooks {
  // The body of the script-moved object that scenery object `index` of list
  // `list` (kSceneryTrackObject, ...) belongs to, or null.
  RigidBody* (*movedObjectBody)(int32_t list, int32_t index) = nullptr;
  // One splash particle of a body in water: the ring on the surface, or
  // (column) one of the columns thrown up. World units.
  void (*splashParticle)(const float* position, const float* velocity, float size, float growth, float life,
                         uint32_t colour, bool column) = nullptr;
};
extern PhysicsHooks g_PhysicsHooks;
