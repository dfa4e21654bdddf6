// The demo race's track 1, the road loop, and the scenery beside it, through
// the real load and race frames: the grid stands on a straight, each car
// facing along the line between the posts of the start lights' gantry; a
// car held straight on from GO passes under the gantry and meets open
// ground beyond the first corner, and so does one that runs wide out of
// that corner and keeps going; and the chase camera behind a car on the
// road is never inside a tree's crown nor behind its trunk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/race_line.h"
#include "cars/car_place.h"
#include "game/demo_drive.h"
#include "race/car_cameras.h"
#include "race_load_fixture.h"
#include "render/models/tree_table.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/terrain_height.h"

namespace {

using race_load_fixture::EngineFrameRaceTest;

constexpr uint32_t kFrameMs = 40;

class DemoTrackSceneryTest : public EngineFrameRaceTest {
 protected:
  // One race frame with the player's car held at `speed` (m/s; first gear
  // out of neutral), steering for the race line `lane` units to its right.
  void DriveFrame(float lane, float speed = 30.0f) {
    AutoStruct& p = CarArray[PlayerCarIndex];
    PlayerInputRecord& in = PlayerInput[0];
    testsupport::ScriptedDriverInput(p, in, speed);
    in.steering = testsupport::SteerAlongRaceLine(p, lane);
    Frame(kFrameMs);
  }
};

// The grid of the single race a new player starts from the menus on track
// 1 (six cars): every car stands on the straight before the start, facing
// along the line, its whole width between the posts of the start lights'
// gantry (they stand at the start point's lane edges), so that one held
// straight on from GO passes under the gantry's beam.
TEST_F(DemoTrackSceneryTest, TheGridFacesAlongTheLineBetweenTheGantrysPosts) {
  ASSERT_TRUE(SetSingleRaceFromTheMenus(1));
  ASSERT_EQ(RaceInfo.TrackNumber, 1);
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_GE(CarCount, 6);
  const RaceLinePoint& start = RaceLine[0];
  const float left = float(start.LeftLimit) * 0.1f, right = float(start.RightLimit) * 0.1f;
  for (int32_t i = 0; i < CarCount; ++i) {
    const AutoStruct& car = CarArray[i];
    if (!car.Racing) continue;
    SCOPED_TRACE("car " + std::to_string(i));
    // The line's way at the car and its way.
    const float* a = car.Track.LineAxes;
    EXPECT_GT(car.Rot[2] * a[2] + car.Rot[5] * a[5] + car.Rot[8] * a[8], 0.99f) << "facing along the line";
    EXPECT_GT(car.Rot[2] * start.Axes[2] + car.Rot[8] * start.Axes[8], 0.99f) << "facing the start";
    // Where its sides cross the start point's line, held straight on.
    const float dx = start.Pos[0] - car.Pos[0], dz = start.Pos[2] - car.Pos[2];
    const float ahead = dx * car.Rot[2] + dz * car.Rot[8];
    ASSERT_GT(ahead, 0.0f) << "behind the start";
    const float x = car.Pos[0] + car.Rot[2] * ahead, z = car.Pos[2] + car.Rot[8] * ahead;
    const float lateral = (x - start.Pos[0]) * start.Axes[0] + (z - start.Pos[2]) * start.Axes[6];
    const float half = std::max(car.Handling.LocalBox[3], -car.Handling.LocalBox[0]);
    EXPECT_GT(lateral - half, left) << "runs into the left post";
    EXPECT_LT(lateral + half, right) << "runs into the right post";
  }
}

// The throttle held from GO, no steering: the car passes under the start
// lights' gantry, between its posts, and runs straight on at the first
// corner off the asphalt and on over open ground, on its wheels, until the
// level's edge stops it.
TEST_F(DemoTrackSceneryTest, HeldStraightOnFromGoTheCarMeetsOpenGroundAtTheFirstCorner) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  AutoStruct& p = CarArray[PlayerCarIndex];
  const auto hold = [&] {
    PlayerInputRecord& in = PlayerInput[0];
    testsupport::ScriptedDriverInput(p, in, 1000.0f);
    in.steering = 0.0f;
    Frame(kFrameMs);
  };
  while (RaceState == 0) hold();
  const RaceLinePoint& start = RaceLine[0];
  const float half = std::max(p.Handling.LocalBox[3], -p.Handling.LocalBox[0]);
  float crossed = NAN, lowestUp = 1.0f, speed = 0.0f, widest = 0.0f;
  bool stopped = false;
  for (int frames = 0; frames < 40000 / int(kFrameMs) && !stopped; ++frames) {
    const int32_t before = p.Track.Point;
    hold();
    if (before == RaceLineCount - 1 && p.Track.Point == 0) crossed = p.Track.Lateral;
    lowestUp = std::min(lowestUp, p.Rot[4]);
    widest = std::max(widest, p.Track.Lateral - p.Track.RightLimit);
    stopped = speed - p.State.Speed > 3.0f;
    speed = p.State.Speed;
  }
  ASSERT_FALSE(std::isnan(crossed)) << "never crossed the start";
  EXPECT_GT(crossed - half, float(start.LeftLimit) * 0.1f) << "ran into the gantry's left post";
  EXPECT_LT(crossed + half, float(start.RightLimit) * 0.1f) << "ran into the gantry's right post";
  EXPECT_GT(widest, 150.0f) << "never ran off beyond the corner";
  EXPECT_GT(lowestUp, 0.9f) << "tipped over";
  ASSERT_TRUE(stopped);
  constexpr float kLevelEdge = 2048.0f;
  EXPECT_GT(std::max(std::fabs(p.Pos[0]), std::fabs(p.Pos[2])), kLevelEdge - 60.0f)
      << "stopped by something at (" << p.Pos[0] << ", " << p.Pos[2] << ")";
}

// Out of the first corner the car ran wide, off the asphalt onto the strip
// of grass between it and the level's edge, and holds the throttle on along
// the first straight, 17 units beyond the asphalt: from half way along the
// straight (where it comes right after GO, before the race's script first
// raises the door it moves) to the straight's end. Nothing stands there: it
// runs on on its wheels without a sudden stop (the door stood there, and
// such a car ran into its end and rolled over).
TEST_F(DemoTrackSceneryTest, ACarRunningWideOutOfTheFirstCornerMeetsOpenGround) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_TRUE(RaceLineClosed);
  AutoStruct& p = CarArray[PlayerCarIndex];
  while (RaceState == 0) DriveFrame(0.0f);
  constexpr float kOut = 167.0f;  // the asphalt reaches 150 from the loop's middle, where the line runs
  // The straight after the first corner (at point 2) runs from point 3 to 9.
  const RaceLinePoint& at = RaceLine[6];
  const float x = at.Pos[0] + at.Axes[0] * kOut, z = at.Pos[2] + at.Axes[6] * kOut;
  const float ride = p.Pos[1] - GroundHeightAt(p.Pos[0], p.Pos[2], p.Pos[1]);
  PlaceCarAt(&p, x, GroundHeightAt(x, z, at.Pos[1]) + ride, z, at.Axes, 6);
  // Full throttle, steering along the strip for a place 300 units ahead,
  // up to where the straight ends.
  const float* way = at.Axes;  // columns right, up, forward
  const float end = RaceLine[9].Dist;
  float lowestUp = 1.0f, hardestStop = 0.0f, speed = 0.0f;
  int frames = 0;
  for (; frames < 30000 / int(kFrameMs) && p.Track.Dist < end; ++frames) {
    PlayerInputRecord& in = PlayerInput[0];
    testsupport::ScriptedDriverInput(p, in, 1000.0f);
    const float along = (p.Pos[0] - at.Pos[0]) * way[2] + (p.Pos[2] - at.Pos[2]) * way[8] + 300.0f;
    const float aim[3] = {at.Pos[0] + way[2] * along + way[0] * kOut, p.Pos[1],
                          at.Pos[2] + way[8] * along + way[6] * kOut};
    in.steering = SteerToward(p, aim);
    Frame(kFrameMs);
    lowestUp = std::min(lowestUp, p.Rot[4]);
    hardestStop = std::max(hardestStop, speed - p.State.Speed);
    speed = p.State.Speed;
  }
  EXPECT_GE(p.Track.Dist, end) << "stopped at (" << p.Pos[0] << ", " << p.Pos[2] << ") after "
                               << float(frames * int(kFrameMs)) * 0.001f << " s";
  EXPECT_GT(lowestUp, 0.9f) << "tipped over";
  EXPECT_LT(hardestStop, 3.0f) << "ran into something (m/s lost in one frame)";
  EXPECT_GT(p.Track.Lateral, p.Track.RightLimit + 60.0f) << "back on the asphalt";
  EXPECT_FALSE(p.Controls.ResetTimer > 0.0f);
}

// A lap of track 1 behind the chase camera (the race frame's own camera of
// the player's view): the demo car on the race line and on the asphalt
// beside the lane on the side of the loop's inside, and the demo's longer
// car, the hauler, with the far chase beside the lane on the outside. No
// frame has the camera inside a tree's crown (the bounding sphere of the
// tree's model) or a trunk between it and the car.
struct ChaseCase {
  const char* name;
  int32_t car;   // catalogue column
  int32_t mode;  // camera mode
  float lane;    // units right of the race line
};
class ChaseCameraTreesTest : public DemoTrackSceneryTest, public testing::WithParamInterface<ChaseCase> {};

TEST_P(ChaseCameraTreesTest, TheCameraIsNeverInACrownNorBehindATrunk) {
  const ChaseCase& c = GetParam();
  SetRace({c.car});
  ASSERT_TRUE(LoadRace()) << log_;
  CameraViewMode[0] = c.mode;
  // Every tree: its trunk's foot and the sphere its crown lies in.
  struct Tree {
    float x, z, foot, centre, radius;
  };
  std::vector<Tree> trees;
  for (int32_t i = 0; i < PlacedObjectCount; ++i) {
    const PlacedObject& o = PlacedObjects[i];
    const ObjectType* t = ObjectTypeAt(o.objectType);
    if (!t || t->modelSlot < 0) continue;
    if (t->kind == 16 && TreeModelTable[t->modelSlot]) {
      // The tree's size counts from its foot.
      const float r = TreeModelTable[t->modelSlot]->Radius * o.scale;
      trees.push_back({o.position.x, o.position.z, o.position.y, o.position.y, r});
    } else if (t->kind == 17 && TreeImpostorTable[t->modelSlot]) {
      const TreeImpostor& m = *TreeImpostorTable[t->modelSlot];
      const float s = m.Size * o.scale;
      trees.push_back(
          {o.position.x, o.position.z, o.position.y, o.position.y + m.Centre[1] * s, m.Radius * s});
    }
  }
  ASSERT_GT(trees.size(), 100u) << "the demo's trees and forest";
  AutoStruct& p = CarArray[PlayerCarIndex];
  int inCrown = 0, behindTrunk = 0, frames = 0;
  float farthest = 0.0f;
  std::string first;
  while (RaceState == 0) DriveFrame(c.lane);
  for (; frames < 90000 / int(kFrameMs) && p.Race.Lap < 2; ++frames) {
    DriveFrame(c.lane);
    const float* cam = Views[0].CamPos;
    farthest = std::max(farthest, std::hypot(cam[0] - p.Pos[0], cam[2] - p.Pos[2]));
    bool in = false, behind = false;
    for (const Tree& t : trees) {
      const float dx = cam[0] - t.x, dz = cam[2] - t.z, dy = cam[1] - t.centre;
      in |= dx * dx + dy * dy + dz * dz < t.radius * t.radius;
      // The trunk's axis within a trunk's width of the sight line, below
      // the crown's top.
      const float ex = p.Pos[0] - cam[0], ez = p.Pos[2] - cam[2], l2 = ex * ex + ez * ez;
      const float u = l2 > 0.0f ? ((t.x - cam[0]) * ex + (t.z - cam[2]) * ez) / l2 : -1.0f;
      if (u > 0.0f && u < 1.0f) {
        const float height = cam[1] + (p.Pos[1] - cam[1]) * u;
        behind |=
            std::hypot(t.x - cam[0] - ex * u, t.z - cam[2] - ez * u) < 8.0f && height < t.centre + t.radius;
      }
    }
    if ((in || behind) && first.empty())
      first =
          "at point " + std::to_string(p.Track.Point) + ", lateral " + std::to_string(int(p.Track.Lateral));
    inCrown += in;
    behindTrunk += behind;
  }
  std::printf("[          ] %s: the chase camera %.0f units from its car at most\n", c.name,
              double(farthest));
  EXPECT_EQ(p.Race.Lap, 2) << "the lap was not driven";
  EXPECT_EQ(inCrown, 0) << "frames with the camera in a crown, the first " << first;
  EXPECT_EQ(behindTrunk, 0) << "frames with a trunk before the camera, the first " << first;
}

const ChaseCase kChaseCases[] = {{"DemoCarOnTheLine", 1, kCameraChase, 0.0f},
                                 {"DemoCarBesideTheLaneInside", 1, kCameraChase, -100.0f},
                                 {"HaulerFarChaseBesideTheLaneOutside", 2, kCameraFarChase, 100.0f}};
INSTANTIATE_TEST_SUITE_P(Laps, ChaseCameraTreesTest, testing::ValuesIn(kChaseCases),
                         [](const testing::TestParamInfo<ChaseCase>& info) { return info.param.name; });

}  // namespace
