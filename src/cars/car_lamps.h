#pragma once

#include <cstdint>

struct AutoStruct;

// The cars' lamps: brake lights, headlight flashes, reverse and indicator
// lights, siren lights and the exhaust flames of nitro and downshifts.

// Lamp word bits.
enum : uint16_t {
  kLampFlash = 1,
  kLampBrake = 2,
  kLampReverse = 4,
  kLampIndicator1 = 8,
  kLampIndicator2 = 16,
};

// Car building: the flame records from the body model's exhaust extras.
void InitCarExhaustFlames(AutoStruct* car);

// Once per frame, all cars, in this order.
void UpdateBrakeLights();
void UpdateCarExhaustFlames();
void UpdateCarLampStates();
// The brake-light materials' glow for the brake-light level (when the body
// is posed for drawing).
void SetBrakeLightGlow(AutoStruct* car);
// Once per frame after the camera: the lamps' glow sprites.
void DrawCarLightFlares();
// Per view: the exhaust flames of the cars queued in it within `maxDistance`.
void DrawCarExhaustFlames(float maxDistance);
