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
};

constexpr TunableKey kKeys[] = {
    {"DAM_TEMP_COOL", &DamageTunablesRecord::TempCool},
    {"DAM_TEMP_HEAT", &DamageTunablesRecord::TempHeat},
    {"DAM_TEMP_GEAR", &DamageTunablesRecord::TempGear},
    {"DAM_TEMP_NITRO", &DamageTunablesRecord::TempNitro},
    {"DAM_TEMP_MIN", &DamageTunablesRecord::TempMin},
    {"DAM_TEMP_MAX", &DamageTunablesRecord::TempMax},
    {"DAM_TEMP_MOTOR", &DamageTunablesRecord::TempMotor},
    {"DAM_TIRE_DRIFT", &DamageTunablesRecord::TireDrift},
    {"DAM_TIRE_2WHEEL", &DamageTunablesRecord::Tire2Wheel},
    {"DAM_TIRE_DIST", &DamageTunablesRecord::TireDist},
    {"DAM_TIRE_TEMP", &DamageTunablesRecord::TireTemp},
    {"DAM_TIRE_GRIP", &DamageTunablesRecord::TireGrip},
    {"DAM_TIRE_SCHLUPF", &DamageTunablesRecord::TireSchlupf},
    {"DAM_BRAKE_TEMP", &DamageTunablesRecord::BrakeTemp},
    {"DAM_SHOCK_FACTOR", &DamageTunablesRecord::ShockFactor},
    {"DAM_SHOCK_OFFROAD", &DamageTunablesRecord::ShockOffroad},
    {"DAM_CRASH_HULL", &DamageTunablesRecord::CrashHull},
    {"DAM_CRASH_BRAKE", &DamageTunablesRecord::CrashBrake},
    {"DAM_CRASH_CHASS", &DamageTunablesRecord::CrashChass},
    {"DAM_CRASH_MOTOR", &DamageTunablesRecord::CrashMotor},
    {"DAM_CRASH_GEAR", &DamageTunablesRecord::CrashGear},
    {"DAM_CRASH_ANIM", &DamageTunablesRecord::CrashAnim},
    {"DAM_GEAR_SCHALT", &DamageTunablesRecord::GearSchalt},
    {"DAM_HULL_STREAM", &DamageTunablesRecord::HullStream},
    {"DAM_BRAKE_HEAT", &DamageTunablesRecord::BrakeHeat},
    {"DAM_BRAKE_COOL", &DamageTunablesRecord::BrakeCool},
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
        if (reader.NextToken()) {
          DamageTunables.*kKeys[i].field = reader.TokenFloat();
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
