/*
 * Carries a car's wear from frame to frame. UpdateCarWear turns revs, heat, distance and braking
 * into component values from 0 to 100, limits how fast they rise, and lets ComputeCarDamage reduce
 * them to one damage figure. An engine at 100 leads to WreckCar, whose countdown in WreckTimer
 * starts from -1 and advances with each call. ResetCarDamageState restores the model side and
 * ResetCarWear the values; RepairCar does both. Messages, points and rewind requests leave through
 * g_DamageHooks, where a hook may be null. AlignAirborneCars stands apart and turns flying cars
 * towards their flight direction.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "cars/breakable_parts.h"
#include "cars/car_build.h"
#include "cars/car_damage.h"
#include "cars/car_handling.h"
#include "cars/damage_tunables.h"
#include "cars/deform.h"
#include "cars/drivetrain.h"
#include "cars/trailers.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "world/effects/particles.h"

namespace {

constexpr int32_t kRaceSpeed = 17;
constexpr uint32_t kSmokeColour = 0xD8D8D8;
// Damage and tyre puffs are splash-ring particles, drawn as smoke.
constexpr int16_t kDamageSmokeParticle = kParticleSplashRing;
constexpr uint32_t kCarWreckedFlag = 0x800000;
constexpr int32_t kRaceDestroy = 13;

// The data set's texts of the wear.
constexpr int32_t kTextTyreBurst = 536;
constexpr int32_t kTextWrecked = 537;
constexpr int32_t kTextOut = 538;
constexpr int32_t kTextOpponentWrecked = 592;
constexpr int32_t kTextGearBroken = 1173;

// Does not return null, whether the hook or the text is missing, so callers can format the result
// directly.
const char* WearText(int32_t n) {
  const char* t = g_DamageHooks.text ? g_DamageHooks.text(n) : nullptr;
  return t ? t : "";
}

void Ticker(AutoStruct* car, const char* text) {
  if (g_DamageHooks.tickerText && text[0]) g_DamageHooks.tickerText(car, text);
}

// The tyre burst and the blown engine: at the car, when two voices are free;
// in split screen on the listener of the car's player.
void WearSound(int32_t sample, const AutoStruct* car) {
  // A negative sample number means there is no sound to play. The voice is checked again after the
  // start, because the calls below need a valid one.
  if (sample < 0 || FreeVoiceCount() < 2) return;
  const int32_t voice = PlaySample(sample, 0, kVoicePositional);
  if (voice < 0) return;
  SetVoicePosition(voice, car->Pos[0], car->Pos[1], car->Pos[2]);
  SetVoiceRefDistance(voice, 15.0f);
  SetVoiceVolume(voice, SampleVolumes.ReifenQuietschen * EffectsVolume);
  if (RaceInfo.SplitScreen) SetVoiceListener(voice, car->SlotIndex + 1);
}

inline bool Finite3(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Severity(float value) {
  const float s = std::clamp((value - 50.0f) * 0.02f, 0.0f, 1.0f);
  return s * s;
}

void Smoke(const float* at, float size, uint32_t colour) {
  const float still[3] = {0, 0, 0};
  SpawnParticle(at, still, size, 0.0f, 2.0f, colour, kDamageSmokeParticle);
}

// World position of a model part of the car's body model.
bool PartWorldPosition(const AutoStruct* car, const MoxModel* m, int32_t k, float* out) {
  // On failure `out` keeps what the caller put there.
  if (!m || k < 0 || k >= m->MarkerCount) return false;
  const float* p = m->Markers[k].Position;
  for (int r = 0; r < 3; ++r)
    out[r] = car->Pos[r] + car->Rot[r * 3] * p[0] + car->Rot[r * 3 + 1] * p[1] + car->Rot[r * 3 + 2] * p[2];
  return true;
}

// Moves the engine temperature, a share from 0 to 1, by one frame. Nitro heats at any time, load
// just above the threshold and once the race clock has passed 10, and cooling runs in every case.
// UpdateCarWear passes a threshold of 0.2 with damage switched off and 0.1 with it on.
void HeatEngine(AutoStruct* car, float dt, float loadThreshold) {
  const DamageTunablesRecord& t = DamageTunables;
  CarWear& w = car->Wear;
  if (car->Controls.NitroActive) w.EngineTemp += t.TempNitro * t.TempHeat * dt;
  const float maxRpm = car->Drive.MaxRpm > 0.0f ? car->Drive.MaxRpm : 1.0f;
  if (car->Drive.EffThrottle > loadThreshold && RaceClock > 10.0f)
    w.EngineTemp += car->Drive.EngineRpm / maxRpm * t.TempHeat * dt;
  w.EngineTemp -= t.TempCool * dt;
  w.EngineTemp = std::clamp(w.EngineTemp, 0.0f, 1.0f);
}

}  // namespace

// Copies the text and puts the number in place of the first "%d". The text is not used as a format
// string, so other percent signs are copied as they are. The result is cut to fit and terminated:
// "Gear %d" in a buffer of 6 gives "Gear ". A null text counts as empty, and a size of 0 writes
// nothing.
void FillTextNumber(char* out, size_t size, const char* text, int32_t number) {
  if (size == 0) return;
  size_t n = 0;
  bool filled = false;
  for (const char* c = text ? text : ""; *c && n + 1 < size; ++c) {
    if (!filled && c[0] == '%' && c[1] == 'd') {
      char digits[16];
      const int len = std::snprintf(digits, sizeof digits, "%d", number);
      for (int k = 0; k < len && n + 1 < size; ++k) out[n++] = digits[k];
      filled = true;
      ++c;
      continue;
    }
    out[n++] = *c;
  }
  out[n] = 0;
}

// Takes the geometric mean of what is left of six parts, the five components and the tyres, and
// the damage is the share missing from it, but at least the engine's value. One component other
// than the engine at 50 leaves 0.51, whose sixth root is about 0.894, so the damage is 10. The
// factor 0.0098 leaves 0.02 of such a component at 100, so it cannot bring the product to zero by
// itself as the engine can.
void ComputeCarDamage(AutoStruct* car) {
  CarWear& w = car->Wear;
  float product = 1.0f;
  for (int i = 0; i < 5; ++i) {
    WearRecord& r = w.Components[i];
    const float f = r.Value * (i == kWearEngine ? 0.01f : 0.0098f);
    product *= 1.0f - f;
    r.Severity = Severity(r.Value);
  }
  WearRecord& tyres = w.Components[9];
  tyres.Severity = Severity(tyres.Value);
  // The lower bound of 0 matters because pow of a negative base with a fractional exponent gives
  // NaN.
  const float x = std::pow(std::max((1.0f - tyres.Value * 0.01f) * product, 0.0f), 1.0f / 6.0f);
  float damage = x >= 1.0f ? 0.0f : std::floor((1.0f - x) * 100.0f);
  damage = std::max(damage, w.Components[kWearEngine].Value);
  if (w.Components[kWearEngine].Value >= 100.0f) damage = 100.0f;
  car->Race.Damage = damage;
}

// Meant to run once per frame for a car, as it integrates over FrameTime. The order counts: all
// rises come first, then the limit against Previous, then the wreck, the damage figure, and last
// the new Previous.
void UpdateCarWear(AutoStruct* car) {
  const float dt = FrameTime;
  const DamageTunablesRecord& t = DamageTunables;
  CarWear& w = car->Wear;
  WearRecord* c = w.Components;
  // With damage off the engine temperature still moves, but no component wears.
  if (!GameSwitches.DamageOn) {
    HeatEngine(car, dt, 0.2f);
    return;
  }
  CarDrivetrain& d = car->Drive;
  const int32_t gears = std::clamp<int32_t>(d.GearCount, 0, kGearSlots - 2);
  const float maxRpm = d.MaxRpm > 0.0f ? d.MaxRpm : 1.0f;
  const int32_t g = std::clamp<int32_t>(d.Gear, -1, kGearSlots - 2);

  // 1. Over-revving.
  float tn = 1.1f, tc = 1.0f;
  if (g > 0 && g + 2 < kGearSlots && d.GearRatios[g + 1] != 0.0f) {
    // The revs the engine would have after shifting up at the same road speed: 6000 rpm going from
    // ratio 2.0 to 1.5 gives 4500. tn and tc then compare the pull at the wheels in the next and
    // the current gear. Where there is no next gear to compare, the starting values 1.1 and 1.0
    // let the test below pass, so high revs heat the engine there too.
    const float n = d.EngineRpm * d.GearRatios[g + 2] / d.GearRatios[g + 1];
    tn = GetEngineTorque(car, n, 1.0f) * d.GearRatios[g + 2];
    tc = GetEngineTorque(car, d.EngineRpm, 1.0f) * d.GearRatios[g + 1];
  }
  w.ShiftUpNow = 0;
  if (tn > tc && tn > 1.0f) {
    w.ShiftUpNow = g > 0;
    const float m = d.EngineRpm / maxRpm;
    if (m > 0.9f && RaceClock > 10.0f) {
      w.EngineTemp += t.TempGear * t.TempHeat * dt * m;
      // The top gear never wears the box; a car without gears neither.
      const int32_t share = gears > 0 ? 1 - g / gears : 0;
      // `share` comes from an integer division: in third gear of five, 3 / 5 is 0 and leaves 1,
      // while fifth gear gives 1 - 1 = 0.
      c[kWearGearbox].Value += float(share) * ((tn - tc) / tn + 1.0f) * m * t.GearSchalt * dt;
    }
  }
  // Reaches 0 when the next gear pulls about half as hard as this one and 1 at about one and a
  // half times; the + 1 keeps the divisor from zero when tc is 0.
  w.ShiftHint = std::clamp(tn / (tc + 1.0f) - 0.5f, 0.0f, 1.0f);
  c[kWearGearbox].Value = std::min(c[kWearGearbox].Value, 100.0f);

  // 2. A gear breaks; the last one left never does.
  if (gears > 0 && c[kWearGearbox].Value >= 100.0f - 5.0f * float(gears - w.BrokenGears) &&
      w.BrokenGears + 1 < gears) {
    // With five gears the breaks come at wear 75, 80, 85 and 90, one per frame at most. The draw
    // is repeated until it hits a gear that is neither broken nor engaged, and the limit on tries
    // keeps the loop finite.
    for (int tries = 0; tries < 1000; ++tries) {
      const int32_t u = RandomInt() % gears + 1;
      if (d.GearBlocked[u] || u == d.Gear) continue;
      d.GearBlocked[u] = 1;
      w.BrokenGears += 1;
      if (g_DamageHooks.tickerText) {
        char text[256];
        FillTextNumber(text, sizeof text, WearText(kTextGearBroken), u);
        Ticker(car, text);
      }
      break;
    }
  }

  // 3. Engine temperature.
  HeatEngine(car, dt, 0.1f);
  if ((t.TempMax - t.TempMin) * w.EngineTemp >= 10.0f)
    c[kWearEngine].Value += w.EngineTemp * t.TempMotor * dt;

  // 4. Tyres.
  const float moved = std::max(car->State.Distance - w.LastDistance, 0.0f) * 0.1f;
  // Stored after the difference is taken. ResetCarWear leaves this field alone; a distance that
  // has gone back since counts as no way driven.
  w.LastDistance = car->State.Distance;
  const float perTyre = moved * t.TireDistFactor;
  int blown = 0;
  float most = 0.0f;
  for (int i = 0; i < 4; ++i) {
    float& tyre = c[5 + i].Value;
    // Bits 0 to 3 of Flags belong to the four wheels, and a tyre wears just while its bit is set.
    if (car->Flags & (1u << i)) tyre += perTyre;
    // OnTyreBlown sets TyreBlown, so a tyre that stays at 100 bursts once and is already counted
    // in `blown` below.
    if (tyre >= 100.0f && !w.TyreBlown[i]) OnTyreBlown(i, car);
    tyre = std::min(tyre, 100.0f);
    blown += w.TyreBlown[i] != 0;
    most = std::max(most, tyre);
  }
  // Held at 99 until all four tyres have burst, because 100 would make the product in
  // ComputeCarDamage zero and the damage 100. With 99 and everything else whole, the damage is 53.
  c[9].Value = most >= 100.0f && blown < 4 ? 99.0f : most;

  // 5. Brakes: the heat is the wheels' load share; a car without mass gets none.
  float load = 0.0f;
  for (int i = 0; i < 4; ++i) load += car->Wheels[i].load;
  const float weight = car->Params->Masse * Gravity;
  const float heat = weight > 0.0f ? load / weight * car->Controls.Brake * (car->State.Speed / 27.8f) : 0.0f;
  // Worn or fading brakes take up less heat: with a fade of 0.5 and no severity the factor is the
  // root of 0.5, about 0.71.
  w.BrakeTemp +=
      t.BrakeHeat * dt *
      std::min(std::sqrt(std::max((1.0f - c[kWearBrakes].Severity) * (1.0f - w.BrakeFade), 0.0f)), 1.0f) *
      heat;
  if (car->State.Speed > 1.0f && w.BrakeTemp > 0.0f) {
    const float s = car->State.Speed / 27.8f;
    w.BrakeTemp -= t.BrakeCool * dt * s * s * 0.75f;
  }
  // Must come before the clamp, which would let a NaN through.
  if (!std::isfinite(w.BrakeTemp)) w.BrakeTemp = 0.0f;
  w.BrakeTemp = std::clamp(w.BrakeTemp, 0.0f, 100.0f);
  // Fade sets in above 90 and reaches 0.5 at the highest temperature, 100; at 95 it is 0.25.
  w.BrakeFade = std::clamp((w.BrakeTemp - 90.0f) * 0.05f, 0.0f, 1.0f);
  c[kWearBrakes].Value = std::min(c[kWearBrakes].Value + w.BrakeFade * t.BrakeTemp * dt, 100.0f);
  c[kWearChassis].Value = std::min(c[kWearChassis].Value, 100.0f);
  c[kWearHull].Value = std::min(c[kWearHull].Value, 100.0f);

  // 6. At most 30 per half second for each component.
  if (!(car->Flags & CF_Out)) {
    for (int i = 0; i < 5; ++i) {
      WearRecord& r = c[i];
      // Tested before the limit below cuts the rise, so a heavy hit is seen in full. The
      // difference also holds what other code has added since the last update.
      if (r.Value - r.Previous > 20.0f && !(car->Flags & CF_Finished) && g_DamageHooks.requestAutoRewind)
        g_DamageHooks.requestAutoRewind(3.0f, 3.0f);
      r.WindowTimer += dt;
      // Recent holds five slots of 0.1 s, the newest first. A long frame moves several slots: 0.25
      // s from a timer of 0 shifts three times and leaves the timer at -0.05.
      while (r.WindowTimer > 0.0f) {
        for (int k = 4; k > 0; --k) r.Recent[k] = r.Recent[k - 1];
        r.Recent[0] = 0.0f;
        r.WindowTimer -= 0.1f;
      }
      float room = 30.0f;
      for (float v : r.Recent) room -= v;
      // If the slots already hold 25, a rise of 12 is cut to the 5 still free, and the cut rise is
      // what the newest slot records.
      if (r.Value - r.Previous > room) r.Value = r.Previous + room;
      r.Recent[0] += r.Value - r.Previous;
    }
  }

  // 7. A dead engine wrecks the car.
  if (c[kWearEngine].Value >= 100.0f) {
    c[kWearEngine].Value = 100.0f;
    // Called again in each frame while the engine stays at 100, which is what runs the countdown
    // and the wreck smoke.
    WreckCar(car);
    car->Flags |= kCarWreckedFlag;
  }

  // 8. and 9.
  ComputeCarDamage(car);
  for (int i = 0; i < 5; ++i) c[i].Previous = c[i].Value;

  // 10.
  if (car->Controls.SteerTarget > 0.2f)
    w.PullDirection = -1.0f;
  else if (car->Controls.SteerTarget < -0.2f)
    w.PullDirection = 1.0f;

  // 11. Stutter.
  const float e = c[kWearEngine].Severity;
  // Pause and stutter take turns, one timer setting the other as it runs out. A worse engine
  // shortens the pauses and lengthens the stutters: at severity 1 a pause lasts 0.1 to 0.3 s and a
  // stutter 0.1 to 1.09 s.
  if (e > 0.0f) {
    if (w.StutterTime > 0.0f) {
      w.StutterTime -= dt;
      if (w.StutterTime <= 0.0f) {
        w.StutterTime = 0.0f;
        w.StutterGap = (1.0f - 0.9f * e) * float(RandomInt() % 100) * 0.01f * 2.0f + 0.1f;
      }
    }
    if (w.StutterGap > 0.0f) {
      w.StutterGap -= dt;
      if (w.StutterGap <= 0.0f) {
        w.StutterGap = 0.0f;
        w.StutterTime = float(RandomInt() % 100) * 0.01f * e + 0.1f;
      }
    }
  } else {
    // Prepares the first pause of one second. With both timers at zero, as ResetCarWear leaves
    // them, the cycle could not start.
    w.StutterGap = 1.0f;
    w.StutterTime = 0.0f;
  }

  // 12.
  if (c[kWearEngine].Value > 90.0f && (car->Racing || w.WreckTimer > 2.0f)) EmitDamageSmoke(car);

  // 13. The car's value falls with its damage.
  if (w.TouchedSinceWear) {
    // A car worth 20000 with damage 25 has 15000 left. The hook gets just the loss since the last
    // time, as CarValueLeft remembers what was reported. Wear without a touch waits here until the
    // next touch.
    const int32_t v = std::max(int32_t(std::floor((1.0f - car->Race.Damage * 0.01f) * float(w.CarValue))), 0);
    if (v < w.CarValueLeft) {
      if (g_DamageHooks.addCarPoints) g_DamageHooks.addCarPoints(car, w.CarValueLeft - v);
      w.CarValueLeft = v;
    }
    w.TouchedSinceWear = 0;
  }
}

// Does not test whether the tyre has burst already; the caller does, since a second call would
// repeat puff, message and sound. The random size lies between about 2.3 and 6.0.
void OnTyreBlown(int32_t i, AutoStruct* car) {
  if (i < 0 || i >= 4) return;
  car->Wear.TyreBlown[i] = 1;
  const float size = ((float(RandomInt() % 1500) * 0.002f + 1.5f) * 2.5f + 0.8f) * 0.5f;
  Smoke(car->State.WheelPos[i], size, kSmokeColour);
  if (!(car->Flags & CF_Computer)) Ticker(car, WearText(kTextTyreBurst));
  WearSound(CollisionSamples.TyreBurst, car);
}

void WreckCar(AutoStruct* car) {
  CarWear& w = car->Wear;
  MoxModel* m = ModelAt(car->Models.BodyModel);
  // The value -1 means no wreck is running, so this part happens once per wreck; ResetCarWear sets
  // it back.
  if (w.WreckTimer == -1.0f) {
    // The race-end state below hands the wreck to the race rules, which mark
    // the car wrecked, tell the other drivers and the mission script.
    w.WreckTimer = 8.0f;
    if (RaceType == kRaceSpeed && w.Components[kWearEngine].Value < 100.0f) {
      if (!(car->Flags & CF_Out)) car->Race.WreckKind = 5;
      w.Components[kWearEngine].Value = w.Components[kWearHull].Value = 100.0f;
    } else if (!(car->Flags & CF_Out)) {
      car->Race.WreckKind = 3;
    }
    if (!(car->Flags & CF_Computer)) {
      char text[256];
      std::snprintf(text, sizeof text, "%s - %s", WearText(kTextWrecked), WearText(kTextOut));
      Ticker(car, text);
    } else if (RaceType == kRaceDestroy && PlayerCarIndex >= 0 && PlayerCarIndex < CarCount &&
               !(CarArray[PlayerCarIndex].Flags & CF_Finished) && g_DamageHooks.postEventText) {
      g_DamageHooks.postEventText(&CarArray[PlayerCarIndex], WearText(kTextOpponentWrecked));
    }
    // Used by the puff below: the position of the last exhaust marker, or the car's own position
    // if the model has none.
    float at[3] = {car->Pos[0], car->Pos[1], car->Pos[2]};
    if (m) {
      for (int32_t k = 0; k < m->MarkerCount; ++k) {
        if (m->Markers[k].Kind != kExtraExhaust) continue;
        m->Markers[k].Enable = int16_t(m->Markers[k].Enable | 0x8000);
        PartWorldPosition(car, m, k, at);
        // Loosens each part, apart from node 0, whose marker chain contains this exhaust; a
        // negative index ends the chain.
        if (car->Parts.PartCount > 1)
          for (int32_t n = 1; n < car->Parts.PartCount && n < m->NodeCount; ++n)
            for (int32_t j = m->Nodes[n].FirstMarker; j >= 0 && j < m->MarkerCount;
                 j = m->Markers[j].NextMarker)
              if (j == k) car->Parts.PartStates[n].Loosening += 105.0f;
      }
    }
    Smoke(at, ((float(RandomInt() % 1500) * 0.002f + 3.5f) * 2.5f + 0.8f) * 0.5f, kSmokeColour);
    WearSound(CollisionSamples.EngineBlown, car);
  }
  if (w.WreckTimer > 0.0f) {
    w.WreckTimer -= FrameTime;
    const float t = w.WreckTimer;
    for (int32_t i = 0; i < car->Models.WreckExtraCount && i < kWreckExtraSlots; ++i) {
      float at[3];
      if (!PartWorldPosition(car, m, car->Models.WreckExtras[i].Extra, at)) continue;
      float size = ((float(RandomInt() % 1500) * 0.002f + 0.5f) * 2.5f + 0.8f) * 0.5f;
      uint32_t colour = 0x323232;
      // The smoke is white for the first two seconds, then darkens: at t = 5 the grey is 500 - 350
      // = 150, or 0x969696. At t = 4 it reaches 50, which is 0x32, so the change to the fixed dark
      // colour shows no jump. In the last two seconds the puffs shrink, to half size at t = 1.
      if (t > 6.0f) {
        colour = 0xFFFFFF;
      } else if (t > 4.0f) {
        const uint32_t grey = uint32_t(std::clamp(std::floor(100.0f * t) - 350.0f, 0.0f, 255.0f));
        colour = grey * 0x010101u;
      }
      if (t < 2.0f) size *= 0.5f * t;
      Smoke(at, size, colour);
    }
  }
}

void EmitDamageSmoke(AutoStruct* car) {
  CarWear& w = car->Wear;
  if (w.DamageSmokeTimer > 0.0f) {
    w.DamageSmokeTimer -= FrameTime;
    return;
  }
  const float engine = w.Components[kWearEngine].Value;
  // The worse the engine, the denser the puffs: at 90 the wait is 0 to 0.4 s, at 100 it is -0.2 to
  // 0.2 s, and a wait of zero or less lets the next call puff at once.
  w.DamageSmokeTimer = (1.0f - engine * 0.01f) * 2.0f + float(RandomInt() % 1000) * 0.0004f - 0.2f;
  const float size =
      ((float(RandomInt() % 1500) * 0.002f + 1.5f) * 2.5f + 0.8f) * 0.5f * (engine * 0.005f + 0.2f);
  const MoxModel* m = ModelAt(car->Models.BodyModel);
  const uint32_t kind = car->State.Speed < 5.0f ? kExtraExhaust : kExtraWreckSmoke;
  bool any = false;
  if (m)
    for (int32_t k = 0; k < m->MarkerCount; ++k) {
      if (m->Markers[k].Kind != kind) continue;
      float at[3];
      PartWorldPosition(car, m, k, at);
      Smoke(at, size, kSmokeColour);
      any = true;
    }
  // Without a fitting marker the smoke rises on the car's centre line, 5 units behind the front of
  // the model's box.
  if (!any) {
    const float front = m ? m->BoxMax[2] : 0.0f;
    const float local[3] = {0.0f, 0.0f, front - 5.0f};
    float at[3];
    for (int r = 0; r < 3; ++r)
      at[r] = car->Pos[r] + car->Rot[r * 3] * local[0] + car->Rot[r * 3 + 1] * local[1] +
              car->Rot[r * 3 + 2] * local[2];
    Smoke(at, size, kSmokeColour);
  }
}

// Needs the body model: without one nothing is restored, and the trailer is left as it is too.
// `freeAll` is handed on to the mesh restore of both car and trailer.
void ResetCarDamageState(AutoStruct* car, bool freeAll) {
  MoxModel* m = ModelAt(car->Models.BodyModel);
  if (!m) return;
  car->Parts.Model = car->Models.BodyModel;
  InitBreakableParts(m, &car->Parts);
  FindAxleParts(car);
  ComputeCarHandling(car, false);
  for (int i = 0; i < kCarWheelSlots; ++i) {
    car->Wear.WheelDetached[i] = 0;
    car->Wheels[i].lost = 0;
  }
  RestoreDeformedMesh(&car->Deform, freeAll);
  // The towed trailer: wheels, mesh, parts and its first hull back.
  const int32_t ti = car->Identity.TrailerIndex;
  if (ti < 0 || ti >= kTrailerSlots || TrailerArray[ti].Free) return;
  Haenger& trailer = TrailerArray[ti];
  for (PhysWheel& wheel : trailer.Wheels) wheel.lost = 0;
  RestoreDeformedMesh(&trailer.Deform, freeAll);
  const int32_t type = trailer.Type;
  // The type is checked before it is used as an index; a trailer without a model still gets its
  // wheels, mesh and hull back.
  MoxModel* tm = type >= 0 && type < kTrailerSlots ? ModelAt(TrailerTypeArray[type].Model) : nullptr;
  if (tm) {
    trailer.Parts.Model = TrailerTypeArray[type].Model;
    InitBreakableParts(tm, &trailer.Parts);
  }
  SetBodyColliVariant(&trailer, 0);
}

void ResetCarWear(AutoStruct* car) {
  CarWear& w = car->Wear;
  for (WearRecord& r : w.Components) r = WearRecord{};
  // The value WreckCar waits for, so the car can be wrecked anew.
  w.WreckTimer = -1.0f;
  for (uint8_t& b : w.TyreBlown) b = 0;
  for (uint8_t& b : car->Drive.GearBlocked) b = 0;
  w.BrokenGears = 0;
  w.EngineTemp = w.BrakeTemp = w.BrakeFade = w.StutterTime = w.StutterGap = 0.0f;
  w.TouchedSinceWear = 0;
  const MoxModel* m = ModelAt(car->Models.BodyModel);
  w.CarValue = w.CarValueLeft = m ? m->ObjValue : 0;
  car->Race.Damage = 0.0f;
}

void RepairCar(AutoStruct* car) {
  ResetCarDamageState(car, false);
  // Neither reset function touches these wreck marks, so they are cleared here.
  car->Flags &= ~(CF_Out | kCarWreckedFlag);
  car->Race.WreckKind = 0;
  car->Wrecked = 0;
  ResetCarWear(car);
  car->Race.NitroAmount = RaceInfo.NitroAmount;
  DeriveSirenPhase(car);
  car->Effects.ExplosionStep = 0;
  car->Effects.ExplosionTimer = 0.0f;
  car->Effects.FireTimer = 0.0f;
}

void AlignAirborneCars() {
  const float dt = FrameTime;
  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    RigidBody& b = car.Body;
    if (!car.Racing || b.touchingPairs > 0) continue;
    const Vec3 v = b.linearVelocity;
    const float v2 = LengthSq(v);
    // Written as a negated test so that a NaN speed is skipped as well. The effect grows from
    // speed 10 to its full strength at 20; at 15, k is 0.5.
    if (!(v2 > 100.0f)) continue;
    const float speed = std::sqrt(v2);
    float k = v2 >= 400.0f ? 1.0f : (speed - 10.0f) * 0.1f;
    const Vec3 d = NormalizeSafe(v);
    // World up with its part along the flight direction removed. It vanishes in nearly vertical
    // flight, where the body's own axes take its place.
    Vec3 u{-d.x * d.y, d.x * d.x + d.z * d.z, -d.z * d.y};
    if (LengthSq(u) < 0.001f) {
      u = Cross(d, Row(b.rotation, 0));
      if (LengthSq(u) < 0.001f) u = Row(b.rotation, 1);
    }
    const Vec3 side = NormalizeSafe(Cross(u, d));
    const Vec3 up = NormalizeSafe(Cross(d, side));
    // Target in the body's convention: rows are the local axes.
    const float target[9] = {side.x, side.y, side.z, up.x, up.y, up.z, d.x, d.y, d.z};
    Quat q;
    QuatFromMatrix3(&q.x, target);
    // Rotation from the body's orientation to the target: q * conj(body).
    const Quat c{-b.orientation.x, -b.orientation.y, -b.orientation.z, b.orientation.w};
    Quat r{q.w * c.x + q.x * c.w + q.y * c.z - q.z * c.y, q.w * c.y - q.x * c.z + q.y * c.w + q.z * c.x,
           q.w * c.z + q.x * c.y - q.y * c.x + q.z * c.w, q.w * c.w - q.x * c.x - q.y * c.y - q.z * c.z};
    // q and -q are the same rotation; a positive w picks the shorter way round.
    if (r.w < 0.0f) r = Quat{-r.x, -r.y, -r.z, -r.w};
    const float a = 2.0f * std::acos(std::clamp(r.w, -1.0f, 1.0f));
    // Beyond 60 degrees off the car is left to tumble, and between 45 and 60 the help fades out:
    // at 52.5 degrees k is halved.
    if (a > 1.0471976f) continue;
    if (a > 0.7853982f) k *= 1.0f - (a - 0.7853982f) * 3.8197186f;
    Vec3 s{0, 0, 0};
    // The wanted spin closes the angle at twice its size per second. Below the tiny limit there is
    // no usable axis, and the wanted spin of zero just damps the rotation.
    if (a > 0.0001f) s = NormalizeSafe(Vec3{r.x, r.y, r.z}) * (2.0f * a);
    Vec3 change = s - b.angularVelocity;
    const float cl = Length(change), limit = dt * 3.14159265f;
    // Limits the change to pi rad/s per second of frame time, about 0.063 in a frame of 0.02 s,
    // before k scales it.
    if (cl > limit) change = change * (limit / cl);
    if (Finite3(change)) b.angularVelocity += change * k;
  }
}
