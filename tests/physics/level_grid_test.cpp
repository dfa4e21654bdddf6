/*
 * Checks the queries against a level's collision grid by building small terrain levels and
 * comparing the results with brute force over all triangles or with hand-worked cases. A LevelPlan
 * is turned into scenario records by TestLevel, which frees them at the end of its scope;
 * CollectTriangles then fills the candidate list of the shared PhysLevelMesh and reports water
 * through a hook that the fixture installs. Body positions and radii are in physics units, ten
 * world units each, while terrain, water heights, IsPointInSceneryObject and TraceFreeLine use
 * world units.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "level_scene.h"
#include "physics/collision/level_mesh.h"
#include "physics/water.h"
#include "physics_fixture.h"

namespace {

using phystest::LevelPlan;
using phystest::LevelTriangle;
using phystest::TestLevel;

// Lives at file scope because the hook is a plain function and has no access to the fixture. It
// keeps its value between queries, so tests reset it where an old height could mislead.
float waterAtCar = kNoWaterHeight;
float* CarWater(RigidBody*) {
  return &waterAtCar;
}

class LevelGrid : public phystest::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The hook table is global: the installed entry is kept here and put back in TearDown, so
    // other tests do not call CarWater.
    installed_ = WaterHeightOfOwner[kWaterOwnerCars];
    WaterHeightOfOwner[kWaterOwnerCars] = CarWater;
    waterAtCar = kNoWaterHeight;
  }
  void TearDown() override { WaterHeightOfOwner[kWaterOwnerCars] = installed_; }
  WaterHeightOf installed_ = nullptr;

  // A car-owned ball to query for.
  RigidBody* Probe(const Vec3& p) {
    RigidBody* b = AddBall(p, 0.5f, 1.0f, false);
    b->ownerKind = kOwnerCar;
    return b;
  }
  // The triangle numbers of the collected candidates, once each.
  static std::set<int32_t> Collected() {
    // A candidate's indices point into TerrainIndices, three entries per triangle, so an offset of
    // 12 means triangle 4. The set merges a triangle that was found through several grid cells.
    std::set<int32_t> s;
    for (int32_t i = 0; i < PhysLevelMesh->candidateCount; ++i)
      s.insert(int32_t(PhysLevelMesh->candidates[i].indices - TerrainIndices) / 3);
    return s;
  }
};

// Every terrain triangle with its draw group, for brute-force answers.
struct AnyTriangle {
  // Numbers the triangle over the whole level: it indexes FaceNormals directly and TerrainIndices
  // times three.
  int32_t t;
  int32_t chunk;
  Vec3 v[3];  // world units
};
std::vector<AnyTriangle> AllTriangles() {
  std::vector<AnyTriangle> all;
  for (int32_t i = 0; i < QuadGrid.cellCount; ++i) {
    const Quad& q = QuadGrid.cells[i];
    for (int32_t k = 0; k < q.quadChunkCount; ++k) {
      const int32_t chunk = q.firstQuadChunk + k;
      const QuadChunk& c = QuadChunks[chunk];
      for (int32_t t = c.firstTriangle; t < c.firstTriangle + c.triangleCount; ++t) {
        AnyTriangle a{t, chunk, {}};
        for (int j = 0; j < 3; ++j) {
          // Vertex indices count from the start of the cell's own terrain chunk, so the same index
          // means another vertex in another cell.
          const TerrainVertex& p = TerrainChunks[q.terrainChunk].vertices[TerrainIndices[t * 3 + j]];
          a.v[j] = Vec3{p.x, p.y, p.z};
        }
        all.push_back(a);
      }
    }
  }
  return all;
}

LevelPlan RandomPlan(std::mt19937& rng, int count) {
  // The grid spans -1024 to 1024. A first corner at 870 plus an edge of 150 reaches 1020, so every
  // corner stays inside.
  LevelPlan plan(2, 2);
  // Corners inside the grid (a query wholly outside it finds nothing).
  std::uniform_real_distribution<float> pos(-870, 870), height(-50, 50), size(-150, 150);
  std::uniform_int_distribution<int> material(0, 3);
  for (int i = 0; i < count; ++i) {
    LevelTriangle t;
    const Vec3 c{pos(rng), height(rng), pos(rng)};
    Vec3 e1, e2;
    // The cross product's length is twice the area, so triangles under 50 square units are drawn
    // again; slivers would have unreliable normals.
    do {
      e1 = Vec3{size(rng), size(rng) * 0.3f, size(rng)};
      e2 = Vec3{size(rng), size(rng) * 0.3f, size(rng)};
    } while (Length(Cross(e1, e2)) < 100.0f);
    t.v[0] = c, t.v[1] = c + e1, t.v[2] = c + e2;
    t.material = uint16_t(material(rng));
    plan.CellAt(c.x, c.z).push_back(t);
  }
  return plan;
}

}  // namespace

TEST_F(LevelGrid, CollectedTrianglesMatchBruteForce) {
  std::mt19937 rng(1234);
  TestLevel level(RandomPlan(rng, 400));
  ASSERT_TRUE(level.loaded());
  const std::vector<AnyTriangle> all = AllTriangles();
  ASSERT_EQ(all.size(), 400u);
  // Centres up to 110 lie past the grid's edge at 102.4, so some queries overlap the border or
  // miss the level.
  std::uniform_real_distribution<float> pos(-110, 110), y(-6, 6), radius(0.5f, 25);
  int nonEmpty = 0, withWater = 0;
  for (int query = 0; query < 300; ++query) {
    const Vec3 q{pos(rng), y(rng), pos(rng)};
    const float r = radius(rng);
    RigidBody* body = Probe(q);
    waterAtCar = kNoWaterHeight;
    PhysLevelMesh->CollectTriangles(body, r);

    std::set<int32_t> expected;
    // Taken from the unscaled a.v, so it stays in world units; a sloped water triangle counts with
    // the height of its first corner.
    float water = kNoWaterHeight;
    for (const AnyTriangle& a : all) {
      Vec3 v[3];
      // Scales the corner to physics units and moves the query centre to the origin. Neither
      // changes the direction of the face normal.
      for (int j = 0; j < 3; ++j) v[j] = a.v[j] * 0.1f - q;
      if (!SphereReachesTriangle(r, FaceNormals[a.t], v[0], v[1], v[2], 1e-5f)) continue;
      const uint16_t material = QuadChunks[a.chunk].texChunk;
      if (material == phystest::kGroundMaterial || material == phystest::kKerbMaterial)
        expected.insert(a.t);
      else if (material == phystest::kWaterMaterial)
        water = std::max(water, a.v[0].y);
    }
    ASSERT_EQ(Collected(), expected) << "query " << query;
    EXPECT_EQ(waterAtCar, water) << "query " << query;
    nonEmpty += !expected.empty();
    withWater += water > kNoWaterHeight;

    for (int32_t i = 0; i < PhysLevelMesh->candidateCount; ++i) {
      const MeshCandidate& c = PhysLevelMesh->candidates[i];
      const int32_t t = int32_t(c.indices - TerrainIndices) / 3;
      // The surface id packs the draw group into the upper 16 bits and the triangle's place in
      // that group into the lower 16: group 3, triangle 5 gives 196613.
      const int32_t chunk = c.surfaceId >> 16;
      ASSERT_LT(chunk, QuadChunkCount);
      EXPECT_EQ(QuadChunks[chunk].firstTriangle + (c.surfaceId & 0xFFFF), t);
      EXPECT_EQ(c.normal, FaceNormals[t]);
      const bool kerb = QuadChunks[chunk].texChunk == phystest::kKerbMaterial;
      // Only kerbs get the flag; ground of the same slope keeps 0.
      EXPECT_EQ(c.flags, kerb && c.normal.y < kKerbLimit ? kCandidateSteepKerb : 0u);
    }
    world->RemoveBody(body);
  }
  // The queries met the level often enough to mean something.
  EXPECT_GT(nonEmpty, 60);
  EXPECT_GT(withWater, 10);
}

TEST_F(LevelGrid, PointQueryMatchesBruteForce) {
  std::mt19937 rng(99);
  TestLevel level(RandomPlan(rng, 300));
  ASSERT_TRUE(level.loaded());
  const std::vector<AnyTriangle> all = AllTriangles();
  std::uniform_real_distribution<float> pos(-1100, 1100), y(-70, 70);
  int near = 0;
  for (int query = 0; query < 2000; ++query) {
    const Vec3 p{pos(rng), y(rng), pos(rng)};
    bool expected = false;
    // No material is filtered out here: ghost and water triangles count for the point query too,
    // within 10 world units.
    for (const AnyTriangle& a : all)
      expected = expected ||
                 SphereReachesTriangle(10.0f, FaceNormals[a.t], a.v[0] - p, a.v[1] - p, a.v[2] - p, 1e-5f);
    ASSERT_EQ(IsPointInSceneryObject(p), expected) << p.x << " " << p.y << " " << p.z;
    near += expected;
  }
  EXPECT_GT(near, 50);
}

TEST_F(LevelGrid, KerbsAreSteepBelowTheLimit) {
  LevelPlan plan;
  // Two kerb triangles with normal heights 0.9 and 0.85, inside one 256-unit cell each.
  for (float ny : {0.9f, 0.85f}) {
    // This is the tangent of the tilt whose cosine is ny: 0.9 gives a rise of about 0.48, 0.85
    // about 0.62.
    const float slope = std::sqrt(1 - ny * ny) / ny;  // rise per unit along z
    const float x = ny > 0.88f ? 100.0f : 400.0f;
    plan.CellAt(x, 100).push_back(
        {{{x - 50, -50 * slope, 50}, {x - 50, 50 * slope, 150}, {x + 50, -50 * slope, 50}},
         phystest::kKerbMaterial});
  }
  // A flat one across the line x = 256 is listed in two cells: found in each.
  plan.CellAt(250, 600).push_back({{{240, 0, 600}, {240, 0, 610}, {270, 0, 600}}, phystest::kKerbMaterial});
  TestLevel level(plan);
  ASSERT_TRUE(level.loaded());
  struct Case {
    Vec3 at;
    int32_t count;
    uint32_t flags;
  } cases[] = {{{8, 0, 8}, 1, 0}, {{38, 0, 8}, 1, kCandidateSteepKerb}, {{25, 0, 60.5f}, 2, 0}};
  for (const Case& c : cases) {
    // Radius 3 is 30 world units, so the query at x = 250 spans 220 to 280 and visits the cells on
    // both sides of 256.
    PhysLevelMesh->CollectTriangles(Probe(c.at), 3.0f);
    ASSERT_EQ(PhysLevelMesh->candidateCount, c.count) << c.at.x;
    EXPECT_EQ(PhysLevelMesh->candidates[0].flags, c.flags) << PhysLevelMesh->candidates[0].normal.y;
  }
}

TEST_F(LevelGrid, QueriesOutsideTheGridOrWithoutALevelFindNothing) {
  RigidBody* far = Probe({500, 0, 0});
  PhysLevelMesh->CollectTriangles(far, 5.0f);  // no level loaded
  EXPECT_EQ(PhysLevelMesh->candidateCount, 0);
  EXPECT_FALSE(IsPointInSceneryObject({0, 0, 0}));

  LevelPlan plan;
  plan.FlatSquare(-1024, -1024, 1024, 1024, 0);
  plan.FlatSquare(900, 900, 1000, 1000, 20, phystest::kWaterMaterial);
  TestLevel level(plan);
  ASSERT_TRUE(level.loaded());
  // Stale counts are planted first, so the zeros below prove that a query outside the grid clears
  // both lists.
  PhysLevelMesh->candidateCount = 7;
  PhysLevelMesh->proxyCount = 3;
  PhysLevelMesh->CollectTriangles(far, 5.0f);  // x = 5000 world units, beyond the edge at 1024
  EXPECT_EQ(PhysLevelMesh->candidateCount, 0);
  EXPECT_EQ(PhysLevelMesh->proxyCount, 0);
  EXPECT_EQ(waterAtCar, kNoWaterHeight);
  // Overlapping the edge: clamped to the grid.
  PhysLevelMesh->CollectTriangles(Probe({102, 0, 0}), 5.0f);
  EXPECT_GT(PhysLevelMesh->candidateCount, 0);
  // Water above the body still counts: the height is the highest near it.
  PhysLevelMesh->CollectTriangles(Probe({95, -1, 95}), 3.0f);
  // The body's centre is at world height -10, so the water at 20 is 30 units up, right at the
  // reach of radius 3.
  EXPECT_EQ(waterAtCar, 20.0f);
  // Another owner records nothing.
  waterAtCar = kNoWaterHeight;
  RigidBody* prop = Probe({95, -1, 95});
  prop->ownerKind = kOwnerProp;
  PhysLevelMesh->CollectTriangles(prop, 3.0f);
  EXPECT_EQ(waterAtCar, kNoWaterHeight);
}

TEST_F(LevelGrid, CandidateListStopsAtItsCapacity) {
  LevelPlan plan;
  for (int i = 0; i < 2100; ++i) {
    // Lays out 50 columns by 42 rows, all within 100 world units of the origin. The query reaches
    // 200 around (50, 50), so all 2100 triangles compete for the list.
    const float x = float(i % 50) * 2, z = float(i / 50) * 2;
    plan.CellAt(x, z).push_back({{{x, 0, z}, {x, 0, z + 2}, {x + 2, 0, z}}, phystest::kGroundMaterial});
  }
  TestLevel level(plan);
  ASSERT_TRUE(level.loaded());
  PhysLevelMesh->CollectTriangles(Probe({5, 0, 5}), 20.0f);
  EXPECT_EQ(PhysLevelMesh->candidateCount, kMeshMaxCandidates);
}

TEST_F(LevelGrid, TraceFreeLineWalksInTenUnitSteps) {
  LevelPlan plan;
  plan.FlatSquare(-1024, -1024, 1024, 1024, 0);
  TestLevel level(plan);
  ASSERT_TRUE(level.loaded());
  struct Case {
    const char* what;
    // The expected point is the last free step, not the target: from 45 toward 20 the walk passes
    // 35 and 25, then stops because only 5 remain.
    Vec3 start, target, expected;
  } cases[] = {
      {"both steps free", {0, 45, 0}, {0, 20, 0}, {0, 25, 0}},
      {"second step blocked", {0, 30, 0}, {0, 0, 0}, {0, 20, 0}},  // 10 above the ground is near it
      {"first step blocked", {0, 18, 0}, {0, -12, 0}, {0, 18, 0}},
      {"ten or less apart", {0, 30, 0}, {0, 20, 0}, {0, 30, 0}},
      {"along the ground, clear", {0, 30, 0}, {55, 30, 0}, {50, 30, 0}},
  };
  for (const Case& c : cases) {
    // No case expects this start value, so a result that was never written would fail.
    Vec3 result{-1, -1, -1};
    const Vec3 got = TraceFreeLine(c.start, c.target, &result);
    EXPECT_EQ(got, result) << c.what;
    EXPECT_NEAR(result.x, c.expected.x, 1e-4f) << c.what;
    EXPECT_NEAR(result.y, c.expected.y, 1e-4f) << c.what;
    EXPECT_NEAR(result.z, c.expected.z, 1e-4f) << c.what;
  }
}
