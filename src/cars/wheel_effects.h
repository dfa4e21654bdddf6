#pragma once

struct AutoStruct;

// The wheels' marks and dust: after the state is read back from the body,
// per car and step. Nothing happens while the frame time is 0.

// At most this many dust puffs or spray drops leave one wheel in one step;
// a slow frame drops the rest of its marks.
constexpr int kMaxWheelEmissionsPerStep = 32;

// Dust and spray by the ground's material, and the car's dirt.
void UpdateWheelSurfaceEffects(AutoStruct* car);
// Skid marks on hard ground, tracks on soft ground, tyre smoke and the
// tyre wear of a smoking tyre.
void UpdateWheelSlipMarks(AutoStruct* car);
