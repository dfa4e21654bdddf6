// Key-path objects: the spline and the blended speeds at and between the
// keys and across the loop's wrap, loops of one and two keys, the movement
// by the frame time, the orientation modes and the looping sound that
// starts and stops with its loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "../audio/audio_fixture.h"
#include "state/engine_frame.h"
#include "state/views.h"
#include "world/draw/path_objects.h"

namespace {

// One object on a loop of the given keys (the block as the loader makes it).
void MakeLoop(const std::vector<PathKey>& keys, uint16_t mode) {
  FreePathObjects();
  const size_t bytes = sizeof(PathObject) + keys.size() * sizeof(PathKey);
  PathObjects = static_cast<PathObject*>(::operator new(bytes));
  PathKeys = reinterpret_cast<PathKey*>(PathObjects + 1);
  std::memcpy(PathKeys, keys.data(), keys.size() * sizeof(PathKey));
  PathObjectCount = 1;
  PathKeyCount = int32_t(keys.size());
  PathObject& o = PathObjects[0];
  std::memset(&o, 0, sizeof o);
  o.keyCount = uint16_t(keys.size());
  o.orientationMode = mode;
  o.volume = o.pitch = 100;
  o.referenceDistance = 20;
  o.sample = o.voice = -1;
  o.orientation = IdentityMat3();
}

class PathObjectTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreePathObjects();
    FrameTime = 0.0f;
  }
};

// A square of side 100, its keys at the corners; speeds 10..40, spins.
std::vector<PathKey> Square() {
  return {{0, 0, 0, 10, 0}, {100, 0, 0, 20, 50}, {100, 0, 100, 30, 100}, {0, 0, 100, 40, 0}};
}

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// At a key the key; half way along the first side the spline bulges out by
// 20.695: tangents of 1.170686 x 100 / |chord| x chord (worked by hand).
TEST_F(PathObjectTest, PositionAtAndBetweenTheKeys) {
  MakeLoop(Square(), 0);
  const PathObject& o = PathObjects[0];
  const PathKey* k = PathKeys;
  for (int i = 0; i < 4; ++i)
    ExpectNear(GetPathObjectPos(o, float(i)), Vec3{k[i].x, k[i].y, k[i].z}, 1e-4f, "at a key");
  ExpectNear(GetPathObjectPos(o, 0.5f), Vec3{50.0f, 0.0f, -20.695f}, 2e-3f, "first side");
  // The last side runs back to key 0 with wrapped neighbours.
  ExpectNear(GetPathObjectPos(o, 3.5f), Vec3{-20.695f, 0.0f, 50.0f}, 2e-3f, "last side");
  ExpectNear(GetPathObjectPos(o, 4.0f), Vec3{0, 0, 0}, 1e-4f, "a whole loop");
  ExpectNear(GetPathObjectPos(o, 3.9999f), GetPathObjectPos(o, 0.0f), 0.05f, "smooth across the wrap");
  ExpectNear(GetPathObjectPos(o, 7.5f), GetPathObjectPos(o, 3.5f), 1e-3f, "the parameter taken modulo N");
}

// Speed and spin blend linearly between the key before and after; the spin
// in radians per second (a percent of a turn is 0.06283186).
TEST_F(PathObjectTest, SpeedAndSpinAtAndBetweenTheKeys) {
  MakeLoop(Square(), 0);
  struct Case {
    float parameter, speed, spinPercent;
  };
  const Case cases[] = {{0.0f, 10, 0},  {1.0f, 20, 50}, {1.25f, 22.5f, 62.5f},
                        {2.5f, 35, 50}, {3.5f, 25, 0},  {4.25f, 12.5f, 12.5f}};
  for (const Case& c : cases) {
    float speed, spin;
    GetPathObjectAngle(PathObjects[0], c.parameter, &speed, &spin);
    EXPECT_FLOAT_EQ(speed, c.speed) << c.parameter;
    EXPECT_NEAR(spin, c.spinPercent * 0.06283186f, 1e-6f) << c.parameter;
  }
}

// A loop of two keys has the same key before and after a segment (no
// chord to take a tangent from) and one of a single key no segment: both
// stay on their keys' line, never "not a number".
TEST_F(PathObjectTest, ShortLoopsStayFinite) {
  MakeLoop({{0, 0, 0, 10, 0}, {100, 0, 0, 10, 0}}, 0);
  for (float p : {0.25f, 0.5f, 1.5f}) {
    const Vec3 v = GetPathObjectPos(PathObjects[0], p);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << p;
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
  }
  EXPECT_FLOAT_EQ(GetPathObjectPos(PathObjects[0], 0.5f).x, 50.0f);
  MakeLoop({{7, 8, 9, 10, 0}}, 0);
  ExpectNear(GetPathObjectPos(PathObjects[0], 0.5f), Vec3{7, 8, 9}, 0.0f, "one key");
  FrameTime = 0.1f;
  UpdatePathObjects();
  ExpectNear(PathObjects[0].position, Vec3{7, 8, 9}, 0.0f, "one key: it stays");
}

// Along a long straight run the object moves its speed (km/h x 2.7777 units
// per second) times the frame time.
TEST_F(PathObjectTest, MovesItsSpeedAlongThePath) {
  std::vector<PathKey> keys;
  for (int i = 0; i < 8; ++i) keys.push_back({float(i) * 200.0f, 0, 0, 36, 0});
  keys.push_back({1600, 0, 800, 36, 0});
  keys.push_back({-200, 0, 800, 36, 0});
  MakeLoop(keys, 0);
  PathObjects[0].pathParameter = 2.0f;
  UpdatePathObjects();  // FrameTime 0: it stays
  const Vec3 start = PathObjects[0].position;
  EXPECT_FLOAT_EQ(start.x, 400.0f);
  FrameTime = 0.5f;
  UpdatePathObjects();
  EXPECT_NEAR(PathObjects[0].position.x - start.x, 36.0f * 2.7777f * 0.5f, 0.05f);
  EXPECT_NEAR(PathObjects[0].position.z, 0.0f, 1e-4f);
}

// Speed 0: the object keeps its place, but still turns (mode 3); where the
// points a little ahead coincide it does not advance.
TEST_F(PathObjectTest, StandingStillAndSpinning) {
  MakeLoop({{5, 0, 5, 0, 25}, {200, 0, 5, 0, 25}}, kPathSpinning);
  FrameTime = 1.0f;
  UpdatePathObjects();
  const PathObject& o = PathObjects[0];
  EXPECT_EQ(o.pathParameter, 0.0f);
  ExpectNear(o.position, Vec3{5, 0, 5}, 0.0f, "in place");
  EXPECT_NEAR(o.spinAngle, 0.25f * 6.2831853f, 1e-5f);  // a quarter turn a second
  float turn[9];
  RotationY3(turn, o.spinAngle);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(o.orientation.m[i], turn[i], 1e-6f);

  MakeLoop({{5, 0, 5, 50, 0}, {5, 0, 5, 50, 0}, {5, 0, 5, 50, 0}}, 0);
  UpdatePathObjects();
  EXPECT_EQ(PathObjects[0].pathParameter, 0.0f) << "no distance to cover between coinciding points";
}

// Heading only keeps the object level; heading and pitch follow the climb;
// the banked modes lean into the curve, the strong one more.
TEST_F(PathObjectTest, OrientationModes) {
  // A climbing circle turning left (counter-clockwise seen from above).
  std::vector<PathKey> circle;
  for (int i = 0; i < 12; ++i) {
    const float a = float(i) * 6.2831853f / 12.0f;
    circle.push_back({std::cos(a) * 300.0f, float(i) * 20.0f, std::sin(a) * 300.0f, 0, 0});
  }
  float lean[2] = {};
  for (uint16_t mode : {kPathHeading, kPathHeadingPitch, kPathBankedStrong, kPathBankedWeak}) {
    MakeLoop(circle, mode);
    PathObjects[0].pathParameter = 3.0f;
    UpdatePathObjects();
    const Mat3& m = PathObjects[0].orientation;
    const Vec3 forward = Col(m, 2), up = Col(m, 1);
    if (mode == kPathHeading) {
      EXPECT_NEAR(forward.y, 0.0f, 1e-6f);
      EXPECT_NEAR(up.y, 1.0f, 1e-6f);
    } else {
      EXPECT_GT(forward.y, 0.05f) << mode << ": it climbs";
    }
    const Vec3 p = PathObjects[0].position;
    const Vec3 inward = NormalizeSafe(Vec3{-p.x, 0.0f, -p.z});
    if (mode == kPathHeadingPitch) {
      EXPECT_NEAR(Dot(up, inward), 0.0f, 0.05f) << "no lean";
    }
    if (mode == kPathBankedStrong) lean[0] = Dot(up, inward);
    if (mode == kPathBankedWeak) lean[1] = Dot(up, inward);
    EXPECT_NEAR(Dot(forward, up), 0.0f, 1e-5f);
  }
  EXPECT_GT(lean[0], lean[1]);
  EXPECT_GT(lean[1], 0.1f);
}

// The sound: starts looping above 0.007 of loudness (with two free voices),
// stops below 0.006 and between the two keeps what it was doing; while it
// plays it follows the object.
class PathSoundTest : public audiotest::AudioTest {
 protected:
  void TearDown() override {
    FreePathObjects();
    CurrentView = nullptr;
    audiotest::AudioTest::TearDown();
  }
};

TEST_F(PathSoundTest, StartsAndStopsWithItsLoudness) {
  StartSound();
  const int32_t sample = LoadMono("hum.wav", std::vector<int16_t>(2000, 1000), 22050, 1);
  ASSERT_GE(sample, 0);
  MakeLoop({{0, 0, 0, 0, 0}}, 0);
  PathObjects[0].sample = sample;
  ViewRecord view;
  CurrentView = &view;
  // With reference distance 20 and the ambience at 0.8 the loudness is 0.007
  // about 4845 units away and 0.006 about 5274 units away.
  struct Step {
    float distance;
    bool playing;
  };
  const Step steps[] = {{6000, false}, {5000, false}, {4500, true}, {5000, true},
                        {5600, false}, {5000, false}, {100, true}};
  for (const Step& s : steps) {
    view.CamPos[2] = s.distance;
    UpdatePathObjects();
    const int32_t voice = PathObjects[0].voice;
    EXPECT_EQ(voice >= 0, s.playing) << s.distance;
    if (voice < 0) continue;
    EXPECT_TRUE(g_SoundVoices[voice].active);
    EXPECT_TRUE(g_SoundVoices[voice].loop);
    EXPECT_FLOAT_EQ(g_SoundVoices[voice].volume, 0.8f);
  }
  // Not with fewer than two free voices.
  const int32_t voice = PathObjects[0].voice;
  g_SoundVoices[voice].active = 0;
  PathObjects[0].voice = -1;
  for (SoundVoice& v : g_SoundVoices) v.active = 1;
  g_SoundVoices[3].active = 0;
  UpdatePathObjects();
  EXPECT_EQ(PathObjects[0].voice, -1);
}

}  // namespace
