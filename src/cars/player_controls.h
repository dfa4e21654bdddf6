#pragma once

#include "state/car_record.h"

// The player's controls: one input record (PlayerInput, written by the input
// poll) turned into the control values of the car the player drives:
// steering target with its speed-dependent limit and counter-steer help,
// pedals, hand brake, manual gears, automatic reverse on the brake, the
// brake assist, nitro, horn, siren, the reset and rewind keys, the stop
// key, looking back and the camera mode.

// Action bits of the input record that the controls read.
enum : uint32_t {
  kActGearUp = 1u << 0,
  kActGearDown = 1u << 1,
  kActCamera = 1u << 2,
  kActLookBack = 1u << 3,
  kActReset = 1u << 4,
  kActHorn = 1u << 5,
  kActNitro = 1u << 6,
  kActHandbrake = 1u << 7,
  kActSiren = 1u << 27,
  kActStop = 1u << 28,
  kActRewind = 1u << 29,
};

// The input record that drives the car (RaceInfo.ControlPlayer of its slot),
// -1 for a car no player drives.
int32_t CarInputRecord(const AutoStruct* car);

// `viewsOnly` handles only the flags, looking back, horn, siren and camera
// mode (the car is driven by the program this step). A car without input
// record keeps its controls.
void ApplyPlayerInput(AutoStruct* car, bool viewsOnly);
