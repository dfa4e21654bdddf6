#pragma once

#include "state/car_record.h"

// The drivetrain of a car, once per simulation step after the driver (the
// player's controls or the AI) and before the physics world step: the brake
// torque of every wheel, the speed-dependent slip stiffness, nitro, the
// driven axles, the automatic gearbox, the clutch, the engine speed with its
// rev limiter, the engine torque from the torque curve and the drive torque
// of every wheel through the limited-slip differential.

// Net engine torque at `rpm` and `throttle` (0..1): the torque curve (one
// entry per RpmStep, stretched and tripled while nitro burns) times the
// throttle, less the engine's friction. The rev gauge asks for it too.
float GetEngineTorque(const AutoStruct* car, float rpm, float throttle);

// One step of the car's drivetrain with FrameTime.
void UpdateDrivetrain(AutoStruct* car);

// The drive torque P of an axle split between its two wheels by their loads
// l1 and l2: `lock` (0..1) of it by the load shares, the rest evenly. The two
// parts always add up to P.
void SplitAxleTorque(float torque, float lock, float load1, float load2, float* out1, float* out2);
