// The race-line speed limit, the speed control and the nitro of the AI
// driver (and the braking assist of a player's car).

#include <algorithm>
#include <cmath>

#include "ai/ki_car.h"
#include "ai/ki_driver.h"
#include "audio/race_sounds.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"

namespace {

bool IsAiCar(const AutoStruct& car) {
  return (car.Flags & CF_Computer) != 0;
}

// 1 / ((1 - f) / a + f / b), a radius of 0 contributing 0; a straight (0)
// stays 0; at most 10000 either way.
float BlendRadius(float a, float b, float f) {
  const float k = (a != 0 ? (1 - f) / a : 0.0f) + (b != 0 ? f / b : 0.0f);
  if (k == 0 || !std::isfinite(k)) return 0;
  return KiClamp(1.0f / k, -10000.0f, 10000.0f);
}

float PointSideMargin(int32_t p) {
  return float(RaceLine[p].SideMargin) * 0.1f;
}

// The lateral planning around a divider in the middle of the road. Worked
// out for a car right of the centre line; a car on the left runs the same
// with every lateral value mirrored.
struct DividerPlan {
  float sign;      // +1 right of centre, -1 left
  float F;         // the car's lateral offset, mirrored
  float ownIdeal;  // the ideal line's offset at the car, mirrored
  float l;         // the widest divider half-width met
  bool inside;     // within a divider section
  bool conflict;   // the ideal line lies inside the divider on the car's side
  bool finished;
  float target = 0;
  float time = 0;
  bool set = false;

  void Set(float mirroredTarget, float t) {
    target = mirroredTarget * sign;
    time = t;
    set = true;
  }
};

// Where the ideal line leaves the divider band that starts at point p:
// the ideal offset (mirrored) at the first point outside -l..l or without a
// divider.
float IdealWhereBandEnds(int32_t p, float sign, float l) {
  const int32_t n = RaceLineCount;
  int32_t q = p;
  for (int32_t steps = 0; steps < n; ++steps) {
    const float k = RaceLine[q].KiOffset * sign;
    if (k < -l || k > l || RaceLine[q].SideMargin <= 0) return k;
    if (RaceLineClosed) {
      q = (q + 1) % n;
    } else if (q >= n) {
      return k;
    } else {
      ++q;
    }
  }
  return RaceLine[q].KiOffset * sign;
}

void PlanDividerAt(DividerPlan& d, int32_t p, float T) {
  if (T > 2.0f) {
    d.finished = true;
    return;
  }
  T = std::max(T, 0.05f);  // the first point may lie on the car
  const float margin = PointSideMargin(p);
  const float k = RaceLine[p].KiOffset * d.sign;
  d.l = std::max(d.l, margin);
  const float l = d.l, F = d.F;
  if (d.inside) {
    if (margin <= 0) {
      if (d.conflict) d.Set(std::max(F - (F - l) / T * 0.5f, d.ownIdeal), 2.0f);
      d.finished = true;
    } else if (d.conflict) {
      d.Set(std::max({F - (F - l) / T * 0.5f, l, d.ownIdeal}), 2.0f);
      if (k > l) d.finished = true;
    } else if (k < l) {
      d.conflict = true;
    }
    return;
  }
  if (margin <= 0 || l <= 0) return;
  // A divider starts ahead: how the ideal line runs through it.
  const float L = F + l + 2;
  const float kEnd = IdealWhereBandEnds(p, d.sign, l);
  auto crossLeft = [&](float rate) {
    if (T <= 1) {
      d.Set(-2 - l, 1.0f);
    } else {
      d.Set(F - rate * 0.5f, rate < 15 ? 2.0f : 1.0f);
    }
  };
  auto stayRight = [&] { d.Set(F >= l ? F : l + 2, 2.0f); };
  if (k < -l) {
    // The ideal line passes left of the divider.
    if (d.ownIdeal < 0) {
      if (L / T < 25) {
        crossLeft(L / T);
      } else {
        stayRight();
      }
      d.finished = true;
    }
  } else if (kEnd < -l) {
    // It enters the band and leaves it to the left.
    const float D = (k + l + 2) / T;
    if (D < 25) {
      if (T > 1.5f) {
        d.Set(d.ownIdeal - D * 0.5f, D < 15 ? 2.0f : 1.0f);
      } else {
        crossLeft(L / T);
      }
    } else {
      stayRight();
    }
    d.finished = true;
  } else if (k < l) {
    // It runs inside the band and leaves it to the right.
    if (T < 1) {
      d.Set(F < l ? l + 2 : F, 2.0f);
    } else {
      const float Y = d.ownIdeal, D = (l - k) / T;
      d.Set(F - Y < D ? Y + 2 * D : Y + D, 2.0f);
    }
    d.finished = true;
  }
  d.inside = true;
}

}  // namespace

float ComputeRaceLineSpeedLimit(AutoStruct* car, bool relaxed) {
  if (!RaceLineLoaded()) return 0;
  CarAi& ai = car->Ai;
  const TrackPos& tp = car->Track;
  const bool isAi = IsAiCar(*car);
  const int32_t n = RaceLineCount;
  const int32_t at = std::clamp(tp.Point, int32_t(0), n - 1);

  // 1. The radii at the car.
  ai.KiCornerRadius = BlendRadius(RaceLine[at].CornerRadius, RaceLine[at + 1].CornerRadius, tp.Frac);
  ai.KiLineRadius = BlendRadius(RaceLine[at].KiRadius, RaceLine[at + 1].KiRadius, tp.Frac);

  // 2.
  ai.KiTargetSpeed = 1000;
  ai.KiBrakeNeed = 0;
  ai.KiOverspeed = 0;
  ai.KiAccelFree = 1;
  const float speed = KiSpeed(*car);
  const float grip = KiGripFactor(*car);
  const float Q = isAi ? ai.KiPerf : 1.0f;
  const float drag = KiDrag(*car), mass = KiMass(*car);
  float m = speed, vy = car->Vel[1];
  float R = tp.KiDist;

  DividerPlan divider;
  divider.sign = tp.Lateral >= 0 ? 1.0f : -1.0f;
  divider.F = tp.Lateral * divider.sign;
  divider.ownIdeal = tp.KiOffset * divider.sign;
  divider.l = tp.SideMargin;
  divider.inside = tp.SideMargin > 0;
  divider.conflict = divider.l > 0 && divider.l > divider.ownIdeal;
  divider.finished = false;

  // 3. Walk the points ahead. Once round a closed line at most: with no grip
  // left to brake and no drag the simulated speed would never fall.
  float ratio = 0, sum = 0;
  bool accelTestDone = false, metMinimum = false;
  int32_t p = at, walked = 0;
  for (int32_t steps = 0; steps < n + 1; ++steps) {
    bool end = false;
    if (RaceLineClosed) {
      if (++p >= n) {
        p = 0;
        R -= RaceLineKiLength;
      }
    } else {
      ++p;
      end = p >= n;
    }
    ++walked;
    const RaceLinePoint& pt = RaceLine[p];
    const float s = (pt.KiDist - R) * 0.1f;
    if (s > 0) sum += s;
    R = pt.KiDist;

    if (!divider.finished) PlanDividerAt(divider, p, speed > 0 ? sum / speed : 1e9f);

    // Grip at the point from its slope and bank, and the vertical load.
    const float c = pt.Axes[5], b = pt.Axes[3];
    const float w = std::sqrt(std::max(0.0f, 1 - c * c));
    // A point banked to the vertical would make the grip infinite.
    const float bankFactor = 1.0f / std::sqrt(std::max(0.01f, 1 - std::fabs(b)));
    float B = w * grip * kKiGravity * (relaxed ? 1.0f : Q) * 0.98f * bankFactor;
    float C = B;
    if (m > 1) {
      const float wt = w * s / m;
      float E = 1;
      if (wt > 1e-6f) {  // a step of no length takes no time
        vy -= wt * kKiGravity;
        const float D = std::max(0.0f, (c * m - vy) / wt);
        vy += wt * D;
        E = KiClamp(D / kKiGravity, 0.2f, 2.0f);
      }
      if (sum > 5 || E > 1) {
        C = std::min(B, B * E);
        B = B * E;
      }
    }

    // The corner's limit.
    const float r = pt.CornerRadius;
    float Z = 0, V;
    if (r == 0) {
      V = B > 0 ? 1000.0f : 1.0f;
    } else {
      const float G = m * m / std::fabs(r);
      const float F = b * grip * G;
      Z = (r > 0 ? kKiGravity * b + G : G - kKiGravity * b) * std::sqrt(std::max(0.0f, 1 - b * b));
      const float product = std::fabs(r) * (r > 0 ? B - F : B + F);
      V = product >= 0 ? std::sqrt(product) : 1000.0f;
    }

    // The point's own speeds.
    const int32_t highest = pt.SpeedLimits & 0xFF, lowest = pt.SpeedLimits >> 8;
    if (highest != 0 && highest != 255) V = std::min(V, float(highest));
    if (lowest != 0 && lowest != 255) {
      const float minimum = float(lowest);
      if (V > minimum && speed < minimum) {
        ai.KiTargetSpeed = std::max(ai.KiTargetSpeed, minimum);
        if (sum < minimum - speed + 10) ai.KiBoostNeeded = 1;
      }
      V = std::max(V, minimum);
      metMinimum = true;
    }
    if (end) V = isAi ? 0.0f : std::min(V, 4.0f);
    if (pt.TriggerMark) V = 0;
    if (ai.KiStopDist >= 0) {
      float d = pt.KiDist - ai.KiStopDist;
      if (RaceLineClosed) d = WrapLineDistance(d, RaceLineKiLength);
      if (d >= 0) V = 0;
    }

    ratio = std::max(ratio, m / (V + 0.001f));
    if (sum < 10) ai.KiTargetSpeed = std::min(ai.KiTargetSpeed, V);

    // The grip left for braking.
    C = std::max(0.0f, C - Z);
    if (!accelTestDone && sum <= 50 && C / (grip * kKiGravity) < 0.1f) {
      ai.KiAccelFree = 0;
      accelTestDone = true;
    }
    if (sum > 50) accelTestDone = true;

    // Brake over the step.
    if (sum >= (relaxed ? 0.6f * speed : 0.0f) && s > 0) {
      const float H = m * m - 2 * kKiGravity * c * s;
      const float I2 = std::max(0.0f, H);
      const float J2 = std::max(0.0f, I2 - 2 * C * s);
      m = std::sqrt(std::max(0.0f, J2 - drag * J2 * 0.6f / mass * 2 * s));
    }

    if (m < speed - 0.01f && V < speed) {
      ai.KiOverspeed = std::max(ai.KiOverspeed, m - V);
      const float q = (speed - V) / (speed - m);
      const float h = q * q;
      if (h > ai.KiBrakeNeed) {
        ai.KiBrakeNeed = h;
        ai.KiTargetSpeed = std::min(ai.KiTargetSpeed, V);
      }
      ai.KiAccelFree = 0;
    } else if (walked == 1 && V == 0) {
      ai.KiTargetSpeed = 0;
      ai.KiBrakeNeed = 1;
      ai.KiAccelFree = 0;
    }

    if (!(m > 0) || end || ai.KiBoostNeeded) break;
  }

  if (divider.set) {
    ai.KiLateralTarget = divider.target;
    ai.KiLateralSet = 1;
    ai.KiLateralTime = divider.time;
  }

  // 4.
  ai.KiLookedAhead = sum;
  ai.KiLookedPoints = walked;
  if (metMinimum) ai.KiThrottleHold = 0;
  if (ai.KiBoostNeeded) ai.KiAccelFree = 1;
  return ratio;
}

void ControlSpeed(AutoStruct* car) {
  CarAi& ai = car->Ai;
  const bool isAi = IsAiCar(*car);
  const float speed = KiSpeed(*car);

  // 1. The grip left beside the cornering.
  const float load = std::min(kKiGravity, KiWheelLoadSum(*car) / KiMass(*car));
  const float G = KiGripFactor(*car) * load * (isAi ? ai.KiPerf : 0.9f);
  float k = 1;
  if (G > 0) {
    const float corner = ai.KiCornerRadius != 0 ? speed * speed / std::fabs(ai.KiCornerRadius) : 0.0f;
    k = std::max(0.5f, G - corner) / G;
  }
  const float kk = std::min(1.0f, k);

  // 2. Brake late, and once braking keep on down to 0.25.
  float t;
  if (ai.KiBrakeOut > 0.25f) {
    t = ai.KiBrakeNeed > 0.25f ? ai.KiBrakeNeed : 0.0f;
  } else {
    t = ai.KiBrakeNeed > 0.98f ? ai.KiBrakeNeed : 0.0f;
  }

  // 3. The speed aimed at.
  ai.KiSetSpeed = ai.KiBrakeNeed > 0.1f ? std::min(1000.0f, ai.KiTargetSpeed) : 1000.0f;
  if (isAi) ai.KiSetSpeed = std::min(ai.KiSetSpeed, ai.KiSpeedCap);
  if (car->Flags & CF_Finished) ai.KiSetSpeed = std::min(ai.KiSetSpeed, 16.67f);

  // 4.
  float w;
  if (t < 0.25f) {
    const float d = (speed - ai.KiSetSpeed) * 3.6f;
    if (d < -5) {
      w = k > 0 ? 1.0f : 0.0f;
    } else if (d > 1) {
      w = 0;
    } else {
      w = KiClamp(1 - std::min(1.0f, (d + 5) / 6), 0.0f, 1.0f);
    }
    t = 0;
  } else {
    t = KiClamp(t, 0.0f, 1.0f);
    w = 0;
  }
  ai.KiBrakeOut = t;
  ai.KiThrottleOut = w;
  if (ai.KiBrakeNeed >= 1) car->Drive.Clutch = 0;

  // 5. A weaker driver holds back the throttle after lifting.
  t = std::min(t, std::max(kk, 0.3f));
  if (isAi) {
    const float slack = 1 - ai.KiPerf;
    const float most = std::max(0.0f, slack * 25);
    ai.KiThrottleHold += w < 1 ? 4 * FrameTime : -FrameTime;
    ai.KiThrottleHold = KiClamp(ai.KiThrottleHold, 0.0f, most);
    w = w * (1 - ai.KiThrottleHold / (most + 0.001f) * slack);
  }

  // 6.
  w = std::min(w, std::sqrt(std::min(1.0f, 3 * k)));

  // 7. Ease off after a steering correction.
  if (ai.KiLateralSet || NoSteerAid) {
    ai.KiThrottleLift = 0;
  } else if (ai.KiThrottleLift > 0) {
    w = std::min(w, 1 - ai.KiThrottleLift * ai.KiThrottleLift);
    ai.KiThrottleLift = std::max(0.0f, ai.KiThrottleLift - FrameTime);
  }

  // 8.
  if (isAi) {
    t = std::max(t, ai.KiObstacleBrake);
    const float gripFactor = ai.AiGripFactor > 0.1f ? ai.AiGripFactor : 0.1f;
    car->Controls.Brake = std::min(t, 1.0f) / gripFactor * 0.95f;
    car->Throttle = w;
  } else {
    if (GameSwitches.SpeedAssist == 2) car->Controls.Brake = std::max(car->Controls.Brake, t * 0.95f);
    car->Throttle = std::min(car->Throttle, w);
  }

  // 9.
  NitroDecision(car);
}

void NitroDecision(AutoStruct* car) {
  CarAi& ai = car->Ai;
  car->Controls.NitroActive = 0;
  if (!RaceInfo.NitroAllowed && !ai.KiBoostNeeded) return;

  // 2. When a burst may fire at all.
  const float tank = car->Race.NitroAmount;
  if ((tank <= 0 && !ai.KiBoostNeeded) || !IsAiCar(*car) || (car->Flags & CF_StartHold) ||
      (ai.KiFollow == -1 && car->Throttle < 1) || std::fabs(car->Controls.SteerTarget) > 0.1f)
    ai.KiAccelFree = 0;

  if (ai.NitroBurn != 0) {
    // 3. A burst runs.
    if ((ai.KiAccelFree && car->Wear.EngineTemp < 0.9f && car->Throttle == 1 && ai.NitroBurn > 0) ||
        ai.KiBoostNeeded) {
      car->Controls.NitroActive = 1;
    } else if (ai.NitroMinBurn > 0) {
      car->Controls.NitroActive = 1;
      ai.NitroBurn = ai.NitroMinBurn;
    } else {
      ai.NitroBurn = 0;
    }
    ai.NitroDelay = 0.3f;
  } else if (ai.KiAccelFree && car->Drive.Gear > 1 && car->Wear.EngineTemp < 0.5f && ai.NitroCooldown <= 0 &&
             ai.NitroShots < int32_t(ai.NitroMaxShots)) {
    // 4. A new burst.
    if (ai.NitroDelay > 0 && !ai.KiBoostNeeded) {
      ai.NitroDelay -= FrameTime;
    } else {
      car->Controls.NitroActive = 1;
      ai.NitroBurn = 2 + float(RandomInt() % 1000) * 0.003f;
      ai.NitroMinBurn = 1 - ai.KiPerf * 0.5f;
      if (!ai.KiScripted && !ai.KiBoostNeeded) ++ai.NitroShots;
      if (RaceInfo.NitroAllowed) PlayNitroSound(car);
      ai.NitroCooldown = 1 + float(RandomInt() % 1000) * 0.002f;
      if (!ai.KiScripted) ai.NitroCooldown += float(RacingCarCount - car->Race.Position);
      if (tank < 0.1f && !ai.KiBoostNeeded) ai.NitroCooldown += 30;
    }
  } else {
    ai.NitroDelay = 0.3f;
  }

  // 5.
  ai.NitroBurn = std::max(0.0f, ai.NitroBurn - FrameTime);
  ai.NitroMinBurn = std::max(0.0f, ai.NitroMinBurn - FrameTime);
  if (!car->Controls.NitroActive) ai.NitroCooldown -= FrameTime;
}
