#pragma once

// Cars built from the demo tree on the null device: the renderer, the demo
// tree as the current folder, its data set as the front end's, fresh car
// and race records; the tear-down checks that every model and texture the
// cars loaded is gone again.

#include <memory>
#include <string>

#include "../render/models/demo_tree.h"
#include "../render/render_fixture.h"
#include "cars/car_build.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "render/models/mox_model.h"
#include "render/obj_values.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "support/demo_race.h"

namespace car_fixture {

class DemoCarTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
    demoCwd_ = std::make_unique<testsupport::ScopedCurrentDir>(model_fixture::DemoTree());
    ASSERT_TRUE(Init());
    ASSERT_TRUE(data_.LoadFile((model_fixture::DemoTree() / "FrontEnd2" / "FrontEnd.ds").c_str()));
    EngineLink.DataSet = &data_;
    testsupport::ResetRaceRecords();
    models_ = LoadedModels();
    textures_ = LiveTextureCount.load();
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    if (!demoCwd_) return RendererTest::TearDown();
    DebugLogSetCapture(nullptr);
    FreeCars();
    EXPECT_EQ(LoadedModels(), models_) << "a car left a model behind";
    EXPECT_EQ(LiveTextureCount.load(), textures_) << "a car left a texture behind";
    InitCarArray();  // fresh records for the next test, as the test main left them
    EngineLink.DataSet = nullptr;
    ResetRaceInfo();
    ClearObjValues();
    ReleaseRenderer();
    demoCwd_.reset();
    RendererTest::TearDown();
  }

  // Frees what the built cars loaded (the race unload's car step).
  virtual void FreeCars() = 0;

  static int LoadedModels() {
    int n = 0;
    for (MoxModel* m : ModelTable) n += m != nullptr;
    return n;
  }
  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }

  // A race entry of car `id` (column of the car catalogue).
  static RaceInfoEntry Entry(int32_t id) {
    RaceInfoEntry e;
    e.CarId = id;
    e.PaintVariant = -1;
    std::snprintf(e.VinylName, sizeof e.VinylName, "none");
    std::snprintf(e.RimName, sizeof e.RimName, "none");
    return e;
  }

  KTB::CF_NDDataSet data_;
  std::unique_ptr<testsupport::ScopedCurrentDir> demoCwd_;
  int models_ = 0;
  int32_t textures_ = 0;
  std::string log_;
};

}  // namespace car_fixture
