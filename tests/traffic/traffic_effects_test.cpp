// What a traffic car shows and suffers: detail levels, flares, the sounds of
// the nearest eight; the fuse, the explosion (the tanker's a big one),
// blasts, wheels bent and torn off, fire and smoke.

#include <cmath>
#include <vector>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "frame/settings.h"
#include "platform/sound.h"
#include "render/models/instance_queue.h"
#include "render/models/mox_model.h"
#include "state/views.h"
#include "traffic/traffic_damage.h"
#include "traffic/traffic_draw.h"
#include "traffic/traffic_frame.h"
#include "traffic_car_fixture.h"
#include "world/effects/explosions.h"
#include "world/effects/glow_sprites.h"
#include "world/effects/particles.h"
#include "world/props.h"
#include "world/world_hooks.h"

namespace {

using traffic_car_fixture::TrafficCarTest;

// The manager's side of the car events: each event recorded.
struct RecordingTraffic final : ITraffic {
  struct Event {
    int32_t car, kind, extra;
  };
  void Init() override {}
  void RegisterCars() override {}
  void Clear() override {}
  void Update(float) override {}
  void UpdateSpawning(float) override {}
  void DrawDebugLabels() override {}
  // The float value is dropped, so tests can check only the car, the kind and the extra number.
  void OnCarEvent(int32_t car, int32_t kind, float, int32_t extra) override {
    events.push_back({car, kind, extra});
  }
  uint8_t SetPlayerSiren(int32_t) override { return 0; }
  void SetPlayerHorn(uint8_t) override {}
  void EnableSpawning() override {}
  void SetSpawnDistance(float, float) override {}
  // Matches the kind alone, whichever car sent the event.
  bool Has(int32_t kind) const {
    for (const Event& e : events)
      if (e.kind == kind) return true;
    return false;
  }
  std::vector<Event> events;
};

class TrafficEffectsTest : public TrafficCarTest {
 protected:
  void TearDown() override {
    // The recorder is a member of the fixture, so the global must point back at the real manager
    // before the fixture is destroyed.
    TrafficInterface = TrafficManagerOwner.get();
    ResetGlowSprites();
    ClearParticles(true);
    InitExplosionTemplates();
    ResetPropPool();
    CurrentView = nullptr;
    TrafficCarTest::TearDown();
  }
  // From here on car events end in the recorder and the manager no longer reacts to them. Tests
  // call it after building their cars.
  void RecordEvents() { TrafficInterface = &events_; }
  // The first view's camera at `eye`, looking at `target`.
  void Camera(const float* eye, const float* target) {
    render_fixture::LookAt(Views[0], eye, target);
    CurrentView = &Views[0];
  }
  RecordingTraffic events_;
};

TEST_F(TrafficEffectsTest, DetailLevelsByDistance) {
  Build(2, {{.type = "Van"}, {.type = "Lorry"}});
  const TrafficCar* van = nullptr;
  const TrafficCar* lorry = nullptr;
  for (int32_t i = 0; i < TrafficCarsBuilt; ++i)
    (TrafficTypeArray[TrafficCarArray[i].TypeIndex].Name[0] == 'V' ? van : lorry) = &TrafficCarArray[i];
  ASSERT_TRUE(van && lorry) << log_;
  TrafficCar& car = const_cast<TrafficCar&>(*van);
  struct Case {
    const char* what;
    const TrafficCar* car;
    float distance;
    bool exploded, loosePart;
    int32_t level;
  };
  // An intact van steps down from full to medium to low with distance. A loose part keeps it at
  // full where medium would be due, and an exploded van stays full at 1400 and is low at 1600. The
  // lorry has no medium model and falls back to full.
  const Case cases[] = {
      {"near", van, 200, false, false, kTrafficDetailFull},
      {"300 intact", van, 300, false, false, kTrafficDetailMedium},
      {"1200 intact", van, 1200, false, false, kTrafficDetailLow},
      {"300 with a loose part", van, 300, false, true, kTrafficDetailFull},
      {"exploded at 1600", van, 1600, true, false, kTrafficDetailLow},
      {"exploded at 1400", van, 1400, true, false, kTrafficDetailFull},
      {"no medium model at 300", lorry, 300, false, false, kTrafficDetailFull},
  };
  for (const Case& c : cases) {
    car.Exploded = c.exploded;
    car.Parts.PartStates[0].Loosening = c.loosePart ? 0.5f : 0.0f;
    // A van without parts gets two, so that the loosened part 0 lies within the count. The count
    // stays at 2 for later rows, which is harmless because their loosening is set back to 0.
    if (c.loosePart && car.Parts.PartCount == 0) car.Parts.PartCount = 2;
    // The function takes the squared distance: 300 units go in as 90000.
    EXPECT_EQ(TrafficDetailLevel(*c.car, c.distance * c.distance), c.level) << c.what;
  }
}

TEST_F(TrafficEffectsTest, BodyAndWheelsQueuedWithinTheViewRadiusOnlyWhileSpawningIsOn) {
  Build(1, {{.type = "Van"}});
  Place(0, 0, 0);
  const float eye[3] = {0, 30, 150}, at[3] = {0, 0, 0};
  Camera(eye, at);
  ModelInstanceQueue.Count = 0;
  QueueTrafficCarModels();
  EXPECT_EQ(ModelInstanceQueue.Count, 0) << "spawning is off";
  // The same car and camera now give five entries, so the spawning switch alone held them back
  // before.
  TrafficSpawningOn = 1;
  QueueTrafficCarModels();
  ASSERT_EQ(ModelInstanceQueue.Count, 5) << "the body and four wheels";
  // Entry 0 is the body and the wheels follow from entry 1, an order the checks below rely on.
  EXPECT_EQ(ModelInstanceQueue.Entries[0].Slot, TrafficTypeArray[0].BodyModel);
  EXPECT_EQ(ModelInstanceQueue.Entries[1].Slot, TrafficTypeArray[0].FrontWheelModel);
  // The +x side's wheels are mirrored.
  EXPECT_NEAR(ModelInstanceQueue.Entries[2].Rotation[0], -ModelInstanceQueue.Entries[1].Rotation[0], 1e-5f);
  // Beyond the view radius nothing.
  Place(0, 0, TrafficViewRadius + 200);
  ModelInstanceQueue.Count = 0;
  QueueTrafficCarModels();
  EXPECT_EQ(ModelInstanceQueue.Count, 0);
}

TEST_F(TrafficEffectsTest, FlaresFollowTheLamps) {
  Build(2, {{.type = "Van", .maxCount = 1}, {.type = "Lorry", .maxCount = 1}});
  ASSERT_EQ(TrafficCarsBuilt, 2);
  TrafficSpawningOn = 1;
  struct Case {
    const char* what;
    const char* type;
    uint16_t lamps;
    bool fromBehind;
    int flares;
  };
  // The rows give the lamp bits: 1 headlights, 2 brake lights, 8 the -x blinkers and 0x10 the +x
  // ones. A flare counts only when its lamp faces the camera, which is why the brake light rows
  // look from behind.
  const Case cases[] = {
      {"van, nothing lit", "Van", 0, false, 0},
      {"van headlights", "Van", 1, false, 2},
      {"van brake lights seen from behind", "Van", 2, true, 2},
      {"van +x blinker", "Van", 0x10, false, 1},
      {"lorry headlights (fixed places)", "Lorry", 1, false, 2},
      {"lorry brake lights from behind", "Lorry", 2, true, 2 + 1},  // and the tanker's
      {"lorry -x blinkers", "Lorry", 8, false, 1},                  // the front one faces the camera
  };
  for (const Case& c : cases) {
    int32_t index = 0;
    while (TrafficTypeArray[TrafficCarArray[index].TypeIndex].Name[0] != c.type[0]) ++index;
    TrafficCar& car = Place(index, 0, 0);
    car.LampFlags = c.lamps;
    // Early in the blink cycle, where the blinkers are lit; in the dark part the blinker rows
    // would count nothing.
    car.BlinkPhase = 0.1f;
    const float front[3] = {0, 10, 200}, back[3] = {0, 10, -400}, at[3] = {0, 5, 0};
    Camera(c.fromBehind ? back : front, at);
    // Empties the sprite lists so that the count is this car's alone.
    ResetGlowSprites();
    DrawTrafficCarFlares(car);
    EXPECT_EQ(GlowSpriteListLength(3), c.flares) << c.what;
    // Each row places its car at the same spot, so this one is parked before the next arrives.
    car.SetSpawned(false);
  }
}

TEST_F(TrafficEffectsTest, AStandingCarsFuseIsCutToHalfASecondThenItExplodesAndBurns) {
  Build(1, {{.type = "Lorry"}});
  TrafficCar& car = Place(0, 0, 0);
  const int32_t trailerIndex = car.TrailerIndex;
  ASSERT_GE(trailerIndex, 0);
  Haenger& trailer = TrailerArray[trailerIndex];
  RecordEvents();
  // The hook lambda captures nothing and can reach only statics. It assigns instead of adding, so
  // the last payment alone is seen, and it must hold the full sum of 40 + 25 = 65.
  static int32_t paidCar = -1, paid = 0;
  auto oldPoints = g_WorldHooks.addCarPoints;
  g_WorldHooks.addCarPoints = [](int32_t c, int32_t points) { paidCar = c, paid = points; };
  CarCount = 1;
  // Race car 0 made the last hit and is the one paid; CarCount of 1 puts that index in range.
  car.HitBy = 0;
  car.PointsLeft = 40;
  trailer.PointsLeft = 25;
  FrameTime = 0.125f;
  // The car stands still, so 1.2 is cut to 0.5 and runs out after 0.5 / 0.125 = 4 steps. Uncut it
  // would take 10. The limit of 20 steps in the loop ends the test if the car never explodes.
  car.FuseTime = 1.2f;
  int steps = 0;
  while (!car.Exploded && steps < 20) UpdateTrafficFuse(&car), ++steps;
  EXPECT_EQ(steps, 4) << "0.5 s at 0.125 s a step";
  EXPECT_EQ(car.HeavyHit, 1);
  EXPECT_GE(car.BurnTime, 10.0f);
  EXPECT_LE(car.BurnTime, 15.0f);
  EXPECT_TRUE(events_.Has(0));
  EXPECT_TRUE(events_.Has(3)) << "the trailer was uncoupled";
  EXPECT_EQ(trailer.CouplingActive, 0);
  EXPECT_GE(trailer.BurnTime, 10.0f);
  EXPECT_EQ(trailer.HullVariant, 1);
  EXPECT_EQ(paidCar, 0);
  EXPECT_EQ(paid, 65);
  EXPECT_EQ(car.PointsLeft, 0);
  EXPECT_EQ(trailer.PointsLeft, 0);
  // Two explosions: the lorry's and the tanker's big one.
  ASSERT_EQ(ExplosionList.Count, 2);
  // The lorry's explosion is recorded before the tanker's, so the index tells them apart.
  EXPECT_FLOAT_EQ(ExplosionList.Records[0].Scale, 5.0f);
  EXPECT_FLOAT_EQ(ExplosionList.Records[1].Scale, 8.0f);
  EXPECT_NEAR(ExplosionList.Records[0].Position[1], car.Pos.y - 2.0f, 1e-4f);
  // A repeat hit changes nothing.
  StartTrafficExplosionFuse(&car, 100.0f);
  EXPECT_EQ(car.FuseTime <= 0.0f, true);

  // It burns: flames and black smoke, the model scorches.
  const int32_t before = ParticleTable.liveCount;
  MoxModel* body = ModelAt(TrafficTypeArray[0].BodyModel);
  // The scorching goes to the body model in the model table, not to the car, so the test sets it
  // back to 0 at the end.
  const float dirt = body->DirtAmount;
  UpdateTrafficFireAndSmoke(&car);
  EXPECT_GT(ParticleTable.liveCount, before);
  EXPECT_GT(body->DirtAmount, dirt);
  // Burnt out, a damaged car only smokes now and then.
  car.BurnTime = 0.0f;
  car.SmokeTime = 2.0f;
  // With the timer at 0 a puff is due at once. That call sets the timer above 1, and one frame of
  // 0.125 cannot use it up, so the second call adds no particle.
  car.SmokePuffTimer = 0.0f;
  const int32_t puffs = ParticleTable.liveCount;
  UpdateTrafficFireAndSmoke(&car);
  EXPECT_EQ(ParticleTable.liveCount, puffs + 1);
  EXPECT_GT(car.SmokePuffTimer, 1.0f);
  UpdateTrafficFireAndSmoke(&car);
  EXPECT_EQ(ParticleTable.liveCount, puffs + 1);
  body->DirtAmount = 0.0f;
  g_WorldHooks.addCarPoints = oldPoints;
  CarCount = 0;
}

TEST_F(TrafficEffectsTest, ABlastOfTheShockWaveLevelArmsTheFuse) {
  Build(1, {{.type = "Van"}});
  TrafficCar& car = Place(0, 0, 0);
  // One below the threshold must leave the fuse at 0, while the exact threshold arms it. The
  // resulting range of 0.75 to 1.25 is that of a medium hit, not the 0.1 of a strong one.
  car.explosionImpulseSum = SWaveLvl * 1000.0f - 1.0f;
  CheckTrafficBlastDamage(&car);
  EXPECT_EQ(car.FuseTime, 0.0f);
  car.explosionImpulseSum = SWaveLvl * 1000.0f;
  CheckTrafficBlastDamage(&car);
  EXPECT_FLOAT_EQ(car.SmokeTime, 20.0f);
  EXPECT_GE(car.FuseTime, 0.75f);
  EXPECT_LE(car.FuseTime, 1.25f);
  const float fuse = car.FuseTime;
  CheckTrafficBlastDamage(&car);
  EXPECT_EQ(car.FuseTime, fuse) << "a running fuse stays";
}

TEST_F(TrafficEffectsTest, HitWheelsBendUntilTheyTearOff) {
  Build(2, {{.type = "Van", .maxCount = 1}, {.type = "DollyLorry", .maxCount = 1}});
  RecordEvents();
  ResetPropPool();
  for (int32_t i = 0; i < TrafficCarsBuilt; ++i) {
    TrafficCar& car = Place(i, 300.0f * float(i), 0);
    // Only the DollyLorry tows a trailer here, so a valid trailer index tells the two cars apart.
    const bool dolly = car.TrailerIndex >= 0;
    car.PlacementGrace = 0.0f;
    PhysWheel& w = car.Wheels[1];
    int hits = 0;
    // The limit of 10 ends the loop for the lorry, whose wheel never comes off.
    while (!w.lost && hits < 10) {
      // The bend follows from impulse over mass, so cars of different weight bend alike. The
      // impulse is set anew for each hit.
      w.bumpStopImpulse = -car.mass * 0.01f;  // 10 degrees a hit
      UpdateTrafficWheelDamage(&car);
      ++hits;
    }
    if (dolly) {
      EXPECT_FALSE(w.lost) << "a car whose trailer has four wheels keeps its own";
      // A w of 1 means no rotation at all, so even a single bend would show: 10 degrees gives cos
      // 5 = 0.996.
      EXPECT_FLOAT_EQ(w.baseOrientation.w, 1.0f);
      continue;
    }
    EXPECT_TRUE(w.lost);
    EXPECT_EQ(hits, 5) << "bent by 10 degrees four times, then off";
    ASSERT_FALSE(events_.events.empty());
    // The tear-off is the last event sent; its extra number is the index of the lost wheel.
    EXPECT_EQ(events_.events.back().kind, 1);
    EXPECT_EQ(events_.events.back().extra, 1);
    EXPECT_EQ(events_.events.back().car, car.OwnIndex);
    // During the placement grace nothing happens.
    car.PlacementGrace = 0.5f;
    // A hundred times the impulse used above, so only the grace can keep this wheel straight.
    car.Wheels[2].bumpStopImpulse = -car.mass;
    UpdateTrafficWheelDamage(&car);
    EXPECT_FLOAT_EQ(car.Wheels[2].baseOrientation.w, 1.0f);
  }
}

// ---- Sound --------------------------------------------------------------------------------

class TrafficSoundTest : public TrafficEffectsTest {
 protected:
  void SetUp() override {
    // The manual device has to be in place before InitSound opens the output, and the output rate
    // is set before it too.
    platform::sound::UseManualSoundDevice(&device_);
    device_.SetPeriodFrames(1024);
    TrafficEffectsTest::SetUp();
    OutputRate = 48000;
    ASSERT_TRUE(InitSound());
    ASSERT_TRUE(StartSoundBuffer());
  }
  void TearDown() override {
    // The cars and the world go first, while the sound system still exists for voices they hold.
    // The device is a member of this fixture, so it is unhooked last, after the shutdown.
    TrafficEffectsTest::TearDown();
    ResetSoundSys();
    ShutdownSound();
    platform::sound::UseManualSoundDevice(nullptr);
  }
  platform::sound::ManualSoundDevice device_;
};

TEST_F(TrafficSoundTest, OnlyTheEightNearestCarsAreHeard) {
  Build(10, {{.type = "Van", .horn = "van_horn"}});
  ASSERT_EQ(TrafficCarsBuilt, 10);
  ASSERT_GE(TrafficTypeArray[0].EngineSample, 0);
  ASSERT_GE(TrafficTypeArray[0].HornSample, 0);
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The listener stands at the origin, so a car's z is its distance, with 10 units to the metre.
  SetListener(0, 0, 0, rot);
  // Car i stands 20 + 10 i units (2 + i m) away.
  for (int32_t i = 0; i < 10; ++i) Place(i, 0, 20.0f + 10.0f * float(i));
  UpdateTrafficSounds();
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(TrafficCarArray[i].Audible, i < 8) << i;
    EXPECT_EQ(TrafficCarArray[i].EngineVoice >= 0, i < 8) << i;
  }
  // Car 9 comes nearer than car 7, but car 7 already plays and counts 1.1
  // times its distance: 9 m x 1.1 = 9.9 m.
  Place(9, 0, 20.0f + 10.0f * 7.5f);  // 9.5 m
  // Car 9 counts 9.5 and car 7 counts 9.9, so car 9 takes the eighth place although car 7 stands
  // at 9 m. Car 6 at 8 m counts 8.8 and stays.
  UpdateTrafficSounds();
  EXPECT_EQ(TrafficCarArray[9].Audible, 1);
  EXPECT_EQ(TrafficCarArray[7].Audible, 0);
  // Losing the place also gives the voice back, which -1 shows.
  EXPECT_EQ(TrafficCarArray[7].EngineVoice, -1);
  // The horn plays while signal 4 is set.
  TrafficCarArray[0].SetSignal(4, 1);
  UpdateTrafficSounds();
  EXPECT_GE(TrafficCarArray[0].HornVoice, 0);
  TrafficCarArray[0].SetSignal(4, 0);
  UpdateTrafficSounds();
  EXPECT_EQ(TrafficCarArray[0].HornVoice, -1);
  // Parked, a car falls silent.
  TrafficCarArray[0].SetSpawned(false);
  // No sound update runs in between, so SetSpawned itself must stop the voice.
  EXPECT_EQ(TrafficCarArray[0].EngineVoice, -1);
}

TEST_F(TrafficSoundTest, WithOneFreeVoiceNoEngineStarts) {
  Build(1, {{.type = "Van"}});
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  SetListener(0, 0, 0, rot);
  TrafficCar& car = Place(0, 0, 30);
  std::vector<int32_t> taken;
  // Looping samples keep their voices, so the count stays at one free voice until the test stops
  // one.
  while (FreeVoiceCount() > 1)
    taken.push_back(PlaySample(TrafficTypeArray[0].EngineSample, kPlayLoop, kVoicePanned));
  UpdateTrafficSounds();
  // Audible says the car is among the nearest, not that it has a voice. It can be set while
  // EngineVoice is still -1.
  EXPECT_EQ(car.Audible, 1);
  EXPECT_EQ(car.EngineVoice, -1);
  // Two voices are free now, and the next update starts the engine without the car having moved.
  StopVoice(taken.back(), TrafficTypeArray[0].EngineSample);
  UpdateTrafficSounds();
  EXPECT_GE(car.EngineVoice, 0);
}

}  // namespace
