// The contact callback on bodies built in memory: what each pairing of cars,
// traffic cars, trailers, props and the level writes, the points a hit takes,
// the collision sounds and the calls it makes upwards.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "cars/car_damage.h"
#include "cars/car_record.h"
#include "cars/car_tuning.h"
#include "cars/deform.h"
#include "cars/trailers.h"
#include "frame/settings.h"
#include "physics/collision/contact.h"
#include "platform/gfx/null_device.h"
#include "race/race_rules.h"
#include "script/objectives.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "support/deform_mesh.h"
#include "world/props.h"

namespace {

// The destroy mode test also takes the slot after this one, so both 4001 and 4002 must stay unused
// by other models.
constexpr int32_t kMeshSlot = 4001;

namespace gfx = platform::gfx;

// The fixture mesh in a vertex buffer of a null device, so the dent code
// locks and dents it as it does a loaded model's.
struct BufferedMesh : testsupport::DeformMesh {
  gfx::NullDevice* device = nullptr;
  // The base builds the vertices and the model record first. This body then copies them into a
  // buffer of its own and hangs that on the model, so code reaching the mesh through its slot
  // finds something to lock.
  BufferedMesh(int32_t slot, int side, float spacing) : DeformMesh(slot, side, spacing) {
    gfx::D3DPRESENT_PARAMETERS p{};
    gfx::NullDevice::Create(p, 0, &device);
    const auto bytes = gfx::UINT(vertices.size() * sizeof(MoxVertex));
    device->CreateVertexBuffer(bytes, 0, 0, gfx::D3DPOOL_MANAGED, &model->VertexBuffer, nullptr);
    void* data = nullptr;
    // An offset and size of zero lock the whole buffer.
    model->VertexBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), bytes);
    model->VertexBuffer->Unlock();
  }
  // The buffer goes before the device that made it, and the model's pointer is cleared before the
  // base destructor runs, so nothing later can reach the released buffer.
  ~BufferedMesh() {
    model->VertexBuffer->Release();
    model->VertexBuffer = nullptr;
    device->Release();
  }
  // Vertices of the buffer away from their undeformed place.
  int BufferMoved() {
    void* data = nullptr;
    model->VertexBuffer->Lock(0, 0, &data, 0);
    // Dents land in the buffer, not in the fixture's own vertices, so they are copied back before
    // MovedCount compares them with the undeformed mesh.
    std::memcpy(vertices.data(), data, vertices.size() * sizeof(MoxVertex));
    model->VertexBuffer->Unlock();
    return MovedCount();
  }
};

// What the hooks above the cars were asked.
struct Calls {
  std::vector<std::array<float, 4>> events;  // own index, event, value, kind
  int32_t points[kCarSlots] = {};
  int32_t impacts = 0;  // traffic impacts reported
  int32_t fuses = 0;
  int32_t rated = 0;
};
// The hook lambdas capture nothing and write here instead. SetUp empties it, and tests that loop
// over cases empty it again where they count calls per case.
Calls g_Calls;

// A sample the mixer can play: a few silent frames.
struct FakeSamples {
  static constexpr int32_t kFirst = 200;
  // One block of silence is shared by all eight samples. Its 64 values cover the 32 frames given
  // below for one or two channels.
  std::vector<int16_t> frames = std::vector<int16_t>(64, 0);
  // Read by the member initialiser, so it holds the old setting before the constructor body
  // switches sound on.
  bool oldEnable = SoundEnable;
  FakeSamples() {
    SoundEnable = true;
    for (int32_t i = 0; i < 8; ++i) {
      SoundSample& s = g_SoundSamples[kFirst + i];
      s.data = frames.data();
      s.frames = 32;
      s.rate = 22050;
    }
    // Voices left over from elsewhere would show up in Playing and spoil the tests' counts.
    for (SoundVoice& v : g_SoundVoices) v.active = 0;
  }
  ~FakeSamples() {
    // The samples point into this object's frames, so the pointers must go before the vector is
    // freed.
    for (int32_t i = 0; i < 8; ++i) g_SoundSamples[kFirst + i].data = nullptr;
    for (SoundVoice& v : g_SoundVoices) v.active = 0;
    SoundEnable = oldEnable;
  }
  // The voices now playing.
  static std::vector<const SoundVoice*> Playing() {
    // The result points into the voice array itself. It describes the voices until they are reset
    // or reused, so read it before the next contact.
    std::vector<const SoundVoice*> out;
    for (const SoundVoice& v : g_SoundVoices)
      if (v.active) out.push_back(&v);
    return out;
  }
};

class ContactTest : public ::testing::Test {
 protected:
  // Saves the globals first and then overwrites them with known values. Anything a test changes
  // beyond what is saved here or in SavedCar has to be put back by that test.
  void SetUp() override {
    savedHooks = g_DamageHooks;
    savedInfo = std::make_unique<RaceInfoRecord>(RaceInfo);
    savedCarCount = CarCount;
    savedViewed = ViewedCarIndex;
    // TearDown reads these four back by index, so the order here and there must match.
    savedClocks = {ReplayRecordClock, FrameTime, EffectsVolume, AmbientVolume};
    savedVolumes = SampleVolumes;
    RaceInfo = RaceInfoRecord{};
    GameSwitches.DamageOn = 1;
    // The recording runs (no history is kept) and no rewind is on its way.
    ReplayRecording = 0;
    // Nonzero, so that a time stamp taken from this clock can be told from an unset field; the
    // traffic hit test expects 5 as its HitTime.
    ReplayRecordClock = 5.0f;
    RewindDelay = 0.0f;
    FrameTime = 0.02f;
    // With the per-sound volumes at 1, an expected volume is just the impact's loudness times the
    // effects or ambient volume.
    for (float* v : {&SampleVolumes.KollAutoAuto, &SampleVolumes.KollAutoLandschaft,
                     &SampleVolumes.PyloneKicksound, &SampleVolumes.PyloneBouncing})
      *v = 1.0f;
    // The two volumes differ on purpose for the sound test: the same impact gives half its
    // loudness through one and a quarter through the other, which shows which of them was applied.
    EffectsVolume = 0.5f;
    AmbientVolume = 0.25f;
    g_Calls = Calls{};
    g_DamageHooks.trafficCarEvent = [](int32_t car, int32_t event, float value, int32_t kind) {
      g_Calls.events.push_back({float(car), float(event), value, float(kind)});
    };
    // Points are summed by SlotIndex, which the loop below sets to the array index; a stale slot
    // would credit the wrong entry or write outside the array.
    g_DamageHooks.addCarPoints = [](AutoStruct* car, int32_t points) {
      g_Calls.points[car->SlotIndex] += points;
    };
    g_DamageHooks.reportTrafficCarImpact = [](TrafficCar*, const DeformImpact&) { ++g_Calls.impacts; };
    g_DamageHooks.startTrafficExplosionFuse = [](TrafficCar*, float) { ++g_Calls.fuses; };
    g_DamageHooks.rateCarCollision = [](AutoStruct*, AutoStruct*, const Vec3&, const Vec3&, float) {
      ++g_Calls.rated;
    };
    CarCount = 3;
    for (int32_t i = 0; i < CarCount; ++i) {
      AutoStruct& car = CarArray[i];
      // Taken before the first write to the car, since Restore can give back only what was there
      // at this moment.
      saved[i] = std::make_unique<SavedCar>(car);
      car.SlotIndex = i;
      car.Flags = 0;
      car.Contacts = CarContacts{};
      car.Wear = CarWear{};
      car.Body.ownerKind = kOwnerCar;
      car.Body.mass = 1000.0f;
      // Body units: car 1 stands at x = 10, which is 100 in world units.
      car.Body.position = Vec3{float(i) * 10.0f, 0, 0};
      car.Body.rotation = IdentityMat3();
      // Fast enough for a hit to count in hit count mode; that test lowers it to 0.5 to see a hit
      // refused.
      car.State.Speed = 20.0f;
      // No mesh by default, so a contact has nothing to dent. Tests that look at dents set a model
      // themselves.
      car.Deform.Model = -1;
      car.Models.WheelCount = 0;
      car.Script.NoWheelDetach = 1;
    }
    ViewedCarIndex = 0;
  }
  void TearDown() override {
    g_DamageHooks = savedHooks;
    RaceInfo = *savedInfo;
    CarCount = savedCarCount;
    ViewedCarIndex = savedViewed;
    ReplayRecordClock = savedClocks[0], FrameTime = savedClocks[1];
    EffectsVolume = savedClocks[2], AmbientVolume = savedClocks[3];
    SampleVolumes = savedVolumes;
    RewindDelay = 0.0f;
    // The bound is the literal 3 because CarCount already holds its old value again, which may
    // differ from the number of cars saved.
    for (int32_t i = 0; i < 3; ++i) saved[i]->Restore(CarArray[i]);
    GameSwitches = GameSwitchesRecord{};
  }

  // A report of body a against b closing at `c` along +z (a moving into b).
  static ContactReport Report(RigidBody* a, RigidBody* b, float c, Vec3 impulse = {0, 0, 0}) {
    // The velocity is -c along z against a unit vector of +z, so c is the closing speed whichever
    // kinds of bodies are given. Passing nullptr for b makes it a contact with the level.
    return ContactReport{a, b, {0, 0, 0}, impulse, {0, 0, -c}, {0, 0, 1}, {0, 0, 0}};
  }

  // What the tests change of the three cars they use.
  struct SavedCar {
    uint32_t flags;
    int32_t slot;
    CarContacts contacts;
    CarWear wear;
    CarRace race;
    CarRules rules;
    CarBodyState state;
    CarModels models;
    CarScriptFlags script;
    int32_t ownerKind;
    float mass;
    Vec3 position, velocity;
    Mat3 rotation;
    // The dent history is not copied. A copy of its list pointers would dangle once a test frees
    // the nodes, so a test that dents a car frees the history itself, as the destroy mode test
    // does.
    explicit SavedCar(const AutoStruct& c)
        : flags(c.Flags),
          slot(c.SlotIndex),
          contacts(c.Contacts),
          wear(c.Wear),
          race(c.Race),
          rules(c.Rules),
          state(c.State),
          models(c.Models),
          script(c.Script),
          ownerKind(c.Body.ownerKind),
          mass(c.Body.mass),
          position(c.Body.position),
          velocity(c.Body.linearVelocity),
          rotation(c.Body.rotation) {}
    void Restore(AutoStruct& c) const {
      c.Flags = flags, c.SlotIndex = slot, c.Contacts = contacts, c.Wear = wear, c.Race = race,
      c.Rules = rules;
      c.State = state, c.Models = models, c.Script = script;
      c.Body.ownerKind = ownerKind, c.Body.mass = mass, c.Body.position = position;
      c.Body.linearVelocity = velocity, c.Body.rotation = rotation;
      c.Deform.Model = -1;
    }
  };
  // Held by pointer because SavedCar has no default constructor: it can be made only from a car.
  std::unique_ptr<SavedCar> saved[3];
  DamageHooks savedHooks;
  std::unique_ptr<RaceInfoRecord> savedInfo;
  int32_t savedCarCount = 0;
  int32_t savedViewed = 0;
  std::array<float, 4> savedClocks{};
  SampleVolumeSettings savedVolumes{};
};

// Two traffic cars in the traffic array for the test's lifetime.
struct TrafficPair {
  std::unique_ptr<TrafficCar[]> cars = std::make_unique<TrafficCar[]>(2);
  // The old array and count are read by the member initialisers, before the constructor body puts
  // the pair in their place.
  TrafficCar* oldArray = TrafficCarArray;
  int32_t oldCount = TrafficCarCount;
  TrafficPair() {
    for (int i = 0; i < 2; ++i) {
      TrafficCar& t = cars[size_t(i)];
      t.ownerKind = kOwnerTrafficCar;
      t.mass = 1500.0f;
      t.OwnIndex = i;
      t.Points = t.PointsLeft = 100;
    }
    TrafficCarArray = cars.get();
    TrafficCarCount = 2;
  }
  ~TrafficPair() {
    // Runs before the members are destroyed, so the global array pointer has left the pair by the
    // time its memory goes.
    TrafficCarArray = oldArray;
    TrafficCarCount = oldCount;
  }
  TrafficCar& operator[](int i) { return cars[size_t(i)]; }
};

// A trailer record taken by a test back to free.
void FreeTrailerRecord(Haenger& t) {
  // The nodes must be freed first; resetting the history before that would lose the pointers to
  // them.
  FreeDeformHistory(&t.Deform);
  t.Deform = DeformHistory{};
  t.Free = 1;
  t.TowingBody = nullptr;
  t.CouplingActive = 0;
  t.DeformLock = 0.0f;
  t.Points = t.PointsLeft = 0;
  t.Body.ownerKind = 0;
}

// The touch event goes out in all three cases, but points, hitters and impact reports change only
// if at least one of the two has smoke time left when they meet.
TEST_F(ContactTest, TrafficCarsTouchingMatterOnlyWhileOneReacts) {
  struct Case {
    float smokeA, smokeB;
    bool handled;
  };
  for (const Case& k : {Case{0, 0, false}, Case{0, 2, true}, Case{1, 0, true}}) {
    SCOPED_TRACE(testing::Message() << k.smokeA << " " << k.smokeB);
    g_Calls = Calls{};
    // The hit count asserted below adds up over contacts, so it has to start from zero in each
    // case.
    CarArray[1].Contacts = CarContacts{};
    TrafficPair t;
    t[0].SmokeTime = k.smokeA;
    t[1].SmokeTime = k.smokeB;
    // Only the first car has a hitter. After the swap it holds the other's unset value, -1, and
    // the second car holds 1.
    t[0].HitBy = 1;
    ContactReport r = Report(&t[0], &t[1], 20.0f, {0, 0, -3000});
    OnBodyContact(&r);
    ASSERT_EQ(g_Calls.events.size(), 2u) << "both hear of the touch";
    EXPECT_EQ(g_Calls.events[0][1], 5.0f);
    EXPECT_EQ(g_Calls.events[0][2], 20.0f);
    EXPECT_EQ(g_Calls.events[0][3], 1.0f) << "a traffic car is contact kind 1";
    EXPECT_EQ(g_Calls.impacts, k.handled ? 2 : 0);
    if (!k.handled) {
      EXPECT_EQ(t[0].PointsLeft + t[1].PointsLeft, 200);
      EXPECT_EQ(t[0].HitBy, 1);
      continue;
    }
    // 20 / 50 = 0.4: both react for at least 1.2 s and swap their hitters;
    // the points each loses go to its hitter.
    EXPECT_FLOAT_EQ(t[0].SmokeTime, std::max(k.smokeA, 1.2f));
    // The reaction raises the time but does not shorten it: with 2 s left the second car keeps 2,
    // while the first goes from 0 to 1.2.
    EXPECT_FLOAT_EQ(t[1].SmokeTime, std::max(k.smokeB, 1.2f));
    EXPECT_EQ(t[0].HitBy, -1);
    EXPECT_EQ(t[1].HitBy, 1);
    EXPECT_LT(t[1].PointsLeft, 100);
    // The second car's loss goes to car 1, the hitter it has just taken over from the first, so
    // the swap comes before the points are credited.
    EXPECT_EQ(g_Calls.points[1], 100 - t[1].PointsLeft);
    EXPECT_LT(t[0].PointsLeft, 100) << "its points drop with no one to credit";
    EXPECT_EQ(CarArray[1].Contacts.TrafficHit.Count, 1) << "the hit passed on counts for its hitter";
  }
}

TEST_F(ContactTest, CarHittingATrafficCarMarksBothAndTakesItsPoints) {
  TrafficPair t;
  Profile profile{};
  Profile* oldProfile = CurrentProfile;
  // The profile lives on this test's stack, so the old pointer must be back before the test
  // returns.
  CurrentProfile = &profile;
  AutoStruct& car = CarArray[1];
  t[0].position = Vec3{3, 0, 4};
  // Closing at 15 (0.3 of the explosion measure), 20 km/h relative speed... and more.
  ContactReport r = Report(&car.Body, &t[0], 15.0f);
  OnBodyContact(&r);
  // 15 / 50 is a ratio of 0.3, which gives 3 x 0.3 + 1 = 1.9 s.
  EXPECT_FLOAT_EQ(t[0].SmokeTime, 3.0f * 0.3f + 1.0f);
  EXPECT_EQ(t[0].HitBy, 1);
  // The hitting car's place in world units: car 1 stands at x = 10 in body units, times 10. The
  // car's own record below keeps the traffic car's place instead, z 4 x 10 = 40.
  EXPECT_FLOAT_EQ(t[0].HitPos[0], 100.0f);
  EXPECT_FLOAT_EQ(t[0].HitTime, 5.0f);
  EXPECT_EQ(t[0].HitFlag, 1);
  const CarTrafficHit& hit = car.Contacts.TrafficHit;
  EXPECT_EQ(hit.Count, 1);
  // The sum grows by four times the closing speed: 4 x 15 = 60 here, and 4 x 60 = 240 for the hard
  // hit further down.
  EXPECT_EQ(hit.Sum, 60);
  EXPECT_EQ(hit.TrafficCar, &t[0]);
  EXPECT_FLOAT_EQ(hit.Pos[2], 40.0f);
  EXPECT_EQ(hit.Timer, 0.0f) << "a crash begins for the automatic rewind";
  EXPECT_FLOAT_EQ(car.Contacts.TrafficImpactSum, 15.0f);
  EXPECT_EQ(profile.slots[44], 1) << "traffic cars hit";
  EXPECT_EQ(g_Calls.fuses, 0);
  // k = 15 x 3.6 = 54 km/h by 1000 kg: keeps 1 - 0.6 x 0.27 of its points.
  EXPECT_EQ(t[0].PointsLeft, int32_t(std::floor((1.0f - 0.6f * 0.27f) * 100.0f)));
  // 54 km/h leaves 0.838 of 100 points, rounded down to 83, so the car is credited with 17.
  EXPECT_EQ(g_Calls.points[1], 100 - t[0].PointsLeft);

  // While a rewind is on its way the record grows instead of starting anew;
  // a hit above the measure lights the fuse.
  RewindDelay = 1.0f;
  // 60 / 50 = 1.2 is above the explosion measure of 1; the first hit's 0.3 was not.
  ContactReport hard = Report(&car.Body, &t[0], 60.0f);
  OnBodyContact(&hard);
  EXPECT_EQ(hit.Count, 2);
  EXPECT_EQ(hit.Sum, 60 + 240);
  EXPECT_EQ(g_Calls.fuses, 1);
  // The same from the traffic car's side, and by a computer car: no statistic.
  RewindDelay = 0.0f;
  CarArray[2].Flags |= CF_Computer;
  // The traffic car is body a this time, and the hit must still be credited to the car in b.
  ContactReport other = Report(&t[1], &CarArray[2].Body, 15.0f);
  OnBodyContact(&other);
  EXPECT_EQ(t[1].HitBy, 2);
  // Still the two hits of car 1; the computer car's hit added nothing.
  EXPECT_EQ(profile.slots[44], 2);
  CurrentProfile = oldProfile;
}

TEST_F(ContactTest, HardHitUncouplesTheTrafficCarsTrailer) {
  TrafficPair t;
  Haenger& trailer = TrailerArray[kTrailerSlots - 1];
  trailer.Free = 0;
  trailer.CouplingActive = 1;
  // The link is held on both sides, by the trailer's towing body and by the car's trailer index,
  // so both are set.
  trailer.TowingBody = &t[0];
  t[0].TrailerIndex = kTrailerSlots - 1;
  for (float c : {20.0f, 30.0f}) {  // ratio 0.4 keeps it, 0.6 uncouples
    ContactReport r = Report(&CarArray[0].Body, &t[0], c);
    OnBodyContact(&r);
    EXPECT_EQ(trailer.CouplingActive, c < 25.0f ? 1 : 0) << c;
  }
  ASSERT_FALSE(g_Calls.events.empty());
  EXPECT_EQ(g_Calls.events.back()[1], 3.0f) << "the manager hears of the uncoupling";
  // The trailer still points at a traffic car of this test's pair, so its record is cleared before
  // the pair is destroyed.
  FreeTrailerRecord(trailer);
}

TEST_F(ContactTest, TrailersDentAndPassTheHitOn) {
  BufferedMesh mesh(kMeshSlot, 9, 1.0f);
  TrafficPair t;
  Haenger& trailer = TrailerArray[kTrailerSlots - 1];
  trailer.Free = 0;
  trailer.Body.Init();
  trailer.Body.ownerKind = kOwnerTrailer;
  trailer.Body.mass = 500.0f;
  trailer.Deform.Model = kMeshSlot;
  trailer.Deform.DeformFactor = DefoTrail;
  trailer.Deform.AmountFactor = 12.0f;
  trailer.Points = trailer.PointsLeft = 50;
  AutoStruct& car = CarArray[0];
  AutoStruct& tower = CarArray[2];
  // Towed by a car: the dent is the trailer's, the towing car takes damage
  // from the impulse; a locked trailer takes no dent.
  for (float lock : {0.0f, 1.0f}) {
    // Undoes the dent of the pass before; otherwise the locked trailer would still show moved
    // vertices from the unlocked one.
    RestoreDeformedMesh(&trailer.Deform, true);
    trailer.DeformLock = lock;
    trailer.TowingBody = &tower.Body;
    trailer.CouplingActive = 1;
    tower.Wear = CarWear{};
    ContactReport r = Report(&car.Body, &trailer.Body, 10.0f, {0, 0, 4000});
    OnBodyContact(&r);
    EXPECT_EQ(mesh.BufferMoved() > 0, lock == 0.0f) << lock;
    // The lock stops the dent but not the damage passed on to the towing car, so this holds in
    // both passes.
    EXPECT_GT(tower.Wear.Components[kWearHull].Value, 0.0f);
    EXPECT_EQ(trailer.PointsLeft, 50) << "points stay on a car's trailer";
  }
  // Towed by a traffic car: that car is hit, with the trailer's points.
  trailer.TowingBody = &t[1];
  // The trailer is body a here, and its DeformLock is still 1 from the loop: a locked trailer
  // loses points all the same.
  ContactReport r = Report(&trailer.Body, &car.Body, 15.0f);
  OnBodyContact(&r);
  EXPECT_EQ(t[1].HitBy, 0);
  EXPECT_LT(trailer.PointsLeft, 50);
  // The hit is marked on the towing car, but the points come from the trailer; the car keeps its
  // own 100.
  EXPECT_EQ(t[1].PointsLeft, 100);
  EXPECT_EQ(g_Calls.points[0], 50 - trailer.PointsLeft);
  FreeTrailerRecord(trailer);
}

TEST_F(ContactTest, PropHitsCreditTheCarThatAnswersForThem) {
  TrafficPair t;
  SinglePylon& prop = PropPool.records[kPropPoolSize - 1];
  SinglePylon& other = PropPool.records[kPropPoolSize - 2];
  for (SinglePylon* p : {&prop, &other}) {
    p->body.ownerKind = kOwnerProp;
    p->body.mass = 100.0f;
  }
  // The traffic car was last hit by car 2, so what it knocks over is credited to car 2.
  t[0].HitBy = 2;
  other.responsibleCar = 1;
  struct Case {
    const char* name;
    RigidBody* hitter;
    bool propIsB;
    int32_t credited;
    float keeps;  // of the prop's points at 54 km/h
  };
  const float k = 15.0f * 3.6f;
  // At 54 km/h the shares kept are 0.73 for a car of 1000 kg, 0.595 for the traffic car of 1500 kg
  // and 0.973 for the prop of 100 kg. The level has no mass, so its case uses speed alone: 1 - 54
  // x 0.005 = 0.73, or 146 of the 200 points.
  const Case cases[] = {
      {"car", &CarArray[0].Body, false, 0, 1.0f - 1000.0f * k * 0.000005f},
      {"car, prop second", &CarArray[0].Body, true, 0, 1.0f - 1000.0f * k * 0.000005f},
      {"traffic car's hitter", &t[0], false, 2, 1.0f - std::min(1500.0f * k * 0.000005f, 1.0f)},
      {"prop's car", &other.body, false, 1, 1.0f - 100.0f * k * 0.000005f},
      {"level: the prop's own car", nullptr, false, 1, 1.0f - k * 0.005f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Calls = Calls{};
    prop.points = prop.remainingPoints = 200;
    // With a hitter the prop starts without a responsible car and must take over the hitter's.
    // Against the level there is no one to take over from, so its own car 1 has to be set
    // beforehand.
    prop.responsibleCar = c.hitter ? -1 : 1;
    t[0].Points = t[0].PointsLeft = 100;
    // Without points of its own the second prop adds nothing to the sum credited below.
    other.points = other.remainingPoints = 0;
    ContactReport r = c.propIsB ? Report(c.hitter, &prop.body, 15.0f) : Report(&prop.body, c.hitter, 15.0f);
    OnBodyContact(&r);
    // One point of tolerance, since the product is rounded down and a tiny float difference can
    // tip it to the next whole number.
    EXPECT_NEAR(prop.remainingPoints, std::floor(c.keeps * 200.0f), 1.0);
    EXPECT_EQ(prop.responsibleCar, c.credited);
    int32_t taken = 200 - prop.remainingPoints;
    if (c.hitter == &t[0]) {
      EXPECT_LT(t[0].PointsLeft, 100) << "the traffic car's points drop too";
      // Both losses go to the same car: the prop's and that of the traffic car which hit it.
      taken += 100 - t[0].PointsLeft;
    }
    EXPECT_EQ(g_Calls.points[c.credited], taken);
  }
  for (SinglePylon* p : {&prop, &other}) {
    static_cast<PropFields&>(*p) = PropFields{};
    p->body.ownerKind = 0;
  }
}

TEST_F(ContactTest, CollisionSoundsByImpactAndVoices) {
  FakeSamples sound;
  const int32_t s = FakeSamples::kFirst;
  CollisionSamples.StoneLight = s, CollisionSamples.StoneHeavy = s + 1;
  // All three entries of a class hold the same sample, so the result does not depend on which one
  // is picked.
  for (int i = 0; i < 3; ++i) CollisionSamples.CarLight[i] = s + 2, CollisionSamples.CarHeavy[i] = s + 3;
  SinglePylon& prop = PropPool.records[kPropPoolSize - 1];
  prop.body.ownerKind = kOwnerProp;
  prop.body.mass = 10.0f;
  prop.impactSample1 = s + 4;
  prop.impactSample2 = s + 5;
  prop.radius = 4.0f;
  struct Case {
    const char* name;
    RigidBody* a;
    RigidBody* b;
    float c;
    int32_t sample;  // -1 none
    float volume;
    float ref;
  };
  RigidBody* car0 = &CarArray[0].Body;
  RigidBody* car1 = &CarArray[1].Body;
  // Cars play at closing speed / 30, so 6 gives 0.2 and 12 gives 0.4. A wall plays at the root of
  // (speed - 0.5) / 30: at 8 that is the root of 0.25, or 0.5, times the effects volume of 0.5. A
  // bouncing prop is scaled by the ambient volume instead. The cases at 0.6, 0.9 and 1 are too
  // soft to be heard.
  const Case cases[] = {
      {"cars at 0.6", car0, car1, 0.6f, -1, 0, 0},
      {"cars light", car0, car1, 6.0f, s + 2, 0.2f * 0.5f, 30.0f},
      {"cars heavy at 12", car0, car1, 12.0f, s + 3, 0.4f * 0.5f, 30.0f},
      {"wall at 1", car0, nullptr, 1.0f, -1, 0, 0},
      {"wall light", car0, nullptr, 8.0f, s, std::sqrt(7.5f / 30.0f) * 0.5f, 30.0f},
      {"wall heavy at 16", car0, nullptr, 16.0f, s + 1, std::sqrt(15.5f / 30.0f) * 0.5f, 30.0f},
      {"prop kicked at 0.6", &prop.body, car0, 0.6f, -1, 0, 0},
      {"prop kicked", car0, &prop.body, 10.0f, s + 4, std::sqrt(0.2f) * 0.5f, 8.0f},
      {"prop bounces at 0.9", &prop.body, nullptr, 0.9f, -1, 0, 0},
      {"prop bounces", &prop.body, nullptr, 10.0f, s + 5, std::sqrt(0.2f) * 0.25f, 8.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (SoundVoice& v : g_SoundVoices) v.active = 0;
    ContactReport r = Report(k.a, k.b, k.c);
    OnBodyContact(&r);
    const auto playing = FakeSamples::Playing();
    if (k.sample < 0) {
      EXPECT_TRUE(playing.empty());
      continue;
    }
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0]->sample, k.sample);
    EXPECT_NEAR(playing[0]->volume, k.volume, 1e-5f);
    // The voice holds 2.5 times the reference distance of the table: 75 for cars and walls, 20 for
    // this prop.
    EXPECT_FLOAT_EQ(playing[0]->refDistance, 2.5f * k.ref);
  }
  // With 47 voices busy no collision sound starts; in split screen the
  // wall sound goes to its car's player.
  for (int i = 0; i < kMaxVoices - 1; ++i) g_SoundVoices[i].active = 1;
  ContactReport busy = Report(car0, car1, 20.0f);
  OnBodyContact(&busy);
  // One voice was still free, so the silence comes from the limit on busy voices and not from a
  // full array.
  EXPECT_EQ(g_SoundVoices[kMaxVoices - 1].active, 0);
  for (SoundVoice& v : g_SoundVoices) v.active = 0;
  RaceInfo.SplitScreen = 1;
  ContactReport wall = Report(car1, nullptr, 8.0f);
  OnBodyContact(&wall);
  ASSERT_EQ(FakeSamples::Playing().size(), 1u);
  // Car 1 belongs to the second player, who is listener 2.
  EXPECT_EQ(FakeSamples::Playing()[0]->listener, 2);
  static_cast<PropFields&>(prop) = PropFields{};
  prop.body.ownerKind = 0;
  // The table still names sample slots whose data goes away with the fake samples.
  CollisionSamples = CollisionSamplesRecord{};
}

// An objective that notes the collisions it hears of.
struct NotingObjective : BaseMissObjective {
  int32_t GetGoalIndex() const override { return -1; }
  std::vector<std::array<float, 3>> seen;
  void OnCarCollision(int32_t a, int32_t b, float strength) override {
    seen.push_back({float(a), float(b), strength});
  }
};

TEST_F(ContactTest, CarsTouchingTellTheObjectiveAndTheRules) {
  NotingObjective objective;
  CurrentObjective = &objective;
  g_DamageHooks.onCarCollision = savedHooks.onCarCollision;  // the game's
  // SetUp leaves this hook alone. It is what carries the collision to the current objective, so
  // without it the list below would stay empty.
  ASSERT_NE(g_DamageHooks.onCarCollision, nullptr);
  AutoStruct& a = CarArray[0];
  AutoStruct& b = CarArray[1];
  for (float c : {0.5f, 0.6f, 8.0f}) {
    ContactReport r = Report(&a.Body, &b.Body, c);
    OnBodyContact(&r);
  }
  EXPECT_TRUE(a.Flags & 0x4000u);
  EXPECT_TRUE(b.Flags & 0x4000u);
  ASSERT_EQ(objective.seen.size(), 2u) << "impacts of 0.6 and more";
  EXPECT_EQ(objective.seen[1][0], 0.0f);
  EXPECT_EQ(objective.seen[1][1], 1.0f);
  EXPECT_EQ(objective.seen[1][2], 8.0f);
  // The two limits treat 0.6 differently: the objective hears of 0.6 and 8, the rating of 8 alone.
  EXPECT_EQ(g_Calls.rated, 1) << "closing speeds above 0.6";
  // A player's car touching: the other notes the human contact; above 7
  // both get the hard-hit timer.
  EXPECT_EQ(a.Contacts.HumanContactFlag, 1.0f);
  EXPECT_EQ(a.Contacts.HardHitTimer, 1.0f);
  // The objective is a local of this test, so the global pointer must not outlive it.
  CurrentObjective = nullptr;
}

TEST_F(ContactTest, HitCountModeCountsValidHitsOnTheTarget) {
  FakeSamples sound;
  WaypointSample = FakeSamples::kFirst + 6;
  RaceInfo.HitCountMode = 1;
  RaceInfo.HitCountTarget = 1;
  AutoStruct& a = CarArray[0];
  AutoStruct& b = CarArray[1];
  AutoStruct& c = CarArray[2];
  auto hit = [](AutoStruct& x, AutoStruct& y, float impact) {
    ContactReport r = Report(&x.Body, &y.Body, impact);
    OnBodyContact(&r);
  };
  hit(a, b, 5.0f);
  // Both cars get a count under the other's index, although only car 1 is the target.
  EXPECT_EQ(a.Contacts.CarTouched, 1);
  EXPECT_EQ(a.Contacts.OpponentHits[1], 1);
  EXPECT_EQ(b.Contacts.OpponentHits[0], 1);
  EXPECT_EQ(a.Contacts.OpponentHitCooldown[1], 1.0f);
  int waypointVoices = 0;
  for (const SoundVoice* v : FakeSamples::Playing()) waypointVoices += v->sample == WaypointSample;
  EXPECT_EQ(waypointVoices, 1) << "the viewed car took part";
  // Within the cooldown, too soft, too slow, or without the target: no hit.
  hit(a, b, 5.0f);
  // With the cooldowns cleared, the hit that follows can be refused for its softness alone.
  a.Contacts.OpponentHitCooldown[1] = b.Contacts.OpponentHitCooldown[0] = 0.0f;
  hit(a, b, 0.6f);
  c.State.Speed = 0.5f;
  hit(c, b, 5.0f);
  c.State.Speed = 20.0f;
  hit(a, c, 5.0f);
  EXPECT_EQ(a.Contacts.OpponentHits[1], 1);
  EXPECT_EQ(c.Contacts.OpponentHits[1], 0);
  EXPECT_EQ(a.Contacts.OpponentHits[2], 0);
  // The race rules run the cooldown out, then the next hit counts.
  a.Contacts.OpponentHitCooldown[1] = b.Contacts.OpponentHitCooldown[0] = 1.0f;
  const uint8_t running = RaceRunning;
  RaceRunning = 1;
  FrameTime = 0.25f;
  // Four frames of 0.25 s use up the cooldown of 1 s. Each car holds its own timer for the other,
  // so the rules must run for both.
  for (int i = 0; i < 4; ++i) {
    UpdateCarRaceRules(&a);
    UpdateCarRaceRules(&b);
  }
  RaceRunning = running;
  EXPECT_EQ(a.Contacts.OpponentHitCooldown[1], 0.0f);
  // The target is the one driving into the other this time, and the hit counts just the same.
  hit(b, a, 5.0f);
  EXPECT_EQ(a.Contacts.OpponentHits[1], 2);
  // The next race starts counting from none.
  ResetCarRaceRules(&a);
  EXPECT_EQ(a.Contacts.OpponentHits[1], 0);
  WaypointSample = -1;
}

TEST_F(ContactTest, DestroyModeMultipliesTheDamageOfTheAiCarsPlayersHit) {
  testsupport::DeformMesh meshA(kMeshSlot, 5, 1.0f);
  // Each car needs a mesh in a slot of its own, or the two dents would land in the same vertices.
  testsupport::DeformMesh meshB(kMeshSlot + 1, 5, 1.0f);
  AutoStruct& ai = CarArray[0];
  AutoStruct& player = CarArray[1];
  ai.Flags |= CF_Computer;
  ai.Deform.Model = kMeshSlot;
  player.Deform.Model = kMeshSlot + 1;
  for (AutoStruct* car : {&ai, &player}) car->Deform.DeformFactor = car->Deform.AmountFactor = 2.0f;
  for (uint8_t destroy : {0, 1}) {
    RaceInfo.DestroyMode = destroy;
    RaceInfo.DestroyDamageFactor = 5.0f;
    // Cleared on each pass because the field keeps the largest value; the 300 of destroy mode must
    // not be mistaken for a leftover.
    ai.Contacts.LargestDeformation = player.Contacts.LargestDeformation = 0.0f;
    // 3000 x 10 / 1000 = a velocity change of 30 on each side.
    ContactReport r = Report(&ai.Body, &player.Body, 10.0f, {0, 0, -3000});
    OnBodyContact(&r);
    // The velocity change of 30 times the factor of 2 gives 60, with destroy mode on or off. The
    // computer car gets the further factor of 5 when it is on: 60 x 5 = 300.
    EXPECT_FLOAT_EQ(player.Contacts.LargestDeformation, 60.0f);
    EXPECT_FLOAT_EQ(ai.Contacts.LargestDeformation, destroy ? 300.0f : 60.0f);
  }
  for (AutoStruct* car : {&ai, &player}) {
    // SavedCar does not cover the dent history, so the nodes are freed here before the record is
    // overwritten.
    FreeDeformHistory(&car->Deform);
    car->Deform = DeformHistory{};
    car->Deform.Model = -1;
  }
}

}  // namespace
