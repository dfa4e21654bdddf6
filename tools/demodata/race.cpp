// The race's own files: the wear and damage table "damage" in the game
// folder and the demo scenario's trigger file with a start and a finish
// volume over the race line.
#include <string>
#include <utility>
#include <vector>

#include "demodata.h"
#include "support/writers/car_writer.h"
#include "support/writers/trg_writer.h"

namespace {

void WriteDamage(const demodata::Tree& t) {
  const std::vector<std::pair<std::string, float>> values = {
      {"DAM_TEMP_COOL", 0.04f},    {"DAM_TEMP_HEAT", 0.01f},  {"DAM_TEMP_GEAR", 5},
      {"DAM_TEMP_NITRO", 4},       {"DAM_TEMP_MIN", 80},      {"DAM_TEMP_MAX", 130},
      {"DAM_TEMP_MOTOR", 1},       {"DAM_TIRE_DRIFT", 0.1f},  {"DAM_TIRE_2WHEEL", 0.4f},
      {"DAM_TIRE_DIST", 300},      {"DAM_TIRE_TEMP", 0.3f},   {"DAM_TIRE_GRIP", 0.3f},
      {"DAM_TIRE_SCHLUPF", 10},    {"DAM_BRAKE_TEMP", 0.5f},  {"DAM_SHOCK_FACTOR", 0.5f},
      {"DAM_SHOCK_OFFROAD", 0.5f}, {"DAM_CRASH_HULL", 0.3f},  {"DAM_CRASH_BRAKE", 0.2f},
      {"DAM_CRASH_CHASS", 1},      {"DAM_CRASH_MOTOR", 1},    {"DAM_CRASH_GEAR", 0.25f},
      {"DAM_CRASH_ANIM", 0.5f},    {"DAM_GEAR_SCHALT", 0.3f}, {"DAM_HULL_STREAM", 2},
      {"DAM_BRAKE_HEAT", 1},       {"DAM_BRAKE_COOL", 0.5f},
  };
  demodata::WriteFile(t.game, "damage", testsupport::BuildDamageFile(values));
}

void WriteTriggers(const demodata::Tree& t) {
  testsupport::TrgFile trg;
  trg.volumes.push_back(testsupport::MakeBoxVolume("StartZone", 0, 0, -200, 120, 40, 40));
  trg.volumes.push_back(testsupport::MakeBoxVolume("FinishZone", 0, 0, 200, 120, 40, 40));
  trg.linkCount = 8;
  trg.chunk =
      "-- The demo race's trigger volumes.\n"
      "StartZone = {}\n"
      "FinishZone = {}\n";
  demodata::WriteFile(t.game, "Scenarios/Demo/V1/Demo.trg", testsupport::BuildTrg(trg));
}

void WriteRace(const demodata::Tree& t) {
  WriteDamage(t);
  WriteTriggers(t);
}

demodata::Registrar g_Race(60, "race", WriteRace);

}  // namespace
