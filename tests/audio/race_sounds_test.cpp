// The cars' sounds on the manual device, with the demo tree's engine and
// race samples: the engine layers' crossfade by the revs, the intake, the
// opponents' single engine, a car that leaves the scene, the gear clunks,
// the horn and its report to the traffic, the tyre squeal's kind, and the
// split-screen listeners.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/race_sounds.h"
#include "audio_fixture.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "state/car_record.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/views.h"
#include "support/demo_race.h"
#include "support/race_sound_samples.h"

namespace audiotest {
namespace {

class RaceSoundsTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    for (const auto& f : testsupport::DemoRaceSamples()) dir.Write(f.path, f.bytes);
    for (const auto& f : testsupport::DemoEngineSamples()) dir.Write(f.path, f.bytes);
    testsupport::ResetRaceRecords();
    ResetCameraSwitches();
    EngineLink.Paused = 0;
    ViewCount = 1;
    CurrentView = &Views[0];
    Views[0] = ViewRecord{};
    FrameTime = 0.02f;
    StartSound();
    testsupport::LoadRaceSoundSamples();
    saved_ = g_RaceSoundHooks;
  }
  void TearDown() override {
    g_RaceSoundHooks = saved_;
    ClearRaceSoundSamples();
    testsupport::ResetRaceRecords();
    AudioTest::TearDown();
  }

  // A race of `count` demo coupes (engine set 1; car 0 the player's, watched
  // by the single view), loaded and started as race control does.
  void StartRace(int32_t count, bool split = false) {
    CarCount = count;
    PlayerCarIndex = ViewedCarIndex = 0;
    RaceInfo.SplitScreen = split;
    for (int32_t i = 0; i < count; ++i) {
      testsupport::SoundCar(i, 1, maxRpm_, sound0_ * 2.0f);
      AutoStruct& car = CarArray[i];
      car.Models.SirenPhase = 1.0f;
      car.Pos[0] = float(i) * 100.0f;
      LoadCarEngineSounds(&car);
    }
    for (int32_t i = 0; i < count; ++i) StartCarEngineVoices(&CarArray[i]);
  }

  // The pitch factor a voice was given.
  static float PitchOf(int32_t voice) {
    const SoundVoice& v = g_SoundVoices[voice];
    return v.stepRatio * float(OutputRate) / float(v.rate);
  }
  // The voices now playing `sample`.
  static std::vector<int32_t> Playing(int32_t sample) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < kMaxVoices; ++i)
      if (VoicePlays(i, sample)) out.push_back(i);
    return out;
  }
  void Frame() {
    device.Advance(960);
    clock.AdvanceMs(20);
    UpdateRaceSound();
  }

  RaceSoundHooks saved_;
  float maxRpm_ = 7500.0f;
  float sound0_ = 1000.0f;  // the engine sound's reference: 2000 rpm
};

// The engine layers crossfade by the revs: with b = (throttle + 1) / 2 x the
// car's sound level x E x SpielerMotor and the reference speed 2000 rpm, each
// row gives the three rpm layers' volumes as shares of b and their pitches
// (-1: the layer keeps the pitch it had); the exhaust layers get 1.5 times
// the volume of the engine layer of their rpm and its pitch.
TEST_F(RaceSoundsTest, EngineLayersCrossfadeByTheRevs) {
  StartRace(1);
  AutoStruct& car = CarArray[0];
  const CarSounds& s = car.Sounds;
  for (int i = 0; i < kEngineLayers; ++i) ASSERT_GE(s.LayerVoices[i], 0) << i;
  ASSERT_LT(s.SingleVoice, 0);
  car.Throttle = 1.0f;
  const float b = 1.0f * 1.0f * EffectsVolume * SampleVolumes.SpielerMotor;
  struct Row {
    float rpm;
    float share[3];
    float pitch[3];
  } rows[] = {
      {1000, {1, 0, 0}, {0.5f, -1, -1}},    // below the first layer
      {2000, {1, 0, 0}, {1.0f, 0.5f, -1}},  // t = 1, f = 0
      {3000, {0.5f, 0.5f, 0}, {1.5f, 0.75f, -1}},
      {4000, {0, 1, 0}, {-1, 1.0f, 2.0f / 3.0f}},  // only the 4000 layer
      {6000, {0, 0.0001f, 0.9999f}, {-1, 1.5f, 1.0f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rpm);
    float before[3];
    for (int k = 0; k < 3; ++k) before[k] = PitchOf(s.LayerVoices[k]);
    car.Drive.EngineRpm = r.rpm;
    Frame();
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(g_SoundVoices[s.LayerVoices[k]].volume, r.share[k] * b, 1e-4f) << "engine " << k;
      EXPECT_NEAR(g_SoundVoices[s.LayerVoices[k + 3]].volume, r.share[k] * b * SampleVolumes.LastGerApVol,
                  1e-4f)
          << "exhaust " << k;
      const float pitch = r.pitch[k] < 0 ? before[k] : r.pitch[k];
      EXPECT_NEAR(PitchOf(s.LayerVoices[k]), pitch, 1e-4f) << "engine " << k;
      EXPECT_NEAR(PitchOf(s.LayerVoices[k + 3]), pitch, 1e-4f) << "exhaust " << k;
    }
  }
  // Each layer plays its own recording, positioned at the car.
  EXPECT_NE(g_SoundVoices[s.LayerVoices[0]].sample, g_SoundVoices[s.LayerVoices[1]].sample);
  EXPECT_FLOAT_EQ(g_SoundVoices[s.LayerVoices[2]].x, car.Pos[0] * 0.1f);
  EXPECT_EQ(g_SoundVoices[s.LayerVoices[2]].kind, kVoicePositional);
}

// The intake hisses when the throttle is released at high revs: at full
// revs off the throttle its level is ((1 - 0.5) / 0.5)^2 = 1; at half revs
// it is silent.
TEST_F(RaceSoundsTest, IntakeOffThrottleAtFullRevs) {
  StartRace(1);
  AutoStruct& car = CarArray[0];
  CarSounds& s = car.Sounds;
  ASSERT_GE(s.IntakeSample, 0);
  car.Throttle = 0.0f;
  car.Drive.EngineRpm = car.Drive.MaxRpm;
  Frame();
  ASSERT_TRUE(VoicePlays(s.IntakeVoice, s.IntakeSample));
  EXPECT_NEAR(g_SoundVoices[s.IntakeVoice].volume, SampleVolumes.SpielerMotor * EffectsVolume, 1e-5f);
  EXPECT_NEAR(PitchOf(s.IntakeVoice), 1.0f, 1e-5f);
  const int16_t voice = s.IntakeVoice;
  car.Drive.EngineRpm = car.Drive.MaxRpm * 0.5f;
  Frame();
  EXPECT_EQ(s.IntakeVoice, -1);
  EXPECT_FALSE(g_SoundVoices[voice].active);
}

// In a race of three or more cars only the player's car has the layers;
// the opponents play the one engine sound at rpm / 3 / reference rpm and
// the opponents' level.
TEST_F(RaceSoundsTest, OpponentsOfABiggerRaceHaveTheSingleEngine) {
  StartRace(3);
  EXPECT_GE(CarArray[0].Sounds.LayerVoices[5], 0);
  EXPECT_LT(CarArray[0].Sounds.SingleVoice, 0);
  for (int32_t i = 1; i < 3; ++i) {
    const CarSounds& s = CarArray[i].Sounds;
    EXPECT_LT(s.LayerSamples[0], 0) << i;
    EXPECT_LT(s.IntakeSample, 0) << i;
    ASSERT_GE(s.SingleVoice, 0) << i;
  }
  // Both opponents share one sample.
  EXPECT_EQ(CarArray[1].Sounds.SingleSample, CarArray[2].Sounds.SingleSample);
  AutoStruct& car = CarArray[2];
  car.Drive.EngineRpm = 4500;
  car.Throttle = 0.0f;
  Frame();
  EXPECT_NEAR(PitchOf(car.Sounds.SingleVoice), 4500.0f / 3.0f / 2000.0f, 1e-4f);
  EXPECT_NEAR(g_SoundVoices[car.Sounds.SingleVoice].volume, 0.5f * EffectsVolume * SampleVolumes.GegnerMotor,
              1e-5f);
}

// A car that stops being present mutes its engine at once (the voices keep
// running, inaudible) and stops its squeal.
TEST_F(RaceSoundsTest, ACarThatIsNotPresentIsMuted) {
  StartRace(2);
  AutoStruct& car = CarArray[1];
  car.Throttle = 1.0f;
  car.Drive.EngineRpm = 3000;
  for (int w = 0; w < 4; ++w) car.State.WheelSkid[w] = 1.0f;  // ground material 0: asphalt
  for (int i = 0; i < 20; ++i) Frame();
  const CarSounds& s = car.Sounds;
  const int16_t squeal = s.SquealVoices[0];
  ASSERT_TRUE(VoicePlays(squeal, RaceSoundSamples.Squeal[0]));
  EXPECT_NEAR(s.SurfaceLevels[0], 0.3f, 1e-4f);  // 0.75 x frame time a frame, up to 0.75
  EXPECT_GT(g_SoundVoices[s.LayerVoices[0]].volume, 0.0f);

  car.Present = 0;
  Frame();
  for (int i = 0; i < kEngineLayers; ++i) {
    EXPECT_TRUE(g_SoundVoices[s.LayerVoices[i]].active) << i;
    EXPECT_EQ(g_SoundVoices[s.LayerVoices[i]].volume, 0.0f) << i;
  }
  EXPECT_EQ(s.SquealVoices[0], -1);
  EXPECT_FALSE(g_SoundVoices[squeal].active);
  EXPECT_EQ(s.EngineLoadVoice, -1);
}

// The watched car's squeal plays panned; another car's at its place. In a
// replay the squeal keeps the levels the replay restored, at the car's place.
TEST_F(RaceSoundsTest, SquealPannedForTheWatchedCarPlacedForOthersAndInAReplay) {
  StartRace(2);
  for (int32_t i = 0; i < 2; ++i)
    for (int w = 0; w < 4; ++w) CarArray[i].State.WheelSkid[w] = 1.0f;
  for (int i = 0; i < 5; ++i) Frame();
  const int16_t watched = CarArray[0].Sounds.SquealVoices[0], other = CarArray[1].Sounds.SquealVoices[0];
  ASSERT_GE(watched, 0);
  ASSERT_GE(other, 0);
  EXPECT_EQ(g_SoundVoices[watched].kind, kVoicePanned);
  EXPECT_EQ(g_SoundVoices[other].kind, kVoicePositional);
  EXPECT_FLOAT_EQ(g_SoundVoices[other].x, 10.0f);

  ReplayMode = 1;
  CarArray[0].Sounds.SurfaceLevels[0] = 0.5f;
  Frame();
  EXPECT_EQ(CarArray[0].Sounds.SquealVoices[0], watched);
  EXPECT_EQ(g_SoundVoices[watched].kind, kVoicePositional);
  EXPECT_NEAR(g_SoundVoices[watched].volume, 0.5f * SampleVolumes.ReifenQuietschen * EffectsVolume, 1e-5f);
  EXPECT_EQ(CarArray[0].Sounds.RollingVoices[0], -1);  // no rolling noise in a replay
  ReplayMode = 0;
}

// A gear change plays once per change: an upshift its clunk at the car; a
// downshift (shift timer 0.5) first the clutch knock, panned, which moves
// the shift timer by up to 0.2 s either way, then the clunk.
TEST_F(RaceSoundsTest, GearChangesPlayTheirClunks) {
  StartRace(1);
  AutoStruct& car = CarArray[0];
  CarSounds& s = car.Sounds;
  car.Drive.Gear = car.Drive.PrevGear = 2;
  Frame();
  EXPECT_TRUE(Playing(s.GearSamples[kGearSoundUp]).empty());

  car.Drive.Gear = 3;
  car.Drive.ShiftTimer = -1.5f;
  Frame();
  ASSERT_EQ(Playing(s.GearSamples[kGearSoundUp]).size(), 1u);
  const int32_t up = Playing(s.GearSamples[kGearSoundUp])[0];
  EXPECT_EQ(g_SoundVoices[up].kind, kVoicePositional);
  EXPECT_NEAR(g_SoundVoices[up].volume, SampleVolumes.SpielerMotor * EffectsVolume, 1e-6f);
  EXPECT_EQ(car.Drive.PrevGear, 3);
  EXPECT_EQ(s.ShiftSoundCount, 0);
  Frame();
  EXPECT_EQ(Playing(s.GearSamples[kGearSoundUp]).size(), 1u) << "played once";

  car.Drive.Gear = 2;
  car.Drive.ShiftTimer = 0.5f;
  const uint32_t shared = g_RandomState.load();
  Frame();
  EXPECT_EQ(g_RandomState.load(), shared) << "the jitter comes from the sound's own sequence";
  const std::vector<int32_t> knock = Playing(RaceSoundSamples.GearKnock);
  ASSERT_EQ(knock.size(), 1u);
  EXPECT_EQ(g_SoundVoices[knock[0]].kind, kVoicePanned);
  EXPECT_NEAR(car.Drive.ShiftTimer, 0.5f, 0.2f + 1e-6f);
  EXPECT_TRUE(Playing(s.GearSamples[kGearSoundDown]).empty());
  car.Drive.ShiftTimer = 0.3f;  // the drivetrain counts it down
  Frame();
  EXPECT_EQ(Playing(s.GearSamples[kGearSoundDown]).size(), 1u);
  EXPECT_EQ(s.GearDirection, kGearSoundDown);
}

// The horn sounds while its timer runs; a computer car blocked for long
// sounds it now and then; the player's horn is reported to the traffic at
// each change, and only outside split screen.
TEST_F(RaceSoundsTest, HornTimerAndItsReportToTheTraffic) {
  static std::vector<bool> reports;
  reports.clear();
  g_RaceSoundHooks.setPlayerHorn = [](bool on) { reports.push_back(on); };
  StartRace(2);
  AutoStruct& player = CarArray[0];
  ASSERT_GE(player.Sounds.HornSample, 0);
  player.Controls.HornValue = 1.0f;  // the horn key, held
  Frame();
  EXPECT_TRUE(VoicePlays(player.Sounds.HornVoice, player.Sounds.HornSample));
  EXPECT_NEAR(player.Controls.HornValue, 1.0f - FrameTime, 1e-6f);
  player.Controls.HornValue = 0.0f;  // released
  Frame();
  EXPECT_EQ(player.Sounds.HornVoice, -1);
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));

  // Blocked for 5.6 s: the phase 0.56 is in the second half, so the horn
  // gets 0.3 to 1.3 s and goes quiet when they are over.
  AutoStruct& ai = CarArray[1];
  ai.Ai.BlockedTimer = 5.6f;
  const uint32_t shared = g_RandomState.load();
  Frame();
  EXPECT_EQ(g_RandomState.load(), shared) << "the simulation's random sequence is not the sound's";
  EXPECT_GE(ai.Controls.HornValue, 0.3f - FrameTime - 1e-6f);
  EXPECT_LE(ai.Controls.HornValue, 1.3f);
  EXPECT_TRUE(VoicePlays(ai.Sounds.HornVoice, ai.Sounds.HornSample));
  ai.Ai.BlockedTimer = 0.0f;
  for (int i = 0; i < 70; ++i) Frame();
  EXPECT_EQ(ai.Sounds.HornVoice, -1);
  EXPECT_EQ(reports.size(), 2u) << "an opponent's horn is not reported";
}

// Split screen: a car's engine is panned to its side of the speakers, its
// positional voices are heard from its own view, and there is one listener
// per view; a race of more cars than views sets no listener for views that
// do not exist.
TEST_F(RaceSoundsTest, SplitScreenListenersFollowTheViews) {
  ViewCount = 2;
  for (int n = 1; n <= 4; ++n) Views[n] = ViewRecord{};
  Views[1].CamPos[0] = 100.0f;
  Views[2].CamPos[0] = 200.0f;
  Views[3].CamPos[0] = 300.0f;
  StartRace(2, true);
  const CarSounds& second = CarArray[1].Sounds;
  ASSERT_GE(second.LayerVoices[0], 0);
  EXPECT_EQ(g_SoundVoices[second.LayerVoices[0]].kind, kVoicePanned);
  EXPECT_FLOAT_EQ(g_SoundVoices[second.LayerVoices[0]].panX, 0.66f);  // view 2: the right
  ASSERT_GE(second.WindVoice, 0);
  EXPECT_EQ(g_SoundVoices[second.WindVoice].listener, 2);
  // Six cars in the race, still two views.
  CarCount = 6;
  for (int32_t i = 2; i < 6; ++i) {
    CarArray[i].SlotIndex = i;
    CarArray[i].Present = 1;
    SetCarSoundSlotsNone(CarArray[i].Sounds);
  }
  Frame();
  EXPECT_FLOAT_EQ(g_SoundListeners[1].position[0], 10.0f);
  EXPECT_FLOAT_EQ(g_SoundListeners[2].position[0], 20.0f);
  EXPECT_FLOAT_EQ(g_SoundListeners[3].position[0], 0.0f) << "view 3 is not in use";
}

// A car whose parameters give no maximum rpm nor engine sound pitch says so
// in the log and stays finite: no intake or load sound, the engine played
// as if the 2000 rpm layer were its reference.
TEST_F(RaceSoundsTest, ZeroMaximumRpmAndPitchAreLoggedAndHarmless) {
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  maxRpm_ = sound0_ = 0.0f;
  StartRace(1);
  AutoStruct& car = CarArray[0];
  DebugLogSetCapture(nullptr);
  EXPECT_NE(log.find("Car 0: maximum rpm 0; its intake and load sounds stay silent"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Car 0: engine sound pitch 0; its engine plays as if at 2000 rpm"), std::string::npos)
      << log;
  car.Drive.EngineRpm = 3000;
  car.Throttle = 0.0f;
  car.Drive.EffThrottle = 1.0f;
  Frame();
  EXPECT_EQ(car.Sounds.IntakeVoice, -1);
  for (const SoundVoice& v : g_SoundVoices) {
    if (!v.active) continue;
    EXPECT_TRUE(std::isfinite(v.volume));
    EXPECT_TRUE(std::isfinite(v.stepRatio));
  }
  EXPECT_EQ(g_SoundVoices[car.Sounds.EngineLoadVoice].volume, 0.0f);
  EXPECT_NEAR(PitchOf(car.Sounds.LayerVoices[0]), 1.5f, 1e-5f);
}

// The one-shots at a car: nitro (louder for the watched car), the rev
// limiter and a start-light beep; each needs two free voices.
TEST_F(RaceSoundsTest, OneShotsAtTheCar) {
  StartRace(2);
  AutoStruct& other = CarArray[1];
  const float E = EffectsVolume;
  struct Case {
    const char* name;
    void (*play)(AutoStruct*);
    int32_t sample;
    float volume, refDistance;
  } cases[] = {
      {"nitro, watched", [](AutoStruct*) { PlayNitroSound(&CarArray[0]); }, RaceSoundSamples.Nitro,
       E * SampleVolumes.SpielerMotor * 0.3f, 8.0f},
      {"nitro, opponent", [](AutoStruct* c) { PlayNitroSound(c); }, RaceSoundSamples.Nitro,
       E * SampleVolumes.GegnerMotor * 0.3f, 8.0f},
      {"rev limiter", [](AutoStruct* c) { PlayRevLimiterSound(c); }, other.Sounds.RevLimiterSample, E * 0.5f,
       30.0f},
      {"start light", [](AutoStruct* c) { PlayStartLightSound(2, c); }, RaceSoundSamples.StartLight[2],
       E * 0.6f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.sample, 0);
    const std::vector<int32_t> before = Playing(c.sample);
    c.play(&other);
    std::vector<int32_t> now = Playing(c.sample);
    ASSERT_EQ(now.size(), before.size() + 1);
    const SoundVoice& v = g_SoundVoices[now.back()];
    EXPECT_EQ(v.kind, kVoicePositional);
    EXPECT_FALSE(v.loop);
    EXPECT_NEAR(v.volume, c.volume, 1e-6f);
    EXPECT_FLOAT_EQ(v.refDistance, 2.5f * c.refDistance);
  }
  // With one voice free, none plays.
  std::vector<int32_t> filler;
  while (FreeVoiceCount() > 1) filler.push_back(PlaySample(RaceSoundSamples.Wind, kPlayLoop, kVoicePanned));
  PlayNitroSound(&other);
  PlayStartLightSound(0, &other);
  EXPECT_EQ(FreeVoiceCount(), 1);
}

// The listener is the current view's camera in the mixer's units; the
// watched car's script flag HallEffect switches the tunnel echo on.
TEST_F(RaceSoundsTest, ListenerAndTunnelEchoFollowTheWatchedView) {
  StartRace(2);
  Views[0].CamPos[0] = 120.0f;
  Views[0].CamPos[2] = -40.0f;
  Views[0].CamRot[0] = -1.0f;
  Frame();
  EXPECT_FLOAT_EQ(g_SoundListeners[0].position[0], 12.0f);
  EXPECT_FLOAT_EQ(g_SoundListeners[0].position[2], -4.0f);
  EXPECT_FLOAT_EQ(g_SoundListeners[0].orientation[0], -1.0f);
  EXPECT_FALSE(TunnelEcho);
  CarArray[1].Script.HallEffect = 1;
  Frame();
  EXPECT_FALSE(TunnelEcho) << "not the watched car";
  CarArray[0].Script.HallEffect = 1;
  Frame();
  EXPECT_TRUE(TunnelEcho);
}

// The unload stops every voice of the car and releases its samples: the
// sample table is as before the car loaded.
TEST_F(RaceSoundsTest, StopCarSoundsReleasesTheSet) {
  const int32_t before = g_SoundSampleCount;
  int inUse = 0;
  for (int32_t i = 0; i < g_SoundSampleCount; ++i) inUse += g_SoundSamples[i].inUse;
  StartRace(1);
  Frame();
  AutoStruct& car = CarArray[0];
  StopCarSounds(&car);
  int after = 0;
  for (int32_t i = 0; i < g_SoundSampleCount; ++i) after += g_SoundSamples[i].inUse;
  EXPECT_EQ(after, inUse);
  EXPECT_GT(g_SoundSampleCount, before);
  int active = 0;
  for (const SoundVoice& v : g_SoundVoices) active += v.active;
  EXPECT_EQ(active, 0);
  EXPECT_EQ(car.Sounds.LayerSamples[0], -1);
  EXPECT_EQ(car.Sounds.WindVoice, -1);
}

}  // namespace
}  // namespace audiotest
