#pragma once

#include "state/car_record.h"

// Breakable parts of a vehicle model. So far the set-up that the car
// builder and the axle animation need: the block is bound to its model,
// counts its draw groups and starts with every node state cleared; the
// parts' swinging and coming off follow with the damage code.

// Binds the block to `model` (null: no parts): PartCount is the model's
// draw-group count when it lies in 2..64, else 0; SettleSteps 2; every
// timer and node state 0.
void InitBreakableParts(MoxModel* model, PartStateBlock* block);
