/*
 * Turns one player's input record into the control values of the car that player drives.
 * ApplyPlayerInput finds the record through CarInputRecord and works down a fixed order: view and
 * signal keys, steering target, gears, nitro and brake assist, pedals, the overrides at start and
 * finish, and last UpdateSteering. The order carries meaning: AutomaticReverse must settle
 * ReverseState before the pedals are swapped by it, and the overrides must follow the pedals or
 * they would be overwritten. What has to last between steps sits in car->Controls.
 */
#include "cars/player_controls.h"

#include <algorithm>
#include <cmath>

#include "audio/race_sounds.h"
#include "cars/car_build.h"
#include "cars/car_hooks.h"
#include "cars/car_tuning.h"
#include "cars/steering.h"
#include "frame/input.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "state/engine_frame.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/views.h"

namespace {

constexpr int kCarResetsStatSlot = 45;
constexpr float kMaxSteerTarget = 0.6f;
constexpr float kResetDelay = 2.0f;

float Dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The clamp keeps asin from returning NaN when large slip values push the argument past 1.
float SafeAsin(float x) {
  return std::asin(std::clamp(x, -1.0f, 1.0f));
}

// The input port behind an input record: record 0 copies the active port.
int32_t PortOfRecord(int32_t record) {
  if (record > 0) return record - 1;
  return ActivePort >= 0 && ActivePort < kInputPorts ? ActivePort : 0;
}

// The steering target (with the drift angle the developer overlay shows).
void SteerTarget(AutoStruct* car, const PlayerInputRecord& in) {
  CarControls& c = car->Controls;
  const float* R = car->Rot;
  const float right[3] = {R[0], R[3], R[6]};
  const float up[3] = {R[1], R[4], R[7]};
  const float forward[3] = {R[2], R[5], R[8]};
  const float v = Dot(car->Vel, forward);
  const CarParams& p = *car->Params;
  const float wheelbase = p.ReifZposV - p.ReifZposH;

  // The front wheels' path against the heading, faded in with speed.
  float hvec[3];
  for (int i = 0; i < 3; ++i)
    hvec[i] = (car->State.WheelContactVel[0][i] + car->State.WheelContactVel[1][i]) * 0.5f;
  const float along = Dot(hvec, up);
  for (int i = 0; i < 3; ++i) hvec[i] -= along * up[i];
  const float hv = std::sqrt(Dot(hvec, hvec));
  float E = 0.0f;
  c.DriftAngle = 0.0f;
  // Near standstill the division would blow tiny velocities up into an arbitrary direction, so the
  // angle stays 0.
  if (hv > 0.1f) {
    const float nvec[3] = {hvec[0] / hv, hvec[1] / hv, hvec[2] / hv};
    const float cosine = Dot(nvec, forward);
    float a = 0.0f, k = 0.0f;
    if (cosine > 0.0f) {
      a = std::acos(std::min(cosine, 1.0f));
      // acos loses the side, so the sign comes from the right axis: sliding to the right is
      // positive.
      if (Dot(nvec, right) < 0.0f) a = -a;
      k = a;
      if (v > 0.1f) k = a + wheelbase / v * -Dot(car->AngVel, up) * 0.05f;
    }
    const float fade = std::min(hv * 0.120048024f, 1.0f);
    c.DriftAngle = fade * a;
    E = fade * k;
  }
  // std::clamp lets NaN through, so a NaN kept here would reach SteerTarget.
  if (!std::isfinite(E)) E = 0.0f;

  const float x = std::clamp(in.steering, -1.0f, 1.0f);
  // The curve softens small inputs: half travel gives 0.25 with the square and about 0.44 in
  // direct mode. copysign puts the side back.
  const float s = std::copysign(std::pow(std::fabs(x), in.directMode == 1 ? 1.2f : 2.0f), x);

  float L = kMaxSteerTarget;
  if (v >= 0.0f) {
    // The tighter the turn the grip allows at this speed, the less lock.
    const CarHandling& h = car->Handling;
    float loads = 0.0f;
    for (int i = 0; i < 4; ++i) loads += car->Wheels[i].load;
    const float g = p.Masse > 0.0f ? std::clamp(loads / p.Masse, 5.0f, 20.0f) : 5.0f;
    const float speed = car->State.Speed;
    const float grip = h.GripBase * g;
    // The radius is speed squared over grip. At speed 20 with grip 10 it is 40, and a wheelbase of
    // 2.5 gives q = 0.003, which hardly adds to the limit; at speed 2 it is 0.4, q is 0.31 and its
    // term alone passes the 0.6 cap.
    float r = grip > 0.0f ? speed * speed / grip : 1e30f;
    if (!(r >= 0.001f)) r = 0.001f;
    const float q = std::min(wheelbase * 0.1f / r * 0.5f, 1.0f);
    const float rearRatio = h.GripRear != 0.0f ? h.SlipH / h.GripRear : 0.0f;
    L = SafeAsin((h.SlipV - rearRatio) * 0.5f) * 0.5f + SafeAsin(h.SlipV * 0.5f) * 0.5f + 0.04f +
        SafeAsin(q) * 2.0f * 1.4f;
    if (car->Models.IsDrone) L += 0.2f;
    // Steering toward the slide raises the limit to the slide angle, so the driver can line the
    // front wheels up with their path.
    if (((E > 0.0f && s > 0.0f) || (E < 0.0f && s < 0.0f)) && std::fabs(E) > L) L = std::fabs(E);
    if (in.directMode == 1) L *= 2.0f;
    L = std::min(L, kMaxSteerTarget);
    if (!std::isfinite(L)) L = kMaxSteerTarget;
  }
  const float m = L * s;
  // The help fades as the driver steers: E = 0.2 adds 0.132 with the stick centred and nothing at
  // full travel. NoSteerAid shrinks both the gain and the cap.
  const float C = NoSteerAid ? std::clamp((1.0f - std::fabs(s)) * E * 0.4f, -0.02f, 0.02f)
                             : std::clamp((1.0f - std::fabs(s)) * E * 0.66f, -0.2f, 0.2f);
  c.SteerTarget = std::clamp(m + C, -kMaxSteerTarget, kMaxSteerTarget);
}

// A gear change by the driver: the clutch opens, the engine sound plays the
// change, and the drive pauses (longer with a worn gearbox).
void ChangeGear(AutoStruct* car, int32_t gear, bool up) {
  car->Drive.Gear = int16_t(gear);
  car->Sounds.ShiftSoundCount = 0;
  car->Drive.Clutch = 0.0f;
  float pause = up && gear == 1 ? 0.0f : 0.5f;
  const float s = car->Wear.Components[kWearGearbox].Severity;
  if (s > 0.0f) pause += float(RandomInt() % 1000) * s * 0.003f;
  car->Controls.ShiftPause = pause;
}

// The search skips blocked gears, so with gear 3 blocked an up-shift from 2 lands in 4; if no free
// gear lies that way, the gear stays. Down from 1 to 0 and on to -1 bypasses ChangeGear, hence no
// opened clutch and no pause.
void ManualGears(AutoStruct* car, uint32_t pressed) {
  CarDrivetrain& d = car->Drive;
  const auto blocked = [&](int32_t g) { return g >= 0 && g < kGearSlots && d.GearBlocked[g]; };
  if ((pressed & kActGearUp) && d.Gear < d.GearCount) {
    for (int32_t g = d.Gear + 1; g <= d.GearCount; ++g)
      if (!blocked(g)) {
        ChangeGear(car, g, true);
        break;
      }
  }
  if ((pressed & kActGearDown) && d.Gear > -1) {
    if (d.Gear <= 1) {
      d.Gear = int16_t(d.Gear - 1);
      car->Controls.ShiftPause = 0.0f;
    } else {
      for (int32_t g = d.Gear - 1; g >= 1; --g)
        if (!blocked(g)) {
          ChangeGear(car, g, false);
          break;
        }
    }
  }
}

// ReverseState is 0 in forward driving, -1 once the brake has been let go, and 1 while reversing.
// Braking above 0.75 puts it back to 0, so a brake held down to standstill does not reverse the
// car; it must be released and pressed again.
void AutomaticReverse(AutoStruct* car, const PlayerInputRecord& in, int32_t port) {
  CarControls& c = car->Controls;
  if (!GameSwitches.AutoReverse[port]) {
    c.ReverseState = 0;
    return;
  }
  const float* R = car->Rot;
  const float forward[3] = {R[2], R[5], R[8]};
  const float v = Dot(car->Vel, forward);
  // A brake on a key, button or hat is down only when fully pressed.
  const InputDevice* device = InputPorts[port].device;
  const int16_t type = device ? device->bindings[3].type : int16_t(kBindAxis);
  const bool touched = in.brake > 0.05f;
  const bool down = type == kBindButton || type == kBindPov ? in.brake > 0.99f : touched;
  CarDrivetrain& d = car->Drive;
  if (c.ReverseState == 1) {
    // While reversing, the brake pedal drives the car, so letting it go and slowing to under 1.5
    // is what ends reversing. The search takes the lowest gear that is not blocked.
    if (v > -1.5f && !touched) {
      for (int32_t g = 1; g <= d.GearCount && g < kGearSlots; ++g)
        if (!d.GearBlocked[g]) {
          d.Gear = int16_t(g);
          break;
        }
      c.ReverseState = 0;
    }
    return;
  }
  if (!down && v > -0.75f) c.ReverseState = -1;
  if (touched && v > 0.75f) c.ReverseState = 0;
  if (down && c.ReverseState == -1 && d.Gear != -1) {
    c.ReverseState = 1;
    d.Gear = -1;
  }
}

}  // namespace

int32_t CarInputRecord(const AutoStruct* car) {
  if (car->SlotIndex < 0 || car->SlotIndex >= kRaceCarSlots) return -1;
  const int32_t record = RaceInfo.ControlPlayer[car->SlotIndex];
  return record >= 0 && record <= kInputPorts ? record : -1;
}

void ApplyPlayerInput(AutoStruct* car, bool viewsOnly) {
  CarControls& c = car->Controls;
  // 1.
  car->Flags &= ~uint32_t(CF_Computer);
  car->Ai.AiGripFactor = 1.0f;
  const int32_t record = CarInputRecord(car);
  if (record < 0) return;
  const PlayerInputRecord& in = PlayerInput[record];
  const uint32_t held = in.actions;
  // A key counts as pressed when its bit is both set and marked as changed, so toggles do not
  // repeat while it is held.
  const uint32_t pressed = in.actions & in.actionsChanged;

  // 2. to 5.
  const uint8_t lookBack = (held & kActLookBack) ? 1 : 0;
  if (lookBack != c.LookBack && CurrentView) CurrentView->CameraCut = 1;
  c.LookBack = lookBack;
  c.HornValue = (held & kActHorn) ? 1.0f : 0.0f;
  if ((pressed & kActSiren) && car->Models.SirenPhase > 0.0f) {
    if (++c.SirenMode > 2) c.SirenMode = 0;
    if (c.SirenMode == 1 && !car->Models.SirenAllowed) c.SirenMode = 2;
    c.SirenOn = c.SirenMode > 0;
    CallOnSirenChanged(car);
  }
  int32_t& mode = CameraViewMode[record];
  if (pressed & kActCamera) {
    // A drone toggles between 0 and 4: 4 steps to 5 and wraps to 0, while 0 steps to 1 and is
    // moved on to 4.
    if (car->Models.IsDrone && mode != 0) mode = 4;
    if (++mode > 4) mode = 0;
    if (car->Models.IsDrone && mode > 0) mode = 4;
  }
  if (mode == 3 && car->Models.CockpitModel < 0) mode = 4;
  if (mode == 5) c.LookBack = 1;

  // 6.
  if (viewsOnly) {
    c.BrakeAssistOn = c.BrakeAssistHeld = 0;
    return;
  }

  // 7.
  if (c.ResetTimer <= 0.0f) {
    if ((pressed & kActRewind) && g_CarHooks.requestRewind) g_CarHooks.requestRewind(0, 0.0f, true);
    c.StopRequest = (pressed & kActStop) ? 1 : 0;
  }

  // 8.
  SteerTarget(car, in);

  // 9.
  const bool finished = (car->Flags & CF_Finished) != 0;
  const bool held_at_start = (car->Flags & CF_StartHold) != 0;
  bool reset = false;
  if (!finished && !held_at_start) {
    reset = (pressed & kActReset) != 0;
    const float nitroLeft = car->Race.NitroAmount;
    if ((pressed & kActNitro) && nitroLeft > 0.0f && !c.NitroActive) {
      c.NitroTime += FrameTime;
      c.NitroActive = 1;
      PlayNitroSound(car);
    }
    if (nitroLeft <= 0.0f) c.NitroActive = 0;
    if (!(held & kActNitro)) {
      c.NitroActive = 0;
      c.NitroTime = 0.0f;
    }
    ManualGears(car, pressed);
    c.Handbrake = (held & kActHandbrake) ? 1.0f : 0.0f;
    if (in.brake > VbaStart) {
      c.BrakeAssistOn = 1;
      // The ramp starts at 0 in the first step above VbaStart and then grows by FrameTime /
      // VbaDuration: a duration of 0.5 and steps of 0.02 add 0.04 a step, full after 25.
      if (!c.BrakeAssistHeld) {
        c.BrakeAssistHeld = 1;
        c.BrakeAssistRamp = 0.0f;
      } else if (VbaDuration > 0.0f) {
        c.BrakeAssistRamp = std::min(c.BrakeAssistRamp + FrameTime / VbaDuration, 1.0f);
      } else {
        c.BrakeAssistRamp = 1.0f;
      }
    } else {
      c.BrakeAssistOn = c.BrakeAssistHeld = 0;
      c.BrakeAssistRamp = 0.0f;
    }
    AutomaticReverse(car, in, PortOfRecord(record));
  }

  // 10. Squared pedals; reversing swaps them.
  const float t = std::clamp(in.throttle, 0.0f, 1.0f), b = std::clamp(in.brake, 0.0f, 1.0f);
  if (c.ReverseState == 1) {
    car->Throttle = b * b;
    c.Brake = t * t;
  } else {
    car->Throttle = t * t;
    c.Brake = b * b;
  }

  // 11. and 12.
  if (held_at_start && !RaceInfo.FlyingStart) {
    c.Brake = 1.0f;
    // Once the countdown is down to 3 the throttle passes, so the engine can be revved against the
    // full brake.
    if (car->Race.StartCountdown > 3.0f) car->Throttle = 0.0f;
  }
  if (finished) {
    car->Throttle = 0.0f;
    c.Brake = 1.0f;
  }

  // 13.
  if (reset && !finished && !(car->Flags & CF_Out) && c.ResetTimer <= 0.0f) {
    if (!(car->Flags & CF_Computer) && !RaceInfo.SplitScreen && CurrentProfile)
      ++CurrentProfile->slots[kCarResetsStatSlot];
    c.ResetTimer = kResetDelay;
    c.ResetRequested = 1;
  }

  // 14.
  UpdateSteering(&car->Body, false);
}
