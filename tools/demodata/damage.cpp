// The demo's "damage" tunables beside the game: every key the wear reads,
// one per line, at values that let the demo cars wear visibly in a short
// drive (tyres wear over 200 units instead of 300), lose a bumper to a
// crash into the crates and wreck their engine against a wall in a few
// hard hits.
#include <string>

#include "demodata.h"

namespace {

void WriteDamage(const demodata::Tree& tree) {
  std::string text =
      "; wear and damage of the demo cars\r\n"
      "DAM_TEMP_COOL 0.04\r\nDAM_TEMP_HEAT 0.01\r\nDAM_TEMP_GEAR 5\r\nDAM_TEMP_NITRO 4\r\n"
      "DAM_TEMP_MIN 80\r\nDAM_TEMP_MAX 130\r\nDAM_TEMP_MOTOR 1.0\r\nDAM_TIRE_DRIFT 0.1\r\n"
      "DAM_TIRE_2WHEEL 0.4\r\nDAM_TIRE_DIST 200\r\nDAM_TIRE_TEMP 0.3\r\nDAM_TIRE_GRIP 0.3\r\n"
      "DAM_TIRE_SCHLUPF 10\r\nDAM_BRAKE_TEMP 0.5\r\nDAM_SHOCK_FACTOR 0.5\r\nDAM_SHOCK_OFFROAD 0.5\r\n"
      "\"DAM_CRASH_HULL\" 0.3\r\nDAM_CRASH_BRAKE 0.2\r\nDAM_CRASH_CHASS 1.0\r\nDAM_CRASH_MOTOR 4.0\r\n"
      "DAM_CRASH_GEAR 20.0\r\nDAM_CRASH_ANIM 0.5\r\nDAM_GEAR_SCHALT 0.3\r\nDAM_HULL_STREAM 2.0\r\n"
      "DAM_BRAKE_HEAT 1.0\r\nDAM_BRAKE_COOL 0.5\r\n";
  demodata::WriteFile(tree.game, "damage", text);
}

demodata::Registrar g_Damage(11, "damage", WriteDamage);

}  // namespace
