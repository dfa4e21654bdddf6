#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "physics/rigid_body.h"
#include "physics/shapes.h"
#include "physics/world.h"

namespace phystest {

// A race world (level body and walls, the walls moved far out) and the bodies
// and shapes put into it, owned here. Shared by the physics tests and the
// physics benchmarks.
struct PhysicsScene {
  PhysicsScene() { Create(); }
  ~PhysicsScene() { Destroy(); }
  PhysicsScene(const PhysicsScene&) = delete;
  PhysicsScene& operator=(const PhysicsScene&) = delete;

  // One scene at a time: the race world is the one world there is, so a
  // second scene would take over the first one's world and free it under it
  // when it goes.
  void Create() {
    if (CurrentPhysicsWorld) {
      std::fprintf(stderr, "PhysicsScene: a physics world exists already; one scene at a time\n");
      std::abort();
    }
    CreatePhysicsWorld(nullptr);
    ResetPhysicsWorld();
    world = CurrentPhysicsWorld;
    PlaceWalls(1000.0f);
  }
  void Destroy() {
    DestroyPhysicsWorld();
    world = nullptr;
    for (auto& b : bodies) b->FreeShapeInstances();
  }

  void PlaceWalls(float half) {
    PhysWallBodies[0]->position = Vec3{half, 0, 0};
    PhysWallBodies[1]->position = Vec3{-half, 0, 0};
    PhysWallBodies[2]->position = Vec3{0, 0, half};
    PhysWallBodies[3]->position = Vec3{0, 0, -half};
  }

  template <class Shape>
  Shape* Own(Shape* s) {
    shapes.emplace_back(s);
    return s;
  }

  // A body of `shape` at p, its mass from the shape at `density` (static when
  // the shape has no mass), put into the world unless `add` is false.
  RigidBody* AddBody(CollBase* shape, const Vec3& p, float density = 1.0f, bool add = true) {
    bodies.push_back(std::make_unique<RigidBody>());
    RigidBody* b = bodies.back().get();
    b->Init();
    b->shapes = shape;
    b->SetMassFromShapes(density, 1.0f);
    b->position = p;
    b->UpdateMatrices();
    b->UpdateShapeInstances();
    b->UpdateBounds();
    if (add) world->AddBody(b);
    return b;
  }

  RigidBody* AddBox(const Vec3& p, const Vec3& e, float density = 1.0f, bool add = true) {
    Convex* c = Own(new Convex);
    c->MakeBox(e.x, e.y, e.z);
    return AddBody(c, p, density, add);
  }

  RigidBody* AddBall(const Vec3& p, float radius, float density = 1.0f, bool add = true) {
    Ball* s = Own(new Ball);
    s->radius = radius;
    return AddBody(s, p, density, add);
  }

  // A static ground plane facing +y at height y.
  RigidBody* AddGround(float y) { return AddBody(Own(new Plane), {0, y, 0}); }

  PhysicsWorld* world = nullptr;
  std::vector<std::unique_ptr<RigidBody>> bodies;
  std::vector<std::unique_ptr<CollBase>> shapes;
};

}  // namespace phystest
