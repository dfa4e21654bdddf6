// Smoke emitters: which owners' emitters are collected (at most 2048), when
// an emitter puffs, where its puffs start and in which colour, and which
// owners are active.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "effects_fixture.h"
#include "frame/math3d.h"
#include "frame/random.h"
#include "render/models/mox_model.h"
#include "state/car_record.h"
#include "state/dyn_props.h"
#include "state/engine_frame.h"
#include "state/scenario_records.h"
#include "world/effects/particles.h"
#include "world/effects/smoke_emitters.h"
#include "world/world_hooks.h"

namespace {

// The ModelTable slot shared by the fixture's only object type, the cars and the hooked owners, so
// one MakeModel call gives all of them the same markers.
constexpr int kModelSlot = 4000;

// The fixture lends its own vectors and model to the engine's globals. A test first adds owners,
// then calls CollectSmokeEmitters to list their emitters, and then Run to step the clock and let
// them puff. Owner state changed after collecting shows what is checked again at puff time.
class SmokeEmitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearParticles(true);
    SmokeEmitterList.Count = 0;
    ReplayRecordClock = 0;
    types_.resize(1);
    types_[0].modelSlot = kModelSlot;
    ObjectTypes = types_.data();
    ObjectTypeCount = 1;
    // A fixed seed makes the random intervals and jitter the same on each run.
    g_RandomState = 4711;
    for (int c = 0; c < kCarSlots; ++c) effects_fixture::ResetCarForEffects(CarArray[c], c);
  }
  // The globals point into members that die with the fixture, and the hooks refer to one test's
  // statics, so both are cleared before the next test.
  void TearDown() override {
    LightObjects = nullptr;
    LightObjectCount = 0;
    PlacedObjects = nullptr;
    PlacedObjectCount = 0;
    DynProps = nullptr;
    DynPropCount = 0;
    ObjectTypes = nullptr;
    ObjectTypeCount = 0;
    ModelTable[kModelSlot] = nullptr;
    for (int c = 0; c < kCarSlots; ++c) effects_fixture::ResetCarForEffects(CarArray[c], c);
    CarCount = 0;
    g_WorldHooks = WorldHooks{};
    SmokeEmitterList.Count = 0;
    ClearParticles(true);
    ResetFrameClocks();
  }

  // A model with `emitters` smoke markers (and a glow marker first) at
  // (1, 2, 3) puffing upward.
  void MakeModel(int emitters) {
    model_ = std::make_unique<MoxModel>();
    model_->MarkerCount = emitters + 1;
    // One marker more than the emitters asked for: index 0 is the glow, which collection has to
    // skip by its kind.
    model_->Markers = std::make_unique<MoxMarker[]>(size_t(emitters) + 1);
    for (int i = 0; i <= emitters; ++i) {
      MoxMarker& m = model_->Markers[i];
      m = MoxMarker{};
      m.Kind = i == 0 ? kMarkerSteadyGlow : kMarkerSmoke;
      m.Size = 4, m.Phase = 2, m.Duty = 3;  // puff size, interval, life
      m.Colour = 0xFF808080u;
      m.Matrix[9] = 1;  // upward
      m.Matrix[12] = 1, m.Matrix[13] = 2, m.Matrix[14] = 3;
    }
    ModelTable[kModelSlot] = model_.get();
  }
  void AddLight(float interval, uint32_t colour = 0xFF606060u) {
    LightObject o{};
    o.kind = 32;
    // Size, interval and life, in the order that MakeModel sets them on a marker.
    o.params[0] = 3, o.params[1] = interval, o.params[2] = 4;
    o.colour = colour;
    o.transform[9] = 1;
    o.transform[12] = 10, o.transform[13] = 20, o.transform[14] = 30;
    lights_.push_back(o);
    // Taken anew after each push_back, which may move the vector's storage.
    LightObjects = lights_.data();
    LightObjectCount = int32_t(lights_.size());
  }
  void AddPlaced(float x, const Quat& q = Quat{0, 0, 0, 1}, float scale = 1) {
    PlacedObject o{};
    o.objectType = 0;
    o.position = Vec3{x, 0, 0};
    o.orientation = q;
    o.scale = scale;
    placed_.push_back(o);
    PlacedObjects = placed_.data();
    PlacedObjectCount = int32_t(placed_.size());
  }
  // Steps of 10 ms for `seconds` on from where the clock stands; the clock
  // times at which particles appeared.
  std::vector<float> Run(float seconds) {
    // Puffs are found by the growth of spawnTotal over a step, so two in one step give the same
    // time twice.
    std::vector<float> puffs;
    FrameTime = 0.01f;
    for (int i = 0; i < int(seconds * 100); ++i) {
      // The tick count outlives the call, so a second Run goes on where the first stopped. It
      // starts at -1 to put the first step at time 0, and multiplying it avoids the rounding error
      // of summing 0.01.
      ++ticks_;
      ReplayRecordClock = float(ticks_) * 0.01f;
      const int before = ParticleTable.spawnTotal;
      UpdateSmokeAndParticles();
      for (int k = before; k < ParticleTable.spawnTotal; ++k) puffs.push_back(ReplayRecordClock);
    }
    return puffs;
  }
  // Needs at least one live particle. Among equal stamps the later slot wins.
  const Particle& Newest() const {
    const Particle* newest = nullptr;
    for (const Particle& p : ParticleTable.slots)
      if (p.kind != kParticleFree && (!newest || p.stamp >= newest->stamp)) newest = &p;
    return *newest;
  }

  std::vector<ObjectType> types_;
  std::vector<LightObject> lights_;
  std::vector<PlacedObject> placed_;
  std::unique_ptr<MoxModel> model_;
  int ticks_ = -1;
};

TEST_F(SmokeEmitterTest, AnEmitterPuffsWithinItsFirstIntervalThenEvery85To115PercentOfIt) {
  AddLight(2.0f);
  CollectSmokeEmitters();
  ASSERT_EQ(SmokeEmitterList.Count, 1);
  const std::vector<float> puffs = Run(120);
  // Gaps of at most 2.3 s give about 51 puffs in 120 s, so 40 leaves room.
  ASSERT_GT(puffs.size(), 40u);
  EXPECT_LT(puffs[0], 2.0f);
  float shortest = 99, longest = 0;
  for (size_t i = 1; i < puffs.size(); ++i) {
    shortest = std::min(shortest, puffs[i] - puffs[i - 1]);
    longest = std::max(longest, puffs[i] - puffs[i - 1]);
  }
  // 85 and 115 percent of 2 s are 1.7 and 2.3 s. Puffs are seen only at 10 ms steps, so a gap may
  // be off by one step, with 1 ms more for rounding.
  EXPECT_GE(shortest, 1.7f - 0.011f);
  EXPECT_LE(longest, 2.3f + 0.011f);
  EXPECT_LT(shortest, 1.8f);  // the spread is used
  EXPECT_GT(longest, 2.2f);

  // A puff of the light: emitter smoke near its own position, growth 7,
  // size and life within 15 percent of the emitter's.
  const Particle& p = Newest();
  EXPECT_EQ(p.kind, kParticleEmitterSmoke);
  EXPECT_NEAR(p.start[0], 10.0f, 0.05f);
  EXPECT_NEAR(p.start[1], 20.0f, 0.05f);
  EXPECT_NEAR(p.direction[1], 1.0f, 0.01f);
  EXPECT_NEAR(p.speed, 5.0f, 0.3f);  // |0.5 x jittered direction| x 10
  EXPECT_EQ(p.growth, 7.0f);
  EXPECT_GE(p.size, 3 * 0.85f);
  EXPECT_LE(p.size, 3 * 1.15f);
  EXPECT_GE(p.life, 4 * 0.85f);
  EXPECT_LE(p.life, 4 * 1.15f);
}

TEST_F(SmokeEmitterTest, PuffColoursStayWithinTheirChannels) {
  // Full and empty channels show a jitter that leaves its range: blue 255 + 5 would be 0x104,
  // leaving 4 in blue and carrying 1 into green, far outside the tolerance of 8.
  for (uint32_t colour : {0xFFFFFFFFu, 0xFF000000u, 0x00FF00FFu}) {
    lights_.clear();
    AddLight(0.01f, colour);
    CollectSmokeEmitters();
    // Puffs live at least 3.4 s but Run lasts 3 s, so those of the previous colour would still be
    // there.
    ClearParticles(true);
    Run(3);
    for (const Particle& p : ParticleTable.slots) {
      if (p.kind == kParticleFree) continue;
      for (int shift : {16, 8, 0}) {
        const int want = int((colour >> shift) & 0xFF), got = int((p.colour >> shift) & 0xFF);
        EXPECT_LE(std::abs(got - want), 8) << std::hex << colour;
      }
      EXPECT_EQ(p.colour >> 24, 0u);
    }
  }
}

TEST_F(SmokeEmitterTest, APlacedObjectsMarkersFollowItsPoseUntilAPropTakesItsPlace) {
  MakeModel(1);
  // A quarter turn about the vertical axis.
  const Quat quarter{0, 0.70710678f, 0, 0.70710678f};
  AddPlaced(100, quarter, 2);
  CollectSmokeEmitters();
  ASSERT_EQ(SmokeEmitterList.Count, 1);  // the glow marker is no emitter
  EXPECT_EQ(SmokeEmitterList.Entries[0].OwnerKind, kSmokeOwnerPlaced);
  Run(2.5f);
  ASSERT_GT(ParticleTable.liveCount, 0);
  float q[9];
  QuatToMatrix3(q, &quarter.x);
  const Particle& p = Newest();
  for (int r = 0; r < 3; ++r) {
    // The marker's (1, 2, 3) is rotated, then doubled by the scale, then moved by the object's x
    // of 100; its height becomes 4.
    const float want = (q[r * 3] * 1 + q[r * 3 + 1] * 2 + q[r * 3 + 2] * 3) * 2 + (r == 0 ? 100.0f : 0.0f);
    EXPECT_NEAR(p.start[r], want, 0.11f) << r;
  }
  EXPECT_NEAR(p.speed, 10.0f, 0.2f);  // scale 2
  // The emitter is still in the list, so this flag has to be checked when it is due, not only when
  // collecting.
  placed_[0].inUse = 1;               // knocked over
  ClearParticles(true);
  Run(10);
  EXPECT_EQ(ParticleTable.spawnTotal, 0);
}

TEST_F(SmokeEmitterTest, OnlyADronesEmittersPuffAndOnlyAtHalfThrottle) {
  MakeModel(1);
  CarCount = 2;
  CarArray[0].Models.BodyModel = kModelSlot;
  CarArray[1].Models.BodyModel = kModelSlot;
  CarArray[1].Drone.EnemyDrone = 1;
  // Both cars are collected; the drone flag and the throttle matter only when puffing.
  CollectSmokeEmitters();
  ASSERT_EQ(SmokeEmitterList.Count, 2);
  CarArray[0].Throttle = 1.0f;
  CarArray[1].Throttle = 0.49f;
  Run(5);
  EXPECT_EQ(ParticleTable.spawnTotal, 0);
  CarArray[1].Throttle = 0.5f;
  Run(5);
  EXPECT_GT(ParticleTable.spawnTotal, 0);
  for (const Particle& p : ParticleTable.slots) {
    if (p.kind != kParticleFree) {
      EXPECT_NEAR(p.start[2], 3.0f, 0.06f);
    }
  }
}

TEST_F(SmokeEmitterTest, TheListHolds2048AndLaterOwnersGetNone) {
  MakeModel(1000);
  for (int i = 0; i < 3; ++i) AddPlaced(float(i));
  AddLight(1.0f);
  // Static because lambdas without captures cannot reach a local variable.
  static int s_asked;
  s_asked = 0;
  g_WorldHooks.ownerCount = [](int32_t kind) { return kind == kSmokeOwnerTraffic ? 2 : 0; };
  g_WorldHooks.ownerModel = [](int32_t, int32_t) {
    ++s_asked;
    return kModelSlot;
  };
  CollectSmokeEmitters();
  EXPECT_EQ(SmokeEmitterList.Count, kMaxSmokeEmitters);
  EXPECT_EQ(SmokeEmitterList.Entries[0].OwnerKind, kSmokeOwnerLight);
  // The light takes 1 entry and the first two objects 1000 each, so object 2 gets only the last 47
  // of 2048.
  EXPECT_EQ(SmokeEmitterList.Entries[kMaxSmokeEmitters - 1].OwnerIndex, 2);
  EXPECT_EQ(s_asked, 0);  // the traffic cars come too late
  for (int i = 0; i < kMaxSmokeEmitters; ++i) {
    EXPECT_GE(SmokeEmitterList.Entries[i].NextTime, 0.0f);
    // The first puff is due at a random point within the emitter's own interval: 1 s for the
    // light, 2 s for the markers.
    EXPECT_LT(SmokeEmitterList.Entries[i].NextTime, i == 0 ? 1.0f : 2.0f);
  }
}

TEST_F(SmokeEmitterTest, OwnersAboveTheWorldAndOwnersThatVanish) {
  MakeModel(1);
  g_WorldHooks.ownerCount = [](int32_t kind) { return kind == kSmokeOwnerHeli ? 1 : 0; };
  g_WorldHooks.ownerModel = [](int32_t, int32_t) { return kModelSlot; };
  static bool s_active;
  s_active = false;
  g_WorldHooks.ownerPose = [](int32_t, int32_t, float* rotation, float* position) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, rotation);
    position[0] = 500, position[1] = 0, position[2] = 0;
    // The pose is filled in either way; the return value alone decides whether the helicopter
    // puffs.
    return s_active;
  };
  std::vector<DynProp> props(2);
  props[1].objectType = 0;
  props[1].orientation = Quat{0, 0, 0, 1};
  props[1].scale = 1;
  props[0].objectType = -1;  // a type that has no model
  DynProps = props.data();
  DynPropCount = 2;
  CollectSmokeEmitters();
  ASSERT_EQ(SmokeEmitterList.Count, 2);
  EXPECT_EQ(SmokeEmitterList.Entries[0].OwnerKind, kSmokeOwnerDynProp);
  EXPECT_EQ(SmokeEmitterList.Entries[1].OwnerKind, kSmokeOwnerHeli);
  Run(5);
  // The first puff comes within 2 s and the next at most 2.3 s later, so 5 s hold at least two.
  EXPECT_GE(ParticleTable.spawnTotal, 2);  // the prop only
  EXPECT_NEAR(Newest().start[0], 1.0f, 0.06f);
  s_active = true;
  // The prop's entry stays in the list with index 1, now beyond the count, and must be passed
  // over.
  DynPropCount = 0;  // the props were cleared by a script
  DynProps = nullptr;
  ClearParticles(true);
  Run(5);
  EXPECT_GE(ParticleTable.spawnTotal, 2);  // the helicopter only
  EXPECT_NEAR(Newest().start[0], 501.0f, 0.06f);
}

}  // namespace
