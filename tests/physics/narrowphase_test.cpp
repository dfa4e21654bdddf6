/*
 * Checks the pairwise contact routines by calling them directly on hand-placed shapes, without
 * stepping a simulation. Each test builds bodies through the fixture, passes their shape instances
 * to one routine, and reads back what was appended to the world's contact array. That array is not
 * cleared within a test, so later checks index past earlier contacts or remember the count
 * beforehand. Expected values come from simple geometry plus a contact margin of 0.005. One test
 * instead runs random hull pairs and checks properties that hold for any contact.
 */
#include "physics/collision/narrowphase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "physics/collision/contact.h"
#include "physics/shapes.h"
#include "physics/world.h"

namespace {

// Shape instances on free dynamic bodies (outside any world) and a world that
// only collects their contacts.
class Narrowphase : public ::testing::Test {
 protected:
  // This body runs before the members are destroyed, so the shapes still exist while the instances
  // are freed. Afterwards members go in reverse order of declaration: shapes, bodies, then world.
  ~Narrowphase() override {
    for (auto& b : bodies) b->FreeShapeInstances();
  }

  // Takes ownership of `shape`, so each call needs its own heap object. The shape is attached
  // before the mass is computed from it, and the pose is set before the matrices and then the
  // instances are refreshed. A caller that moves a body later must repeat those two updates.
  RigidBody* Body(CollBase* shape, const Vec3& p, const Vec3& rotationVector = {0, 0, 0},
                  bool dynamic = true) {
    shapes.emplace_back(shape);
    // Each body has its own allocation, so pointers handed out earlier stay valid when the vector
    // grows.
    bodies.push_back(std::make_unique<RigidBody>());
    RigidBody* b = bodies.back().get();
    b->Init();
    b->shapes = shape;
    if (dynamic) b->SetMassFromShapes(1, 1);
    b->position = p;
    b->orientation = QuatFromRotationVector(rotationVector);
    b->UpdateMatrices();
    b->UpdateShapeInstances();
    return b;
  }
  RigidBody* Sphere(const Vec3& p, float r) {
    Ball* s = new Ball;
    s->radius = r;
    return Body(s, p);
  }
  RigidBody* Box(const Vec3& p, const Vec3& e, const Vec3& rv = {0, 0, 0}) {
    Convex* c = new Convex;
    c->MakeBox(e.x, e.y, e.z);
    return Body(c, p, rv);
  }
  // A cube of edge 2 h built as a general hull (not a box).
  RigidBody* HullCube(const Vec3& p, float h, const Vec3& rv = {0, 0, 0}) {
    Convex* c = new Convex;
    float v[24];
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Vertex 6 (binary 110)
    // is therefore (-h, h, h).
    for (int i = 0; i < 8; ++i) {
      v[i * 3] = (i & 1) ? h : -h;
      v[i * 3 + 1] = (i & 2) ? h : -h;
      v[i * 3 + 2] = (i & 4) ? h : -h;
    }
    // Six faces, each a count of 4 followed by its vertex numbers, make 30 entries. Rings run
    // counter-clockwise seen from outside: 0, 4, 6, 2 goes along +z and then +y, and z cross y
    // gives -x, the outward normal of that face.
    static const uint16_t rings[30] = {4, 0, 4, 6, 2, 4, 1, 3, 7, 5, 4, 0, 1, 5, 4,
                                       4, 2, 6, 7, 3, 4, 0, 2, 3, 1, 4, 4, 5, 7, 6};
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(c->SetHull(8, v, rings, 30, 6, true, 1.0f));
    return Body(c, p, rv);
  }
  RigidBody* Ground(float y) { return Body(new Plane, {0, y, 0}, {0, 0, 0}, false); }

  static ShapeInstance* I(RigidBody* b) { return &b->shapeInstances[0]; }
  const PhysContact& C(int i) const { return world.contacts[i]; }

  PhysicsWorld world;
  std::vector<std::unique_ptr<RigidBody>> bodies;
  std::vector<std::unique_ptr<CollBase>> shapes;
};

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST_F(Narrowphase, SpheresTouchWithinTheMargin) {
  RigidBody* a = Sphere({0, 0, 0}, 1);
  RigidBody* touching = Sphere({2.004f, 0, 0}, 1);
  RigidBody* apart = Sphere({2.006f, 0, 0}, 1);
  // The gap is 0.006, beyond the margin, and must add nothing, so the touching pair below still
  // lands at index 0.
  EXPECT_FALSE(SphereSphereContacts(&world, I(a), I(apart)));
  ASSERT_TRUE(SphereSphereContacts(&world, I(a), I(touching)));
  ASSERT_EQ(world.contactCount, 1);
  // Depth is the gap less the margin: 0.004 - 0.005 = -0.001. The point lies midway between the
  // surfaces at x = 1 and x = 1.004.
  EXPECT_NEAR(C(0).depth, -0.001f, 1e-5);
  ExpectNear(C(0).normal, {1, 0, 0});
  ExpectNear(C(0).point, {1.002f, 0, 0});
  EXPECT_EQ(C(0).bodyA, a);
  EXPECT_EQ(C(0).bodyB, touching);
  EXPECT_EQ(C(0).flags >> 24, 0x22u);
}

TEST_F(Narrowphase, SphereOnPlane) {
  RigidBody* ground = Ground(0);
  RigidBody* s = Sphere({0, 1.003f, 0}, 1);
  ASSERT_TRUE(SpherePlaneContacts(&world, I(s), I(ground)));
  EXPECT_EQ(C(0).bodyA, s);
  // The plane's side of the contact carries no body, and the normal points from the sphere into
  // the plane.
  EXPECT_EQ(C(0).bodyB, nullptr);
  ExpectNear(C(0).normal, {0, -1, 0});
  EXPECT_NEAR(C(0).depth, 0.003f - 0.005f, 1e-6);
  EXPECT_NEAR(C(0).point.y, 0.0015f, 1e-5);  // halfway between sphere bottom and plane
  EXPECT_EQ(C(0).flags >> 24, 0x12u);
  RigidBody* high = Sphere({0, 1.006f, 0}, 1);
  EXPECT_FALSE(SpherePlaneContacts(&world, I(high), I(ground)));
}

TEST_F(Narrowphase, SphereAgainstBoxes) {
  RigidBody* box = Box({0, 0, 0}, {2, 2, 2});
  // Centre inside the box: depth -r along the line between the centres.
  RigidBody* inside = Sphere({0.3f, 0, 0}, 0.25f);
  ASSERT_TRUE(SphereHullContacts(&world, I(box), I(inside)));
  EXPECT_FLOAT_EQ(C(0).depth, -0.25f);
  ExpectNear(C(0).normal, {1, 0, 0});
  EXPECT_EQ(C(0).bodyA, box);
  EXPECT_EQ(C(0).flags >> 24, 0x23u);
  // Over a face, within reach of it.
  RigidBody* above = Sphere({0.2f, 1.4f, 0}, 0.5f);
  ASSERT_TRUE(SphereHullContacts(&world, I(box), I(above)));
  ExpectNear(C(1).normal, {0, 1, 0});
  // The centre is 0.4 above the face at y = 1, and the margin deepens the contact to -0.105. The
  // point ignores the margin: y = 0.95, midway between the sphere's bottom at 0.9 and the face.
  EXPECT_NEAR(C(1).depth, 0.4f - 0.5f - 0.005f, 1e-5);
  EXPECT_NEAR(C(1).point.y, 1.4f - 0.5f * (0.5f + 0.4f), 1e-5);
}

TEST_F(Narrowphase, SphereAgainstGeneralHullFaceEdgeAndVertex) {
  RigidBody* hull = HullCube({0, 0, 0}, 0.5f);
  // Makes sure the cases below run against a general hull, since the previous test already covers
  // a box.
  ASSERT_FALSE(static_cast<Convex*>(hull->shapes)->isBox);
  struct Case {
    Vec3 centre;
    Vec3 normal;
    float distance;
  } cases[] = {
      {{0.1f, 0.8f, 0}, {0, 1, 0}, 0.3f},                              // face
      {{0.7f, 0.7f, 0.1f}, {0.70710677f, 0.70710677f, 0}, 0.28284f},   // edge: from the edge point
      {{0.7f, 0.7f, 0.7f}, {0.57735f, 0.57735f, 0.57735f}, 0.34641f},  // vertex
  };
  // n is both the case number and the contact index, which works only while every case adds
  // exactly one contact.
  int n = 0;
  for (const Case& c : cases) {
    RigidBody* s = Sphere(c.centre, 0.4f);
    ASSERT_TRUE(SphereHullContacts(&world, I(hull), I(s))) << n;
    ExpectNear(C(n).normal, c.normal, 1e-4f);
    // The reach is radius plus margin, 0.405. For the edge case the centre is 0.2 away in both x
    // and y, so the distance is sqrt(0.08) = 0.28284 and the depth about -0.122.
    EXPECT_NEAR(C(n).depth, -(0.405f - c.distance), 1e-4) << n;
    EXPECT_EQ(C(n).flags >> 24, 0x25u);
    ++n;
  }
  // Here the edge is sqrt(0.32) = 0.566 away, more than the reach of 0.405.
  EXPECT_FALSE(SphereHullContacts(&world, I(hull), I(Sphere({0.9f, 0.9f, 0}, 0.4f))));
}

TEST_F(Narrowphase, HullOnPlaneGivesItsFourLowCorners) {
  RigidBody* ground = Ground(0);
  RigidBody* box = Box({0, 0.503f, 0}, {1, 1, 1});
  ASSERT_TRUE(HullPlaneContacts(&world, I(box), I(ground)));
  ASSERT_EQ(world.contactCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(C(i).point.y, 0.0015f, 1e-5);  // corner pulled halfway to the plane
    EXPECT_NEAR(C(i).depth, 0.003f - 0.005f, 1e-5);
    ExpectNear(C(i).normal, {0, -1, 0});
    EXPECT_EQ(C(i).flags >> 24, 0x15u);
    // The low 24 bits name the touching corner; bit 1 is clear for corners on the -y side.
    int vertex = int(C(i).flags & 0xFFFFFF);
    EXPECT_EQ(vertex & 2, 0) << "a bottom corner";
  }
  // Turned 45 degrees, the box reaches 0.7071 below its centre, so its lowest edge is about 0.002
  // above the plane and within the margin. The next corners are at centre height, far out of
  // reach.
  RigidBody* tilted = Box({5, 0.709f, 0}, {1, 1, 1}, {0, 0, 0.7853982f});
  EXPECT_TRUE(HullPlaneContacts(&world, I(tilted), I(ground)));
  EXPECT_EQ(world.contactCount, 6);  // its lowest edge: two corners
}

TEST_F(Narrowphase, BoxLyingOnABox) {
  RigidBody* lower = Box({0, 0, 0}, {2, 1, 2});
  RigidBody* upper = Box({0.2f, 0.999f, 0.1f}, {1, 1, 1});
  ASSERT_TRUE(HullHullContacts(&world, I(lower), I(upper)));
  // The upper box's bottom corners lie inside the lower box; the lower box's
  // top corners do not lie inside the upper one.
  ASSERT_EQ(world.contactCount, 4);
  for (int i = 0; i < 4; ++i) {
    ExpectNear(C(i).normal, {0, 1, 0});
    EXPECT_NEAR(C(i).depth, -0.006f, 1e-4);  // overlap 0.001 + the projection widening
    EXPECT_NEAR(C(i).point.y, 0.499f, 1e-5);
    EXPECT_EQ(C(i).bodyA, lower);
    EXPECT_EQ(C(i).flags >> 24, 0x55u);
    // 0xFF in the second byte marks a corner contact, as opposed to a crossing of two edges.
    EXPECT_EQ((C(i).flags >> 8) & 0xFF, 0xFFu);
  }
  // Equal boxes offset diagonally: one corner of each face lies inside the
  // other box, and two edges of each face cross inside both.
  RigidBody* a = Box({10, 0, 0}, {1, 1, 1});
  RigidBody* b = Box({10.25f, 0.999f, 0.25f}, {1, 1, 1});
  const int before = world.contactCount;
  ASSERT_TRUE(HullHullContacts(&world, I(a), I(b)));
  ASSERT_EQ(world.contactCount - before, 4);
  // In x and z, a's top face ends at (10.5, 0.5) and b's bottom face starts at (9.75, -0.25).
  // Those two corners come first, a's before b's; the edges then cross at (10.5, -0.25) and (9.75,
  // 0.5).
  ExpectNear(C(before).point, {10.5f, 0.5f, 0.5f});
  ExpectNear(C(before + 1).point, {9.75f, 0.499f, -0.25f});
  for (int i = before + 2; i < before + 4; ++i) {
    EXPECT_NE(C(i).flags & 0xFFFFFFu, 0xFF00u | (C(i).flags & 0xFFu)) << "an edge crossing";
    // Midway between a's top at 0.5 and b's bottom at 0.499.
    EXPECT_NEAR(C(i).point.y, 0.4995f, 1e-5);
  }
}

TEST_F(Narrowphase, FastHullPairsUseTheClipMethod) {
  RigidBody* a = Box({0, 0, 0}, {1, 1, 1});
  RigidBody* b = Box({0.3f, 0.95f, 0.1f}, {1, 1, 1}, {0.1f, 0.2f, 0});
  b->linearVelocity = Vec3{0, -16, 0};
  ASSERT_TRUE(HullHullContacts(&world, I(a), I(b)));
  ASSERT_EQ(world.contactCount, 1);
  // The clip method yields one contact whose normal is the line between the centres of mass, not a
  // face normal, and whose flags name no feature.
  Vec3 dir = NormalizeSafe((b->position + b->worldComOffset) - (a->position + a->worldComOffset));
  ExpectNear(C(0).normal, dir);
  EXPECT_EQ(C(0).flags, 0x55000000u);
  EXPECT_LT(C(0).depth, 0);
  EXPECT_GE(C(0).depth, -1);
}

TEST_F(Narrowphase, RotatedBoxesKeepTheContactInvariants) {
  // A fixed seed repeats the same run on one toolchain. The distributions and the order in which
  // arguments draw numbers are up to the compiler and library, so a trial number may mean another
  // pair elsewhere.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(-1, 1), size(0.3f, 2.0f);
  int pairsWithContacts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    // The periods 3 and 5 share no factor, so general hulls and boxes both meet the slow and the
    // fast method.
    const bool general = trial % 3 == 0;
    RigidBody* a = general
                       ? HullCube({0, 0, 0}, size(rng) * 0.5f, {unit(rng), unit(rng), unit(rng)})
                       : Box({0, 0, 0}, {size(rng), size(rng), size(rng)}, {unit(rng), unit(rng), unit(rng)});
    RigidBody* b = Box({unit(rng) * 1.5f, unit(rng) * 1.5f, unit(rng) * 1.5f},
                       {size(rng), size(rng), size(rng)}, {unit(rng) * 3, unit(rng) * 3, unit(rng) * 3});
    if (trial % 5 == 0) b->linearVelocity = Vec3{20, 0, 0};  // the clip method
    const int before = world.contactCount;
    HullHullContacts(&world, I(a), I(b));
    if (world.contactCount > before) ++pairsWithContacts;
    EXPECT_LE(world.contactCount - before, 32);
    for (int i = before; i < world.contactCount; ++i) {
      const PhysContact& c = C(i);
      EXPECT_EQ(c.bodyA, a);
      EXPECT_EQ(c.bodyB, b);
      EXPECT_GE(c.depth, -1.0f);
      EXPECT_LE(c.depth, 0.0f);
      EXPECT_NEAR(Length(c.normal), 1.0f, 1e-4);
      EXPECT_GE(Dot(c.normal, b->position - a->position), -1e-4f) << "normal from A toward B";
      // The points lie on or in both hulls.
      for (RigidBody* body : {a, b}) {
        const Convex* hull = static_cast<const Convex*>(body->shapes);
        // Brings the point into the body's own frame, where the hull's vertices and face normals
        // are given. It is inside when it lies behind every face plane, with 0.02 allowed for the
        // margin and rounding.
        Vec3 local = MulRow(c.point - body->position, body->rotationT);
        for (int f = 0; f < hull->faceCount; ++f) {
          const HullFace& face = hull->faces[f];
          EXPECT_LE(Dot(face.normal, local - hull->vertices[face.ring[0].vertex]), 0.02f)
              << "trial " << trial;
        }
      }
    }
    // Contacts exactly when no axis separates the two; the clip method of fast
    // pairs finds nothing while one hull holds the other whole.
    if (trial % 5 == 0) {
      if (world.contactCount > before) {
        EXPECT_TRUE(ConvexBodiesOverlap(a, b)) << trial;
      }
    } else {
      EXPECT_EQ(world.contactCount > before, ConvexBodiesOverlap(a, b)) << trial;
    }
  }
  // The checks inside the contact loop pass trivially when no pair touches, so enough pairs must
  // have produced contacts.
  EXPECT_GT(pairsWithContacts, 100);
}

TEST_F(Narrowphase, ConvexBodiesOverlap) {
  RigidBody* a = Box({0, 0, 0}, {1, 1, 1});
  RigidBody* near = Box({0.9f, 0, 0}, {1, 1, 1}, {0, 0.3f, 0});
  RigidBody* far = Box({1.6f, 0, 0}, {1, 1, 1});
  // Along x the extents 0.5 + 0.707 exceed the distance 1.05, so the first box's axes do not
  // separate the pair. The second box's diagonal axis does: 0.707 + 0.5 = 1.207 against a distance
  // of 1.485.
  RigidBody* diagonal = Box({1.05f, 1.05f, 0}, {1, 1, 1}, {0, 0, 0.7853982f});
  RigidBody* ball = Sphere({0, 0, 0}, 3);
  EXPECT_TRUE(ConvexBodiesOverlap(a, near));
  EXPECT_FALSE(ConvexBodiesOverlap(a, far));
  EXPECT_FALSE(ConvexBodiesOverlap(a, diagonal));
  EXPECT_FALSE(ConvexBodiesOverlap(a, ball));  // only convex shapes count
}

TEST(NarrowphaseHelpers, EdgeEdgeContactPoint) {
  Vec3 p;
  // Perpendicular edges across the axis: midpoint of the closest points.
  ASSERT_TRUE(EdgeEdgeContactPoint({-1, 0, 0}, {1, 0, 0}, {0.5f, 0.2f, -1}, {0.5f, 0.2f, 1}, {0, 1, 0}, &p));
  ExpectNear(p, {0.5f, 0.1f, 0});
  // Parallel edges have no single pair of closest points, so there is no point to report.
  EXPECT_FALSE(
      EdgeEdgeContactPoint({-1, 0, 0}, {1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {0, 1, 0}, &p));  // parallel
  // These edges do cross at the origin, but their common perpendicular is y and the given axis x
  // has no part along it.
  EXPECT_FALSE(
      EdgeEdgeContactPoint({-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {1, 0, 0}, &p));  // axis in plane
}
