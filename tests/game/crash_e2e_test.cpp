// Crashes on the demo race with the real load, contact callback and step:
// the player's car sent into the car beside it at 80 km/h is dented near
// the contact only, takes damage, and drives on; driven into the crates
// beside the circuit at 80 km/h it is dented at the front, loses a part and
// drives on; rammed into a wall at 160 km/h it is wrecked, once.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/race_line.h"
#include "cars/car_damage.h"
#include "cars/car_place.h"
#include "circuit_fixture.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "physics/world.h"
#include "race_load_fixture.h"
#include "render/models/mox_model.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/terrain_height.h"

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
  EXPECT_GT(car.Contacts.LargestDeformation, 40.0f);
  EXPECT_GT(moved, 0) << "the body is dented";
  EXPECT_LT(moved, body->VertexCount / 3) << "only the vertices near the contact move";
  // And the car drives on.
  for (int step = 0; step < 100; ++step) SimulationStep();
  EXPECT_TRUE(std::isfinite(car.Body.position.x + car.Body.position.y + car.Body.position.z));
  EXPECT_FALSE(car.Wrecked);
  std::printf("[          ] 80 km/h: deformation %.1f, damage %.0f %%, %d of %d vertices moved\n",
              double(car.Contacts.LargestDeformation), double(car.Race.Damage), moved,
              int(body->VertexCount));
}

// ---- The demo circuit: crates and a wall ----------------------------------------------

using circuit_fixture::CircuitCrashTest;

// The crates beside the circuit's first straight: the player's car driven
// into them at 80 km/h is dented at its front only, loses a bumper and
// drives on.
TEST_F(CircuitCrashTest, EightyIntoTheCratesDentsTheFrontLosesAPartAndDrivesOn) {
  ASSERT_TRUE(LoadCircuit({1, 2})) << log_;
  AutoStruct& car = CarArray[0];
  MoxModel* body = ModelAt(car.Models.BodyModel);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->VertexCopy, nullptr);
  ASSERT_GE(car.Parts.PartCount, 5) << "the demo car's bumpers are breakable parts";
  // The crates stand 90 and 110 right of the race line's fifth point; the car
  // comes at them in that lane from 150 back.
  ASSERT_GT(RaceLineCount, 5);
  const RaceLinePoint& p = RaceLine[4];
  const float right[2] = {p.Axes[0], p.Axes[6]}, fwd[2] = {p.Axes[2], p.Axes[8]};
  const float x = p.Pos[0] + right[0] * 95.0f - fwd[0] * 150.0f;
  const float z = p.Pos[2] + right[1] * 95.0f - fwd[1] * 150.0f;
  Launch(x, z, fwd[0], fwd[1], 80.0f);
  ASSERT_TRUE(Drive(150, [&] { return car.Contacts.LargestDeformation > 40.0f; }))
      << "the car should have hit the crates";
  Drive(25, [] { return false; });

  // The dent: only vertices of the body's front half moved, none became
  // NaN, most of the body is untouched.
  const MoxGroup& g = body->Groups[body->Nodes[0].FirstGroup];
  void* data = nullptr;
  ASSERT_TRUE(gfx::SUCCEEDED(body->VertexBuffer->Lock(0, 0, &data, 0)));
  const MoxVertex* v = static_cast<const MoxVertex*>(data);
  int moved = 0, behind = 0;
  bool finite = true;
  for (int32_t i = g.FirstVertex; i <= g.LastVertex; ++i) {
    for (int k = 0; k < 3; ++k)
      finite = finite && std::isfinite(v[i].Position[k]) && std::isfinite(v[i].Normal[k]);
    if (std::memcmp(v[i].Position, body->VertexCopy[size_t(i)].Position, 12) == 0) continue;
    ++moved;
    behind += body->VertexCopy[size_t(i)].Position[2] < 0.0f;
  }
  const int bodyVertices = g.LastVertex - g.FirstVertex + 1;
  body->VertexBuffer->Unlock();
  EXPECT_TRUE(finite);
  EXPECT_GT(moved, 0) << "the body is dented";
  EXPECT_LT(moved, bodyVertices / 3) << "near the contact only";
  EXPECT_EQ(behind, 0) << "the rear half is untouched";

  // A part came off as a loose body.
  int off = 0;
  for (int32_t n = 1; n < car.Parts.PartCount; ++n) off += car.Parts.DetachWords[n] < 0;
  EXPECT_GE(off, 1) << "loosening " << car.Parts.PartStates[2].Loosening << " "
                    << car.Parts.PartStates[3].Loosening;

  // And it drives on.
  const float at[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  Drive(
      150, [] { return false; }, -0.5f);  // round the crates, to the left
  EXPECT_GT(std::hypot(car.Pos[0] - at[0], car.Pos[2] - at[2]), 50.0f);
  EXPECT_FALSE(car.Wrecked);
  EXPECT_GT(car.Rot[4], 0.8f) << "upright";
  std::printf(
      "[          ] crates at 80 km/h: deformation %.0f, damage %.0f %%, %d of %d body vertices moved, "
      "%d parts off\n",
      double(car.Contacts.LargestDeformation), double(car.Race.Damage), moved, bodyVertices, off);
}

// A house of the demo scenario as a wall: the car rammed into it at
// 160 km/h is wrecked, and the wreck happens once, however often it is
// rammed on. (An engine gains at most 30 wear per half second, so the
// wreck takes a few such crashes.)
TEST_F(CircuitCrashTest, RammingAWallAtOneSixtyWrecksTheCarOnce) {
  ASSERT_TRUE(LoadCircuit({1})) << log_;
  AutoStruct& car = CarArray[0];
  const PlacedObject* house = FindPlacedObject("Haus01");
  ASSERT_NE(house, nullptr);
  // Head-on into its side from 250 back along x.
  const float hx = house->position.x, hz = house->position.z;
  int hits = 0, wrecks = 0, wreckedAt = -1, hitsToWreck = 0;
  float wreckTimer = car.Wear.WreckTimer;
  // Every step: the wreck timer jumps up only when a wreck begins.
  auto watch = [&] {
    if (car.Wear.WreckTimer > wreckTimer) ++wrecks;
    wreckTimer = car.Wear.WreckTimer;
    return false;
  };
  for (int run = 0; run < 8 && (wreckedAt < 0 || run <= wreckedAt + 1); ++run) {
    Launch(hx - 250.0f, hz, 1.0f, 0.0f, 160.0f);
    const float before = car.Contacts.WallImpactSum;
    hits += Drive(100, [&] { return watch() || car.Contacts.WallImpactSum > before; });
    Drive(30, watch);  // the crash settles
    if (car.Wrecked && wreckedAt < 0) wreckedAt = run, hitsToWreck = hits;
  }
  EXPECT_GE(hits, 1);
  EXPECT_TRUE(car.Wrecked) << "engine " << car.Wear.Components[0].Value << " after " << hits << " hits";
  EXPECT_EQ(wrecks, 1);
  std::printf("[          ] wall at 160 km/h: wrecked after %d hits, damage %.0f %%\n", hitsToWreck,
              double(car.Race.Damage));
}

}  // namespace
