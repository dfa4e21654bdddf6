#include "cars/steering.h"

#include <algorithm>
#include <cmath>

#include "state/engine_frame.h"

namespace {

constexpr float kMaxSteerAngle = 0.8f;
constexpr float kStraight = 0.0001f;
constexpr float kSteerRate = 4.0f;     // radians per second
constexpr float kPullFactor = 0.1f;    // a worn chassis pulls this much at full severity
constexpr float kMidAxleShare = 0.4f;  // a middle axle nearer the rear does not steer

// The angle of a wheel at lever `lever` in front of the rear axle, at
// `offset` beside the centre line of a turn of radius `radius`.
float WheelAngle(float lever, float radius, float offset) {
  const float across = radius + offset;
  if (lever == 0.0f) return 0.0f;
  if (across == 0.0f) return std::copysign(1.5707964f, lever);
  return std::atan(lever / across);
}

// The wheel's spin axis in the body frame for a steering angle.
void TurnWheel(PhysWheel& wheel, float angle) {
  wheel.axleDirection = Vec3{std::cos(-angle), 0.0f, std::sin(-angle)};
}

}  // namespace

void UpdateSteering(CarPhysic* body, bool anglesOnly) {
  AutoStruct* car = body->Car;
  if (!car) return;
  CarControls& c = car->Controls;
  const CarHandling& h = car->Handling;

  if (!anglesOnly) {
    const float pull = car->Wear.Components[kWearChassis].Severity * car->Wear.PullDirection;
    const float target = c.SteerTarget + pull * kPullFactor;
    const float rate = FrameTime * kSteerRate;
    float a = c.SteerAngle;
    if (a > target) {
      a = std::max(a - (a > 0.0f ? 2.0f * rate : rate), target);
    } else if (a < target) {
      a = std::min(a + (a < 0.0f ? 2.0f * rate : rate), target);
    }
    // A broken target (NaN) leaves the wheels where they are.
    if (std::isfinite(a)) c.SteerAngle = std::clamp(a, -kMaxSteerAngle, kMaxSteerAngle);
  }

  const float a = c.SteerAngle;
  const float wheelbase = h.WheelMountV[2] - h.WheelMountH[2];
  const float halfTrack = h.WheelMountV[0];
  // Without a wheelbase (a car without geometry) the wheels take the angle.
  const bool straight = std::fabs(a) <= kStraight || !(std::fabs(wheelbase) > 0.0f);
  const float radius = straight ? 0.0f : wheelbase / std::tan(a);
  if (straight) {
    c.SteerAngleL = c.SteerAngleR = a;
  } else {
    c.SteerAngleL = WheelAngle(wheelbase, radius, halfTrack);
    c.SteerAngleR = WheelAngle(wheelbase, radius, -halfTrack);
  }
  const int32_t wheels = std::min(car->Models.WheelCount, kCarWheelSlots);
  if (!anglesOnly && wheels >= 2) {
    TurnWheel(car->Wheels[0], c.SteerAngleL);
    TurnWheel(car->Wheels[1], c.SteerAngleR);
  }

  if (!car->Models.HasMidAxle) return;
  float share = std::fabs(wheelbase) > 0.0f ? (car->Models.MidAxleZ - h.WheelMountH[2]) / wheelbase : 0.0f;
  if (!(share >= kMidAxleShare)) share = 0.0f;
  if (straight) {
    c.SteerAngleML = c.SteerAngleMR = a * share;
  } else {
    const float lever = share * wheelbase;
    c.SteerAngleML = WheelAngle(lever, radius, halfTrack);
    c.SteerAngleMR = WheelAngle(lever, radius, -halfTrack);
  }
  if (!anglesOnly && wheels >= 6) {
    TurnWheel(car->Wheels[4], c.SteerAngleML);
    TurnWheel(car->Wheels[5], c.SteerAngleMR);
  }
}
