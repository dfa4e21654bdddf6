#pragma once

// The demo race for the benchmarks that load it (their main is
// RunOnDemoTree): the demo tree's data set as the front end's and the
// renderer on the null device.

#include <filesystem>

#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/settings.h"
#include "game/race_load.h"
#include "platform/gfx/direct3d.h"
#include "render/renderer.h"
#include "state/engine_link.h"
#include "support/demo_race.h"

namespace benchsupport {

// The data set, the settings and the renderer on the null device; the race
// records fresh and no minimum load time. False when one does not start.
inline bool StartNullRace(KTB::CF_NDDataSet& data) {
  if (!data.LoadFile("FrontEnd2/FrontEnd.ds")) return false;
  EngineLink.DataSet = &data;
  ResetSettingsToProgramStart();
  Xres = 640;
  Yres = 480;
  SetDirect3DFactory(platform::gfx::CreateNullDirect3D);
  if (!InitRenderer()) return false;
  testsupport::ResetRaceRecords();
  MinFullLoadMs = 0;
  return true;
}

inline void StopNullRace() {
  FreeCarArray();
  ReleaseRenderer();
  SetDirect3DFactory(nullptr);
}

}  // namespace benchsupport
