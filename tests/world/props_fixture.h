#pragma once

// Props on a flat level: the terrain and placed objects through the
// scenario readers, the physics world, and object types whose models are
// plain records in the model table (the prop code reads their boxes, nodes
// and values; nothing is drawn, so no device is needed).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "../physics/level_scene.h"
#include "../physics/physics_fixture.h"
#include "physics/collision/level_mesh.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/views.h"
#include "world/dyn_objects.h"
#include "world/props.h"
#include "world/world_hooks.h"

namespace props_fixture {

// The object types of the level, in this order.
enum : uint16_t { kCrate = 0, kFence = 1, kBarrier = 2, kWall = 3, kTinyBox = 4, kTypeCount = 5 };
constexpr int32_t kFirstSlot = 4000;
constexpr int32_t kCrateValue = 30;

// One node of a model record: a box of half extents `half` at `at`.
inline MoxNode BoxNode(const Vec3& at, const Vec3& half, int16_t next) {
  MoxNode n{};
  n.Local[0] = n.Local[5] = n.Local[10] = n.Local[15] = 1;
  n.Local[12] = at.x, n.Local[13] = at.y, n.Local[14] = at.z;
  n.Parent = n.FirstChild = n.FirstMarker = -1;
  n.NextSibling = next;
  n.CollisionGroup = -1;
  n.BoxMin[0] = -half.x, n.BoxMin[1] = 0, n.BoxMin[2] = -half.z;
  n.BoxMax[0] = half.x, n.BoxMax[1] = 2 * half.y, n.BoxMax[2] = half.z;
  n.Floats[3] = Length(half);
  return n;
}

// A model record: the nodes side by side along x, each a box standing on the
// ground, sharing the model's value.
inline std::unique_ptr<MoxModel> BoxModel(int nodes, const Vec3& half, int32_t value) {
  auto m = std::make_unique<MoxModel>();
  m->NodeCount = nodes;
  m->Nodes = std::make_unique<MoxNode[]>(size_t(nodes));
  const float width = 2 * half.x;
  for (int i = 0; i < nodes; ++i) {
    const float x = (float(i) - float(nodes - 1) / 2) * width;
    m->Nodes[i] = BoxNode({x, 0, 0}, half, int16_t(i + 1 < nodes ? i + 1 : -1));
    m->Nodes[i].ValueShare = value / nodes;
  }
  m->BoxMin[0] = -half.x * float(nodes), m->BoxMin[1] = 0, m->BoxMin[2] = -half.z;
  m->BoxMax[0] = half.x * float(nodes), m->BoxMax[1] = 2 * half.y, m->BoxMax[2] = half.z;
  m->Radius = Length(Vec3{half.x * float(nodes), half.y, half.z});
  m->ObjValue = value;
  return m;
}

class PropsTest : public phystest::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // Flat ground at height 0 over the whole 2 x 2 grid.
    for (float x = -1024; x < 1024; x += 256)
      for (float z = -1024; z < 1024; z += 256) plan.FlatSquare(x, z, x + 256, z + 256, 0);
    // Kick classes plus one: crate 1, fence 1, barrier 4, wall -1 (static), tiny box 1.
    plan.types = {{"Crate", 0, 2, 0, "", ""},
                  {"Fence", 0, 2, 0, "", ""},
                  {"Barrier", 0, 5, 0, "", ""},
                  {"Wall", 0, 0, 0, "", ""},
                  {"Tiny", 0, 2, 0, "", ""}};
    models.push_back(BoxModel(1, {10, 10, 10}, kCrateValue));
    models.push_back(BoxModel(3, {5, 5, 1}, 30));
    models.push_back(BoxModel(3, {5, 5, 1}, 30));
    models.push_back(BoxModel(1, {20, 20, 20}, 0));
    models.push_back(BoxModel(1, {0.025f, 0.025f, 0.025f}, 0));
    ASSERT_TRUE(CreatePropUnitBox());
    ViewCount = 1;
    Views[0] = ViewRecord{};
    CurrentView = &Views[0];
    ReplayRecordClock = 0;
  }
  void TearDown() override {
    ResetPropPool();
    FreeDynamicProps();
    for (int32_t& c : PropTouchQueue.count) c = 0;
    for (int i = 0; i < kTypeCount; ++i) {
      ModelTable[kFirstSlot + i] = nullptr;
      AltModelTable[kFirstSlot + i] = nullptr;
      ModelHullTable[kFirstSlot + i] = nullptr;
    }
    DeletePropUnitBox();
    g_WorldHooks = WorldHooks{};
    ResetFrameClocks();
    ReplayMode = 0;
    for (ViewRecord& v : Views) v = ViewRecord{};
  }

  // Loads the plan (with its named objects); every type gets its model
  // record and every object its box.
  void Load(const std::vector<testsupport::QadNamedObject>& named = {}) {
    auto files = phystest::TestLevel::Make(plan);
    files.second.named = named;
    level = std::make_unique<phystest::TestLevel>(files);
    ASSERT_TRUE(level->loaded());
    for (int t = 0; t < ObjectTypeCount && t < kTypeCount; ++t) {
      ObjectTypes[t].modelSlot = int16_t(kFirstSlot + t);
      std::snprintf(ObjectTypes[t].name, sizeof ObjectTypes[t].name, "%s",
                    plan.types[size_t(t)].name.c_str());
      ModelTable[kFirstSlot + t] = models[size_t(t)].get();
    }
    ComputeStaticObjectBounds();
  }

  // An explosion's touch (no body) of placed object `index`.
  static void QueueTouch(int32_t index, RigidBody* toucher = nullptr, int queue = kTouchQueueExplosions) {
    PropTouchQueue.entries[queue][PropTouchQueue.count[queue]++] =
        PropTouch{toucher, kSceneryPlacedObject, index};
  }
  static int32_t PropsInUse() {
    int32_t n = 0;
    for (const SinglePylon& p : PropPool.records) n += p.inUse != 0;
    return n;
  }
  // Steps the world and the props together.
  void Step(float seconds, float dt = 1.0f / 50.0f) {
    FrameTime = dt;
    for (float t = 0; t < seconds; t += dt) {
      world->Step(dt);
      ReplayRecordClock += dt;
      UpdateProps();
    }
  }

  phystest::LevelPlan plan;
  std::unique_ptr<phystest::TestLevel> level;
  std::vector<std::unique_ptr<MoxModel>> models;
};

}  // namespace props_fixture
