// The replay recording on the demo race, through the real load and step:
// the ring sized from the data folder's "Config.ini", every frame decoded
// back to the snapshot it was packed from and the props rebuilt from the
// event ring while the player's car ploughs through the circuit's crates, a
// long frame writing several frames at their own fractions, and a crash
// into a wall that asks for the crash replay and starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ai/race_line.h"
#include "circuit_fixture.h"
#include "frame/user_data_folder.h"
#include "platform/ini.h"
#include "race/race_frame.h"
#include "race/replay_events.h"
#include "race/replay_frame.h"
#include "race/replay_ring.h"
#include "race/replay_run.h"
#include "race/rewind.h"
#include "race/stunt_camera.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "world/effects/particles.h"
#include "world/props.h"

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

class ReplayRecordingTest : public circuit_fixture::CircuitCrashTest {
 protected:
  void SetUp() override {
    CircuitCrashTest::SetUp();
    config_ = UserDataFolderPath() + "/Config.ini";
  }
  void TearDown() override {
    platform::WritePrivateProfileString("Replay", nullptr, nullptr, config_.c_str());
    ReplayMode = 0;
    FreeStuntCameraKeys();
    CircuitCrashTest::TearDown();
  }
  // The race frame records after the step.
  void AfterStep() override {
    RecordReplayFrames();
    if (ReplayFrameWritten) OnFrames();
  }
  virtual void OnFrames() {}

  std::string config_;
};

// ---- Every frame decodes to what was packed --------------------------------------------

void ExpectCarNear(const ReplayCarEntry& a, const ReplayCarEntry& b, ReplayTravel travel, int32_t wheels,
                   int32_t frame, int32_t car) {
  SCOPED_TRACE(testing::Message() << "frame " << frame << " car " << car);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(b.Pos[k], a.Pos[k]);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(b.Rot[k], a.Rot[k], 5e-4f) << k;
  EXPECT_EQ(b.Flags, a.Flags);
  EXPECT_EQ(b.TrackPoint, a.TrackPoint);
  EXPECT_EQ(b.SoundLevels, a.SoundLevels);
  EXPECT_EQ(b.Signal, a.Signal);
  EXPECT_NEAR(b.Steering, a.Steering, 1.0f / 16384.0f);
  EXPECT_NEAR(b.Rpm, a.Rpm, 1.0f);
  EXPECT_NEAR(b.EngineLoad, a.EngineLoad, 1.0f / 255.0f);
  EXPECT_NEAR(b.Throttle, a.Throttle, 1.0f / 255.0f);
  EXPECT_NEAR(b.Dirt, a.Dirt, 1.0f / 255.0f);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(b.HeadSway[k], std::clamp(a.HeadSway[k], -1.0f, 1.0f), 1.0f / 15.0f);
  for (int32_t w = 0; w < wheels; ++w) {
    const ReplayWheel &x = a.Wheels[w], &y = b.Wheels[w];
    EXPECT_NEAR(y.Travel, std::clamp(x.Travel, travel.Min, travel.Max), (travel.Max - travel.Min) / 255.0f)
        << w;
    EXPECT_NEAR(y.SpinAngle, x.SpinAngle, kTwoPi / 1024.0f) << w;
    EXPECT_EQ(y.SpinValue, x.SpinValue) << w;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(y.Quat[k], x.Quat[k], 0.02f) << w;
    EXPECT_EQ(y.Contact, x.Contact) << w;
  }
  ASSERT_EQ(b.Damage.Count, a.Damage.Count);
  for (int32_t i = 0; i < a.Damage.Count; ++i) {
    EXPECT_EQ(b.Damage.States[i], a.Damage.States[i] >= 0 ? 1 : -1) << i;
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(b.Damage.Offsets[i][k], std::clamp(a.Damage.Offsets[i][k], -1.0f, 1.0f), 1.0f / 15.0f);
  }
}

class RoundTripTest : public ReplayRecordingTest {
 protected:
  // After every race frame that wrote frames: the last one decoded from the
  // ring against the snapshot it was packed from, its props rebuilt from
  // the event ring against those it recorded.
  void OnFrames() override {
    const int32_t n = ReplayFrameCount - 1;
    const ReplaySnapshot& want = *ReplaySnapshots.Interp;
    ReplaySnapshot& got = *ReplaySnapshots.PlayA;
    got.FrameNumber = -1;
    ASSERT_EQ(DecodeReplayFrame(n, &got), n);
    ++checked_;
    EXPECT_EQ(got.Cockpit, want.Cockpit);
    EXPECT_NEAR(got.Fov, want.Fov, 1.0f / 4096.0f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got.CamPos[k], want.CamPos[k]);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(got.CamRot[k], want.CamRot[k], 5e-4f);
    for (int32_t c = 0; c < CarCount; ++c)
      ExpectCarNear(want.Cars[c], got.Cars[c],
                    {CarArray[c].Handling.TravelMin, CarArray[c].Handling.TravelMax},
                    CarArray[c].Models.WheelCount, n, c);
    // The slot holds the frame whole.
    EXPECT_EQ(EncodeReplayFrameTo(want, n, ReplayStagingBuffer(), kReplayStagingBytes), ReplayFrameSize);

    const PropSnapshot& props = *ReplaySnapshots.InterpProps;
    PropSnapshot& back = *ReplaySnapshots.PlayPropsA;
    back.FrameNumber = -1;
    ASSERT_EQ(LoadPropRecordsForFrame(&back, n), n);
    for (int i = 0; i < kReplayPropItems; ++i) {
      const PropSnapshotItem &x = props.Items[i], &y = back.Items[i];
      ASSERT_EQ(y.State, x.State) << "frame " << n << " prop " << i;
      moving_ += x.State == 1;
      resting_ += x.State == 2;
      if (!x.State) continue;
      EXPECT_EQ(y.SourceObject, x.SourceObject);
      EXPECT_EQ(y.SourceNode, x.SourceNode);
      EXPECT_EQ(y.SourceKind, x.SourceKind);
      EXPECT_NEAR(y.Spin, x.Spin, 1.0f / 16384.0f);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(y.Pos[k], x.Pos[k]);
      for (int k = 0; k < 9; ++k) EXPECT_NEAR(y.Rot[k], x.Rot[k], 5e-4f);
    }
    // The smoke clouds spawned in the frame against their particles.
    for (int32_t c = cloudsSeen_; c < ReplayCloudRing.Count; ++c) {
      const SmokeCloud cloud = UnpackSmokeCloud(SmokeCloudRecord(c));
      const Particle* p = nullptr;
      for (const Particle& q : ParticleTable.slots)
        if (q.kind != kParticleFree && q.stamp == cloud.StartTime && q.start[0] == cloud.StartPos[0] &&
            q.start[2] == cloud.StartPos[2])
          p = &q;
      if (!p) continue;  // already gone again
      ++clouds_;
      EXPECT_EQ(cloud.Kind, p->kind);
      EXPECT_EQ(cloud.Colour, p->colour & 0xFFFFFFu);
      EXPECT_NEAR(cloud.Life, p->life, 1.0f / 16.0f);
      EXPECT_NEAR(cloud.Size, std::min(p->size, 255.0f / 16.0f), 1.0f / 16.0f);
      EXPECT_NEAR(cloud.Growth, p->growth, 1.0f / 16.0f);
      EXPECT_NEAR(cloud.Speed, p->speed, 1.0f / 16384.0f + 1e-6f * p->speed);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(cloud.Direction[k], p->direction[k], 1.0f / 120.0f);
      EXPECT_EQ(cloud.StartPos[1], p->start[1]);
    }
    cloudsSeen_ = ReplayCloudRing.Count;
  }

  int checked_ = 0, moving_ = 0, resting_ = 0, clouds_ = 0;
  int32_t cloudsSeen_ = 0;
};

TEST_F(RoundTripTest, TheCratesRunDecodesFrameByFrameAndRebuildsItsProps) {
  ASSERT_TRUE(LoadCircuit({1, 2})) << log_;
  ASSERT_TRUE(ReplayRecording);
  EXPECT_EQ(ReplayRingFrames, 500) << "Rewind 10 raised to 20 s";
  EXPECT_EQ(ReplayFrameCount, 0);
  // The cars, and the trailers of the parked traffic trucks (the circuit
  // race runs no traffic, its cars are built all the same).
  int32_t partWords = 0;
  for (int32_t c = 0; c < CarCount; ++c)
    partWords += ReplayLayout.CarParts[c].Count + (ReplayLayout.CarParts[c].Count & 1);
  for (int32_t t = 0; t < ReplayLayout.Trailers; ++t)
    partWords += ReplayLayout.TrailerParts[t].Count + (ReplayLayout.TrailerParts[t].Count & 1);
  EXPECT_GT(ReplayLayout.CarParts[0].Count, 0) << "the demo car's bumpers";
  EXPECT_EQ(ReplayLayout.Traffic, 0);
  EXPECT_EQ(ReplayFrameSize, 28 + 92 * CarCount + 88 * ReplayLayout.Trailers + 8 * ReplayLayout.Wagons +
                                 12 * ReplayLayout.Helis + 2 * partWords);
  EXPECT_TRUE(LogHas("Replay: recording 500 frames")) << log_;

  // Into the crates, as the crash test does, and on round them.
  const RaceLinePoint& p = RaceLine[4];
  const float right[2] = {p.Axes[0], p.Axes[6]}, fwd[2] = {p.Axes[2], p.Axes[8]};
  Launch(p.Pos[0] + right[0] * 95.0f - fwd[0] * 150.0f, p.Pos[2] + right[1] * 95.0f - fwd[1] * 150.0f, fwd[0],
         fwd[1], 80.0f);
  Drive(200, [] { return false; });
  Drive(
      150, [] { return false; }, -0.5f);
  EXPECT_GT(checked_, 150);
  EXPECT_GT(moving_, 0) << "props were knocked loose";
  EXPECT_GT(resting_, 0) << "and came to rest";
  EXPECT_GT(clouds_, 0) << "smoke was recorded";
  // A record of the event ring holds a prop only while it moves, when its
  // state changes, or in a full record.
  uint16_t last[kReplayPropItems] = {};
  int restingWritten = 0;
  for (int32_t k = 0; k < ReplayFrameCount; ++k) {
    PropSnapshot one{};
    one.FrameNumber = -1;
    ASSERT_EQ(LoadPropRecordsForFrame(&one, k), k);
    const int32_t position =
        int32_t((ReplayEventRing.WritePos - (ReplayEventRing.StreamPos - ReplayEventRing.Offsets[k]) +
                 kReplayEventRingBytes) %
                kReplayEventRingBytes);
    ASSERT_TRUE(ReadReplayEvents(position));
    const uint8_t* s = ReplayStagingBuffer();
    const int32_t count = s[2] | s[3] << 8;
    for (int32_t i = 0; i < count; ++i) {
      PropSnapshotItem item;
      const int32_t index = UnpackPropItem(s + 4 + 32 * i, &item);
      EXPECT_TRUE(count == kReplayPropItems || item.State == 1 || item.State != last[index])
          << "frame " << k << " prop " << index;
      restingWritten += count < kReplayPropItems && item.State == 2;
    }
    for (int i = 0; i < kReplayPropItems; ++i) last[i] = one.Items[i].State;
  }
  EXPECT_GT(restingWritten, 0);
  std::printf("[          ] %d frames of %d bytes checked, %d moving and %d resting prop items, %d clouds\n",
              checked_, int(ReplayFrameSize), moving_, resting_, clouds_);
}

// ---- A long frame ------------------------------------------------------------------------

TEST_F(ReplayRecordingTest, ALongFrameWritesSeveralFramesEachAtItsOwnFraction) {
  platform::WritePrivateProfileString("Replay", "RewMax", "30", config_.c_str());
  ASSERT_TRUE(LoadCircuit({1})) << log_;
  EXPECT_EQ(ReplayRingFrames, 750) << "RewMax from the data folder's Config.ini";
  const RaceLinePoint& p = RaceLine[0];
  Launch(p.Pos[0], p.Pos[2], p.Axes[2], p.Axes[8], 100.0f);
  Drive(20, [] { return false; });
  FrameTime = 0.1f;
  const int32_t before = ReplayFrameCount;
  SimulationStep();
  RecordReplayFrames();
  const int32_t written = ReplayFrameCount - before;
  EXPECT_GE(written, 2);
  EXPECT_LE(written, 3);
  const ReplaySnapshotsRecord& s = ReplaySnapshots;
  EXPECT_NEAR(s.NewerTime - s.OlderTime, 0.1f, 1e-5f);
  const float* from = s.Older->Cars[0].Pos;
  const float* to = s.Newer->Cars[0].Pos;
  ASSERT_GT(std::fabs(to[0] - from[0]) + std::fabs(to[2] - from[2]), 5.0f) << "the car moved";
  for (int32_t k = before; k < ReplayFrameCount; ++k) {
    ReplaySnapshot& got = *s.PlayA;
    got.FrameNumber = -1;
    ASSERT_EQ(DecodeReplayFrame(k, &got), k);
    const float f = (float(k) * kReplayFrameStep - s.OlderTime) / (s.NewerTime - s.OlderTime);
    EXPECT_GT(f, 0.0f);
    EXPECT_LE(f, 1.0f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.Cars[0].Pos[c], from[c] + (to[c] - from[c]) * f, 1e-2f) << k;
  }
}

// ---- A crash ---------------------------------------------------------------------------

TEST_F(ReplayRecordingTest, RammingAWallAsksForTheCrashReplayAndStartsIt) {
  ASSERT_TRUE(LoadCircuit({1})) << log_;
  GameSwitches.AutoRewind = 1;
  AutoStruct& car = CarArray[0];
  const PlacedObject* house = FindPlacedObject("Haus01");
  ASSERT_NE(house, nullptr);
  Launch(house->position.x - 450.0f, house->position.z, 1.0f, 0.0f, 160.0f);
  // From far enough back that the recording holds its first ten frames
  // before the hit.
  ASSERT_TRUE(Drive(100, [&] { return car.Contacts.TrafficHit.Timer >= 0.0f; })) << log_;
  const float crashAt = car.Contacts.TrafficHit.Time;
  EXPECT_TRUE(LogHas("Replay: a crash of the player's car")) << log_;
  // Shown 2.5 s later from a second before it.
  int steps = 0;
  Drive(200, [&] {
    ++steps;
    return RewindNow != 0;
  });
  ASSERT_EQ(RewindNow, 1) << log_;
  EXPECT_NEAR(float(steps) * 0.02f, 2.5f, 0.05f);
  EXPECT_EQ(RewindCamera, 14);
  EXPECT_FLOAT_EQ(RewindFromTime, crashAt - 1.0f);
  EXPECT_GE(StuntCamTrack.Count, 7);
  EXPECT_LE(StuntCamTrack.Count, 8);
  for (int32_t i = 0; i < StuntCamTrack.Count; ++i) {
    const float* k = StuntCamTrack.Keys[i].Position;
    const float d = std::hypot(k[0] - car.Pos[0], k[2] - car.Pos[2]);
    EXPECT_GT(d, 20.0f) << "key " << i << " stands clear of the car";
    EXPECT_LT(d, 400.0f) << "key " << i;
  }
  // The next step with a frame written starts the rewind; the replay frame
  // hands the race back.
  Drive(5, [] { return ReplayMode != 0; });
  ASSERT_EQ(ReplayMode, 1);
  // (A crash within the race's first second plays from its start.)
  EXPECT_NEAR(ReplayTime, std::max(crashAt - 1.0f, 0.0f), 0.05f);
  EXPECT_TRUE(LogHas("Replay: rewind from frame")) << log_;
  FrameTime = kReplayFrameStep;
  for (int i = 0; i < 2000 && ReplayMode; ++i) RunReplayFrame();
  EXPECT_EQ(ReplayMode, 0);
  const int32_t frames = ReplayFrameCount;
  Drive(5, [] { return false; });
  EXPECT_GT(ReplayFrameCount, frames) << "the recording goes on";
}

}  // namespace
