#include "cars/damage_tunables.h"

#include <cmath>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/text_reader.h"

DamageTunablesRecord DamageTunables;

namespace {

struct TunableKey {
  const char* key;
  float DamageTunablesRecord::*field;
  float lo, hi;  // the values the wear model works with
};

// Rates and factors are not negative; temperatures lie above absolute zero.
// The tyre distance divides: its factor 0.1 / distance stays between 1e-8
// and 1e6 (a shorter distance, down to the smallest floats, made the factor
// enormous or infinite, and the wear of a car that stands infinity times 0).
constexpr float kRate = 1e4f;
constexpr float kShortestTireDist = 1e-7f;
constexpr TunableKey kKeys[] = {
    {"DAM_TEMP_COOL", &DamageTunablesRecord::TempCool, 0, kRate},
    {"DAM_TEMP_HEAT", &DamageTunablesRecord::TempHeat, 0, kRate},
    {"DAM_TEMP_GEAR", &DamageTunablesRecord::TempGear, 0, kRate},
    {"DAM_TEMP_NITRO", &DamageTunablesRecord::TempNitro, 0, kRate},
    {"DAM_TEMP_MIN", &DamageTunablesRecord::TempMin, -273, 1e4f},
    {"DAM_TEMP_MAX", &DamageTunablesRecord::TempMax, -273, 1e4f},
    {"DAM_TEMP_MOTOR", &DamageTunablesRecord::TempMotor, 0, kRate},
    {"DAM_TIRE_DRIFT", &DamageTunablesRecord::TireDrift, 0, kRate},
    {"DAM_TIRE_2WHEEL", &DamageTunablesRecord::Tire2Wheel, 0, kRate},
    {"DAM_TIRE_DIST", &DamageTunablesRecord::TireDist, kShortestTireDist, 1e7f},
    {"DAM_TIRE_TEMP", &DamageTunablesRecord::TireTemp, 0, kRate},
    {"DAM_TIRE_GRIP", &DamageTunablesRecord::TireGrip, 0, kRate},
    {"DAM_TIRE_SCHLUPF", &DamageTunablesRecord::TireSchlupf, 0, kRate},
    {"DAM_BRAKE_TEMP", &DamageTunablesRecord::BrakeTemp, 0, kRate},
    {"DAM_SHOCK_FACTOR", &DamageTunablesRecord::ShockFactor, 0, kRate},
    {"DAM_SHOCK_OFFROAD", &DamageTunablesRecord::ShockOffroad, 0, kRate},
    {"DAM_CRASH_HULL", &DamageTunablesRecord::CrashHull, 0, kRate},
    {"DAM_CRASH_BRAKE", &DamageTunablesRecord::CrashBrake, 0, kRate},
    {"DAM_CRASH_CHASS", &DamageTunablesRecord::CrashChass, 0, kRate},
    {"DAM_CRASH_MOTOR", &DamageTunablesRecord::CrashMotor, 0, kRate},
    {"DAM_CRASH_GEAR", &DamageTunablesRecord::CrashGear, 0, kRate},
    {"DAM_CRASH_ANIM", &DamageTunablesRecord::CrashAnim, 0, kRate},
    {"DAM_GEAR_SCHALT", &DamageTunablesRecord::GearSchalt, 0, kRate},
    {"DAM_HULL_STREAM", &DamageTunablesRecord::HullStream, 0, kRate},
    {"DAM_BRAKE_HEAT", &DamageTunablesRecord::BrakeHeat, 0, kRate},
    {"DAM_BRAKE_COOL", &DamageTunablesRecord::BrakeCool, 0, kRate},
};
static_assert(sizeof kKeys / sizeof kKeys[0] == 26);

}  // namespace

void LoadDamageTunables() {
  DamageTunables = DamageTunablesRecord{};
  TextReader reader;
  if (reader.Load("damage")) {
    // Quotes mean nothing in this file: they are taken out of the text.
    char* out = reader.text.get();
    for (const char* in = out; *in; ++in)
      if (*in != '"') *out++ = *in;
    *out = 0;
    bool found[sizeof kKeys / sizeof kKeys[0]] = {};
    while (reader.NextLine()) {
      if (!reader.NextToken()) continue;
      for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i) {
        if (std::strcmp(reader.token, kKeys[i].key) != 0) continue;
        float value = 0.0f;
        if (reader.NextToken() && reader.TokenNumber(&value)) {
          if (value >= kKeys[i].lo && value <= kKeys[i].hi)
            DamageTunables.*kKeys[i].field = value;
          else
            DebugLog("damage: %s %g lies outside %g .. %g; the default %g stays\n", kKeys[i].key, double(value),
                     double(kKeys[i].lo), double(kKeys[i].hi), double(DamageTunables.*kKeys[i].field));
          found[i] = true;
        }
        break;
      }
    }
    int missing = 0;
    const char* first = nullptr;
    for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i)
      if (!found[i]) {
        if (!first) first = kKeys[i].key;
        ++missing;
      }
    if (missing > 0)
      DebugLog("damage: %d of its %d values missing (the first %s); they keep their defaults\n", missing,
               int(sizeof kKeys / sizeof kKeys[0]), first);
  }
  // The tyre distance divides: a value that is not positive keeps the default.
  float dist = DamageTunables.TireDist;
  if (!(dist > 0.0f) || !std::isfinite(dist)) {
    DebugLog("damage: DAM_TIRE_DIST is %g, using 300\n", double(dist));
    dist = DamageTunables.TireDist = 300.0f;
  }
  DamageTunables.TireDistFactor = 0.1f / dist;
}
