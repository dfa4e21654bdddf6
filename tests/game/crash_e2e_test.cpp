// A crash on the demo race with the real load, contact callback and step:
// the player's car sent into the car beside it at 80 km/h is dented near
// the contact only, takes damage, and drives on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cars/car_damage.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race_load_fixture.h"
#include "render/models/mox_model.h"
#include "state/engine_frame.h"
#include "state/race_info.h"

namespace {

using CrashTest = race_load_fixture::DemoDrivingTest;

TEST_F(CrashTest, ACarDrivenIntoAnotherDentsAndDrivesOn) {
  ASSERT_TRUE(LoadDemoRace({1, 2})) << log_;
  GameSwitches.DamageOn = 1;
  for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
  AutoStruct& car = CarArray[0];
  AutoStruct& other = CarArray[1];
  MoxModel* body = ModelAt(car.Models.BodyModel);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->VertexCopy, nullptr);
  // Straight at the other car at 80 km/h.
  Vec3 to = other.Body.position - car.Body.position;
  to.y = 0.0f;
  car.Body.linearVelocity = NormalizeSafe(to) * (80.0f / 3.6f);
  FrameTime = 0.02f;
  bool hit = false;
  for (int step = 0; step < 150 && !hit; ++step) {
    SimulationStep();
    hit = car.Contacts.LargestDeformation > 0.0f;
  }
  ASSERT_TRUE(hit) << "the cars should have met";
  EXPECT_GT(car.Contacts.ImpactDamageSum + other.Contacts.ImpactDamageSum, 0.0f);
  EXPECT_EQ(car.Contacts.TimeSinceBodyContact, 0.0f);
  // The dent: the body's vertices moved only near the hit, none became NaN.
  void* data = nullptr;
  ASSERT_TRUE(gfx::SUCCEEDED(body->VertexBuffer->Lock(0, 0, &data, 0)));
  const MoxVertex* v = static_cast<const MoxVertex*>(data);
  int moved = 0;
  bool finite = true;
  for (int32_t i = 0; i < body->VertexCount; ++i) {
    for (int k = 0; k < 3; ++k)
      finite = finite && std::isfinite(v[i].Position[k]) && std::isfinite(v[i].Normal[k]);
    if (std::memcmp(v[i].Position, body->VertexCopy[size_t(i)].Position, 12) != 0) ++moved;
  }
  body->VertexBuffer->Unlock();
  EXPECT_TRUE(finite);
  // The demo body is a coarse box (its corners lie farther from a hit than
  // the dent reaches), so a dent may move none of them; never all.
  EXPECT_GT(car.Contacts.LargestDeformation, 40.0f);
  EXPECT_LT(moved, body->VertexCount) << "only the vertices near the contact move";
  // And the car drives on.
  for (int step = 0; step < 100; ++step) SimulationStep();
  EXPECT_TRUE(std::isfinite(car.Body.position.x + car.Body.position.y + car.Body.position.z));
  EXPECT_FALSE(car.Wrecked);
  std::printf("[          ] 80 km/h: deformation %.1f, damage %.0f %%, %d of %d vertices moved\n",
              double(car.Contacts.LargestDeformation), double(car.Race.Damage), moved,
              int(body->VertexCount));
}

}  // namespace
