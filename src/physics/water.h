#pragma once

#include <cstdint>

struct RigidBody;

// Water forces: bodies that reach water float, are slowed and throw splashes.
// The level query of the collision phase records, per owner, the height of the
// water surface under a body (world units); the owners pass it here together
// with their splash clock once per simulation step, before the world step.

// Water height of an owner with no water under its body.
constexpr float kNoWaterHeight = -5000.0f;

// Pushes the hull vertices of the body that are under the water surface
// (`*waterHeight`, world units) with velocity changes. True when a vertex was
// under water; otherwise the water height becomes kNoWaterHeight and the
// splash clock 0 (nothing changes for a disabled or sleeping body). Throws
// splashes while the body is at the surface, timed on ReplayRecordClock.
bool ApplyWaterForces(RigidBody* body, float* waterHeight, float* splashClock, float dt);

// The owners whose bodies float, in the order the water pass visits them.
enum WaterOwnerKind : int32_t {
  kWaterOwnerCars = 0,
  kWaterOwnerTrafficCars,
  kWaterOwnerTrailers,
  kWaterOwnerProps,
  kWaterOwnerKinds
};

// Each owner kind installs the pass over its records: it calls ApplyWaterForces
// for each body in use with the record's water height and splash clock, and
// clears the record's in-water vector (cars, traffic cars, trailers) when it
// returns true. An owner kind without a pass is skipped.
using WaterOwnerPass = void (*)(float dt);
extern WaterOwnerPass WaterOwnerPasses[kWaterOwnerKinds];

// Where an owner keeps the water height of one of its bodies (world units), or
// null when it keeps none for that body. The level query of the collision
// phase raises it to the highest water surface near the body. Installed by
// each owner kind.
using WaterHeightOf = float* (*)(RigidBody* body);
extern WaterHeightOf WaterHeightOfOwner[kWaterOwnerKinds];

// Once per simulation step, before the world step: every owner's pass with the
// frame's time step (FrameTime, not the world's clamped step).
void ApplyWaterForcesToAll();
