// The race's own files: the demo scenario's trigger file with a start and a
// finish volume over the race line (the "damage" table is damage.cpp's).
#include "demodata.h"
#include "writers/trg_writer.h"

namespace {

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
  WriteTriggers(t);
}

demodata::Registrar g_Race(60, "race", WriteRace);

}  // namespace
