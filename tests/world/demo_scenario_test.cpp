// The demo tree's scenario loads completely.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../render/models/demo_tree.h"
#include "ai/race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "ai/track_objects.h"
#include "loader_fixture.h"
#include "render/lighting_params.h"
#include "render/lighting_table.h"
#include "render/models/tree_table.h"
#include "scenario_test_util.h"
#include "state/engine_frame.h"
#include "traffic/rail_paths.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/effects/particles.h"
#include "world/effects/smoke_emitters.h"
#include "world/effects/tex_anim.h"
#include "world/grass_file.h"
#include "world/terrain_height.h"

namespace {

using loader_fixture::ScenarioLoaderTest;

TEST_F(ScenarioLoaderTest, DemoScenarioLoads) {
  const std::filesystem::path& demo = model_fixture::DemoTree();
  ASSERT_FALSE(demo.empty()) << "the demo-data tool did not run";
  testsupport::ScopedCurrentDir inDemo(demo);
  ASSERT_TRUE(Load("Demo", 1)) << log_;
  EXPECT_FALSE(LogHas("failed")) << log_;
  EXPECT_EQ(scenario_test::ScenarioInconsistency(), "");
  EXPECT_EQ(QuadGrid.cellCount, 16);
  EXPECT_EQ(ScenarioTextureCount, 3);  // grass, asphalt and earth
  EXPECT_NE(SkyDome.clouds, nullptr);

  // Every type has its model (the tree its tree model, the forest its
  // impostor); the road-side posts and bushes are merged.
  ASSERT_EQ(ObjectTypeCount, 14);  // with the door, the barrel and the fence
  for (int32_t i = 0; i < ObjectTypeCount; ++i)
    EXPECT_TRUE(ObjectTypes[i].kind == 3 || ObjectTypes[i].modelSlot >= 0) << ObjectTypes[i].name;
  EXPECT_EQ(ObjectTypes[3].kind, 16);
  EXPECT_EQ(ObjectTypes[9].kind, 17);
  EXPECT_STREQ(ObjectTypes[9].name, "Wald01");
  EXPECT_EQ(RoadSideObjectBuffers.vertexCount, 12 * 24 + 5 * 12);
  // The tree keeps its trunk's collision with the vegetation.
  EXPECT_NE(TreeModelTable[ObjectTypes[3].modelSlot]->Collision, nullptr);
  // The key paths name the sign's and the platform's models by slot.
  ASSERT_EQ(PathObjectCount, 2);
  EXPECT_STREQ(ObjectTypes[7].name, "Schild");
  EXPECT_EQ(PathObjects[0].model, ObjectTypes[7].modelSlot);
  EXPECT_EQ(PathObjects[1].model, ObjectTypes[8].modelSlot);
  EXPECT_NE(ModelHullTable[ObjectTypes[0].modelSlot], nullptr);
  EXPECT_NE(ModelHullTable[ObjectTypes[4].modelSlot], nullptr);
  EXPECT_NE(AltModelTable[ObjectTypes[4].modelSlot], nullptr);
  EXPECT_EQ(ObjectTypes[0].viewDistance, 8000.0f);
  EXPECT_EQ(ObjectTypes[0].secondDistance, 5000.0f);
  EXPECT_EQ(ObjectTypes[2].viewDistance, kUnlimitedViewDistance);  // Startz { 0, 600 }
  EXPECT_EQ(ObjectTypes[2].secondDistance, 6000.0f);

  // Grass (detail level 2): every tuft in the cell that lists it.
  EXPECT_EQ(Grass.GridWidth, 16);
  EXPECT_GT(Grass.InstanceCount, 2000);
  for (int32_t c = 0; c < Grass.GridWidth * Grass.GridHeight; ++c) {
    const float x0 = float(c % Grass.GridWidth - Grass.GridWidth / 2) * 256;
    const float z0 = float(c / Grass.GridWidth - Grass.GridHeight / 2) * 256;
    for (int32_t i = Grass.Cells[c].First; i < Grass.Cells[c].First + Grass.Cells[c].Count; ++i) {
      const GrassInstance& g = Grass.Instances[i];
      ASSERT_TRUE(g.Pos[0] >= x0 && g.Pos[0] < x0 + 256 && g.Pos[2] >= z0 && g.Pos[2] < z0 + 256)
          << c << " " << i;
    }
  }
  EXPECT_EQ(RoadNetwork.nodeCount, 36 + 13 + 5 + 4);  // the road loop's, the town's, the rail lines'
  EXPECT_EQ(RailPathCount, 2);                        // the train's and the helicopter's
  EXPECT_EQ(DirectionArrowType, 10);
  EXPECT_GT(TrackObjectCount, 0);
  EXPECT_EQ(TrackSectionCount, 4);
  EXPECT_EQ(Exposure, 0.55f);  // the scenario's lighting file

  // Its effects: the smoke behind the crates and the chimneys of the 16
  // houses puff; the asphalt scrolls.
  CollectSmokeEmitters();
  ASSERT_EQ(SmokeEmitterList.Count, 17);
  EXPECT_EQ(SmokeEmitterList.Entries[0].OwnerKind, kSmokeOwnerLight);
  EXPECT_EQ(SmokeEmitterList.Entries[1].OwnerKind, kSmokeOwnerPlaced);
  EXPECT_EQ(SmokeEmitterList.Entries[16].OwnerKind, kSmokeOwnerPlaced);
  ClearParticles(true);
  FrameTime = 0.02f;
  for (int i = 0; i < 100; ++i) {
    ReplayRecordClock = float(i) * FrameTime;
    UpdateSmokeAndParticles();
    UpdateTexAnims();
  }
  EXPECT_GT(ParticleTable.liveCount, 50);
  EXPECT_NEAR(TexAnims[1].matrix1[2], 0.2f, 1e-3f);  // 2 s of a 10 s scroll
  SmokeEmitterList.Count = 0;
  ClearParticles(true);
  InitTexAnim(&TexAnims[1]);
  ResetFrameClocks();
}

// The demo's roads where its traffic drives lie on the ground, and no
// scenery a car runs into stands on their lanes: every lane's line at 65
// points of each road is within half a metre of the ground, and a car's half
// width clear of the placed objects' footprints (their collision boxes; the
// forest's trees, the size of a trunk; the scripted door too).
TEST_F(ScenarioLoaderTest, TheDemoRoadsLieOnTheGroundClearOfTheScenery) {
  const std::filesystem::path& demo = model_fixture::DemoTree();
  ASSERT_FALSE(demo.empty()) << "the demo-data tool did not run";
  testsupport::ScopedCurrentDir inDemo(demo);
  ASSERT_TRUE(Load("Demo", 1)) << log_;
  constexpr float kCarHalfWidth = 20;
  struct Footprint {
    const char* name;
    float hx, hz;
  };
  const Footprint kFootprints[] = {{"Haus01", 66, 50}, {"Pylon01", 4, 4},  {"Crate", 10, 10},
                                   {"XYTree01", 5, 5}, {"XYWald01", 5, 5}, {"Fass01", 5, 5},
                                   {"Zaun01", 29, 1},  {"Startz", 80, 2},  {"Tor01", 2, 80}};
  int32_t points = 0, floating = 0, blocked = 0;
  float worst = 0;
  for (int32_t s = 0; s < RoadNetwork.segmentCount; ++s) {
    const RoadSegment& seg = RoadNetwork.segments[s];
    if (seg.kind != 0) continue;
    for (int k = 0; k <= 64; ++k) {
      const float t = float(k) / 64;
      const Vec3 c = RoadCurvePoint(seg.start, t), d = RoadCurveDerivative(seg.start, t);
      const float h = std::hypot(d.x, d.z);
      if (!(h > 0)) continue;
      for (const RoadLane& lane : seg.lanes) {
        if (!lane.present) continue;
        const float x = c.x + d.z / h * lane.laneValueA, z = c.z - d.x / h * lane.laneValueA;
        const float ground = GroundHeightAt(x, z, -1e9f);
        ++points;
        worst = std::max(worst, std::fabs(c.y - ground));
        if (!(std::fabs(c.y - ground) <= 5)) {
          if (++floating <= 5)
            ADD_FAILURE() << "road " << s << " at t " << t << " (" << x << ", " << z << ") lies at " << c.y
                          << ", the ground at " << ground;
        }
        for (int32_t i = 0; i < PlacedObjectCount; ++i) {
          const PlacedObject& o = PlacedObjects[i];
          const ObjectType* type = ObjectTypeAt(o.objectType);
          if (!type) continue;
          float half[2] = {0, 0};  // the footprint's half extents along the object's x and z
          for (const auto& [name, hx, hz] : kFootprints)
            if (std::strcmp(type->name, name) == 0) half[0] = hx * o.scale, half[1] = hz * o.scale;
          if (half[0] <= 0) continue;
          // The point in the object's frame (turned about the up axis).
          const float yaw = 2 * std::atan2(o.orientation.y, o.orientation.w);
          const float px = x - o.position.x, pz = z - o.position.z;
          const float lx = px * std::cos(yaw) - pz * std::sin(yaw),
                      lz = px * std::sin(yaw) + pz * std::cos(yaw);
          const float dx = std::max(std::fabs(lx) - half[0], 0.0f),
                      dz = std::max(std::fabs(lz) - half[1], 0.0f);
          if (std::hypot(dx, dz) < kCarHalfWidth && ++blocked <= 5)
            ADD_FAILURE() << type->name << " at (" << o.position.x << ", " << o.position.z
                          << ") stands on road " << s << " at (" << x << ", " << z << ")";
        }
      }
    }
  }
  std::printf("[          ] %d lane points, the farthest %.2f units off the ground\n", int(points),
              double(worst));
  EXPECT_GT(points, 1000);
  EXPECT_EQ(floating, 0);
  EXPECT_EQ(blocked, 0);
}

}  // namespace
