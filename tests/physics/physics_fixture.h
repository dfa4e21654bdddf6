#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/rigid_body.h"
#include "physics/shapes.h"
#include "physics/world.h"

namespace phystest {

// A race world (level body and walls) with the walls moved far out, and
// helpers that build bodies whose shapes and bodies the fixture owns.
class WorldFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(CreatePhysicsWorld(nullptr));
    ResetPhysicsWorld();
    world = CurrentPhysicsWorld;
    PlaceWalls(1000.0f);
  }
  void TearDown() override {
    DestroyPhysicsWorld();
    for (auto& b : bodies) b->FreeShapeInstances();
  }

  void PlaceWalls(float half) {
    PhysWallBodies[0]->position = Vec3{half, 0, 0};
    PhysWallBodies[1]->position = Vec3{-half, 0, 0};
    PhysWallBodies[2]->position = Vec3{0, 0, half};
    PhysWallBodies[3]->position = Vec3{0, 0, -half};
  }

  RigidBody* NewBody() {
    bodies.push_back(std::make_unique<RigidBody>());
    RigidBody* b = bodies.back().get();
    b->Init();
    return b;
  }

  template <class Shape>
  Shape* Own(Shape* s) {
    shapes.emplace_back(s);
    return s;
  }

  // A dynamic box of edge lengths e at p (density 1 unless given).
  RigidBody* AddBox(const Vec3& p, const Vec3& e, float density = 1.0f, bool add = true) {
    Convex* c = Own(new Convex);
    c->MakeBox(e.x, e.y, e.z);
    return Finish(c, p, density, add);
  }

  RigidBody* AddBall(const Vec3& p, float radius, float density = 1.0f, bool add = true) {
    Ball* s = Own(new Ball);
    s->radius = radius;
    return Finish(s, p, density, add);
  }

  // A static ground plane facing +y at height y.
  RigidBody* AddGround(float y) {
    RigidBody* b = NewBody();
    b->shapes = Own(new Plane);
    b->position = Vec3{0, y, 0};
    b->UpdateMatrices();
    b->UpdateShapeInstances();
    b->UpdateBounds();
    world->AddBody(b);
    return b;
  }

  RigidBody* Finish(CollBase* shape, const Vec3& p, float density, bool add) {
    RigidBody* b = NewBody();
    b->shapes = shape;
    b->SetMassFromShapes(density, 1.0f);
    b->position = p;
    b->UpdateMatrices();
    b->UpdateShapeInstances();
    b->UpdateBounds();
    if (add) world->AddBody(b);
    return b;
  }

  PhysicsWorld* world = nullptr;
  std::vector<std::unique_ptr<RigidBody>> bodies;
  std::vector<std::unique_ptr<CollBase>> shapes;
};

}  // namespace phystest
