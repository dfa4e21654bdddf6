#pragma once

struct RigidBody;

// The cars' part of the water pass: every car of the race floats with its
// water level and splash clock (physics/water.h). A car whose script has set
// "NoWaterCheck" has no water under it.
void ApplyCarWaterForces(float dt);
// Where a car keeps the water height under its body (the level query raises
// it), or null for a body that is not a car's or a car without water check.
float* CarWaterHeight(RigidBody* body);
// The trailers' part: every trailer record in use floats with its own
// water level and splash clock; and where a trailer keeps its water height.
void ApplyTrailerWaterForces(float dt);
float* TrailerWaterHeight(RigidBody* body);
