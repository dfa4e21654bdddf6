// Race-line steering: the lateral target smoothed into the position actually
// steered for, blended with the ideal line, and a steering target from the
// heading against the line, its curvature, the lateral error, the grip the
// car needs and its yaw rate.

#include <algorithm>
#include <cmath>

#include "ai/ki_car.h"
#include "ai/ki_driver.h"
#include "cars/steering.h"
#include "state/engine_frame.h"

namespace {

// The response-time rule of the lane return: 1, unless a target set this
// step asked for a quicker one.
void LaneReturnTime(CarAi& ai) {
  if (!(ai.KiLateralSet && ai.KiLateralTime <= 1)) ai.KiLateralTime = 1;
}

float SignedSqrtBeyondOne(float e) {
  if (e > 1) return std::sqrt(e);
  if (e < -1) return -std::sqrt(-e);
  return e;
}

}  // namespace

void SteerToLateralTarget(AutoStruct* car, bool direct) {
  if (!RaceLineLoaded()) return;
  CarAi& ai = car->Ai;
  const TrackPos& tp = car->Track;
  const float dt = FrameTime;
  float steer = 0;

  // 2. Back into the lane.
  if (tp.Lateral > tp.RightLimit) {
    LaneReturnTime(ai);
    if (!ai.KiLateralSet) ai.KiLateralTarget = tp.KiOffset;
    ai.KiLateralSet = 1;
  } else if (tp.LeftLimit > tp.Lateral) {
    LaneReturnTime(ai);
    ai.KiLateralSet = 1;
    ai.KiLateralTarget = tp.KiOffset;
  }

  // 3.
  ai.KiLateralTime = KiClamp(ai.KiLateralTime, 0.2f, 4.0f);
  if (ai.KiLateralBlend > 0) {
    const float step = 5 * dt;
    ai.KiLateralTimeSmoothed += KiClamp(ai.KiLateralTime - ai.KiLateralTimeSmoothed, -step, step);
  } else {
    ai.KiLateralTimeSmoothed = ai.KiLateralTime;
  }

  // 4. The weight of the steered position against the ideal line.
  if (ai.KiLateralSet) {
    ai.KiLateralBlend = std::min(1.0f, ai.KiLateralBlend + 2 * dt);
  } else if (ai.KiLateralBlend > 0) {
    ai.KiLateralTarget = tp.KiOffset;
    ai.KiLateralBlend -= (std::fabs(tp.KiLateral) > 8 ? 0.5f : 2.0f) * dt;
    if (ai.KiLateralBlend <= 0) {
      ai.KiLateralSmoothed = tp.Lateral;
      ai.KiLateralBlend = ai.KiLateralRampLeft = ai.KiLateralRampRight = 0;
    }
  }

  // 5. The steered position moves toward the target at a limited rate.
  if (ai.KiLateralBlend > 0) {
    if (direct) {
      ai.KiLateralSmoothed = ai.KiLateralTarget;
    } else {
      const float rate = 48.0f / std::max(0.2f, ai.KiLateralTimeSmoothed);
      float e = ai.KiLateralTarget - tp.Lateral;
      if (e >= 0) {
        ai.KiLateralRampLeft = 0;
        ai.KiLateralRampRight = std::min(1.0f, ai.KiLateralRampRight + dt);
        e = std::min(e, rate * ai.KiLateralRampRight);
      } else {
        ai.KiLateralRampRight = 0;
        ai.KiLateralRampLeft = std::min(1.0f, ai.KiLateralRampLeft + dt);
        e = std::max(e, -rate * ai.KiLateralRampLeft);
      }
      ai.KiLateralSmoothed = tp.Lateral + e;
    }
    ai.KiLateralSmoothed = KiClamp(ai.KiLateralSmoothed, tp.LeftLimit, std::max(tp.LeftLimit, tp.RightLimit));
    if (tp.SideMargin > 0) {
      if (tp.Lateral >= 0) {
        ai.KiLateralSmoothed = std::max(ai.KiLateralSmoothed, tp.SideMargin);
      } else {
        ai.KiLateralSmoothed = std::min(ai.KiLateralSmoothed, -tp.SideMargin);
      }
    }
  }

  // 6. The radius the steered position makes of the line's.
  const float yawBefore = ai.KiYawRate;
  ai.KiYawRate = 0;
  float radius = 0;
  if (ai.KiCornerRadius != 0) {
    radius = ai.KiCornerRadius - (ai.KiLateralSmoothed - tp.KiOffset) * ai.KiLateralBlend * 0.1f;
    radius = ai.KiCornerRadius > 0 ? std::max(radius, 5.0f) : std::min(radius, -5.0f);
  }

  // 7. Measured at the rear axle.
  const float rear = KiRearAxle(*car);
  const Vec3 heading = KiHeading(*car);
  TrackPos ref = tp;
  UpdateTrackPos(ref, car->Pos[0] + heading.x * rear, car->Pos[1] + heading.y * rear,
                 car->Pos[2] + heading.z * rear);
  const Vec3 rearVel = KiRearAxleVelocity(*car);
  const float vLat = Dot(rearVel, KiAxis(tp.DriveAxes, 0));
  const float vLong = Dot(rearVel, KiAxis(tp.DriveAxes, 2));
  const float wheelbase = KiWheelbase(*car);

  // 8. The heading against the line.
  const Vec3 refRight = KiAxis(ref.DriveAxes, 0), refUp = KiAxis(ref.DriveAxes, 1);
  const Vec3 refForward = KiAxis(ref.DriveAxes, 2);
  const Vec3 flat = heading - refUp * Dot(heading, refUp);
  const float flatLength = Length(flat);
  if (flatLength > 0.0001f) {
    const float a = Dot(flat, refRight) / flatLength, b = Dot(flat, refForward) / flatLength;
    steer = b > 0.1f ? -std::atan(a / b) : (a >= 0 ? -0.6f : 0.6f);
  }

  // 9. The curve.
  if (radius != 0) {
    ai.KiYawRate += vLong / radius;
    steer += std::asin(KiClamp(wheelbase * 0.1f / radius, -1.0f, 1.0f));
  }

  // 10. The lateral error.
  const float aim = KiClamp((1 - ai.KiLateralBlend) * tp.KiOffset + ai.KiLateralBlend * ai.KiLateralSmoothed,
                            tp.LeftLimit, std::max(tp.LeftLimit, tp.RightLimit));
  const float error = SignedSqrtBeyondOne((aim - tp.Lateral) * 0.1f);
  float k = vLong * vLong / 27.0f;
  if (ai.KiLateralBlend > 0 && ai.KiLateralTimeSmoothed < 4) {
    const float sharp = (4.0f / KiClamp(ai.KiLateralTimeSmoothed, 0.5f, 4.0f)) * 0.33f + 0.67f;
    k = k / (sharp * ai.KiLateralBlend + (1 - ai.KiLateralBlend));
  }
  const float correction =
      KiClamp(std::atan((error - 0.1f * vLat) / ((k + 5) / wheelbase * 25.0f)), -0.3f, 0.3f);
  steer += correction;
  ai.KiYawRate += vLong * correction / (wheelbase * 0.1f);

  // 11. Slip angle for the grip the turn needs.
  if (ai.KiYawRate != 0) {
    const float R = vLong / ai.KiYawRate;
    if (R != 0 && std::isfinite(R)) {
      const float bank = kKiGravity * 2.8f * tp.DriveAxes[3];
      const float need = std::max(0.0f, vLong * vLong / std::fabs(R) + (R > 0 ? bank : -bank));
      const float load = std::max(3.33f, KiWheelLoadSum(*car) / KiMass(*car));
      const float aiGrip = ai.AiGripFactor > 0.1f ? ai.AiGripFactor : 0.1f;
      const float U = std::min(1.5f, need / (KiGripFactor(*car) * aiGrip * load));
      const float g = std::asin(std::min(1.0f, U * U * KiTyreDrift(*car) * 0.5f));
      steer += R > 0 ? g : -g;
    }
  }

  // 12. Yaw damping: the yaw rate the car lacks, the wanted rate less the
  // spin it has about the line's up axis.
  float P = (yawBefore + ai.KiYawRate) * 0.5f - Dot(KiWorldSpin(*car), refUp);
  if (std::fabs(P) > 0.0001f && vLong > 0) {
    P = KiClamp(P, -5.0f, 5.0f);
    if (std::fabs(P) < 1) P = P * std::fabs(P);
    const float q =
        KiClamp(wheelbase * 0.1f / (vLong + 1) * P * std::min(1.0f, KiSpeed(*car) / 15.0f), -1.0f, 1.0f);
    const float d = std::asin(q);
    // Against the turn: ease the throttle by the size of the correction,
    // whichever way the car turns.
    if (d * ai.KiYawRate < 0)
      ai.KiThrottleLift = std::max(ai.KiThrottleLift, std::min(1.0f, 12 * std::fabs(d)));
    steer += 2 * d;
  }

  // 13.
  car->Controls.SteerTarget = KiClamp(steer, -0.6f, 0.6f);
  UpdateSteering(&car->Body, false);
}
