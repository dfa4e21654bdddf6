#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/collision/contact.h"
#include "physics/collision/level_mesh.h"
#include "physics/collision/rays.h"
#include "physics/shapes.h"
#include "physics/wheel.h"
#include "physics_fixture.h"

using phystest::ExpectVec;

namespace {

constexpr float kRadius = 0.35f;

// One wheel hung at the body's origin, ray straight down from it with a reach
// of 0.65 (compressed length 0, extended -0.3, radius 0.35).
class Rays : public phystest::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    car = AddBox({0, 0, 0}, {0.2f, 0.2f, 0.2f}, 1.0f, false);
    wheel.radius = kRadius;
    wheel.extendedLength = -0.3f;
    wheel.compressedLength = 0.0f;
    car->wheels = &wheel;
    car->wheelCount = 1;
  }
  void TearDown() override {
    car->wheels = nullptr;
    car->wheelCount = 0;
  }
  void Place(const Vec3& p, const Vec3& turn = {0, 0, 0}) {
    car->position = p;
    car->orientation = QuatFromRotationVector(turn);
    car->UpdateMatrices();
    wheel.contactIndex = -1;
    wheel.suspensionLength = -1;
    world->contactCount = 0;
  }
  const PhysContact* Hit() const {
    return wheel.contactIndex >= 0 ? &world->contacts[wheel.contactIndex] : nullptr;
  }
  ShapeInstance InstanceOf(RigidBody* b) {
    ShapeInstance inst;
    b->UpdateMatrices();
    FillShapeInstance(&inst, b->shapes, b);
    return inst;
  }

  RigidBody* car = nullptr;
  PhysWheel wheel;
};

}  // namespace

TEST_F(Rays, WheelAgainstAPlane) {
  RigidBody* ground = AddGround(0);
  ShapeInstance plane = InstanceOf(ground);
  struct Case {
    const char* what;
    float height;
    bool hit;
  } cases[] = {
      {"within reach", 0.5f, true},
      {"at the end of the reach", 0.65f, true},
      {"beyond the reach", 0.66f, false},
      {"start below the ground", -0.2f, true},
      {"below by more than the radius", -0.36f, false},
  };
  for (const Case& c : cases) {
    Place({1, c.height, 2});
    EXPECT_EQ(WheelPlaneContacts(world, car, &plane), c.hit) << c.what;
    const PhysContact* hit = Hit();
    ASSERT_EQ(hit != nullptr, c.hit) << c.what;
    if (!hit) continue;
    // Resting on the hit, the wheel centre is one radius above it.
    EXPECT_NEAR(wheel.suspensionLength, 0.0f - (c.height - kRadius), 1e-5f) << c.what;
    ExpectVec(hit->point, {1, 0, 2}, 1e-5f, c.what);
    ExpectVec(hit->normal, {0, -1, 0}, 1e-6f, c.what);
    EXPECT_EQ(hit->bodyA, car);
    EXPECT_EQ(hit->bodyB, nullptr);
    EXPECT_EQ(hit->flags, ContactTopByte(kFeaturePlane, kFeatureWheel));
    EXPECT_EQ(wheel.surfaceId, -1);
  }
  // A ray that runs along the normal never meets the plane.
  ground->orientation = QuatFromRotationVector(Vec3{3.1415927f, 0, 0});
  ShapeInstance ceiling = InstanceOf(ground);
  Place({0, -0.3f, 0});
  EXPECT_FALSE(WheelPlaneContacts(world, car, &ceiling));
  // A tilted body casts its ray along its own axis.
  Place({0, 0.4f, 0}, {0, 0, 0.5f});
  ASSERT_TRUE(WheelPlaneContacts(world, car, &plane));
  EXPECT_NEAR(wheel.suspensionLength, 0.0f - (0.4f / std::cos(0.5f) - kRadius), 1e-5f);
}

TEST_F(Rays, WheelAgainstASphere) {
  RigidBody* rock = AddBall({0, -1, 0}, 0.5f, 0.0f);
  ShapeInstance sphere = InstanceOf(rock);
  struct Case {
    float x;
    bool hit;
    float t;  // where the ray enters the sphere
  } cases[] = {{0, true, 0.5f}, {0.3f, true, 0.6f}, {0.49f, false, 0}, {0.6f, false, 0}};
  for (const Case& c : cases) {
    Place({c.x, 0, 0});
    EXPECT_EQ(WheelSphereContacts(world, car, &sphere), c.hit) << c.x;
    const PhysContact* hit = Hit();
    ASSERT_EQ(hit != nullptr, c.hit) << c.x;
    if (!hit) continue;
    EXPECT_NEAR(wheel.suspensionLength, -(c.t - kRadius), 1e-5f);
    const Vec3 point{c.x, -c.t, 0};
    ExpectVec(hit->point, point, 1e-5f, "sphere point");
    ExpectVec(hit->normal, NormalizeSafe(Vec3{0, -1, 0} - point), 1e-5f, "from the hit to the centre");
    EXPECT_EQ(hit->bodyB, rock);
    EXPECT_EQ(hit->flags >> 24, 0x28u);
  }
}

TEST_F(Rays, WheelAgainstAHull) {
  RigidBody* crate = AddBox({0, -1.5f, 0}, {2, 2, 2}, 1.0f);
  ShapeInstance hull = InstanceOf(crate);
  struct Case {
    const char* what;
    Vec3 at;
    bool hit;
    float t;
  } cases[] = {
      {"top face", {0.5f, 0, 0.5f}, true, 0.5f},
      {"start inside the hull", {0, -0.6f, 0}, true, -0.1f},
      {"beside the hull", {1.1f, 0, 0}, false, 0},
      {"too high", {0, 0.2f, 0}, false, 0},
  };
  for (const Case& c : cases) {
    Place(c.at);
    EXPECT_EQ(WheelHullContacts(world, car, &hull), c.hit) << c.what;
    const PhysContact* hit = Hit();
    ASSERT_EQ(hit != nullptr, c.hit) << c.what;
    if (!hit) continue;
    EXPECT_NEAR(wheel.suspensionLength, -(c.t - kRadius), 1e-5f) << c.what;
    ExpectVec(hit->normal, {0, -1, 0}, 1e-5f, c.what);
    EXPECT_EQ(hit->bodyB, crate);
    EXPECT_EQ(hit->flags >> 24, 0x58u);
  }
  // A hull turned by 45 degrees about z: the ray enters through its top edge.
  crate->orientation = QuatFromRotationVector(Vec3{0, 0, 0.7853982f});
  ShapeInstance diamond = InstanceOf(crate);
  Place({0.2f, 0, 0});
  ASSERT_TRUE(WheelHullContacts(world, car, &diamond));
  const float top = -1.5f + std::sqrt(2.0f) - 0.2f;  // the face x + y = const at x = 0.2
  EXPECT_NEAR(Hit()->point.y, top, 1e-4f);
  ExpectVec(Hit()->normal, NormalizeSafe(Vec3{-1, -1, 0}), 1e-4f, "slanted face");
}

TEST_F(Rays, AWheelKeepsTheHitWithTheLongerSuspension) {
  RigidBody* ground = AddGround(0);
  RigidBody* rock = AddBall({0, -0.3f, 0}, 0.5f, 0.0f);  // top at 0.2
  ShapeInstance plane = InstanceOf(ground), sphere = InstanceOf(rock);
  for (int order = 0; order < 2; ++order) {
    Place({0, 0.6f, 0});
    if (order == 0) {
      WheelPlaneContacts(world, car, &plane);
      WheelSphereContacts(world, car, &sphere);
    } else {
      WheelSphereContacts(world, car, &sphere);
      WheelPlaneContacts(world, car, &plane);
    }
    EXPECT_EQ(world->contactCount, 1) << order;
    EXPECT_NEAR(wheel.suspensionLength, -(0.4f - kRadius), 1e-5f) << order;  // on the rock
    EXPECT_NEAR(Hit()->point.y, 0.2f, 1e-5f) << order;
  }
}

TEST_F(Rays, ALostWheelCastsNoRay) {
  PhysWheel wheels[2];
  for (PhysWheel& w : wheels) {
    w.radius = kRadius;
    w.extendedLength = -0.3f;
  }
  wheels[0].lost = 1;
  wheels[1].mountPoint = Vec3{1, 0, 0};
  car->wheels = wheels;
  car->wheelCount = 2;
  ShapeInstance plane = InstanceOf(AddGround(0));
  Place({0, 0.5f, 0});
  EXPECT_TRUE(WheelPlaneContacts(world, car, &plane));
  EXPECT_EQ(wheels[0].contactIndex, -1);
  ASSERT_EQ(wheels[1].contactIndex, 0);
  EXPECT_EQ(world->contacts[0].flags & 0xFFFF, 1u);
}

namespace {

// Level triangles for the mesh tests: 40-byte vertices in world units.
struct TestTriangles {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;

  uint16_t Vertex(float x, float y, float z) {
    uint16_t n = uint16_t(vertices.size() / kTerrainVertexFloats);
    vertices.insert(vertices.end(), {x, y, z, 0, 1, 0, 0, 0, 0, 0});
    return n;
  }
  // A triangle in world units, wound counter-clockwise seen from `up`.
  void Add(const Vec3& a, const Vec3& b, const Vec3& c) {
    for (const Vec3& v : {a, b, c}) indices.push_back(Vertex(v.x, v.y, v.z));
  }
  // Fills the level mesh's candidates with every triangle (flags and
  // surface ids from the lists when given).
  void Fill(TriMesh* mesh, std::vector<uint32_t> flags = {}) const {
    mesh->candidateCount = 0;
    for (size_t t = 0; t * 3 < indices.size(); ++t) {
      MeshCandidate& c = mesh->candidates[mesh->candidateCount++];
      c.indices = &indices[t * 3];
      c.vertices = vertices.data();
      Vec3 v[3];
      CandidateVertices(c, {0, 0, 0}, v);
      c.normal = NormalizeSafe(Cross(v[1] - v[0], v[2] - v[0]));
      c.surfaceId = int32_t(t) | 5 << 16;
      c.flags = t < flags.size() ? flags[t] : 0;
    }
  }
};

}  // namespace

TEST_F(Rays, WheelAndProbesAgainstLevelTriangles) {
  TestTriangles tris;
  // A flat triangle 5 world units (0.5 body units) below the origin, wound to face up.
  tris.Add({-10, -5, -10}, {-10, -5, 10}, {10, -5, -10});
  tris.Fill(PhysLevelMesh);
  ShapeInstance mesh;
  FillShapeInstance(&mesh, PhysLevelMesh, PhysLevelBody);

  Place({-0.5f, 0, -0.5f});
  EXPECT_TRUE(WheelMeshContacts(world, car, &mesh));
  ASSERT_NE(Hit(), nullptr);
  EXPECT_NEAR(wheel.suspensionLength, -(0.5f - kRadius), 1e-5f);
  ExpectVec(Hit()->normal, {0, -1, 0}, 1e-6f, "against the normal");
  EXPECT_EQ(Hit()->flags >> 24, 0x68u);
  EXPECT_EQ(wheel.surfaceId, 0 | 5 << 16);
  // hit = v0 + u (v1 - v0) + v (v2 - v0): (-0.5, -0.5) is a quarter along both edges.
  EXPECT_NEAR(wheel.hitU, 0.25f, 1e-5f);
  EXPECT_NEAR(wheel.hitV, 0.25f, 1e-5f);

  // Out of reach, outside the triangle, or seen from below: no contact.
  struct Case {
    const char* what;
    Vec3 at;
  } misses[] = {{"too high", {-0.5f, 0.2f, -0.5f}},
                {"beside", {0.6f, 0, 0.6f}},
                {"below the triangle", {-0.5f, -1.0f, -0.5f}}};
  for (const Case& c : misses) {
    Place(c.at);
    EXPECT_FALSE(WheelMeshContacts(world, car, &mesh)) << c.what;
    EXPECT_EQ(Hit(), nullptr) << c.what;
  }

  // A steep kerb pushes the wheel straight up whatever its slope.
  TestTriangles kerb;
  kerb.Add({-10, -10, -10}, {-10, -2, 10}, {10, -10, -10});
  kerb.Fill(PhysLevelMesh, {kCandidateSteepKerb});
  Place({-0.5f, -0.3f, -0.3f});
  ASSERT_TRUE(WheelMeshContacts(world, car, &mesh));
  ExpectVec(Hit()->normal, {0, -1, 0}, 0, "kerb");
  kerb.Fill(PhysLevelMesh);
  Place({-0.5f, -0.3f, -0.3f});
  ASSERT_TRUE(WheelMeshContacts(world, car, &mesh));
  EXPECT_GT(std::fabs(Hit()->normal.z), 0.3f);
}

TEST_F(Rays, ProbesRecordTheNearestLevelHitInWorldCoordinates) {
  TestTriangles tris;
  // The farther triangle first: the nearer one must replace its hit.
  tris.Add({90, -20, 40}, {90, -20, 60}, {110, -20, 40});
  tris.Add({90, -5, 40}, {90, -5, 60}, {110, -5, 40});
  tris.Fill(PhysLevelMesh);
  ShapeInstance mesh;
  FillShapeInstance(&mesh, PhysLevelMesh, PhysLevelBody);

  car->wheelCount = 0;
  PhysProbe probes[2];
  probes[0].start = Vec3{0, 0, 1};  // body frame: one unit ahead, world x + 1 once turned
  probes[0].direction = Vec3{0, -1, 0};
  probes[0].length = 3;
  probes[1] = probes[0];
  probes[1].length = 0.4f;  // too short
  car->probes = probes;
  car->probeCount = 2;
  Place({9, 0, 5}, {0, -1.5707964f, 0});  // a quarter turn: body z is world x
  WheelMeshContacts(world, car, &mesh);
  EXPECT_TRUE(probes[0].hit);
  ExpectVec(probes[0].hitPoint, {10, -0.5f, 5}, 1e-5f, "probe hit");
  EXPECT_FALSE(probes[1].hit);
  EXPECT_EQ(world->contactCount, 0);

  // Probes see only level triangles.
  probes[0].hit = 0;
  ShapeInstance plane = InstanceOf(AddGround(-0.1f));
  WheelShapeContacts(world, car, &plane);
  EXPECT_FALSE(probes[0].hit);
  car->probes = nullptr;
  car->probeCount = 0;
}

TEST(RayTriangle, ReachTouchesTriangle) {
  const Vec3 n{0, 1, 0};
  // A triangle 1 below the origin: (0,-1,0), (0,-1,4), (4,-1,0).
  const Vec3 v0{0, -1, 0}, v1{0, -1, 4}, v2{4, -1, 0};
  struct Case {
    const char* what;
    Vec3 shift;  // moves the triangle
    float reach;
    bool touches;
  } cases[] = {
      {"foot inside", {-1, 0, -1}, 1.0f, true},
      {"plane too far", {-1, 0, -1}, 0.99f, false},
      {"beside an edge, within reach", {0.5f, 0, -1}, 1.2f, true},  // edge x = 0.5, distance sqrt(1.25)
      {"beside an edge, out of reach", {0.5f, 0, -1}, 1.1f, false},
      {"beyond a corner", {0.6f, 0, 0.8f}, 1.42f, true},  // corner at (0.6, 0.8): distance sqrt(2)
      {"beyond a corner, out of reach", {0.6f, 0, 0.8f}, 1.41f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RayReachTouchesTriangle(c.reach, n, v0 + c.shift, v1 + c.shift, v2 + c.shift), c.touches)
        << c.what;
    // The winding of the corners does not matter.
    EXPECT_EQ(RayReachTouchesTriangle(c.reach, n, v0 + c.shift, v2 + c.shift, v1 + c.shift), c.touches)
        << c.what << " (other winding)";
  }
}

TEST(RayTriangle, HitInTriangleGivesBarycentrics) {
  const Vec3 d{0, -1, 0};
  const Vec3 v0{0, -1, 0}, v1{2, -1, 0}, v2{0, -1, 2};
  struct Case {
    Vec3 hit;
    bool inside;
    float u, v;
  } cases[] = {
      {{0.5f, -1, 0.5f}, true, 0.25f, 0.25f}, {{1, -1, 1}, true, 0.5f, 0.5f},        {{0, -1, 0}, true, 0, 0},
      {{1.2f, -1, 1}, false, 0.6f, 0.5f},     {{-0.1f, -1, 1}, false, -0.05f, 0.5f},
  };
  for (const Case& c : cases) {
    float u = -9, v = -9;
    EXPECT_EQ(RayHitInTriangle(d, c.hit, v0, v1, v2, &u, &v), c.inside);
    EXPECT_NEAR(u, c.u, 1e-6f);
    EXPECT_NEAR(v, c.v, 1e-6f);
  }
}
