#pragma once

// A front end's worth of records for the race code: profile, race setup and
// the data set with the status cells, the engine link, fresh race records
// and volumes, a captured debug log.

#include <gtest/gtest.h>

#include <string>

#include "audio/volumes.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_setup.h"
#include "state/race_state.h"
#include "state/views.h"

namespace race_fixture {

class RaceTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    ResetRaceInfo();
    ResetRaceState();
    ResetFrameClocks();
    ResetVolumesToProgramStart();
    EngineLink = EngineLinkRecord{};
    // Table 3 holds the status cells (3, 2, 1) and (3, 4, 1).
    KTB::CF_NDTabelle status;
    for (int row : {2, 4}) {
      KTB::CF_NDRow r;
      r.SetId(row);
      r.Resize(2);
      status.SetRow(row, r);
    }
    data_.AddTable(3, status);
    EngineLink.DataSet = &data_;
    CurrentProfile = &profile_;
    CurrentRaceSetup = &setup_;
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    CurrentProfile = nullptr;
    CurrentRaceSetup = nullptr;
    EngineLink = EngineLinkRecord{};
    ResetVolumesToProgramStart();
    ResetRaceState();
    ResetRaceInfo();
    ResetFrameClocks();
    InitCarArray();  // fresh records for the next test, as the test main left them
  }

  // The notifications posted so far, as "name value" lines.
  std::string Posted() {
    std::string out;
    for (const FE_Notification& n : EngineLink.Notifications)
      out += n.Name + " " + std::to_string(n.Value) + "\n";
    return out;
  }
  const char* StatusWord() { return data_.GetCellAt(3, 2, 1).GetText(); }

  Profile profile_;
  RaceSetup setup_;
  KTB::CF_NDDataSet data_;
  std::string log_;
};

}  // namespace race_fixture
