// The replay's event ring of prop records and its ring of smoke clouds:
// which props a record holds, full records, rebuilding a frame's props from
// the records before it, the ring wrapping over its end, stream positions
// past 2 GiB, and the cloud ring's 8192 records.
#include <gtest/gtest.h>

#include <cmath>

#include "race/replay_events.h"
#include "race/replay_ring.h"
#include "state/race_state.h"
#include "world/effects/particles.h"

namespace {

class ReplayEventsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetReplayEvents();
    props_.FrameNumber = -1;
    for (int i = 0; i < kReplayPropItems; ++i) Set(i, 0, 0.0f);
  }
  void TearDown() override {
    ResetReplayEvents();
    ReplayRecording = 0;
    ReplayMode = 0;
    ReplayFrameCount = 0;
  }

  // Prop i in state `state` at x.
  void Set(int i, uint16_t state, float x) {
    PropSnapshotItem& it = props_.Items[i];
    it = PropSnapshotItem{};
    it.State = state;
    if (state) {
      it.SourceObject = uint16_t(200 + i);
      it.SourceNode = int16_t(i % 3 - 1);
      it.SourceKind = uint16_t(i % 4);
      it.Spin = 1.0f;
    }
    it.Pos[0] = x, it.Pos[1] = float(i), it.Pos[2] = -x;
    it.Rot[0] = it.Rot[4] = it.Rot[8] = 1.0f;
  }

  // Writes frame k; the record's length.
  int64_t Write(int32_t k) {
    const int64_t before = ReplayEventRing.StreamPos;
    WritePropRecord(k, props_);
    return ReplayEventRing.StreamPos - before;
  }

  PropSnapshot props_{};
};

TEST_F(ReplayEventsTest, StillPropsWriteOnlyFullRecordsEvery16KiB) {
  EXPECT_EQ(Write(0), 4100) << "the first record of a recording is full";
  int32_t k = 1;
  while (Write(k) == 4) ++k;
  // The next full record is due once 16384 bytes have followed the last:
  // 4100 + 4 x 3071.
  EXPECT_EQ(k, 1 + 3071);
  EXPECT_EQ(ReplayEventRing.StreamPos, 2 * 4100 + 4 * 3071);
}

TEST_F(ReplayEventsTest, AMovingPropIsWrittenEveryFrameAndOnceWhenItComesToRest) {
  Write(0);
  int64_t lengths[10];
  for (int32_t k = 1; k < 10; ++k) {
    Set(5, k < 4 ? 1 : 2, float(k));
    lengths[k] = Write(k);
  }
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(lengths[k], 36) << "frame " << k;
  for (int32_t k = 5; k < 10; ++k) EXPECT_EQ(lengths[k], 4) << "frame " << k;
  // Vanishing is a change too.
  Set(5, 0, 0.0f);
  EXPECT_EQ(Write(10), 36);
  EXPECT_EQ(Write(11), 4);
}

TEST_F(ReplayEventsTest, AFrameIsRebuiltFromItsRecordAndTheOnesBefore) {
  for (int i = 0; i < kReplayPropItems; ++i) Set(i, i % 5 == 0 ? 0 : 2, 10.0f * float(i));
  Write(0);
  const PropSnapshot start = props_;
  for (int32_t k = 1; k <= 6; ++k) {
    for (int i : {k, 40 + k, 90}) Set(i, 1, float(k) * 0.5f + float(i));
    Write(k);
  }
  PropSnapshot out{};
  out.FrameNumber = -1;
  ASSERT_EQ(LoadPropRecordsForFrame(&out, 6), 6);
  for (int i = 0; i < kReplayPropItems; ++i) {
    const PropSnapshotItem& want = props_.Items[i];
    const PropSnapshotItem& got = out.Items[i];
    EXPECT_EQ(got.State, want.State) << i;
    EXPECT_EQ(got.Pos[0], want.Pos[0]) << i;
    if (want.State) {
      EXPECT_EQ(got.SourceObject, want.SourceObject) << i;
      EXPECT_EQ(got.SourceNode, want.SourceNode) << i;
      EXPECT_EQ(got.SourceKind, want.SourceKind) << i;
      EXPECT_EQ(got.Spin, 1.0f) << i;
      EXPECT_NEAR(got.Rot[8], 1.0f, 1e-6f) << i;
    }
  }
  // Frame 3: props 4..6 and 44..46 still as frame 0 had them.
  out.FrameNumber = -1;
  ASSERT_EQ(LoadPropRecordsForFrame(&out, 3), 3);
  EXPECT_EQ(out.Items[3].Pos[0], 1.5f + 3.0f);
  EXPECT_EQ(out.Items[5].Pos[0], start.Items[5].Pos[0]);
  EXPECT_EQ(out.Items[90].Pos[0], 1.5f + 90.0f);
  // A frame not yet written has no record; the snapshot holding it is kept.
  EXPECT_EQ(LoadPropRecordsForFrame(&out, 3), 3);
  EXPECT_EQ(LoadPropRecordsForFrame(&out, 7), -1);
  EXPECT_EQ(LoadPropRecordsForFrame(&out, -2), -1);
}

TEST_F(ReplayEventsTest, AWrappedRingDropsWholeRecordsAndReadsAStraddlingOneIntact) {
  for (int i = 0; i < kReplayPropItems; ++i) Set(i, 1, float(i));
  for (int32_t k = 0; k < 300; ++k) {
    props_.Items[7].Pos[0] = float(k);
    Write(k);
  }
  const ReplayEventRingRecord& r = ReplayEventRing;
  EXPECT_LE(r.BytesUsed, kReplayEventRingBytes);
  EXPECT_EQ(r.BytesUsed % 4100, 0) << "whole records only";
  PropSnapshot out{};
  out.FrameNumber = -1;
  EXPECT_EQ(LoadPropRecordsForFrame(&out, 0), -1) << "overwritten";
  // Record 255 begins 4100 x 255 bytes in and ends past the ring's end.
  ASSERT_GT(4100 * 256, kReplayEventRingBytes);
  ASSERT_EQ(LoadPropRecordsForFrame(&out, 255), 255);
  EXPECT_EQ(out.Items[7].Pos[0], 255.0f);
  EXPECT_EQ(out.Items[127].Pos[1], 127.0f);
  out.FrameNumber = -1;
  ASSERT_EQ(LoadPropRecordsForFrame(&out, 299), 299);
  EXPECT_EQ(out.Items[7].Pos[0], 299.0f);
  // Every record is full here: the oldest one held is the oldest full one.
  EXPECT_EQ(OldestFullRecordFrame(), 300 - r.BytesUsed / 4100);
}

TEST_F(ReplayEventsTest, StreamPositionsPastTwoGibibytesStillFindTheirRecords) {
  ReplayEventRing.StreamPos = (int64_t(1) << 31) - 10;
  Set(3, 1, 1.0f);
  for (int32_t k = 0; k < 4; ++k) {
    props_.Items[3].Pos[0] = float(k);
    Write(k);
  }
  EXPECT_GT(ReplayEventRing.StreamPos, int64_t(1) << 31);
  PropSnapshot out{};
  out.FrameNumber = -1;
  ASSERT_EQ(LoadPropRecordsForFrame(&out, 2), 2);
  EXPECT_EQ(out.Items[3].Pos[0], 2.0f);
}

TEST_F(ReplayEventsTest, ThePropItemHoldsItsFieldsAtTheirPlaces) {
  Set(9, 2, 0.0f);
  PropSnapshotItem& it = props_.Items[9];
  it.SourceNode = 4;
  it.SourceKind = 1;
  it.SourceObject = 0x1234;
  it.Spin = 0.5f;
  it.Pos[0] = 1.5f;
  uint8_t bytes[32];
  PackPropItem(it, 9, bytes);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 5 << 8 | 9);
  EXPECT_EQ(bytes[2] | bytes[3] << 8, 2 << 8 | 1);
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 0x1234);
  EXPECT_EQ(bytes[6] | bytes[7] << 8, 8192);
  EXPECT_EQ(bytes[8] | bytes[9] << 8, 16384) << "rotation row 0 column 0";
  PropSnapshotItem back{};
  EXPECT_EQ(UnpackPropItem(bytes, &back), 9);
  EXPECT_EQ(back.SourceNode, 4);
  EXPECT_EQ(back.State, 2);
  EXPECT_EQ(back.Pos[0], 1.5f);
  // The whole object (node -1) is stored as 0.
  it.SourceNode = -1;
  PackPropItem(it, 9, bytes);
  EXPECT_EQ(bytes[1], 0);
  UnpackPropItem(bytes, &back);
  EXPECT_EQ(back.SourceNode, -1);
}

// ---- Clouds ----------------------------------------------------------------------------

Particle ParticleAt(float x, int16_t kind) {
  Particle p;
  p.kind = kind;
  p.start[0] = x, p.start[1] = 2.0f, p.start[2] = -3.0f;
  p.direction[0] = 0.6f, p.direction[1] = 0.8f;
  p.speed = 12.5f;
  p.life = 2.5f;
  p.growth = 3.0f;
  p.size = kind == kParticleEmitterSmoke ? 40.0f : 4.25f;
  p.angle = -1.0f;
  p.spin = kind == kParticleFire ? -3.1f : 0.3f;
  p.stamp = 7.5f;
  p.colour = 0x80FF20;
  return p;
}

TEST_F(ReplayEventsTest, CloudRecordsRoundTripAndThe8193rdOverwritesTheFirst) {
  ReplayRecording = 1;
  ReplayMode = 0;
  ReplayFrameCount = 5;
  for (int i = 0; i < kReplayCloudRecords + 1; ++i) RecordSmokeCloud(ParticleAt(float(i), kParticleSmoke));
  EXPECT_EQ(ReplayCloudRing.Count, kReplayCloudRecords + 1);
  EXPECT_EQ(SmokeCloudRecord(0), nullptr) << "overwritten";
  ASSERT_NE(SmokeCloudRecord(1), nullptr);
  EXPECT_EQ(UnpackSmokeCloud(SmokeCloudRecord(1)).StartPos[0], 1.0f);
  const SmokeCloud last = UnpackSmokeCloud(SmokeCloudRecord(kReplayCloudRecords));
  EXPECT_EQ(last.StartPos[0], float(kReplayCloudRecords));
  EXPECT_EQ(SmokeCloudRecord(kReplayCloudRecords), ReplayCloudRing.Records[0]) << "in the first one's slot";
  EXPECT_EQ(last.StartTime, 7.5f);
  EXPECT_EQ(last.Life, 2.5f);
  EXPECT_NEAR(last.Direction[0], 0.6f, 1.0f / 120.0f);
  EXPECT_NEAR(last.Direction[1], 0.8f, 1.0f / 120.0f);
  EXPECT_NEAR(last.Speed, 12.5f, 1.0f / 16384.0f);
  EXPECT_EQ(last.Size, 4.25f);
  EXPECT_EQ(last.Growth, 3.0f);
  EXPECT_NEAR(last.Spin, 0.3f, 0.005f);
  EXPECT_EQ(last.Kind, kParticleSmoke);
  EXPECT_EQ(last.Colour, 0x80FF20u);
  // A negative start angle is kept as the same turn in 0..2 pi.
  EXPECT_NEAR(std::cos(last.StartAngle), std::cos(-1.0f), 0.07f);
  EXPECT_NEAR(std::sin(last.StartAngle), std::sin(-1.0f), 0.07f);

  // Spins and sizes beyond their bytes hold at the ends.
  RecordSmokeCloud(ParticleAt(0.0f, kParticleFire));
  EXPECT_EQ(UnpackSmokeCloud(SmokeCloudRecord(ReplayCloudRing.Count - 1)).Spin, -128 * 0.005f);
  RecordSmokeCloud(ParticleAt(0.0f, kParticleEmitterSmoke));
  EXPECT_EQ(UnpackSmokeCloud(SmokeCloudRecord(ReplayCloudRing.Count - 1)).Size, 255.0f / 16.0f);

  // Nothing while a replay plays or after 45000 frames.
  const int32_t count = ReplayCloudRing.Count;
  ReplayMode = 1;
  RecordSmokeCloud(ParticleAt(0.0f, kParticleSmoke));
  ReplayMode = 0;
  ReplayFrameCount = kReplayFrameLimit;
  RecordSmokeCloud(ParticleAt(0.0f, kParticleSmoke));
  EXPECT_EQ(ReplayCloudRing.Count, count);
}

}  // namespace
