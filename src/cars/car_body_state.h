#pragma once

#include "state/car_record.h"

// The exchange between a car record (world units, columns of Rot are the
// car's axes) and its rigid body (body units, rows of its rotation are the
// body's axes), and the ride height the suspension mounts hold.

// Raises the car on its suspension while a lift is asked for (every step
// anew) and lets it down again; nothing while neither lifts.
void UpdateRideHeight(AutoStruct* car);

// Writes the record's pose, velocities, centre of mass and wheel spin into
// the car's body.
void PushCarStateToBody(CarPhysic* body);

// Reads the body's state after a physics step back into the record and
// derives the per-wheel values (travel, contact, state, skid, ground), the
// grip of each wheel for the next step, the landing shock, the distance
// driven and the speed shown.
void PullCarStateFromBody(CarPhysic* body);

// The texture, surface layer, ground material and colours of the level
// triangle under a wheel whose prim, u and v are set.
void GetWheelGroundMaterial(WheelGround* ground);

// The blend layers surface type `layer` (a terrain material kind) uses:
// 0x10, 0x100 and 0x1000 for the level material's second, third and fourth
// texture, as its terrain drawing binds them; 0 for an unknown type.
uint32_t SurfaceLayerFlags(int32_t layer);
