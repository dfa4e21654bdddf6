// The skid-mark ring: committing a wheel's open quad, the bounded ring that
// forgets its oldest marks, and the drawing with its rewind and second-view
// rules, on the null device.
#include <gtest/gtest.h>

#include "effects_fixture.h"
#include "render/shader_tables.h"

namespace {

using effects_fixture::EffectsTest;

// A wheel record with an open quad around x, 30 units ahead.
TyreSkidRecord OpenMark(float x, uint32_t colour = 0x80303030u) {
  TyreSkidRecord w;
  w.State = kSkidOpen;
  const float corners[4][2] = {{x - 1, 29}, {x + 1, 29}, {x + 1, 31}, {x - 1, 31}};
  for (int k = 0; k < 4; ++k)
    w.Open.Corners[k] = SkidMarkCorner{{corners[k][0], -2.0f, corners[k][1]}, colour};
  return w;
}

class SkidMarkTest : public EffectsTest {
 protected:
  void Lay(float x, float begin = 0.0f) {
    TyreSkidRecord w = OpenMark(x);
    w.Begin = begin;
    AddSkidMarkSegment(&w);
    EXPECT_EQ(w.State, kSkidNone);
  }
  float XOf(int slot) const { return SkidMarkRing.Segments[slot].Corners[0].Position[0] + 1.0f; }
  std::vector<SpriteVertex> Held() {
    return Vertices<SpriteVertex>(SkidMarkVertexBuffer, 0, SkidMarkVertexCount);
  }
};

TEST_F(SkidMarkTest, AFullRingOverwritesItsOldestSegment) {
  for (int i = 0; i < kSkidMarkRingSize; ++i) Lay(float(i));
  EXPECT_EQ(SkidMarkRing.Count, kSkidMarkRingSize);
  EXPECT_EQ(SkidMarkRing.Start, 0);
  Lay(5000);  // the 4097th takes the place of the first
  EXPECT_EQ(XOf(0), 5000.0f);
  EXPECT_EQ(XOf(1), 1.0f);
  EXPECT_EQ(SkidMarkRing.Start, 1);
  EXPECT_EQ(SkidMarkRing.Count, kSkidMarkRingSize);
  EXPECT_EQ(SkidMarkRing.Total, kSkidMarkRingSize + 1);
  for (int i = 1; i < kSkidMarkRingSize; ++i) Lay(float(6000 + i));
  EXPECT_EQ(SkidMarkRing.Start, 0);  // back round to the start
  EXPECT_EQ(XOf(kSkidMarkRingSize - 1), float(6000 + kSkidMarkRingSize - 1));
  EXPECT_EQ(SkidMarkRing.Total, 2 * kSkidMarkRingSize);

  ResetSkidMarksAndSprites();
  EXPECT_EQ(SkidMarkRing.Count, 0);
  EXPECT_EQ(SkidMarkRing.Total, 0);
}

TEST_F(SkidMarkTest, OnlyAnOpenQuadWithColourIsKept) {
  struct Case {
    int16_t state;
    uint32_t colours[4];
    bool kept;
  };
  const Case cases[] = {
      {kSkidOpen, {0, 0x40000000, 0, 0x40000000}, false},  // first and third corner without colour
      {kSkidOpen, {0, 0, 0x40000000, 0}, true},
      {kSkidOpen, {0x10000000, 0, 0, 0}, true},
      {kSkidStarted, {0x40000000, 0x40000000, 0x40000000, 0x40000000}, false},
  };
  for (const Case& c : cases) {
    ResetSkidMarksAndSprites();
    TyreSkidRecord w = OpenMark(0);
    w.State = c.state;
    for (int k = 0; k < 4; ++k) w.Open.Corners[k].Colour = c.colours[k];
    AddSkidMarkSegment(&w);
    EXPECT_EQ(SkidMarkRing.Count, c.kept ? 1 : 0) << "state " << c.state << " colour " << c.colours[0];
    EXPECT_EQ(w.State, kSkidNone);  // reset in any case
  }
}

TEST_F(SkidMarkTest, TheRecorderSeesTheSegmentAndItsStampIsTheMiddleOfItsLaying) {
  static float recordedBegin, recordedStamp;
  recordedBegin = recordedStamp = -1;
  g_WorldHooks.recordSkidMark = [](const SkidMarkSegment& s, float begin) {
    recordedBegin = begin;
    recordedStamp = s.Stamp;
  };
  ReplayRecordClock = 10.0f;
  TyreSkidRecord w = OpenMark(0);
  w.Begin = 6.0f;
  w.Open.Stamp = 99.0f;
  AddSkidMarkSegment(&w);
  EXPECT_EQ(recordedBegin, 6.0f);
  EXPECT_EQ(recordedStamp, 99.0f);  // handed over before its stamp is set
  EXPECT_EQ(SkidMarkRing.Segments[0].Stamp, 8.0f);
}

TEST_F(SkidMarkTest, TheFirstViewFillsTheBufferWithTheRingAndTheOpenQuads) {
  DrawSkidMarks(false);  // an empty ring draws nothing at all
  CarCount = 1;
  CarArray[0].Effects.SkidRecords[2] = OpenMark(50);
  DrawSkidMarks(false);
  EXPECT_TRUE(Null()->draws().empty());

  Lay(0);
  Lay(10);
  CarArray[0].Effects.SkidRecords[0] = OpenMark(70);
  CarArray[0].Effects.SkidRecords[1] = OpenMark(60);
  CarArray[0].Effects.SkidRecords[1].State = kSkidStarted;  // no quad yet
  DrawSkidMarks(false);
  const std::vector<SpriteVertex> v = Held();
  ASSERT_EQ(v.size(), 16u);
  const float firstX[4] = {0, 10, 70, 50};  // the ring, then each car's wheels in order
  for (int q = 0; q < 4; ++q) EXPECT_EQ(v[q * 4].Position[0], firstX[q] - 1) << "quad " << q;
  const float u[4] = {1, 0, 0, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v[k].U, u[k]);
    EXPECT_EQ(v[k].V, 0.0f);
    EXPECT_EQ(v[k].Diffuse, 0x80303030u);
    EXPECT_EQ(v[k].Mask, 0x80303030u);
  }
  ASSERT_EQ(Null()->draws().size(), 1u);
  const auto& d = Null()->draws()[0];
  EXPECT_TRUE(d.indexed);
  EXPECT_EQ(d.primitives, 8u);
  EXPECT_EQ(d.vertex_shader, VertexShaders[33]);
  EXPECT_EQ(d.pixel_shader, PairedPixelShader(42));
  EXPECT_EQ(d.declaration, VertexDecls[22]);
  EXPECT_EQ(Null()->render_states()[gfx::D3DRS_ZWRITEENABLE], 1u);  // back on for the cars
}

TEST_F(SkidMarkTest, ARewindShowsOnlyTheMarksLaidBeforeTheReplayTime) {
  ReplayRecordClock = 2.0f;
  Lay(0, 0.0f);  // stamped 1
  ReplayRecordClock = 6.0f;
  Lay(10, 4.0f);  // stamped 5
  CarCount = 1;
  CarArray[0].Effects.SkidRecords[0] = OpenMark(70);
  RewindFlag = 1;
  ReplayTime = 3.0f;
  DrawSkidMarks(false);
  std::vector<SpriteVertex> v = Held();
  ASSERT_EQ(v.size(), 4u);  // neither the later mark nor the open quad
  EXPECT_EQ(v[0].Position[0], -1.0f);
  ReplayTime = 0.5f;
  DrawSkidMarks(false);
  EXPECT_EQ(SkidMarkVertexCount, 0u);
  RewindFlag = 0;  // the rewind has ended: everything again
  DrawSkidMarks(false);
  EXPECT_EQ(Held().size(), 12u);
}

// The first view of a frame cannot lock the buffer: it draws nothing, and
// the later views draw what the buffer held from the frame before.
TEST_F(SkidMarkTest, AfterAFailedLockTheLaterViewsDrawThePreviousBuffer) {
  Lay(0);
  Lay(10);
  DrawSkidMarks(false);
  ASSERT_EQ(Null()->draws().size(), 1u);
  Lay(20);
  Null()->FailBufferLocks(1);
  DrawSkidMarks(false);
  EXPECT_EQ(Null()->draws().size(), 1u) << "the first view draws nothing";
  DrawSkidMarks(true);
  ASSERT_EQ(Null()->draws().size(), 2u);
  EXPECT_EQ(Null()->draws()[1].primitives, 4u) << "the two marks the buffer held";
  DrawSkidMarks(false);  // the next frame locks again: all three
  EXPECT_EQ(Null()->draws()[2].primitives, 6u);
}

TEST_F(SkidMarkTest, ALaterViewDrawsWhatTheFirstViewPutInTheBuffer) {
  Lay(0);
  DrawSkidMarks(false);
  Lay(10);  // laid between the views: not in this frame's buffer
  DrawSkidMarks(true);
  ASSERT_EQ(Null()->draws().size(), 2u);
  EXPECT_EQ(Null()->draws()[1].primitives, 2u);
  EXPECT_EQ(Held().size(), 4u);
  DrawSkidMarks(false);
  EXPECT_EQ(Null()->draws()[2].primitives, 4u);
}

}  // namespace
