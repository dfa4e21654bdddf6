#pragma once

// Scenario loads on the null device: the renderer brought up in a temporary
// game tree, a scenario tree written into it, the load and the unload, and a
// tear-down that unloads and checks that every texture, model and device
// object of the scenario is gone again.

#include <cstring>
#include <string>
#include <vector>

#include "../render/render_fixture.h"
#include "frame/debug_log.h"
#include "frame/settings.h"
#include "game/race_load.h"
#include "render/camera.h"
#include "render/lighting_table.h"
#include "render/models/mox_model.h"
#include "render/obj_values.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/obj_view_dists.h"
#include "world/scenario_loader.h"
#include "writers/scenario_tree_writer.h"

namespace loader_fixture {

// View 0, made current, at (x, y, z) looking along +z, with the projection
// and frustum of a window 2 wide at distance 1.
inline void AimViewAlongZ(float x, float y, float z) {
  ViewRecord& v = Views[0];
  CurrentView = &v;
  v.CamPos[0] = x;
  v.CamPos[1] = y;
  v.CamPos[2] = z;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(v.CamRot, identity, sizeof identity);
  v.ProjDist = 1.0f;
  v.WindowParam = 2.0f;
  BuildViewProjection(&v, ProjectionMatrix, false);
  BuildViewFrustumPlanes();
}

// What a scenario holds on to while loaded: live textures, models and
// device objects (every resource holds a reference on its device).
struct Residue {
  int32_t textures = 0;
  int32_t models = 0;
  uint32_t deviceRefs = 0;
  bool operator==(const Residue&) const = default;
};

inline void PrintTo(const Residue& r, std::ostream* os) {
  *os << "{textures " << r.textures << ", models " << r.models << ", device refs " << r.deviceRefs << "}";
}

class ScenarioLoaderTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    ClearObjViewDists();
    RaceInfo = RaceInfoRecord{};
    RaceType = 0;
    ViewCount = 1;
    baseline_ = Now();
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    SetScenarioStepRecorder(nullptr, nullptr);
    UnloadScenario(false);
    DebugLogSetCapture(nullptr);
    EXPECT_EQ(Now(), baseline_) << "the scenario left something behind";
    EXPECT_STREQ(ScenarioName, "nix");
    ClearObjViewDists();
    ClearObjValues();
    ResetLightingParams();
    RendererTest::TearDown();
  }

  Residue Now() const {
    DeviceD3D->AddRef();
    const uint32_t refs = DeviceD3D->Release();
    int32_t models = 0;
    for (int i = 0; i < kModelTableSize; ++i) models += ModelTable[i] != nullptr;
    return Residue{LiveTextureCount.load(), models, refs};
  }

  void Write(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [rel, bytes] : files) game_.Write(rel, bytes);
  }
  void Write(const testsupport::ScenarioTree& tree) { Write(tree.Files()); }
  void Remove(const std::string& rel) { std::filesystem::remove(game_ / rel); }

  bool Load(const std::string& name = "Demo", int variant = 1, int track = 1) {
    RaceInfoRecord race;
    std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "%s", name.c_str());
    race.ScenarioVariant = variant;
    race.TrackNumber = track;
    return LoadScenario(race, track);
  }
  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }

  Residue baseline_;
  std::string log_;
};

}  // namespace loader_fixture
