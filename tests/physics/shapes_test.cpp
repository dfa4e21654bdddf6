/*
 * Tests the collision shapes: balls, planes, and convex shapes built as boxes or from vertex lists
 * and face rings. Shapes link into chains through next, and deleting the first deletes the rest,
 * so chains here are made with new or unlinked before they go out of scope.
 * ComputeChainMassProperties stores the whole chain's mass data in a convex first shape, where
 * GetMassProperties then finds it. CubeVertices and kCubeRings feed the hull tests and must keep
 * the same vertex numbering.
 */
#include "physics/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A unit cube as vertices and outward-wound face rings.
std::vector<float> CubeVertices(float h) {
  std::vector<float> v;
  // The bits of i choose the signs of x, y and z: vertex 6, binary 110, is (-h, h, h).
  for (int i = 0; i < 8; ++i) {
    v.push_back((i & 1) ? h : -h);
    v.push_back((i & 2) ? h : -h);
    v.push_back((i & 4) ? h : -h);
  }
  return v;
}

// Each face is a vertex count followed by that many vertex numbers, so six faces of four take 6 *
// 5 = 30 words. The first, 0 4 6 2, is the -x side.
const uint16_t kCubeRings[30] = {4, 0, 4, 6, 2, 4, 1, 3, 7, 5, 4, 0, 1, 5, 4,
                                 4, 2, 6, 7, 3, 4, 0, 2, 3, 1, 4, 4, 5, 7, 6};

// Counts destructor calls in the caller's variable, which must outlive the shape.
struct CountingShape : CollBase {
  explicit CountingShape(int* deaths) : deaths(deaths) {}
  ~CountingShape() override { ++*deaths; }
  int* deaths;
};

}  // namespace

TEST(Shapes, BallMassProperties) {
  Ball ball;
  EXPECT_EQ(ball.type, kShapeBall);
  EXPECT_NEAR(ball.unitVolume, 4.1887903f, 1e-6);
  ball.radius = 0.5f;
  Mat3 inertia;
  float mass;
  ball.GetMassProperties(&inertia, &mass, 2.0f, 1.0f, 0.7f);
  EXPECT_NEAR(mass, 4.18879f, 1e-5);
  // The scaled radius is 0.5 * 2 = 1, so the sphere formula 0.4 * m * r * r gives 1.6755, and the
  // last argument, 0.7, scales that to 1.1729.
  EXPECT_NEAR(inertia(0, 0), 0.4f * 4.18879f * 1.0f * 0.7f, 1e-5);
  EXPECT_EQ(inertia(0, 1), 0.0f);
  EXPECT_FLOAT_EQ(ball.GetScaledRadius(3.0f), 1.5f);
}

TEST(Shapes, ConvexMassScalesWithTheCubeAndFifthPower) {
  Convex box;
  box.MakeBox(1, 2, 3);
  box.unitInertia(0, 1) = 0.25f;  // off-diagonal elements are not scaled
  Mat3 i1, i2;
  float m1, m2;
  box.GetMassProperties(&i1, &m1, 1.0f, 2.0f, 1.5f);
  box.GetMassProperties(&i2, &m2, 2.0f, 2.0f, 1.5f);
  EXPECT_FLOAT_EQ(m2, 8 * m1);
  // Doubling the lengths gives 8 times the mass at 4 times the squared distance.
  for (int d = 0; d < 3; ++d) EXPECT_FLOAT_EQ(i2(d, d), 32 * i1(d, d));
  EXPECT_EQ(i2(0, 1), 0.25f);

  Plane plane;
  plane.GetMassProperties(&i1, &m1, 2, 1, 1);
  EXPECT_EQ(m1, 0.0f);
  EXPECT_EQ(i1(1, 1), 1.0f);
  EXPECT_EQ(plane.GetScaledRadius(2.5f), 2.5f);
}

TEST(Shapes, MakeBox) {
  Convex box;  // constructed as 0.75 x 0.5 x 2.5
  EXPECT_EQ(box.type, kShapeConvex);
  EXPECT_TRUE(box.isBox);
  EXPECT_FLOAT_EQ(box.halfExtents.z, 1.25f);

  box.MakeBox(2, 4, 6);
  EXPECT_EQ(box.halfExtents, (Vec3{1, 2, 3}));
  EXPECT_FLOAT_EQ(box.unitVolume, 48);
  // m * (y * y + z * z) / 12 with full edges and unit density: 48 * (16 + 36) / 12 = 208.
  EXPECT_FLOAT_EQ(box.unitInertia(0, 0), 208);
  EXPECT_FLOAT_EQ(box.unitInertia(1, 1), 160);
  EXPECT_FLOAT_EQ(box.unitInertia(2, 2), 80);
  EXPECT_FLOAT_EQ(box.hullRadius, std::sqrt(14.0f));
  EXPECT_EQ(box.vertexCount, 8);
  EXPECT_EQ(box.faceCount, 6);
  // Every face normal points outward: away from the centre through its vertices.
  for (int f = 0; f < box.faceCount; ++f) {
    const HullFace& face = box.faces[f];
    // One vertex is enough: all points of a face have the same dot product with its normal, and
    // the box is centred on the origin.
    EXPECT_GT(Dot(face.normal, box.vertices[face.ring[0].vertex]), 0) << f;
    EXPECT_NEAR(Length(face.normal), 1.0f, 1e-6);
  }
}

TEST(Shapes, SetHullSharesEdgesAndMergesAxes) {
  Convex cube;
  std::vector<float> v = CubeVertices(0.5f);
  ASSERT_TRUE(cube.SetHull(8, v.data(), kCubeRings, 30, 6, true, 1.0f));
  EXPECT_FALSE(cube.isBox);
  // The rings hold 24 edges, each met by two faces. Opposite faces share an axis, and the 12 edges
  // run in only three directions.
  EXPECT_EQ(cube.edgeCount, 12);
  EXPECT_EQ(cube.faceAxisCount, 3);
  EXPECT_EQ(cube.edgeAxisCount, 3);
  EXPECT_NEAR(cube.unitVolume, 1.0f, 1e-6);
  EXPECT_NEAR(Length(cube.localCom), 0.0f, 1e-6);
  EXPECT_GT(cube.unitInertia(0, 0), 0.0f);
  // Every ring entry names the edge between its previous vertex and itself.
  for (int f = 0; f < 6; ++f) {
    for (int k = 0; k < 4; ++k) {
      const HullRingEntry& e = cube.faces[f].ring[k];
      const int16_t* edge = cube.edges[e.edge];
      // The two faces at an edge run along it in opposite directions, so one of them sees its ends
      // reversed.
      EXPECT_TRUE((edge[0] == e.prevVertex && edge[1] == e.vertex) ||
                  (edge[1] == e.prevVertex && edge[0] == e.vertex));
    }
  }

  // Inconsistent winding: a face turned round no longer shares its edges.
  uint16_t flipped[30];
  std::copy(kCubeRings, kCubeRings + 30, flipped);
  // The ring 0 4 6 2 becomes 0 2 6 4. Its edges now run the same way as in the neighbouring faces
  // and find no partner, so more than 12 are stored, yet SetHull still accepts the hull.
  std::swap(flipped[2], flipped[4]);  // -x face: 0, 6, 4, 2
  Convex bad;
  ASSERT_TRUE(bad.SetHull(8, v.data(), flipped, 30, 6, false, 1.0f));
  EXPECT_GT(bad.edgeCount, 12);
}

TEST(Shapes, SetHullRejectsWhatExceedsItsCapacity) {
  std::vector<float> v = CubeVertices(0.5f);
  std::vector<float> many(81 * 3, 0.0f);
  std::vector<uint16_t> manyFaces;
  for (int f = 0; f < 49; ++f) manyFaces.insert(manyFaces.end(), {3, 0, 1, 2});
  std::vector<uint16_t> bigFace = {13};
  // The modulo keeps the vertex numbers valid, so that only the count of 13 can cause the refusal.
  for (int k = 0; k < 13; ++k) bigFace.push_back(uint16_t(k % 8));
  const uint16_t badVertex[5] = {4, 0, 1, 9, 2};
  const uint16_t twoVertexFace[3] = {2, 0, 1};

  struct Case {
    const char* what;
    int vertexCount;
    const float* vertices;
    const uint16_t* rings;
    int ringWords;
    int faceCount;
  } cases[] = {
      {"81 vertices", 81, many.data(), kCubeRings, 30, 6},
      {"49 faces", 8, v.data(), manyFaces.data(), int(manyFaces.size()), 49},
      {"13 vertices in a face", 8, v.data(), bigFace.data(), int(bigFace.size()), 1},
      {"vertex number past the list", 8, v.data(), badVertex, 5, 1},
      {"rings shorter than the faces", 8, v.data(), kCubeRings, 29, 6},
      {"face of two vertices", 8, v.data(), twoVertexFace, 3, 1},
  };
  for (const Case& c : cases) {
    Convex hull;
    // A known box to start from, which a refused SetHull must leave as it was.
    hull.MakeBox(2, 4, 6);
    EXPECT_FALSE(hull.SetHull(c.vertexCount, c.vertices, c.rings, c.ringWords, c.faceCount, true, 1.0f))
        << c.what;
    EXPECT_TRUE(hull.isBox) << c.what;  // unchanged
    EXPECT_EQ(hull.faceCount, 6) << c.what;
    EXPECT_FLOAT_EQ(hull.unitVolume, 48) << c.what;
  }

  // 80 vertices and 48 faces of 12 vertices each fit, but the ring edges
  // then exceed the 512-edge table: rejected.
  std::vector<float> ring80(80 * 3);
  for (int i = 0; i < 80; ++i) {
    ring80[i * 3] = std::cos(i * 0.0785f);
    ring80[i * 3 + 1] = std::sin(i * 0.0785f);
    ring80[i * 3 + 2] = float(i % 7);
  }
  std::vector<uint16_t> rings;
  for (int f = 0; f < 48; ++f) {
    rings.push_back(12);
    // Each ring steps forward by 5, so faces that meet the same vertex pair run along it in the
    // same direction and cannot share the edge. That leaves 48 * 12 = 576 edges.
    for (int k = 0; k < 12; ++k) rings.push_back(uint16_t((f * 12 + k * 5) % 80));
  }
  Convex hull;
  EXPECT_FALSE(hull.SetHull(80, ring80.data(), rings.data(), int(rings.size()), 48, false, 1.0f));
  EXPECT_TRUE(hull.isBox);
}

TEST(Shapes, SetBoxCornersResizesBoxesOnly) {
  Convex box;
  box.SetBoxCorners({0, 0, 0}, {2, 4, 6});
  EXPECT_EQ(box.halfExtents, (Vec3{1, 2, 3}));
  EXPECT_EQ(box.localPosition, (Vec3{1, 2, 3}));
  EXPECT_EQ(box.localCom, (Vec3{1, 2, 3}));
  EXPECT_FLOAT_EQ(box.unitVolume, 48);
  EXPECT_FLOAT_EQ(box.hullRadius, std::sqrt(14.0f));
  // Vertices stay relative to the centre, which went into localPosition, so the far corner is (1,
  // 2, 3) and not (2, 4, 6).
  EXPECT_EQ(box.vertices[7], (Vec3{1, 2, 3}));

  Convex hull;
  std::vector<float> v = CubeVertices(0.5f);
  ASSERT_TRUE(hull.SetHull(8, v.data(), kCubeRings, 30, 6, true, 1.0f));
  // SetHull cleared isBox, so this call must change nothing, even though the hull is a cube.
  hull.SetBoxCorners({0, 0, 0}, {2, 4, 6});
  EXPECT_EQ(hull.localPosition, (Vec3{0, 0, 0}));
  EXPECT_NEAR(hull.unitVolume, 1.0f, 1e-6);
}

TEST(Shapes, ChainMassProperties) {
  // Two unit cubes side by side at x = -0.5 and +0.5.
  Convex* a = new Convex;
  a->MakeBox(1, 1, 1);
  a->localPosition = Vec3{-0.5f, 0, 0};
  Convex* b = new Convex;
  b->MakeBox(1, 1, 1);
  b->localPosition = Vec3{0.5f, 0, 0};
  a->next = b;
  const float cube = 1.0f / 6.0f;  // (1 + 1) * 1 / 12
  ComputeChainMassProperties(a);
  EXPECT_FLOAT_EQ(a->unitVolume, 2);
  EXPECT_EQ(a->chainCom, (Vec3{0, 0, 0}));
  EXPECT_FLOAT_EQ(a->unitInertia(0, 0), 2 * cube);
  // Parallel axis theorem: each cube of mass 1 sits 0.5 from the common centre and adds 0.25. The
  // x axis runs through both centres, so nothing is added there.
  EXPECT_FLOAT_EQ(a->unitInertia(1, 1), 2 * cube + 2 * 0.25f);
  EXPECT_FLOAT_EQ(a->unitInertia(2, 2), 2 * cube + 2 * 0.25f);
  // Distance to a cube's centre plus half the cube's diagonal.
  EXPECT_NEAR(a->boundingRadius, 0.5f + std::sqrt(0.75f), 1e-6);
  EXPECT_FLOAT_EQ(b->unitVolume, 1);  // only the first shape carries the chain

  // The chain weighs as the sum of its shapes through its first shape.
  Mat3 inertia;
  float mass;
  a->GetMassProperties(&inertia, &mass, 1.0f, 3.0f, 1.0f);
  EXPECT_FLOAT_EQ(mass, 6.0f);
  delete a;

  // A chain that starts with a ball weighs as that ball.
  Ball* ball = new Ball;
  ball->radius = 1;
  Convex* box = new Convex;
  ball->next = box;
  ComputeChainMassProperties(ball);
  ball->GetMassProperties(&inertia, &mass, 1.0f, 1.0f, 1.0f);
  EXPECT_NEAR(mass, 4.1887903f, 1e-6);
  delete ball;
}

TEST(Shapes, DestroyingTheFirstShapeDestroysChainAndSubGroups) {
  int deaths = 0;
  auto* head = new CountingShape(&deaths);
  CollBase* tail = head;
  for (int i = 0; i < 3; ++i) {
    tail->next = new CountingShape(&deaths);
    tail = tail->next;
  }
  // Memory from calloc and malloc, so the destructor has to release it with free. The third entry
  // stays null and ends the list.
  head->subGroups = static_cast<CollBase**>(std::calloc(3, sizeof(CollBase*)));
  head->subGroups[0] = new CountingShape(&deaths);
  head->subGroups[0]->next = new CountingShape(&deaths);
  head->subGroups[1] = new CountingShape(&deaths);
  head->name = static_cast<char*>(std::malloc(8));
  delete head;
  // The head, three in its chain, two in the first subgroup and one in the second.
  EXPECT_EQ(deaths, 7);

  // A long chain goes without deep recursion.
  auto* longHead = new CountingShape(&deaths);
  tail = longHead;
  for (int i = 0; i < 200000; ++i) {
    tail->next = new CountingShape(&deaths);
    tail = tail->next;
  }
  deaths = 0;
  delete longHead;
  EXPECT_EQ(deaths, 200001);
}

TEST(Shapes, ShapeListBounds) {
  Vec3 lo{7, 7, 7}, hi{7, 7, 7};
  GetShapeListBounds(nullptr, &lo, &hi);
  EXPECT_EQ(lo, (Vec3{7, 7, 7}));
  EXPECT_EQ(hi, (Vec3{7, 7, 7}));

  Ball ball;
  ball.radius = 0.5f;
  ball.localPosition = Vec3{0, 1, 0};
  GetShapeListBounds(&ball, &lo, &hi);
  // Results are in world units: y = (1 - 0.5) * 10 = 5.
  EXPECT_EQ(lo, (Vec3{-5, 5, -5}));
  EXPECT_EQ(hi, (Vec3{5, 15, 5}));

  // A rotated box: its vertices through the local rotation plus the position.
  Convex* box = new Convex;
  box->MakeBox(2, 1, 1);
  RotationY3(box->localRotation.m, 1.5707963f);  // x -> z
  box->localPosition = Vec3{0, 0, 3};
  ball.next = box;
  GetShapeListBounds(&ball, &lo, &hi);
  EXPECT_NEAR(lo.z, -5, 1e-4);
  // Turned, the box's edge of 2 lies along z and spans 2 to 4, so it sets the upper limit of 40;
  // the lower one is still the ball's.
  EXPECT_NEAR(hi.z, 40, 1e-4);
  EXPECT_NEAR(hi.x, 5, 1e-4);
  // Unlinked first, or the ball's destructor would delete the box a second time.
  ball.next = nullptr;
  delete box;
}

TEST(Shapes, ConvexWorldBoundsOfBoxesAndHulls) {
  Convex box;
  box.MakeBox(2, 4, 6);
  ShapeInstance inst{};
  RotationY3(inst.rotation.m, 1.5707963f);
  Vec3 lo, hi;
  // The maximum comes before the minimum here, the reverse of GetShapeListBounds. The quarter turn
  // swaps the x and z half extents, 1 and 3.
  GetConvexWorldBounds(&inst, &hi, &lo, &box);
  EXPECT_NEAR(hi.x, 3, 1e-5);
  EXPECT_NEAR(hi.y, 2, 1e-5);
  EXPECT_NEAR(hi.z, 1, 1e-5);
  EXPECT_NEAR(lo.x, -3, 1e-5);

  Convex hull;
  std::vector<float> v = CubeVertices(0.5f);
  for (size_t i = 0; i < v.size(); i += 3) v[i] += 1.0f;  // shifted along x
  ASSERT_TRUE(hull.SetHull(8, v.data(), kCubeRings, 30, 6, false, 2.0f));
  inst.rotation = IdentityMat3();
  GetConvexWorldBounds(&inst, &hi, &lo, &hull);
  // x runs from 0.5 to 1.5 after the shift, and SetHull's last argument doubles it to 1 to 3.
  EXPECT_EQ(lo, (Vec3{1, -1, -1}));
  EXPECT_EQ(hi, (Vec3{3, 1, 1}));
}
