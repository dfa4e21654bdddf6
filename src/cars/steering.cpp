#include "cars/steering.h"

#include <cmath>

#include "state/engine_frame.h"

namespace {

// The spin axis of a wheel turned by `angle` (positive: to the right).
Vec3 SteeredAxle(float angle) {
  return Vec3{std::cos(-angle), 0.0f, std::sin(-angle)};
}

// The two Ackermann angles of an axle `lever` ahead of the rear axle.
void AxleAngles(float a, float lever, float wheelbase, float halfTrack, float* left, float* right) {
  if (std::fabs(a) <= 0.0001f) {
    *left = *right = a * lever / wheelbase;
    return;
  }
  const float R = wheelbase / std::tan(a);
  *left = std::atan(lever / (R + halfTrack));
  *right = std::atan(lever / (R - halfTrack));
}

}  // namespace

void UpdateSteering(AutoStruct* car, bool anglesOnly) {
  CarControls& c = car->Controls;
  if (!anglesOnly) {
    const float target = c.SteerTarget, r = FrameTime * 4.0f;
    float a = c.SteerAngle;
    if (a > target) {
      a -= a > 0 ? 2 * r : r;
      if (a < target) a = target;
    } else if (a < target) {
      a += a < 0 ? 2 * r : r;
      if (a > target) a = target;
    }
    c.SteerAngle = a < -0.8f ? -0.8f : (a > 0.8f ? 0.8f : a);
  }
  const CarHandling& h = car->Handling;
  const float L = h.WheelMountV[2] - h.WheelMountH[2], d = h.WheelMountV[0];
  if (!(L > 0)) {
    c.SteerAngleL = c.SteerAngleR = c.SteerAngle;
  } else {
    AxleAngles(c.SteerAngle, L, L, d, &c.SteerAngleL, &c.SteerAngleR);
  }
  if (!anglesOnly) {
    car->Wheels[0].axleDirection = SteeredAxle(c.SteerAngleL);
    car->Wheels[1].axleDirection = SteeredAxle(c.SteerAngleR);
  }
  if (!car->Models.HasMidAxle || !(L > 0)) return;
  float e = (car->Models.MidAxleZ - h.WheelMountH[2]) / L;
  if (e < 0.4f) e = 0;
  AxleAngles(c.SteerAngle, e * L, L, d, &c.SteerAngleML, &c.SteerAngleMR);
  if (!anglesOnly) {
    car->Wheels[4].axleDirection = SteeredAxle(c.SteerAngleML);
    car->Wheels[5].axleDirection = SteeredAxle(c.SteerAngleMR);
  }
}
