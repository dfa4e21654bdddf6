// Explosions: the templates built from the random generator, the list of
// running explosions with its shock waves, and the debris bursts they throw.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../../physics/physics_scene.h"
#include "frame/random.h"
#include "physics/world.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/views.h"
#include "world/effects/debris_bursts.h"
#include "world/effects/explosions.h"
#include "world/effects/particles.h"

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr float kAt[3] = {100, 20, -50};

class Explosions : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RandomState = 7;
    InitExplosionTemplates();
    ClearParticles(true);
    ViewCount = 1;
    ReplayRecordClock = 0;
  }
  void TearDown() override {
    InitExplosionTemplates();
    ClearParticles(true);
    ResetFrameClocks();
    g_RandomState = 7;
  }
  static void Frame(float dt, PhysicsWorld* world = nullptr) {
    FrameTime = dt;
    if (world) world->Step(dt);
    UpdateExplosions();
  }
  static int WavesInWorld(const PhysicsWorld* world, const PhysExplosion* wave = nullptr) {
    int n = 0;
    for (const PhysExplosionNode* e = world->explosionHead; e; e = e->next)
      n += !wave || e->explosion == wave;
    return n;
  }
};

uint64_t Digest(const ExplosionEvent* events, int count) {
  uint64_t h = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(events);
  for (size_t i = 0; i < sizeof(ExplosionEvent) * size_t(count); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

TEST_F(Explosions, TemplatesOfAFixedSeed) {
  // The rows: kinds, counts, times and end markers.
  struct Row {
    const ExplosionEvent* events;
    int size;
    int32_t first;
    float firstSize;
  } rows[] = {{ExplosionTemplateSmall, kExplosionTemplateSmallSize, kEventDebris, 1},
              {ExplosionTemplateMedium, kExplosionTemplateMediumSize, kEventDebris, 3},
              {ExplosionTemplateWater, kExplosionTemplateWaterSize, kEventWaterSound, 8}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.events[0].Kind, r.first);
    EXPECT_EQ(r.events[0].Size, r.firstSize);
    EXPECT_EQ(r.events[r.size - 1].Kind, kEventEnd);
    EXPECT_EQ(r.events[r.size - 1].Time, 0.0f);
    for (int i = 1; i < r.size - 1; ++i) EXPECT_LE(r.events[i - 1].Time, r.events[i].Time) << i;
  }
  EXPECT_EQ(ExplosionTemplateSmall[30].Kind, kEventFire);
  EXPECT_EQ(ExplosionTemplateSmall[31].Kind, kEventSmoke);
  EXPECT_FLOAT_EQ(ExplosionTemplateSmall[50].Time, 0.5f + 0.05f * 19);  // the last event, 1.45 s
  EXPECT_FLOAT_EQ(ExplosionTemplateMedium[110].Time, 0.5f + 0.015f * 49);
  EXPECT_EQ(ExplosionTemplateWater[398].Kind, kEventSplashColumn);
  EXPECT_EQ(ExplosionTemplateWater[399].Kind, kEventSplashRing);
  EXPECT_FLOAT_EQ(ExplosionTemplateWater[498].Time, 0.5f + 0.005f * 99);

  // The first fire puff, drawn in the listed order from the seed.
  g_RandomState = 7;
  float x = 2 * RandomFloat() - 1, y = RandomFloat(), z = 2 * RandomFloat() - 1;
  const float n = std::sqrt(x * x + y * y + z * z), s = RandomFloat();
  const float k = n * 0.5f * (1 + 0.6f * s);
  const ExplosionEvent& fire = ExplosionTemplateSmall[1];
  EXPECT_FLOAT_EQ(fire.Velocity[0], x / k);
  EXPECT_FLOAT_EQ(fire.Velocity[1], y / k);
  EXPECT_FLOAT_EQ(fire.Offset[2], z / k * 0.5f);
  EXPECT_FLOAT_EQ(fire.Size, 1 + RandomFloat());
  EXPECT_FLOAT_EQ(fire.Life, 2 + RandomFloat());
  // The water's first column, after the 960 draws of the other two.
  g_RandomState = 7;
  for (int i = 0; i < 960; ++i) RandomFloat();
  x = 2 * RandomFloat() - 1, z = 2 * RandomFloat() - 1;
  float h = std::sqrt(x * x + z * z);
  if (h > 1) x /= h, z /= h, h = 1;
  x *= 4 / (4 * std::sqrt(h)), z *= 4 / (4 * std::sqrt(h));
  const float column = std::sqrt(x * x + 16 + z * z) * 0.5f * (1 + 0.6f * RandomFloat());
  const ExplosionEvent& water = ExplosionTemplateWater[1];
  EXPECT_FLOAT_EQ(water.Velocity[1], 4 / column);
  EXPECT_FLOAT_EQ(water.Offset[0], x / column * 4);
  EXPECT_EQ(water.Offset[1], 0.0f);
  EXPECT_FLOAT_EQ(water.Size, 2 * (1 + RandomFloat()));
  EXPECT_FLOAT_EQ(water.Life, RandomFloat() + 24 * water.Velocity[1] / kGravityDefault + 0.5f);

  // Everything else as it was built when this test was written.
  EXPECT_EQ(Digest(ExplosionTemplateSmall, kExplosionTemplateSmallSize), 18387055038109926929ull);
  EXPECT_EQ(Digest(ExplosionTemplateMedium, kExplosionTemplateMediumSize), 17854797980280333388ull);
  EXPECT_EQ(Digest(ExplosionTemplateWater, kExplosionTemplateWaterSize), 18116569002315028755ull);
}

TEST_F(Explosions, TheThirtyThirdIsRefused) {
  for (int i = 0; i < kMaxExplosions; ++i) AddExplosion(ExplosionTemplateSmall, kAt, kIdentity, 5, 1);
  EXPECT_EQ(ExplosionList.Count, kMaxExplosions);
  AddBigExplosion(ExplosionTemplateMedium, kAt, kIdentity, 8, 0);
  EXPECT_EQ(ExplosionList.Count, kMaxExplosions);
  for (int i = 0; i < kMaxExplosions; ++i) EXPECT_EQ(ExplosionList.Records[i].Cursor, ExplosionTemplateSmall);
  // Each has a shock wave of its own.
  for (int i = 1; i < kMaxExplosions; ++i)
    EXPECT_NE(ExplosionList.Records[i].Wave, ExplosionList.Records[i - 1].Wave);
}

TEST_F(Explosions, ADelayedExplosionWaitsAndALongStepFiresEveryPassedEvent) {
  phystest::PhysicsScene scene;
  AddExplosion(ExplosionTemplateSmall, kAt, kIdentity, 5, 0.5f);
  const PhysExplosion* wave = ExplosionList.Records[0].Wave;
  EXPECT_EQ(wave->position.x, 10.0f);
  EXPECT_EQ(wave->position.y, 1.0f);  // a unit under the centre
  EXPECT_EQ(wave->strength, SWaveStr);
  EXPECT_EQ(wave->radius, SWaveRnge);
  // Nothing while the delay runs: no particles, no debris, no shock wave.
  Frame(0.3f, scene.world);
  Frame(0.19f, scene.world);
  EXPECT_EQ(ParticleTable.liveCount, 0);
  EXPECT_EQ(DebrisBurstList.Count, 0);
  EXPECT_EQ(WavesInWorld(scene.world), 0);
  // A pause changes nothing.
  Frame(0, scene.world);
  EXPECT_NEAR(ExplosionList.Records[0].Timer, -0.01f, 1e-6f);
  // The step in which the delay runs out: every event of time 0 and the shock wave.
  Frame(0.02f);
  EXPECT_EQ(DebrisBurstList.Count, 1);
  EXPECT_EQ(ParticleTable.liveCount, 30);
  EXPECT_EQ(WavesInWorld(scene.world, wave), 1);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(ParticleTable.slots[i].kind, kParticleExplosionFire);
  // One long step: the smoke of 0.5, 0.55 and 0.6 s, in template order.
  Frame(0.6f);
  ASSERT_EQ(ParticleTable.liveCount, 33);
  for (int i = 30; i < 33; ++i) EXPECT_EQ(ParticleTable.slots[i].kind, kParticleSmoke);
  EXPECT_EQ(ExplosionList.Records[0].Cursor, ExplosionTemplateSmall + 34);
  // The debris burst has aged with the steps (not the pause).
  EXPECT_NEAR(DebrisBurstList.Bursts[0].AgeOrStamp, 0.62f, 1e-6f);
}

TEST_F(Explosions, AnExplosionThatMovesInTheListStillFinishesOnce) {
  phystest::PhysicsScene scene;
  const float dt = 0.02f;
  AddExplosion(ExplosionTemplateSmall, kAt, kIdentity, 5, 0);
  // The second starts just before the first ends (its last event at 1.45 s),
  // so its shock wave still runs when it takes the first one's place.
  while (ExplosionList.Records[0].Timer < 1.4f) Frame(dt, scene.world);
  AddBigExplosion(ExplosionTemplateSmall, kAt, kIdentity, 5, 0);
  PhysExplosion* moved = ExplosionList.Records[1].Wave;
  int frames = 0;
  for (; ExplosionList.Count == 2 && frames < 10; ++frames) Frame(dt, scene.world);
  ASSERT_EQ(ExplosionList.Count, 1);
  ASSERT_EQ(ExplosionList.Records[0].Wave, moved);
  ASSERT_GT(moved->remainingTime, 0.0f);
  EXPECT_NEAR(moved->remainingTime, 0.2f - float(frames) * dt, 1e-6f);
  // A new one takes the free place; each wave is counted down once a step.
  AddExplosion(ExplosionTemplateSmall, kAt, kIdentity, 5, 0);
  PhysExplosion* fresh = ExplosionList.Records[1].Wave;
  EXPECT_NE(fresh, moved);
  Frame(dt, scene.world);
  EXPECT_NEAR(moved->remainingTime, 0.2f - float(frames + 1) * dt, 1e-6f);
  EXPECT_NEAR(fresh->remainingTime, 0.2f - dt, 1e-6f);
  EXPECT_EQ(WavesInWorld(scene.world, moved), 1);
  EXPECT_EQ(WavesInWorld(scene.world, fresh), 1);
  // Both run out and leave the list.
  for (int i = 0; i < 200 && ExplosionList.Count > 0; ++i) Frame(dt, scene.world);
  EXPECT_EQ(ExplosionList.Count, 0);
  EXPECT_EQ(WavesInWorld(scene.world), 0);
}

TEST_F(Explosions, WithoutAWorldAFinishedExplosionWaits) {
  AddExplosion(ExplosionTemplateSmall, kAt, kIdentity, 5, 0);
  for (int i = 0; i < 200; ++i) Frame(0.02f);
  EXPECT_EQ(ExplosionList.Count, 1);
  EXPECT_EQ(ExplosionList.Records[0].Cursor->Kind, kEventEnd);
  InitExplosionTemplates();
  EXPECT_EQ(ExplosionList.Count, 0);
}

// ---- Debris bursts ---------------------------------------------------------------------

class DebrisBursts : public ::testing::Test {
 protected:
  void SetUp() override { ClearDebrisBursts(); }
  void TearDown() override {
    ClearDebrisBursts();
    ResetFrameClocks();
  }
  static void Add(float stamp, float x = 0) {
    ReplayRecordClock = stamp;
    const float at[3] = {x, 0, 0}, still[3] = {0, 0, 0};
    AddDebrisBurst(at, still, kIdentity, 1);
  }
};

TEST_F(DebrisBursts, BurstsAgeOutAfterThreeSeconds) {
  Add(0, 1);
  AgeDebrisBursts(1);
  Add(1, 2);
  AgeDebrisBursts(1.5f);
  ASSERT_EQ(DebrisBurstList.Count, 2);
  EXPECT_FLOAT_EQ(DebrisBurstList.Bursts[0].AgeOrStamp, 2.5f);
  AgeDebrisBursts(0.5f);
  ASSERT_EQ(DebrisBurstList.Count, 1);
  EXPECT_EQ(DebrisBurstList.Bursts[0].Position[0], 2.0f);
  EXPECT_EQ(DebrisHistory.Count, 2);  // the history keeps both
}

TEST_F(DebrisBursts, AFullListKeepsTheBurstOutOfTheHistoryToo) {
  for (int i = 0; i < kMaxDebrisBursts + 1; ++i) Add(float(i) * 0.01f);
  EXPECT_EQ(DebrisBurstList.Count, kMaxDebrisBursts);
  EXPECT_EQ(DebrisHistory.Count, kMaxDebrisBursts);
  // A full history: the burst still shows live.
  ClearDebrisBursts();
  for (int i = 0; i < kDebrisHistorySize; ++i) {
    Add(float(i));
    DebrisBurstList.Count = 0;
  }
  Add(300);
  EXPECT_EQ(DebrisBurstList.Count, 1);
  EXPECT_EQ(DebrisHistory.Count, kDebrisHistorySize);
}

TEST_F(DebrisBursts, AReplayShowsTheBurstsOfItsTime) {
  Add(1, 1);
  Add(4, 4);
  Add(6, 6);
  struct Case {
    float time;
    std::vector<float> shown;  // by x
  } cases[] = {{3.9f, {1}}, {4, {4}}, {6.5f, {4, 6}}, {7, {6}}, {10, {}}};
  for (const Case& c : cases) {
    ReplayTime = c.time;
    RebuildDebrisBursts();
    std::vector<float> shown;
    for (int i = 0; i < DebrisBurstList.Count; ++i) shown.push_back(DebrisBurstList.Bursts[i].Position[0]);
    EXPECT_EQ(shown, c.shown) << c.time;
  }
  // More than 32 within 3 s: the 32 oldest.
  ClearDebrisBursts();
  for (int i = 0; i < 40; ++i) {
    Add(float(i) * 0.01f, float(i));
    DebrisBurstList.Count = 0;
  }
  ReplayTime = 1;
  RebuildDebrisBursts();
  ASSERT_EQ(DebrisBurstList.Count, kMaxDebrisBursts);
  EXPECT_EQ(DebrisBurstList.Bursts[31].Position[0], 31.0f);
  // Trimming drops what a replay from the window start cannot show.
  TrimDebrisHistory(3.2f);
  EXPECT_EQ(DebrisHistory.Count, 20);  // stamps 0.20 s and later
}

}  // namespace
