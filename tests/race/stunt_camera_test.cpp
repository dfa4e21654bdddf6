// The stunt camera's keys and tracks: the builder fills what keys leave out
// (Hermite positions, squad orientations, linear blends, the nearer key's
// cars), the evaluation between keys and the pose relative to cars.

#include "race/stunt_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "cars/car_record.h"
#include "frame/math3d.h"
#include "state/car_record.h"

namespace {

constexpr float kPi = 3.14159265f;

// A track that owns its keys.
struct Track {
  explicit Track(std::initializer_list<StuntCameraKey> keys) {
    EXPECT_TRUE(ReserveStuntCameraKeys(&t, int32_t(keys.size())));
    for (const StuntCameraKey& k : keys) t.Keys[t.Count++] = k;
    BuildStuntCameraTrack(&t);
  }
  ~Track() { delete[] t.Keys; }
  StuntCameraKey At(float time) const {
    StuntCameraKey k;
    EvaluateStuntCameraTrack(&k, &t, time);
    return k;
  }
  const StuntCameraKey& operator[](int i) const { return t.Keys[i]; }
  StuntCameraTrack t;
};

StuntCameraKey Key(float time) {
  StuntCameraKey k;
  k.Time = time;
  return k;
}
StuntCameraKey At(float time, float x, float y = 0, float z = 0) {
  StuntCameraKey k = Key(time);
  k.Position[0] = x, k.Position[1] = y, k.Position[2] = z;
  k.Flags = kKeyPosition;
  return k;
}
StuntCameraKey Yawed(float time, float degrees, float sign = 1.0f) {
  StuntCameraKey k = Key(time);
  const float h = degrees * kPi / 360.0f;
  k.Orientation[0] = 0, k.Orientation[1] = sign * std::sin(h), k.Orientation[2] = 0;
  k.Orientation[3] = sign * std::cos(h);
  k.Flags = kKeyOrientation;
  return k;
}
StuntCameraKey Zoomed(float time, float zoom) {
  StuntCameraKey k = Key(time);
  k.Zoom = zoom;
  k.Flags = kKeyZoom;
  return k;
}

// The yaw in degrees of a quaternion about the up axis (either sign).
float YawOf(const float* q) {
  const float s = q[3] < 0 ? -1.0f : 1.0f;
  return 2.0f * std::atan2(s * q[1], s * q[3]) * 180.0f / kPi;
}

bool Finite(const StuntCameraKey& k) {
  const float* f = k.Position;
  for (const float* v : {f, k.PositionTangent, k.Orientation, k.OrientationIn, k.RelPosition})
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(v[i])) return false;
  return std::isfinite(k.Orientation[3]) && std::isfinite(k.RelBlend) && std::isfinite(k.Zoom);
}

TEST(StuntCameraTrackTest, KeysThatGiveNothingAreDroppedAndDefaultsFillTheRest) {
  {
    Track none({Key(0), Key(1), Key(2)});
    EXPECT_EQ(none.t.Count, 0);
    EXPECT_EQ(none.t.FirstTime, 0.0f);
    EXPECT_EQ(none.t.EndTime, 0.0f);
    // The empty track gives the default key, from nearer behind the car.
    const StuntCameraKey e = none.At(3);
    EXPECT_EQ(e.RelPosition[1], 10.0f);
    EXPECT_EQ(e.RelPosition[2], -30.0f);
    EXPECT_EQ(e.RelBlend, 1.0f);
    EXPECT_EQ(e.Zoom, 1.0f);
    EXPECT_EQ(e.TimeFactor, 1.0f);
    EXPECT_EQ(e.Orientation[3], 1.0f);
    EXPECT_EQ(e.Flags, 0u);
  }
  Track one({Key(0), At(2, 5, 6, 7), Key(3)});
  ASSERT_EQ(one.t.Count, 1);
  EXPECT_EQ(one.t.FirstTime, 2.0f);
  EXPECT_EQ(one.t.EndTime, 2.0f);
  const StuntCameraKey& k = one[0];
  EXPECT_EQ(k.RelPosition[0], 0.0f);
  EXPECT_EQ(k.RelPosition[1], 15.0f);
  EXPECT_EQ(k.RelPosition[2], -50.0f);
  EXPECT_EQ(k.PositionTangent[0], 0.0f);
  EXPECT_EQ(k.RelBlend, 1.0f);
  EXPECT_EQ(k.LookBlend, 0.0f);
  EXPECT_EQ(k.Zoom, 1.0f);
  EXPECT_EQ(k.TimeFactor, 1.0f);
  EXPECT_EQ(one.At(10).Position[0], 5.0f);
}

TEST(StuntCameraTrackTest, PositionsFollowHermiteCurvesThroughTheGivenKeys) {
  // 10 units per second along x; the key at 2 s gives only a zoom, the one
  // at 4 s too.
  Track t({At(0, 0), At(1, 10), Zoomed(2, 3), At(3, 30), Zoomed(4, 5)});
  ASSERT_EQ(t.t.Count, 5);
  // Forward, central and backward differences over the given keys.
  EXPECT_FLOAT_EQ(t[0].PositionTangent[0], 10.0f);
  EXPECT_FLOAT_EQ(t[1].PositionTangent[0], 10.0f);
  EXPECT_FLOAT_EQ(t[3].PositionTangent[0], 10.0f);
  // A key between two given ones lies on their curve; after the last one it
  // stands still.
  EXPECT_FLOAT_EQ(t[2].Position[0], 20.0f);
  EXPECT_FLOAT_EQ(t[2].PositionTangent[0], 10.0f);
  EXPECT_FLOAT_EQ(t[4].Position[0], 30.0f);
  EXPECT_EQ(t[4].PositionTangent[0], 0.0f);
  for (float time : {0.5f, 1.25f, 2.5f}) EXPECT_NEAR(t.At(time).Position[0], 10.0f * time, 1e-4f) << time;
  EXPECT_FLOAT_EQ(t.At(-1.0f).Position[0], 0.0f);
  EXPECT_FLOAT_EQ(t.At(5.0f).Position[0], 30.0f);
  // The zoom runs linearly between the keys that give it, the first value
  // before them.
  EXPECT_FLOAT_EQ(t[0].Zoom, 3.0f);
  EXPECT_FLOAT_EQ(t[3].Zoom, 4.0f);
  EXPECT_FLOAT_EQ(t.At(3.5f).Zoom, 4.5f);
}

TEST(StuntCameraTrackTest, AStopKeyRestsTheCamera) {
  StuntCameraKey stop = At(1, 10);
  stop.Flags |= kKeyStop;
  Track t({At(0, 0), stop, At(2, 20)});
  EXPECT_EQ(t[1].PositionTangent[0], 0.0f);
  EXPECT_FLOAT_EQ(t.At(1).Position[0], 10.0f);
  const float h = 0.01f;
  const float speed = (t.At(1 + h).Position[0] - t.At(1 - h).Position[0]) / (2 * h);
  EXPECT_NEAR(speed, 0.0f, 0.5f);  // 10 units per second elsewhere
  // And moves off again.
  EXPECT_GT(t.At(1.5f).Position[0], 11.0f);
}

TEST(StuntCameraTrackTest, OrientationsTurnTheShortWayAndSquadThroughTheKeys) {
  struct Case {
    const char* what;
    StuntCameraKey a, b, c;
    float yawAtHalf, yawAtOne;
  };
  const Case cases[] = {
      // The same rotation given as q and -q: the delta is the identity.
      {"q and -q", Yawed(0, 40), Yawed(1, 40, -1), Yawed(2, 40), 40, 40},
      // -yaw 90 lies on the other hemisphere: the turn is 45 degrees at half.
      {"the other hemisphere", Yawed(0, 0), Yawed(1, 90, -1), Yawed(2, 180), 45, 90},
      // Even steps: the squad control points are the keys themselves.
      {"even steps", Yawed(0, 0), Yawed(1, 60), Yawed(2, 120), 30, 60},
      // Uneven steps: the control points bend the curve, which still runs
      // through the key.
      {"uneven steps", Yawed(0, 0), Yawed(1, 10), Yawed(2, 120), -999, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Track t({c.a, c.b, c.c});
    const float* q0 = t[0].Orientation;
    const float* q1 = t[1].Orientation;
    EXPECT_GE(q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3], 0.0f);
    if (c.yawAtHalf > -999) {
      EXPECT_NEAR(YawOf(t.At(0.5f).Orientation), c.yawAtHalf, 0.05f);
    }
    EXPECT_NEAR(YawOf(t.At(1.0f).Orientation), c.yawAtOne, 0.05f);
  }
  Track uneven({cases[3].a, cases[3].b, cases[3].c});
  EXPECT_GT(std::fabs(YawOf(uneven[1].OrientationIn) - 10.0f), 1.0f);
  // Keys without an orientation between: squad of the given ones; the first
  // blends from key 0 (at u = 0) toward key 1.
  StuntCameraKey mid = Zoomed(0.25f, 2);
  Track gap({Yawed(0, 0), mid, Yawed(1, 60), Yawed(2, 120)});
  EXPECT_NEAR(YawOf(gap[1].Orientation), 15.0f, 0.05f);
  EXPECT_NEAR(YawOf(gap.At(0.1f).Orientation), 6.0f, 0.05f);
}

TEST(StuntCameraTrackTest, BlendsAreLinearAndCarsComeFromTheNearerKey) {
  StuntCameraKey a = Key(0), b = Key(1);
  a.RelCar = 2, b.RelCar = 5;
  a.LookCar = 1, b.LookCar = 3;
  a.RelBlend = 0, b.RelBlend = 1;
  a.Flags = b.Flags = kKeyRelCar | kKeyLookCar | kKeyRelBlend;
  Track t({a, Zoomed(0.5f, 2), b});
  // The key at 0.5 takes the later car (the earlier only when nearer).
  EXPECT_EQ(t[1].RelCar, 5);
  EXPECT_EQ(t[1].LookCar, 3);
  EXPECT_FLOAT_EQ(t[1].RelBlend, 0.5f);
  // Evaluated: the earlier car up to and including the middle.
  Track two({a, b});
  EXPECT_EQ(two.At(0.5f).RelCar, 2);
  EXPECT_EQ(two.At(0.5001f).RelCar, 5);
  EXPECT_FLOAT_EQ(two.At(0.25f).RelBlend, 0.25f);
  EXPECT_EQ(two.At(0.25f).Flags, 0u);
  EXPECT_EQ(two.At(0.25f).Time, 0.25f);
}

TEST(StuntCameraTrackTest, KeysAtOneTimeGiveNoNumbersThatAreNone) {
  // Such keys come from a race line with two points in one place: the
  // segment between them has no length.
  Track t({At(1, 10), At(1, 12), Yawed(1.5f, 30), At(2, 20), At(2, 20)});
  for (int i = 0; i < t.t.Count; ++i) EXPECT_TRUE(Finite(t[i])) << i;
  for (float time : {1.0f, 1.25f, 1.75f, 2.0f}) EXPECT_TRUE(Finite(t.At(time))) << time;
}

// The pose of a key relative to the cars of the race.
class StuntCameraPoseTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    CarCount = 3;
    // Car 0 at (100, 0, 200) heading along +x (columns right, up, forward),
    // car 1 at the origin as built.
    AutoStruct& car = CarArray[0];
    car.Pos[0] = 100, car.Pos[1] = 0, car.Pos[2] = 200;
    const float rot[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    std::copy(rot, rot + 9, car.Rot);
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(id, id + 9, CarArray[1].Rot);
  }
  void TearDown() override {
    CarCount = 0;
    InitCarArray();  // fresh records for the next test, as the test main left them
  }
  // Column `c` of the rotation of quaternion q (right, up, forward).
  static Vec3 Axis(const float* q, int c) {
    float m[9];
    QuatToColumnRotation3(m, Quat{q[0], q[1], q[2], q[3]});
    return {m[c], m[3 + c], m[6 + c]};
  }
};

TEST_F(StuntCameraPoseTest, ThePoseFollowsItsCarAndLooksAtAnother) {
  StuntCameraKey key;  // 15 above, 50 behind car 0, fully relative
  float p[3], q[4];
  ApplyStuntCameraKeyRelative(key, p, q);
  EXPECT_FLOAT_EQ(p[0], 50.0f);
  EXPECT_FLOAT_EQ(p[1], 15.0f);
  EXPECT_FLOAT_EQ(p[2], 200.0f);
  Vec3 f = Axis(q, 2);
  EXPECT_NEAR(f.x, 1.0f, 1e-5f);  // the car's heading

  // Half absolute, half relative.
  key.RelBlend = 0.5f;
  key.Position[0] = 0, key.Position[1] = 15, key.Position[2] = 0;
  ApplyStuntCameraKeyRelative(key, p, q);
  EXPECT_FLOAT_EQ(p[0], 25.0f);
  EXPECT_FLOAT_EQ(p[2], 100.0f);
  f = Axis(q, 2);
  EXPECT_NEAR(f.x, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(f.z, std::sqrt(0.5f), 1e-4f);

  // Looking at car 1 from where the key stands (absolute).
  key.RelBlend = 0.0f;
  key.Position[0] = 0, key.Position[1] = 0, key.Position[2] = -100;
  key.LookBlend = 1.0f;
  key.LookCar = 1;
  ApplyStuntCameraKeyRelative(key, p, q);
  f = Axis(q, 2);
  EXPECT_NEAR(f.z, 1.0f, 1e-5f);
  EXPECT_NEAR(Axis(q, 1).y, 1.0f, 1e-5f);

  // A car index outside the race counts as car 0.
  for (int32_t bad : {3, 8, -1, 1 << 30}) {
    StuntCameraKey k;
    k.RelCar = bad;
    ApplyStuntCameraKeyRelative(k, p, q);
    EXPECT_FLOAT_EQ(p[0], 50.0f) << bad;
    k.RelBlend = 0.0f;
    k.LookBlend = 1.0f;
    k.LookCar = bad;
    ApplyStuntCameraKeyRelative(k, p, q);
    EXPECT_NEAR(Axis(q, 2).x, 100.0f / std::hypot(100.0f, 200.0f), 1e-5f) << bad;
  }
}

}  // namespace
