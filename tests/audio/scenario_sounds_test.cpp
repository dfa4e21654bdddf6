// The scenario's sounds on the manual device: the samples of the ambient
// points, key-path objects and object types, and the ambient points' update
// by the camera's distance: where a loop starts, fades in and stops, and how
// often a repeated single shot fires.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/scenario_sounds.h"
#include "frame/random.h"
#include "audio_fixture.h"
#include "state/path_object_records.h"
#include "state/scenario_records.h"
#include "state/views.h"

namespace audiotest {
namespace {

class ScenarioSoundsTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    for (const auto& f : testsupport::DemoScenarioSamples()) dir.Write(f.path, f.bytes);
    CurrentView = &Views[0];
    Views[0] = ViewRecord{};
    FrameTime = 0.02f;
    savedPoints_ = AmbientSoundPoints;
    savedPointCount_ = AmbientSoundPointCount;
    AmbientSoundPointCount = 0;
    StartSound();
  }
  void TearDown() override {
    AmbientSoundPoints = savedPoints_;
    AmbientSoundPointCount = savedPointCount_;
    AudioTest::TearDown();
  }

  // One point of the scenario, as the scenario loader leaves it.
  void Point(const char* name, int16_t range, uint16_t flags = 0, int16_t repeatMin = 0,
             int16_t repeatMax = 0) {
    AmbientSoundPoint& a = points_[AmbientSoundPointCount++];
    a = AmbientSoundPoint{};
    std::snprintf(a.soundName, sizeof a.soundName, "%s", name);
    a.volume = 100;
    a.pitch = 100;
    a.range = range;
    a.flags = flags;
    a.repeatMin = repeatMin;
    a.repeatMax = repeatMax;
    a.sampleSlot = a.voiceSlot = -1;
    AmbientSoundPoints = points_;
  }
  void CameraAt(float x) { Views[0].CamPos[0] = x; }
  void Frame() {
    device.Advance(960);
    clock.AdvanceMs(20);
    UpdateAmbientSounds();
    MixSoundFrame();
  }

  AmbientSoundPoint points_[8];
  AmbientSoundPoint* savedPoints_ = nullptr;
  int32_t savedPointCount_ = 0;
};

// Loops load looped, single shots one-shot; a missing file stays silent.
TEST_F(ScenarioSoundsTest, AmbientSamplesLoadByTheirKind) {
  Point("Generator", 100);
  Point("Vogel", 100, kAmbientRepeated, 20, 20);
  Point("Nothing", 100);
  Point("", 100);
  LoadAmbientSounds();
  ASSERT_GE(points_[0].sampleSlot, 0);
  ASSERT_GE(points_[1].sampleSlot, 0);
  EXPECT_EQ(g_SoundSamples[points_[0].sampleSlot].loopMode, 1);
  EXPECT_EQ(g_SoundSamples[points_[1].sampleSlot].loopMode, 0);
  EXPECT_STREQ(g_SoundSamples[points_[0].sampleSlot].name, "Sounds\\Generator.wav");
  EXPECT_EQ(points_[2].sampleSlot, -1);
  EXPECT_EQ(points_[3].sampleSlot, -1);
}

// A loop of range 100 and volume 100: R = 266, its level (R / (d + R))^2 is
// above 0.05 while d (a tenth of the world distance) is below about 923.5;
// it starts there, fades in up to level 0.06, and stops below 0.0499.
TEST_F(ScenarioSoundsTest, ALoopStartsFadesInAndStopsByDistance) {
  Point("Generator", 100);
  LoadAmbientSounds();
  AmbientSoundPoint& a = points_[0];
  CameraAt(9260.0f);  // level 0.0497
  Frame();
  EXPECT_EQ(a.voiceSlot, -1);
  CameraAt(9220.0f);  // level 0.0501: in, but hardly audible yet
  Frame();
  ASSERT_GE(a.voiceSlot, 0);
  const SoundVoice& v = g_SoundVoices[a.voiceSlot];
  EXPECT_FLOAT_EQ(v.refDistance, 2.5f * 400.0f);
  EXPECT_TRUE(v.loop);
  EXPECT_TRUE(v.follow);
  EXPECT_NEAR(v.volume, AmbientVolume * 0.01f, 0.01f * AmbientVolume);
  CameraAt(8000.0f);  // level above 0.06: full volume
  Frame();
  EXPECT_FLOAT_EQ(v.volume, AmbientVolume);
  // Between the two thresholds it keeps playing, then stops.
  CameraAt(9236.0f);
  Frame();
  EXPECT_GE(a.voiceSlot, 0);
  const int16_t voice = a.voiceSlot;
  CameraAt(9300.0f);
  Frame();
  EXPECT_EQ(a.voiceSlot, -1);
  EXPECT_FALSE(g_SoundVoices[voice].active);
}

// A single shot repeats after its minimum plus a random share of the span
// (tenths of a second), or after its maximum when that is not above the
// minimum; a minimum of 0 never fires.
TEST_F(ScenarioSoundsTest, RepeatIntervals) {
  struct Case {
    int16_t min, max;
    float seconds;  // between two shots; 0 never
  } cases[] = {{20, 20, 2.0f}, {30, 10, 1.0f}, {0, 40, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
    AmbientSoundPointCount = 0;
    Point("Vogel", 100, kAmbientRepeated, c.min, c.max);
    LoadAmbientSounds();
    CameraAt(10.0f);
    std::vector<float> shots;
    float time = 0.0f;
    const uint32_t shared = g_RandomState.load();
    for (int frame = 0; frame < 300; ++frame) {
      const float before = points_[0].repeatTimer;
      Frame();
      time += FrameTime;
      if (points_[0].repeatTimer > before) shots.push_back(time);
    }
    EXPECT_EQ(g_RandomState.load(), shared) << "the shots draw from the sound's own sequence";
    if (c.seconds == 0.0f) {
      EXPECT_TRUE(shots.empty());
      continue;
    }
    ASSERT_GE(shots.size(), 2u);
    EXPECT_NEAR(shots[0], FrameTime, 1e-6f) << "the first shot comes at once";
    for (size_t i = 1; i < shots.size(); ++i)
      EXPECT_NEAR(shots[i] - shots[i - 1], c.seconds, FrameTime * 1.01f);
  }
}

// A random span: every pause lies within it; a random pitch stays within
// 0.95..1.05 of the point's; each shot comes from within the range around
// the point.
TEST_F(ScenarioSoundsTest, RandomShotsStayWithinTheirLimits) {
  Point("Vogel", 50, kAmbientRepeated | kAmbientRandomPitch, 10, 30);
  LoadAmbientSounds();
  const int32_t sample = points_[0].sampleSlot;
  for (int frame = 0; frame < 500; ++frame) {
    const float before = points_[0].repeatTimer;
    Frame();
    if (points_[0].repeatTimer <= before) continue;
    EXPECT_GE(points_[0].repeatTimer, 1.0f - 1e-6f);
    EXPECT_LE(points_[0].repeatTimer, 3.0f + 1e-6f);
    for (int32_t i = 0; i < kMaxVoices; ++i) {
      const SoundVoice& v = g_SoundVoices[i];
      if (!VoicePlays(i, sample)) continue;
      const float pitch = v.stepRatio * float(OutputRate) / float(v.rate);
      EXPECT_GE(pitch, 0.95f - 1e-6f);
      EXPECT_LE(pitch, 1.05f);
      for (float c : {v.x, v.y, v.z}) EXPECT_LE(std::fabs(c), 50.0f * 0.1f + 1e-4f);
    }
  }
}

// Key-path objects load their sound looped; object types load theirs
// one-shot only when they can be knocked about (kick class above 1).
TEST_F(ScenarioSoundsTest, ObjectAndObjectTypeSamples) {
  PathObject objects[2] = {};
  std::snprintf(objects[0].name, sizeof objects[0].name, "Plattform");
  objects[1].sample = 7;  // no name: none
  PathObject* const savedObjects = PathObjects;
  const int32_t savedObjectCount = PathObjectCount;
  PathObjects = objects;
  PathObjectCount = 2;
  LoadObjectSounds();
  PathObjects = savedObjects;
  PathObjectCount = savedObjectCount;
  ASSERT_GE(objects[0].sample, 0);
  EXPECT_EQ(g_SoundSamples[objects[0].sample].loopMode, 1);
  EXPECT_EQ(objects[1].sample, -1);

  ObjectType types[3] = {};
  for (ObjectType& t : types) {
    std::snprintf(t.soundName1, sizeof t.soundName1, "Vogel");
    std::snprintf(t.soundName2, sizeof t.soundName2, "Schild");
    t.sampleSlot1 = t.sampleSlot2 = 5;
  }
  types[0].KickClass = 1;
  types[1].KickClass = 2;
  types[2].KickClass = 3;
  types[2].soundName2[0] = '\0';
  ObjectType* const savedTypes = ObjectTypes;
  const int32_t savedTypeCount = ObjectTypeCount;
  ObjectTypes = types;
  ObjectTypeCount = 3;
  LoadObjectTypeSounds();
  ObjectTypes = savedTypes;
  ObjectTypeCount = savedTypeCount;
  EXPECT_EQ(types[0].sampleSlot1, -1);
  EXPECT_EQ(types[0].sampleSlot2, -1);
  ASSERT_GE(types[1].sampleSlot1, 0);
  ASSERT_GE(types[1].sampleSlot2, 0);
  EXPECT_EQ(g_SoundSamples[types[1].sampleSlot1].loopMode, 0);
  EXPECT_EQ(types[2].sampleSlot1, types[1].sampleSlot1) << "shared by name";
  EXPECT_EQ(types[2].sampleSlot2, -1);
}

}  // namespace
}  // namespace audiotest
