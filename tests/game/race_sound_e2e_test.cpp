// The demo race's sound through the real load and engine frames, on the
// manual sound device: the player's coupe, driven by the scripted drive from
// the start, plays its engine layers by its revs (the loudest layer is the
// one recorded nearest the revs, at their pitch), the scenario's generator
// by the start straight hums, the bird in the trees calls now and then, the
// replay records the tyre squeal the launch plays, and the mix of the last
// second is neither silent nor clipped beyond the 16 bits it is clamped to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "audio/mixer.h"
#include "audio/race_sounds.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "game/demo_drive.h"
#include "platform/sound.h"
#include "race/engine_frame.h"
#include "race/replay_ring.h"
#include "race_load_fixture.h"
#include "state/engine_link.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "traffic/traffic_main.h"

namespace {

class RaceSoundTest : public race_load_fixture::DemoDrivingTest {
 protected:
  void SetUp() override {
    DemoDrivingTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    platform::sound::UseManualSoundDevice(&device_);
    device_.SetPeriodFrames(1024);
    OutputRate = 48000;
    QuadroOut = false;
    SoundEnable = true;
    ASSERT_TRUE(InitSound());
  }
  void TearDown() override {
    DemoDriveSeconds = 0.0f;
    DemoDrivingTest::TearDown();  // unloads the race: every sample freed
    ShutdownSound();
    platform::sound::UseManualSoundDevice(nullptr);
  }

  // One engine frame of 40 ms (the scripted drive's fixed step): the device
  // plays as much, the clock moves on.
  void Frame() {
    device_.Advance(1920);
    clock_.AdvanceMs(40);
    for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
    EngineFrame();
  }

  platform::sound::ManualSoundDevice device_;
};

TEST_F(RaceSoundTest, TheEngineLayersFollowTheRevsAndTheMixIsSound) {
  DemoDriveSeconds = 8.0f;
  ArmLaunchRaceStart();
  // Loaded as the game does: the engine frame notices the end of the load
  // and starts the sound buffer.
  SetRace({1, 2});
  RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = 2;  // the circuit, as "--race --drive" runs it
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  const AutoStruct& car = CarArray[0];
  const CarSounds& s = car.Sounds;
  for (int i = 0; i < kEngineLayers; ++i) ASSERT_GE(s.LayerVoices[i], 0) << "layer " << i << "\n" << log_;
  ASSERT_GE(s.WindVoice, 0);
  ASSERT_GE(CarArray[1].Sounds.LayerVoices[0], 0) << "a race of two: the opponent has the layers too";
  ASSERT_EQ(AmbientSoundPointCount, 2);
  ASSERT_GE(AmbientSoundPoints[1].sampleSlot, 0) << "Sounds\\Vogel.wav";

  // The countdown, then eight seconds of the scripted drive. The drive
  // keeps to the road's right-hand edge and runs into the circuit's crates
  // some four seconds in: the rewind it asks for then plays the last three
  // seconds again before the race (and the drive's clock) goes on, and the
  // frames it shows are the recording's, not the live car's.
  int checked = 0, layerSeen[3] = {}, squealRecorded = 0, birdCalls = 0, replayed = 0;
  float birdTimer = 0.0f;
  float topRpm = 0.0f;
  bool humming = false, handBack = false;
  bool upShiftHeard = false;
  for (int frame = 0; frame < 480 && !DemoDrive.Reported; ++frame) {
    Frame();
    // The change up out of first gear is heard (the change into first
    // off the grid plays the same sample).
    for (int32_t v = 0; v < kMaxVoices && !upShiftHeard && car.Drive.Gear >= 2; ++v)
      upShiftHeard = VoicePlays(v, s.GearSamples[kGearSoundUp]);
    humming = humming || VoicePlays(AmbientSoundPoints[0].voiceSlot, AmbientSoundPoints[0].sampleSlot);
    // The bird in the trees calls again 3 to 8 s after each call.
    const AmbientSoundPoint& bird = AmbientSoundPoints[1];
    if (bird.repeatTimer > birdTimer + 1.0f) {
      EXPECT_GE(bird.repeatTimer, 3.0f - 1e-4f);
      EXPECT_LE(bird.repeatTimer, 8.0f + 1e-4f);
      bool calls = false;
      for (int32_t v = 0; v < kMaxVoices; ++v) calls = calls || VoicePlays(v, bird.sampleSlot);
      EXPECT_TRUE(calls) << "frame " << frame;
      ++birdCalls;
    }
    birdTimer = bird.repeatTimer;
    // The frame the rewind hands back on still has the newest snapshot from
    // before it; the recording writes the live car's from the next on.
    if (ReplayMode || handBack) {
      handBack = ReplayMode != 0;
      replayed += ReplayMode != 0;
      continue;
    }
    // The replay records the squeal levels the sound played this frame,
    // ten bits each, asphalt in the top field.
    if (ReplayRecording && ReplaySnapshots.Newer) {
      uint32_t want = 0;
      for (int i = 0; i < kSoundSurfaces; ++i)
        want |= uint32_t(s.SurfaceLevels[i] * 1023.0f) << (10 * (kSoundSurfaces - 1 - i));
      EXPECT_EQ(ReplaySnapshots.Newer->Cars[0].SoundLevels, want) << "frame " << frame;
      squealRecorded += want != 0;
    }
    const float rpm = car.Drive.EngineRpm;
    topRpm = std::max(topRpm, rpm);
    // Away from the crossfades' middles, the loudest layer is the one
    // recorded nearest the revs, and it plays at their pitch.
    if (std::fabs(rpm - 3000.0f) < 150.0f || std::fabs(rpm - 5000.0f) < 150.0f) continue;
    int loudest = 0;
    for (int k = 1; k < 3; ++k)
      if (g_SoundVoices[s.LayerVoices[k]].volume > g_SoundVoices[s.LayerVoices[loudest]].volume) loudest = k;
    const int nearest = rpm < 3000.0f ? 0 : (rpm < 5000.0f ? 1 : 2);
    EXPECT_EQ(loudest, nearest) << "at " << rpm << " rpm";
    const SoundVoice& v = g_SoundVoices[s.LayerVoices[loudest]];
    const float pitch = v.stepRatio * float(OutputRate) / float(v.rate);
    EXPECT_NEAR(pitch, rpm / (2000.0f * float(loudest + 1)), 0.01f) << "at " << rpm << " rpm";
    ++layerSeen[loudest];
    ++checked;
  }
  ASSERT_TRUE(DemoDrive.Reported) << "the scripted drive did not run its eight seconds: race state "
                                  << RaceState << ", drove " << DemoDrive.Time << " s, frame time "
                                  << FrameTime << ", paused " << int(EngineLink.Paused) << ", top " << topRpm
                                  << " rpm";
  std::printf(
      "[          ] %d frames checked, top %.0f rpm; frames by loudest layer: %d %d %d; %d frames of squeal "
      "recorded; %d frames of the rewind\n",
      checked, double(topRpm), layerSeen[0], layerSeen[1], layerSeen[2], squealRecorded, replayed);
  EXPECT_GT(replayed, 0) << "the hit on the crates should have played the rewind";
  // The gears: the coupe changes up through its gears as a driver would
  // (out of first at some 55 km/h), and the change is heard.
  EXPECT_GE(DemoDrive.GearChanges, 3);
  EXPECT_GE(DemoDrive.TopGear, 3);
  EXPECT_TRUE(upShiftHeard);
  EXPECT_GT(topRpm, 5200.0f);
  EXPECT_GT(layerSeen[0], 0);
  EXPECT_GT(layerSeen[1], 0);
  EXPECT_GT(layerSeen[2], 0);
  EXPECT_TRUE(humming) << "the generator by the start straight";
  EXPECT_GE(birdCalls, 2) << "the bird beyond the second straight";
  EXPECT_GT(squealRecorded, 0) << "the launch's wheelspin squeals into the replay";

  // The last second of output: sound, and clipped (at the 16-bit limits) in
  // under one sample in a thousand.
  const std::vector<int16_t>& out = device_.Output();
  ASSERT_GE(out.size(), size_t(2 * 48000));
  double sum = 0;
  size_t clipped = 0;
  for (size_t i = out.size() - 2 * 48000; i < out.size(); ++i) {
    sum += double(out[i]) * out[i];
    clipped += out[i] == 32767 || out[i] == -32768;
  }
  const double rms = std::sqrt(sum / (2 * 48000));
  std::printf("[          ] the last second: RMS %.0f, %zu samples at the limits\n", rms, clipped);
  EXPECT_GT(rms, 300.0) << "the race is all but silent";
  EXPECT_LT(clipped, size_t(96));
}

// The horn key of the player: the horn sounds at the car while it is held,
// and the traffic manager hears of it when it goes on and off.
TEST_F(RaceSoundTest, ThePlayersHornSoundsAndReachesTheTraffic) {
  SetRace({1, 2});
  RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = 2;  // the circuit, as "--race --drive" runs it
  StartRaceLoader(0);
  testsupport::WaitForRaceLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  ASSERT_NE(TrafficManagerOwner, nullptr);
  const CarSounds& s = CarArray[0].Sounds;
  ASSERT_GE(s.HornSample, 0) << "Autos\\Demo\\Hupe.wav";
  constexpr uint32_t kHornBit = 1u << 5;
  for (int frame = 0; frame < 5; ++frame) {
    PlayerInput[0].actions = kHornBit;
    PlayerInput[0].actionsChanged = frame == 0 ? kHornBit : 0u;
    Frame();
  }
  EXPECT_TRUE(VoicePlays(s.HornVoice, s.HornSample));
  EXPECT_EQ(TrafficManagerOwner->playerHorn, 1);
  PlayerInput[0].actions = 0;
  PlayerInput[0].actionsChanged = kHornBit;
  Frame();
  Frame();
  EXPECT_EQ(s.HornVoice, -1);
  EXPECT_EQ(TrafficManagerOwner->playerHorn, 0);
}

}  // namespace
