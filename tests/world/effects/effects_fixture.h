#pragma once

// The world's effects on the renderer of the null device: view 0 current,
// its camera at the origin looking along +z (right +x, up +y), near
// distance 10; every effect record empty before and after each test.

#include <cstring>
#include <vector>

#include "../../render/render_fixture.h"
#include "render/camera.h"
#include "render/frame.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/views.h"
#include "world/effects/explosions.h"
#include "world/effects/pool_particles.h"
#include "world/effects/skid_marks.h"
#include "world/effects/smoke_emitters.h"
#include "world/effects/sprite_vertex.h"
#include "world/world_hooks.h"

namespace effects_fixture {

// The fields of a car record the effects read and write, as after building
// the car in `slot`.
inline void ResetCarForEffects(AutoStruct& car, int slot) {
  car.SlotIndex = slot;
  car.Identity.TrailerIndex = -1;
  car.Models.BodyModel = -1;
  car.Models.IsDrone = 0;
  car.Race.Outcome = 0;
  car.Drone.Owner = -1;
  car.Drone.EnemyDrone = 0;
  car.Flags = 0;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(car.Rot, identity, sizeof identity);
  car.Pos[0] = car.Pos[1] = car.Pos[2] = 0;
  car.WaterLevel = kNoWaterLevel;
  car.StateWord = 0;
  car.Throttle = 0;
  car.DrawnInView = 0;
  car.Effects.ExplosionStep = kExplosionNone;
  car.Effects.ExplosionTimer = 0;
  car.Effects.FireTimer = 0;
  for (TyreSkidRecord& w : car.Effects.SkidRecords) w = TyreSkidRecord{};
}

inline void ResetEffects() {
  ResetSkidMarksAndSprites();
  ResetParticlePool();
  SmokeEmitterList.Count = 0;
  ExplosionList.Count = 0;
  for (int c = 0; c < kCarSlots; ++c) ResetCarForEffects(CarArray[c], c);
  CarCount = 0;
  ViewCount = 1;
  ResetFrameClocks();
  ResetRaceState();
  g_WorldHooks = WorldHooks{};
}

// Sets `view` to look from `eye` along +z with near distance 10.
inline void LookAlongZ(ViewRecord& view, float x, float y, float z) {
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  view.CamPos[0] = x, view.CamPos[1] = y, view.CamPos[2] = z;
  std::memcpy(view.CamRot, rotation, sizeof rotation);
  view.ProjDist = 10.0f;
  view.Mirror = 0;
}

class EffectsTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    ResetEffects();
    saved_ = CurrentView;
    CurrentView = &Views[0];
    LookAlongZ(Views[0], 0, 0, 0);
    SetCameraMatrices(Views[0].CamRot, Views[0].CamPos, 10.0f, 1.0f, 1.0f);
    SetupCameraPass(&Views[0]);
    BeginSceneFrame();
    Null()->ClearDraws();
  }
  void TearDown() override {
    ResetEffects();
    ParticleDrawBudget = 0;
    CurrentView = saved_;
    RendererTest::TearDown();
  }

  // The vertices a vertex buffer holds, from element `first` on.
  template <typename Vertex>
  std::vector<Vertex> Vertices(gfx::VertexBuffer* buffer, uint32_t first, uint32_t count) {
    std::vector<Vertex> out(count);
    void* data = nullptr;
    if (count == 0 || FAILED(buffer->Lock(0, 0, &data, gfx::D3DLOCK_READONLY)) || !data) return {};
    std::memcpy(out.data(), static_cast<const Vertex*>(data) + first, count * sizeof(Vertex));
    buffer->Unlock();
    return out;
  }

  ViewRecord* saved_ = nullptr;
};

}  // namespace effects_fixture
