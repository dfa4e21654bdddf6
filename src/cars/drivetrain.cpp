#include "cars/drivetrain.h"

#include <algorithm>
#include <cmath>

#include "audio/race_sounds.h"
#include "cars/car_tuning.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"

namespace {

constexpr float kRadPerRpm = 0.10471204f;  // rad/s per rpm
constexpr float kRpmPerRad = 9.55f;        // rpm per rad/s
constexpr float kNitroTorque = 3.0f;
constexpr float kNitroRpm = 1.2f;
constexpr float kNitroBurn = 0.075f;  // of a full tank per second
constexpr float kIdleBand = 1.1f;
constexpr float kClutchOpenRpm = 200.0f;
constexpr float kMinWheelRpm = 20.0f;
constexpr float kMinEngineRpm = 100.0f;
constexpr float kMinBrakeTorque = 2.0f;
constexpr float kClutchRate = 6.0f;  // of full engagement per second
constexpr float kDownshiftLock = 0.5f;
constexpr float kUpshiftLock = -1.5f;
constexpr float kShiftPause = 0.5f;

// Ratio of gear g: the table holds reverse, neutral and the forward gears.
float Ratio(const CarDrivetrain& d, int32_t gear) {
  const int32_t i = gear + 1;
  return i >= 0 && i < kGearSlots ? d.GearRatios[i] : 0.0f;
}

bool Blocked(const CarDrivetrain& d, int32_t gear) {
  return gear >= 0 && gear < kGearSlots && d.GearBlocked[gear];
}

// The pause without drive after a shift, longer with a worn gearbox.
float ShiftPauseFor(const AutoStruct* car) {
  float pause = kShiftPause;
  const float s = car->Wear.Components[kWearGearbox].Severity;
  if (s > 0.0f) pause += float(RandomInt() % 1000) * s * 0.003f;
  return pause;
}

void ShiftTo(AutoStruct* car, int32_t gear, float lock, float pause) {
  CarDrivetrain& d = car->Drive;
  d.Gear = int16_t(gear);
  d.ShiftTimer = lock;
  d.Clutch = 0.0f;
  car->Sounds.ShiftSoundCount = 0;
  car->Controls.ShiftPause = pause;
}

// Wheel torque of gear g at the driven wheels' rpm w with full throttle.
float GearPull(const AutoStruct* car, int32_t gear, float w) {
  const float r = Ratio(car->Drive, gear);
  return GetEngineTorque(car, r * w, 1.0f) * r;
}

void AutomaticGearbox(AutoStruct* car, float w) {
  CarDrivetrain& d = car->Drive;
  // Down while no upshift lock runs; several gears in one step.
  while (d.ShiftTimer >= 0.0f && d.Gear >= 2) {
    if (!(GearPull(car, d.Gear - 1, w) * 0.95f > GearPull(car, d.Gear, w))) break;
    int32_t j = d.Gear - 1;
    while (j >= 1 && Blocked(d, j)) --j;
    if (j < 1) break;
    ShiftTo(car, j, kDownshiftLock, ShiftPauseFor(car));
  }
  // Up while no downshift lock runs.
  while (d.ShiftTimer <= 0.0f && d.Gear < d.GearCount) {
    if (!(GearPull(car, d.Gear + 1, w) * 0.95f > GearPull(car, d.Gear, w))) break;
    int32_t j = d.Gear + 1;
    while (j <= d.GearCount && Blocked(d, j)) ++j;
    if (j > d.GearCount) break;
    ShiftTo(car, j, kUpshiftLock, j == 1 ? 0.0f : ShiftPauseFor(car));
  }
}

void UpdateClutch(AutoStruct* car, float C, float dt) {
  CarDrivetrain& d = car->Drive;
  if (d.Gear == 0) {
    d.Clutch = 0.0f;
    return;
  }
  if (d.EngineRpm < kClutchOpenRpm) d.Clutch = 0.0f;
  if (!(d.Clutch < 1.0f)) return;
  const float max = d.MaxRpm;
  const float O = 0.33f * max;
  if (d.EngineRpm < 0.2f * max && C < 0.2f * max) {
    d.Clutch = 0.0f;
  } else if (C > d.EngineRpm) {
    if (d.EngineRpm > O) d.Clutch = 1.0f;
  } else if (max - O > 0.0f) {
    // Engage by how far the engine turns above the wheels and above a third
    // of its range. A car without an rev range keeps its clutch.
    const float P = (d.PrevRpm + d.EngineRpm) * 0.5f;
    const float L = std::clamp((P - C) / (max - O) * 0.66f, 0.0f, 0.5f);
    const float M = std::clamp((0.5f - L) * 0.5f + (P - O) / (max - O) * 2.0f, 0.0f, 1.0f);
    const float step = kClutchRate * dt;
    d.Clutch = std::clamp(M, d.Clutch - step, d.Clutch + step);
  }
}

}  // namespace

float GetEngineTorque(const AutoStruct* car, float rpm, float throttle) {
  if (!(rpm >= 0.0f)) return 0.0f;
  const CarDrivetrain& d = car->Drive;
  const bool nitro = car->Controls.NitroActive != 0;
  const float step = car->Handling.RpmStep * (nitro ? kNitroRpm : 1.0f);
  float value = 0.0f;
  if (step > 0.0f) {
    const float e = rpm / step;
    if (e < 31.0f) {
      const int i = std::clamp(int(e), 0, 30);
      value = d.TorqueCurve[i] + (e - float(i)) * (d.TorqueCurve[i + 1] - d.TorqueCurve[i]);
    }
  }
  if (nitro) value *= kNitroTorque;
  return value * throttle - (0.2f + 0.8f * (1.0f - throttle)) * rpm * kRadPerRpm * d.EngineFriction;
}

void SplitAxleTorque(float torque, float lock, float load1, float load2, float* out1, float* out2) {
  const float l1 = std::max(load1, 0.0f) + 1.0f, l2 = std::max(load2, 0.0f) + 1.0f;
  const float share1 = l1 / (l1 + l2) * lock + (1.0f - lock) * 0.5f;
  *out1 = share1 * torque;
  *out2 = torque - *out1;
}

void UpdateDrivetrain(AutoStruct* car) {
  const float dt = FrameTime;
  CarDrivetrain& d = car->Drive;
  CarControls& c = car->Controls;
  const CarHandling& h = car->Handling;
  const CarParams& p = *car->Params;
  PhysWheel* wheel = car->Wheels;
  const int32_t wheels = std::clamp(car->Models.WheelCount, 0, kCarWheelSlots);
  const float mass = car->Body.mass;
  if (d.Gear < -1) d.Gear = -1;
  if (d.Gear > d.GearCount) d.Gear = d.GearCount;

  // 1.
  d.RpmRate = d.PrevStepTime != 0.0f ? (d.EngineRpm - d.PrevRpm) / d.PrevStepTime : 0.0f;

  // 2. The front axle's share of the load.
  const float front = wheel[0].load + wheel[1].load + 0.01f;
  const float rear = wheel[2].load + wheel[3].load + 0.01f;
  const float f = std::clamp(front / (rear + front), 0.0f, 1.0f);

  // 3. Brakes, with the brake assist of the player's car.
  float assist = 1.0f;
  if (!(car->Flags & CF_Computer)) {
    const float a = c.BrakeAssistRamp;
    if (c.BrakeAssistHeld) assist = 0.65f * a * a + 0.35f;
    if (c.BrakeAssistOn) assist *= c.BrakeAssistHeld ? 1.0f + (FakedBrakeGrip - 1.0f) * a : FakedBrakeGrip;
  }
  const float B = (p.BrakeFa + 0.05f) * assist * c.Brake * wheel[0].grip * wheel[0].radius * mass * Gravity;
  const float H = std::max(c.Handbrake * wheel[2].grip * wheel[2].radius * mass * Gravity, B);
  const float frontShare = 0.8f * f + 0.1f;
  for (int32_t i = 0; i < wheels; ++i) {
    const float t = i < 2 ? B * frontShare : i < 4 ? H * (1.0f - frontShare) : H * 0.5f;
    wheel[i].brakeTorque = std::max(t, kMinBrakeTorque);
  }

  // 4. Slip stiffness falls with the wheel's speed.
  for (int32_t i = 0; i < wheels; ++i) {
    float slip, reduce;
    if (i < 2) {
      slip = h.SlipV, reduce = h.SlipRedV;
    } else if (i < 4) {
      slip = h.SlipH, reduce = h.SlipRedH;
    } else {
      slip = (h.SlipH + h.SlipV) * 0.5f, reduce = (h.SlipRedH + h.SlipRedV) * 0.5f;
    }
    if (!(slip > 0.0f)) continue;  // a car without slip values keeps its wheels' own
    float value = 1.0f / slip;
    const float u = std::fabs(wheel[i].spinRate * wheel[i].radius) - 10.0f;
    if (u > 0.0f && reduce > 0.0f) value *= u / reduce + 1.0f;
    wheel[i].skidFactor = value;
    d.InvSlip[i] = 1.0f / value;
  }

  // 5. Nitro.
  const float n = c.NitroActive ? kNitroTorque : 1.0f;
  if (!d.NitroEndless) {
    float& left = car->Race.NitroAmount;
    if (left <= 0.0f) c.NitroActive = 0;
    if (c.NitroActive) left = std::max(left - dt * kNitroBurn, 0.0f);
  }

  // 6. The driven axles.
  const int16_t previousDrive = d.DriveType;
  d.DriveType = p.Antrieb;
  if (c.NitroActive && d.Gear > 1) d.DriveType = 2;
  if (GameSwitches.DrivetrainSwitch && (d.Gear > 1 || (previousDrive == 2 && car->State.Speed > 2.5f)))
    d.DriveType = 2;

  // 7. Throttle locks and the idle governor.
  if (d.ThrottleLock > 0.0f) car->Throttle = 0.0f;
  const float idle = std::min(d.MaxRpm * 0.18f, 750.0f);
  if (idle > 0.0f)
    car->Throttle =
        std::max(car->Throttle, std::clamp((idle - d.EngineRpm) / (idle * kIdleBand), 0.0f, 1.0f));

  // 8. The rpm the driven wheels ask of the engine.
  const float* spin = car->State.WheelSpinRate;
  float w = d.DriveType == 1   ? (spin[0] + spin[1]) * 0.5f
            : d.DriveType == 2 ? (spin[0] + spin[1] + spin[2] + spin[3]) * 0.25f
                               : (spin[2] + spin[3]) * 0.5f;
  w = std::max(w * kRpmPerRad, kMinWheelRpm);
  const float C = Ratio(d, d.Gear) * w;

  // 9.
  d.ShiftTimer = d.ShiftTimer > 0.0f ? std::max(d.ShiftTimer - dt, 0.0f) : std::min(d.ShiftTimer + dt, 0.0f);

  // 10. Wheels that slip; a driven wheel sliding opens the clutch.
  const bool frontDriven = d.DriveType != 0, rearDriven = d.DriveType != 1;
  bool drivenSlips = false;
  for (int32_t i = 0; i < 4 && i < wheels; ++i) {
    const uint8_t state = car->State.WheelState[i];
    const bool slips = state == 2 || (state == 1 && !(wheel[i].onGround && d.Gear != 1));
    const bool driven = i < 2 ? frontDriven : rearDriven;
    if (!driven) continue;
    if (slips) drivenSlips = true;
    if (state == 2) d.Clutch = 0.0f;
  }

  // 11. The automatic gearbox.
  if ((GameSwitches.DrivetrainSwitch2 || (car->Flags & CF_Computer)) && !drivenSlips && d.Gear > 0)
    AutomaticGearbox(car, w);
  const float ratio = Ratio(d, d.Gear);

  // 12.
  if (dt > 0.0f) UpdateClutch(car, C, dt);

  // 13. The throttle the engine gets.
  float throttle = c.NitroActive ? 1.0f : car->Throttle;
  if (c.ShiftPause > 0.0f) {
    d.Clutch = 0.0f;
    throttle = 0.0f;
    c.ShiftPause -= 2.0f * dt;
  }
  if (car->Wear.StutterTime > 0.0f) {
    throttle = std::min(throttle, 0.25f);
    c.NitroActive = 0;
    c.NitroTime = 0.0f;
  }
  if (car->Wear.EngineOff) throttle = 0.0f;
  d.EffThrottle = throttle;

  // 14. The clutch couples the engine to the wheels' change of speed since
  // the last step. An engine without inertia has nothing to couple.
  const float inertia = d.EngineInertia * n;
  const bool engine = inertia > 0.0f;
  d.PrevRpm = d.EngineRpm;
  // The clutch's capacity J; the wheels' change of speed pulls the engine
  // along by at most that much.
  const float J = d.Gear != 0 ? d.ClutchTorque * d.Clutch * n : 0.0f;
  const float a = d.PrevStepTime != 0.0f ? (C - d.WheelRpmPrev) * kRadPerRpm / d.PrevStepTime : 0.0f;
  const float k = d.EngineInertia * a * n;
  const float pull = std::copysign(std::min(J, std::fabs(k)), k);
  if (engine) d.EngineRpm += d.PrevStepTime * pull * kRpmPerRad / inertia;
  d.EngineRpm2 = d.EngineRpm;

  // 15. The rev limiter.
  const bool nitro = c.NitroActive != 0;
  const float limit = (nitro ? d.RevLimitNitro : d.RevLimit) * 0.99f + float(p.DzbOffset);
  if (d.RevCut == 0.0f && d.EngineRpm2 > limit) {
    const float r1 = std::fabs(Ratio(d, 1)), rg = std::fabs(ratio);
    const float q = r1 != 0.0f && rg != 0.0f ? rg / r1 : 1.0f;
    d.RevCut = limit - d.RevLimit / (nitro ? 28.0f : 18.0f) * q;
    if (SoundEnable) PlayRevLimiterSound(car);
  }
  if (d.RevCut != 0.0f && d.EngineRpm2 < d.RevCut) d.RevCut = 0.0f;
  if (d.RevCut != 0.0f) throttle = 0.0f;

  // 16. Engine torque against the clutch: the clutch passes what brings the
  // engine to the wheels' speed within the step, at most its capacity.
  d.EngineTorque = GetEngineTorque(car, d.EngineRpm2, throttle);
  float N = 0.0f;
  if (engine) {
    const float b = dt != 0.0f ? (d.EngineRpm - C) * kRadPerRpm / dt : 0.0f;
    const float sum = inertia * b + d.EngineTorque;
    N = std::copysign(std::min(std::fabs(J), std::fabs(sum)), sum);
    d.EngineRpm += (d.EngineTorque - N) * dt * kRpmPerRad / inertia;
  }
  if (!(d.EngineRpm >= kMinEngineRpm)) d.EngineRpm = kMinEngineRpm;  // NaN too
  d.ClutchTransfer = N;
  d.WheelRpmPrev = C;

  // 17. Drive torque through the limited-slip differential.
  for (int32_t i = 0; i < wheels; ++i) wheel[i].driveTorque = 0.0f;
  const float P = ratio * N;
  const float lock = h.LockShare;
  if (wheels >= 4) {
    if (d.DriveType == 1) {
      SplitAxleTorque(P, lock, wheel[0].load, wheel[1].load, &wheel[0].driveTorque, &wheel[1].driveTorque);
    } else if (d.DriveType == 2) {
      const float rearShare = float(p.RearShare4wd) * 0.01f;
      SplitAxleTorque(P * (1.0f - rearShare), lock, wheel[0].load, wheel[1].load, &wheel[0].driveTorque,
                      &wheel[1].driveTorque);
      SplitAxleTorque(P * rearShare, lock, wheel[2].load, wheel[3].load, &wheel[2].driveTorque,
                      &wheel[3].driveTorque);
    } else {
      SplitAxleTorque(P, lock, wheel[2].load, wheel[3].load, &wheel[2].driveTorque, &wheel[3].driveTorque);
    }
  }

  // 18. Wheel inertia, with the engine's behind an engaged clutch.
  const bool coupled = d.Gear != 0 && d.Clutch > 0.0f;
  const float engineShare =
      std::fabs(ratio * ratio * d.EngineInertia * n) * (d.DriveType == 2 ? 0.25f : 0.5f);
  for (int32_t i = 0; i < wheels; ++i) {
    wheel[i].inertia = wheel[i].radius * 3.0f;
    const bool driven = i < 2 ? frontDriven : i < 4 ? rearDriven : false;
    if (driven && coupled) wheel[i].inertia += engineShare;
  }

  // 19.
  d.PrevStepTime = dt;
}
