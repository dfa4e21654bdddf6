#pragma once

#include <cstdint>

#include "frame/math3d.h"
#include "state/phys_wheel.h"

struct RigidBody;

// Advances one wheel: spin angle, suspension length of a wheel in the air and
// its clamp, world transform. Called by RigidBody::Integrate with the step's
// dt, by the world step with 0 before the integration, and by owners after
// placing a body.
void UpdatePhysWheel(PhysWheel* wheel, RigidBody* body, float dt);

class PhysicsWorld;
struct PhysContact;

// Solver parts of the suspension and tyre model, called by the contact solver
// in this order. A wheel contact has the wheeled body as A and the ground
// body (or none) as B; its normal points from A into the ground.
//
// Preparation of one wheel contact after its point matrix (suspension length
// clamp, axis and normal velocities from the approach velocity).
void PrepareWheelContact(PhysicsWorld* world, PhysContact* contact);
// After the collision passes: suspension forces and their impulses, the tyre
// frames and effective masses of every wheel contact.
void PrepareTyres(PhysicsWorld* world);
// Drive and brake torques into the spin of one wheel of a body that is not
// asleep.
void AdvanceWheelSpin(PhysWheel* wheel, float dt);
// One pass of the tyre model at a wheel contact with the pass factor f
// (1 + the pass's relaxation); true when it applied an impulse (always).
bool TyreStep(PhysicsWorld* world, PhysContact* contact, float f, int pass, float dt);
