#pragma once

#include <cmath>

#include "ai/race_line.h"
#include "cars/damage_tunables.h"
#include "state/car_record.h"

// What the AI driver reads of a car, in one place: the driving model's
// values under the names the driver thinks in. Speeds are m/s, lengths world
// units unless said otherwise.

// The game's gravity constant: decelerations are counted in it.
constexpr float kKiGravity = 12.0f;
// The tuning global of the rolling start: the speed the cars roll to the
// line at (m/s), on the race line and on the roads.
constexpr float kFlyingStartCap = 27.8f;

inline float KiSpeed(const AutoStruct& c) {
  return c.State.Speed;
}
// The tyre grip the driver trusts (a multiple of the gravity constant): the
// grip the handling gave the car's wheels, scaled by the arcade level; a car
// without grip counts as 0.1 so no speed or load comes out infinite.
inline float KiGripFactor(const AutoStruct& c) {
  return c.Handling.GripBase > 0.1f ? c.Handling.GripBase : 0.1f;
}
// The car's own grip value before the arcade level scales it (how far the
// obstacle search looks ahead goes by it); at least 0.1 as above.
inline float KiHandlingGrip(const AutoStruct& c) {
  return c.Params->Grip > 0.1f ? c.Params->Grip : 0.1f;
}
inline float KiMass(const AutoStruct& c) {
  return c.Body.mass > 1.0f ? c.Body.mass : 1.0f;
}
inline float KiDrag(const AutoStruct& c) {
  return c.Handling.AirDrag;
}
inline float KiTopSpeed(const AutoStruct& c) {
  return c.Params->TopSpeed > 0 ? c.Params->TopSpeed : c.Drive.TopSpeedEst;
}
// How far a tyre drifts at full use of its grip: the steering adds half of
// it times the square of the grip used. The damage table's tyre drift value
// ("DAM_TIRE_DRIFT", 0.1 unless the data set says otherwise).
inline float KiTyreDrift(const AutoStruct&) {
  return DamageTunables.TireDrift;
}
// The four wheel loads over the mass: the vertical load in units of
// acceleration.
inline float KiWheelLoadSum(const AutoStruct& c) {
  float sum = 0;
  for (int i = 0; i < 4; ++i) sum += c.Wheels[i].load;
  return sum;
}
inline float KiFrontAxle(const AutoStruct& c) {
  return c.Handling.WheelMountV[2];
}
inline float KiRearAxle(const AutoStruct& c) {
  return c.Handling.WheelMountH[2];
}
// Wheelbase in world units, at least one unit.
inline float KiWheelbase(const AutoStruct& c) {
  const float w = KiFrontAxle(c) - KiRearAxle(c);
  return w > 1.0f ? w : 1.0f;
}
// The car's spin in world space (rad/s), turning the right-hand way round
// its axis: a car turning right spins positive about its up axis. The
// record keeps the spin in the car's own frame with the forward component
// turned round.
inline Vec3 KiWorldSpin(const AutoStruct& c) {
  const float x = c.AngVel[0], y = c.AngVel[1], z = -c.AngVel[2];
  return Vec3{c.Rot[0] * x + c.Rot[1] * y + c.Rot[2] * z, c.Rot[3] * x + c.Rot[4] * y + c.Rot[5] * z,
              c.Rot[6] * x + c.Rot[7] * y + c.Rot[8] * z};
}
// Velocity of the middle of the rear axle (m/s).
inline Vec3 KiRearAxleVelocity(const AutoStruct& c) {
  const float r = KiRearAxle(c) * 0.1f;
  const Vec3 offset{c.Rot[2] * r, c.Rot[5] * r, c.Rot[8] * r};
  return Vec3{c.Vel[0], c.Vel[1], c.Vel[2]} + Cross(KiWorldSpin(c), offset);
}
inline Vec3 KiHeading(const AutoStruct& c) {
  return Vec3{c.Rot[2], c.Rot[5], c.Rot[8]};
}
inline bool KiWheelsDown(const AutoStruct& c) {
  return (c.Flags & (CF_WheelContact0 | CF_WheelContact1 | CF_WheelContact2 | CF_WheelContact3)) != 0;
}
// A truck does not slow down for light things in its way.
inline bool KiIgnoresLightObstacles(const AutoStruct& c) {
  return c.Params->IsTruck != 0;
}

// Columns of a row-major 3 x 3 frame (right, up, forward).
inline Vec3 KiAxis(const float* axes, int column) {
  return Vec3{axes[column], axes[3 + column], axes[6 + column]};
}
inline Vec3 KiVec(const float* p) {
  return Vec3{p[0], p[1], p[2]};
}

// The first forward gear the wear has not blocked, or the present gear when
// every one is.
inline int16_t KiLowestGear(const AutoStruct& c) {
  for (int g = 1; g <= c.Drive.GearCount && g < kGearSlots; ++g)
    if (!c.Drive.GearBlocked[g]) return int16_t(g);
  return c.Drive.Gear;
}
inline void KiEngageLowestGear(AutoStruct& c) {
  if (c.Drive.Gear < 1) c.Drive.Gear = KiLowestGear(c);
}

inline float KiClamp(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
