#pragma once

#include "state/car_record.h"

// Breakable parts of a vehicle model: doors, bonnets, bumpers, one model
// node each with its part kind (the node's control kind), hinge frame,
// angle limits and flags (bit 1 never comes off, bit 2 flaps while still
// attached). Dents loosen them; a loose part swings with the body; a part
// loosened further comes off as a debris body.

// Binds the block to `model` (null: no parts): PartCount is the model's
// draw-group count when it lies in 2..64, else 0; SettleSteps 2; every
// part, timer and node state 0.
void InitBreakableParts(MoxModel* model, PartStateBlock* block);

// Once per step and vehicle: the parts swing, come loose and come off.
// `force` 100 or more breaks every part off at once; `waterLevel` goes to
// the debris bodies.
void UpdateBreakableParts(PartStateBlock* block, float dt, float force, float waterLevel);
