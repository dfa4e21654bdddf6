// The wear's texts, sounds and hand-over of the wreck, the repair of
// everything the damage changed and the sparks of heavy debris, on cars
// built in memory.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../audio/audio_fixture.h"
#include "cars/breakable_parts.h"
#include "cars/car_damage.h"
#include "cars/damage_tunables.h"
#include "cars/trailers.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "support/deform_mesh.h"
#include "world/effects/sparks.h"

namespace {

// DeformMesh builds its model under this slot, and the cars and part blocks below name the same
// number to be tied to that mesh.
constexpr int32_t kSlot = 4001;

struct Said {
  int32_t car;
  std::string text;
};
// The hook lambdas capture nothing, so they reach the list through this function. It outlives a
// single test, which is why SetUp clears it.
std::vector<Said>& Tickers() {
  static std::vector<Said> said;
  return said;
}
std::vector<Said>& Events() {
  static std::vector<Said> said;
  return said;
}

// The hooks of a running game, with texts that name their number.
class WearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_DamageHooks;
    switches_ = GameSwitches;
    GameSwitches.DamageOn = 1;
    FrameTime = 0.02f;
    RaceClock = 0.0f;
    DamageTunables = DamageTunablesRecord{};
    Tickers().clear();
    Events().clear();
    // Starting from a fresh record keeps hooks that were installed before the test from taking
    // part; just the three set below are replaced.
    g_DamageHooks = DamageHooks{};
    // Numbers outside this list give null. The gear text carries %s and %n besides %d, so a ticker
    // line shows whether anything but the number was expanded.
    g_DamageHooks.text = [](int32_t n) -> const char* {
      switch (n) {
        case 536:
          return "Tyre536";
        case 537:
          return "Wreck537";
        case 538:
          return "Out538";
        case 592:
          return "Opponent592";
        case 1173:
          return "Gear %d broken %s%n";
        default:
          return nullptr;
      }
    };
    g_DamageHooks.tickerText = [](AutoStruct* car, const char* text) {
      Tickers().push_back({car->SlotIndex, text});
    };
    g_DamageHooks.postEventText = [](AutoStruct* car, const char* text) {
      Events().push_back({car->SlotIndex, text});
    };
  }
  void TearDown() override {
    g_DamageHooks = saved_;
    GameSwitches = switches_;
    // The wreck cases change RaceType. Resetting it here also covers a test that stops early on a
    // failed ASSERT.
    RaceType = 0;
  }
  // The car gets BodyModel -1, so it has no mesh of its own; a test that needs one puts a slot in,
  // as the repair test does.
  static std::unique_ptr<AutoStruct> Car(int32_t slot, bool computer) {
    auto car = std::make_unique<AutoStruct>();
    car->SlotIndex = slot;
    car->Models.BodyModel = -1;
    car->Wear.WreckTimer = -1.0f;
    if (computer) car->Flags |= CF_Computer;
    return car;
  }

  DamageHooks saved_;
  GameSwitchesRecord switches_;
};

TEST_F(WearTest, NumberGoesIntoTheTextWhichIsNeverAFormat) {
  struct Case {
    const char* text;
    size_t size;
    const char* want;
  };
  // Only the first %d is replaced, and everything else, even %% and a second %d, is copied as it
  // stands. The size counts the terminator: 8 keeps the seven characters "0123456", and "ab 3"
  // exactly fills 5 although the unfilled text is longer than that.
  const Case cases[] = {
      {"Gang %d kaputt", 64, "Gang 3 kaputt"}, {"%s%n %d %d%%", 64, "%s%n 3 %d%%"},
      {"no number", 64, "no number"},          {"", 64, ""},
      {"0123456789 %d", 8, "0123456"},         {"ab %d", 5, "ab 3"},
  };
  for (const Case& c : cases) {
    char out[64];
    // With the buffer full of 'z', the string can end only where FillTextNumber writes its
    // terminator.
    std::memset(out, 'z', sizeof out);
    FillTextNumber(out, c.size, c.text, 3);
    EXPECT_STREQ(out, c.want) << c.text;
  }
  char out[8];
  // A null text has to give an empty string, since the text hook returns null for a number it
  // doesn't know.
  FillTextNumber(out, sizeof out, nullptr, 3);
  EXPECT_STREQ(out, "");
}

TEST_F(WearTest, TickerAndEventTextsComeFromTheDataSet) {
  auto player = Car(0, false);
  auto opponent = Car(1, true);
  // A broken gear.
  player->Drive.GearCount = 3;
  player->Drive.Gear = 1;
  player->Wear.Components[kWearGearbox].Value = player->Wear.Components[kWearGearbox].Previous = 100.0f;
  UpdateCarWear(player.get());
  ASSERT_EQ(Tickers().size(), 1u);
  // Either gear number is accepted, as the test does not fix which gear breaks. The %s%n at the
  // end must arrive unexpanded.
  EXPECT_TRUE(std::regex_match(Tickers()[0].text, std::regex("Gear [23] broken %s%n"))) << Tickers()[0].text;
  // A burst tyre: the player's ticker only.
  Tickers().clear();
  OnTyreBlown(0, player.get());
  OnTyreBlown(0, opponent.get());
  ASSERT_EQ(Tickers().size(), 1u);
  EXPECT_EQ(Tickers()[0].text, "Tyre536");
  // The opponent's tyre is marked as blown even though its burst put nothing on the ticker.
  EXPECT_EQ(opponent->Wear.TyreBlown[0], 1);
  // A wreck: the player reads it on the ticker; an opponent's wreck in the
  // destroy race is an event on the player's view while the player races.
  const int32_t savedCount = CarCount, savedPlayer = PlayerCarIndex;
  // With a count of 1 and player index 0, CarArray[0] stands for the player. The wrecked car is a
  // separate record with slot 1 outside the array.
  CarCount = 1;
  PlayerCarIndex = 0;
  struct Case {
    int32_t raceType;
    bool computer, playerFinished;
    const char* ticker;
    const char* event;
  };
  // The player's line joins texts 537 and 538 with a dash. In race type 13 an opponent's wreck is
  // announced only while the player has not finished, and in type 1 it is not announced at all.
  const Case cases[] = {
      {1, false, false, "Wreck537 - Out538", nullptr},
      {13, true, false, nullptr, "Opponent592"},
      {13, true, true, nullptr, nullptr},
      {1, true, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Tickers().clear();
    Events().clear();
    RaceType = c.raceType;
    // The whole flag word is written for each case, so a finished player from one row does not
    // carry over into the next.
    CarArray[0].Flags = c.playerFinished ? uint32_t(CF_Finished) : 0u;
    auto car = Car(1, c.computer);
    WreckCar(car.get());
    EXPECT_EQ(car->Race.WreckKind, 3);
    EXPECT_EQ(car->Wrecked, 0) << "the race rules mark the wreck";
    // This has to be an ASSERT because the text check below indexes the first entry.
    ASSERT_EQ(Tickers().size(), c.ticker ? 1u : 0u) << c.raceType;
    if (c.ticker) {
      EXPECT_EQ(Tickers()[0].text, c.ticker);
    }
    ASSERT_EQ(Events().size(), c.event ? 1u : 0u) << c.raceType;
    if (c.event) {
      // The wrecked car has slot 1, so a 0 here shows that the hook was handed the player's car
      // instead.
      EXPECT_EQ(Events()[0].car, 0);
      EXPECT_EQ(Events()[0].text, c.event);
    }
  }
  CarArray[0].Flags = 0;
  CarCount = savedCount;
  PlayerCarIndex = savedPlayer;
}

TEST_F(WearTest, RepairPutsBackWhatTheDamageChanged) {
  testsupport::DeformMesh mesh(kSlot, 3, 1.0f);
  // Radius and value are set to distinctive numbers so that the checks can tell they were taken
  // from the model: 33 must come back as ModelRadius and 500 as CarValueLeft.
  mesh.model->Radius = 33.0f;
  mesh.model->ObjValue = 500;
  auto owner = Car(3, false);
  AutoStruct& car = *owner;
  car.Models.BodyModel = car.Deform.Model = kSlot;
  car.Models.HasSirenLamps = 1;
  car.Race.NitroAmount = 0.0f;
  RaceInfo.NitroAmount = 0.75f;
  // From here on, each field gets a value that differs from its repaired state, so a field the
  // repair skipped would fail its check.
  car.Effects.ExplosionStep = 4;
  car.Effects.ExplosionTimer = 1.0f;
  car.Effects.FireTimer = 2.0f;
  car.Drive.GearBlocked[2] = 1;
  car.Wear.BrokenGears = 1;
  car.Wear.TyreBlown[1] = 1;
  car.Wear.WheelDetached[0] = 1;
  car.Wheels[0].lost = 1;
  car.Flags |= CF_Out;
  car.Race.WreckKind = 3;
  car.Wrecked = 1;
  car.Handling.ModelRadius = 0.0f;
  Haenger& trailer = TrailerArray[5];
  trailer.Free = 0;
  trailer.Type = -1;
  trailer.Wheels[1].lost = 1;
  // This index is the link from the car to the trailer entry, and the repair has to follow it to
  // reach the trailer's wheels.
  car.Identity.TrailerIndex = 5;

  RepairCar(&car);
  EXPECT_FLOAT_EQ(car.Race.NitroAmount, 0.75f);
  // The siren phase is shifted by the car's slot: slot 3 gives 1 - 0.0711 = 0.9289, so cars in
  // different slots do not blink in step.
  EXPECT_FLOAT_EQ(car.Models.SirenPhase, 1.0f - 0.0237f * 3.0f);
  EXPECT_EQ(car.Effects.ExplosionStep, 0);
  EXPECT_EQ(car.Effects.ExplosionTimer, 0.0f);
  EXPECT_EQ(car.Effects.FireTimer, 0.0f);
  EXPECT_EQ(car.Drive.GearBlocked[2], 0);
  EXPECT_EQ(car.Wear.BrokenGears, 0);
  EXPECT_EQ(car.Wear.TyreBlown[1], 0);
  EXPECT_EQ(car.Wear.WheelDetached[0], 0);
  EXPECT_EQ(car.Wheels[0].lost, 0);
  EXPECT_EQ(car.Flags & CF_Out, 0u);
  EXPECT_EQ(car.Race.WreckKind, 0);
  EXPECT_EQ(car.Wrecked, 0);
  EXPECT_EQ(car.Wear.CarValueLeft, 500);
  EXPECT_FLOAT_EQ(car.Handling.ModelRadius, 33.0f) << "the handling is derived again";
  EXPECT_EQ(trailer.Wheels[1].lost, 0) << "the towed trailer's wheels are back";
  // Without siren lamps the phase is 0.
  car.Models.HasSirenLamps = 0;
  RepairCar(&car);
  EXPECT_EQ(car.Models.SirenPhase, 0.0f);
  // The trailer table and RaceInfo are shared by all tests, so the entry is released and the nitro
  // amount goes back to 0.
  trailer.Free = 1;
  RaceInfo.NitroAmount = 0.0f;
}

// A door of the given box breaks off: heavy debris leaves a spark record.
TEST_F(WearTest, HeavyDebrisLeavesASparkRecord) {
  struct Case {
    float extent;  // world units along each axis
    bool spark;
  };
  // The two extents lie on either side of the size at which debris counts as heavy; the exact
  // limit is not tested.
  for (const Case& c : {Case{30.0f, true}, Case{2.0f, false}}) {
    testsupport::DeformMesh mesh(kSlot, 3, 1.0f);
    MoxModel& m = *mesh.model;
    mesh.AddPart(1, 0, c.extent);  // a hinged part
    RigidBody body;
    body.rotation = IdentityMat3();
    PartStateBlock b{};
    b.Model = kSlot;
    b.Body = &body;
    InitBreakableParts(&m, &b);
    // The spark lists are global, so they are emptied before the updates to make FrameCount count
    // this part alone, and again after the checks.
    ResetSparks();
    UpdateBreakableParts(&b, 0.02f, 105.0f, kNoWaterLevel);
    UpdateBreakableParts(&b, 0.02f, 105.0f, kNoWaterLevel);
    EXPECT_EQ(b.PartStates[1].State, -1) << c.extent;
    EXPECT_EQ(SparkLists.FrameCount, c.spark ? 1 : 0) << c.extent;
    if (c.spark) {
      EXPECT_EQ(SparkLists.Frame[0].Value, 0.5f);
    }
    ResetSparks();
  }
}

// Force 100 breaks off every part that moves or stands fixed, at once,
// unless its group never comes off; kinds 0 and 4 stay.
TEST_F(WearTest, ForceBreaksOffEveryPartKindButTheKeptOnes) {
  struct Case {
    int16_t kind;
    uint32_t flags;
    int32_t state;
  };
  // State -1 means off, 1 loose but still attached, and 0 untouched. Flag 2 marks a group that
  // never comes off: with it, kinds 1 and 3 reach 1 and stop there.
  const Case cases[] = {{1, 0, -1}, {2, 0, -1}, {3, 0, -1}, {5, 0, -1}, {6, 0, -1},
                        {0, 0, 0},  {4, 0, 0},  {1, 2, 1},  {3, 2, 1}};
  for (const Case& c : cases) {
    // The updates can change the model itself, as the kind 4 check below shows, so each case needs
    // a newly built mesh.
    testsupport::DeformMesh mesh(kSlot, 3, 1.0f);
    mesh.AddPart(c.kind, c.flags, 1.0f);
    RigidBody body;
    body.rotation = IdentityMat3();
    PartStateBlock b{};
    b.Model = kSlot;
    b.Body = &body;
    InitBreakableParts(mesh.model, &b);
    UpdateBreakableParts(&b, 0.02f, 100.0f, kNoWaterLevel);
    UpdateBreakableParts(&b, 0.02f, 100.0f, kNoWaterLevel);
    EXPECT_EQ(b.PartStates[1].State, c.state) << c.kind << " " << c.flags;
    // The detach word turns to -1 only for a part that has gone; a loose part held by its group
    // keeps 0.
    EXPECT_EQ(b.DetachWords[1], c.state < 0 ? -1 : 0) << c.kind;
    if (c.kind == 4) {
      EXPECT_EQ(ControlKind(mesh.model->Nodes[1]), 0) << "kind 4 holds for one update";
    }
  }
  ResetSparks();
}

// A loose hinge at its limit bounces back with 80 % of its angular speed.
TEST_F(WearTest, HingeBouncesOffItsLimit) {
  testsupport::DeformMesh mesh(kSlot, 3, 1.0f);
  mesh.AddPart(1, 0, 1.0f);
  mesh.model->Nodes[1].Swing[0] = -0.1f;
  mesh.model->Nodes[1].Swing[1] = 0.1f;
  PartStateBlock b{};
  b.Model = kSlot;
  InitBreakableParts(mesh.model, &b);
  b.PartStates[1].Loosening = 1.0f;  // loose, not yet off
  UpdateBreakableParts(&b, 0.02f, 0.0f, kNoWaterLevel);
  // The speed is set after the first update, so exactly one step acts on it. The force of 0 in
  // both updates adds no damage that could tear the hinge off.
  b.PartStates[1].AngularVelocity[0] = 50.0f;
  UpdateBreakableParts(&b, 0.02f, 0.0f, kNoWaterLevel);
  // Damped to 48 (no spring at angle 0, the body at rest), then stopped at
  // the limit and turned round.
  EXPECT_EQ(b.PartStates[1].State, 1);
  // At a speed of 48 the step of 0.02 would swing the hinge by 0.96, far beyond its limit of 0.1.
  // The angle is therefore held at 0.1 and the speed becomes -38.4.
  EXPECT_FLOAT_EQ(b.PartStates[1].Angle[0], 0.1f);
  EXPECT_FLOAT_EQ(b.PartStates[1].AngularVelocity[0], -0.8f * 48.0f);
  // The clamped angle must also reach the node state, not just the part state.
  EXPECT_FLOAT_EQ(b.NodeStates[1].Angles[0], 0.1f);
}

// The tyre burst and the blown engine sound at the car when two voices are
// free, in split screen on the listener of the car's player.
class WearSoundTest : public audiotest::AudioTest {
 protected:
  // The base fixture is set up first and torn down last, so the globals saved here are put back
  // while it is still in place.
  void SetUp() override {
    AudioTest::SetUp();
    saved_ = CollisionSamples;
    split_ = RaceInfo.SplitScreen;
  }
  void TearDown() override {
    CollisionSamples = saved_;
    RaceInfo.SplitScreen = split_;
    AudioTest::TearDown();
  }
  CollisionSamplesRecord saved_;
  uint8_t split_ = 0;
};

TEST_F(WearSoundTest, BurstAndBlownEngineSoundAtTheCar) {
  StartSound();
  CollisionSamples.TyreBurst = LoadMono("rd_platz.wav", {1, 2, 3, 4}, 22050, 0);
  CollisionSamples.EngineBlown = LoadMono("fg_motor.wav", {5, 6, 7, 8}, 22050, 0);
  // The filler is a looping sample, so the voices it takes stay busy while the car's sounds are
  // requested.
  const int32_t filler = LoadMono("loop.wav", {1, 1}, 22050, 1);
  struct Case {
    bool split;
    int busy;    // voices taken before
    int sounds;  // the burst, then the engine, while two voices are free
    int listener;
  };
  // Each sound needs two free voices at the moment it starts. With three free, the burst takes one
  // and leaves two, so the engine sounds as well; with two free, only the burst does; with one
  // free, neither does. In split screen the car in slot 2 is heard on listener 3, otherwise on
  // listener 0.
  const Case cases[] = {{false, 0, 2, 0},
                        {true, 0, 2, 3},
                        {false, kMaxVoices - 3, 2, 0},
                        {false, kMaxVoices - 2, 1, 0},
                        {false, kMaxVoices - 1, 0, 0}};
  for (const Case& c : cases) {
    // Voices left from the previous case would upset the count of free ones, so the table is
    // cleared first.
    std::memset(g_SoundVoices, 0, sizeof g_SoundVoices);
    for (int i = 0; i < c.busy; ++i) ASSERT_GE(PlaySample(filler, kPlayLoop, 0), 0);
    RaceInfo.SplitScreen = c.split;
    auto car = std::make_unique<AutoStruct>();
    car->SlotIndex = 2;
    car->Wear.WreckTimer = -1.0f;
    car->Models.BodyModel = -1;
    car->Pos[0] = 100.0f;
    car->Pos[2] = -50.0f;
    // A computer car's burst writes nothing to the ticker, which leaves the sound as the thing
    // under test.
    car->Flags |= CF_Computer;
    OnTyreBlown(1, car.get());
    WreckCar(car.get());
    std::vector<int32_t> played;
    for (const SoundVoice& v : g_SoundVoices) {
      if (!v.active || v.sample == filler) continue;
      played.push_back(v.sample);
      EXPECT_EQ(v.x, 100.0f);
      EXPECT_EQ(v.z, -50.0f);
      EXPECT_EQ(v.listener, c.listener);
    }
    std::vector<int32_t> want = {CollisionSamples.TyreBurst, CollisionSamples.EngineBlown};
    // Cutting the list from the end keeps the burst when one sound is expected and leaves nothing
    // when none is. The comparison also checks that the burst holds the earlier voice.
    want.resize(size_t(c.sounds));
    EXPECT_EQ(played, want) << c.busy;
  }
}

}  // namespace
