// The paused race on the OpenGL device: while nothing in the world moves,
// the race frame keeps the shadow atlas and the environment cube it drew in
// the frame before from the same place instead of drawing them again. The
// demo race is run twice the same way, paused and left in the pause until
// the demo camera has picked the other car and circles it; once keeping
// what it may, once drawing every pass of every frame. The pictures must
// be the same, frame for frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../hud/race_gl_fixture.h"
#include "frame/call_trace.h"
#include "physics/world.h"
#include "race/engine_frame.h"
#include "race/engine_notify.h"
#include "race/race_input.h"
#include "render/frame.h"
#include "render/shadows.h"
#include "render/targets.h"
#include "state/views.h"

namespace {

constexpr int kWidth = 160, kHeight = 90;
// Race frames before the pause; paused frames (0.2 s each: the demo camera
// begins after 5 s and circles the car it picked to the end).
constexpr int kRaceFrames = 10, kPausedFrames = 40;

class PausedFramesGlTest : public race_gl_fixture::DemoRaceGlTest {
 protected:
  void SetUp() override {
    DemoRaceGlTest::SetUp();
    OpenRaceGl(kWidth, kHeight, "PausedFramesGlTest", true);
  }

  // One paused frame as the run saw it: its picture, the level passes it
  // drew (the view, the four cascades and the cube's faces each collect
  // their objects once) and where the camera stood.
  struct PausedFrame {
    render_test::Image image;
    int levelPasses = 0;
    float camera[3] = {};
    int watchedCar = -1;
  };

  static void CountLevelPasses(const char* entry, void* user) {
    if (std::strcmp(entry, "CollectObjects") == 0) ++*static_cast<int*>(user);
  }

  // The demo race with two cars from the chase camera: a few frames of the
  // race, then the player's pause and the paused frames. `inFull`: every
  // paused frame forgets what the one before drew.
  void RunPausedRace(bool inFull, std::vector<PausedFrame>* out, int pausedFrames = kPausedFrames,
                     int raceFrames = kRaceFrames) {
    testsupport::ResetRaceRecords();
    SameStart();
    // Fresh post targets, as after the renderer's start-up: the exposure
    // adapts from nothing in both runs.
    ReleasePostTargets();
    CreatePostTargets(1);
    RaceInfo = StartRaceInfo = testsupport::DemoRaceInfo({1, 2});
    StartRaceLoader(0);
    testsupport::WaitForRaceLoader();
    ASSERT_TRUE(RaceLoaded.load());
    testsupport::SkipStartFlight();
    ASSERT_NE(CurrentPhysicsWorld, nullptr);
    CurrentPhysicsWorld->solverThreads = 1;
    CameraViewMode[0] = 1;
    for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
    for (int i = 0; i < raceFrames; ++i) {
      clock_.AdvanceMs(20);
      EngineFrame();
      EndSceneAndPresent();
    }
    OpenEngineMenu(0);
    int passes = 0;
    SetSubsystemCallRecorder(CountLevelPasses, &passes);
    for (int i = 0; i < pausedFrames; ++i) {
      if (inFull) ForgetKeptScenePasses();
      passes = 0;
      clock_.AdvanceMs(200);
      EngineFrame();
      PausedFrame f;
      f.image = render_fixture::ReadBackBuffer();
      f.levelPasses = passes;
      std::memcpy(f.camera, Views[0].CamPos, sizeof f.camera);
      f.watchedCar = Views[0].WatchedCar;
      EndSceneAndPresent();
      out->push_back(f);
    }
    SetSubsystemCallRecorder(nullptr, nullptr);
    UnloadAndPutBack();
  }
};

TEST_F(PausedFramesGlTest, KeptPassesDrawTheFramesThatFullPassesDraw) {
  std::vector<PausedFrame> kept, full;
  // The first race after the renderer's start draws its first frames a
  // shade differently from every later race (the exposure then settles a
  // step apart): a frame of a race before the two runs starts both alike.
  RunPausedRace(false, &kept, 1, 0);
  kept.clear();
  RunPausedRace(false, &kept);
  RunPausedRace(true, &full);
  ASSERT_EQ(kept.size(), size_t(kPausedFrames));
  ASSERT_EQ(full.size(), size_t(kPausedFrames));

  int stillKept = 0, movingKept = 0;
  for (int i = 0; i < kPausedFrames; ++i) {
    SCOPED_TRACE(i);
    const PausedFrame& k = kept[i];
    const PausedFrame& f = full[i];
    ASSERT_EQ(k.image.argb.size(), size_t(kWidth * kHeight));
    int differ = 0;
    for (size_t p = 0; p < k.image.argb.size(); ++p) differ += k.image.argb[p] != f.image.argb[p];
    EXPECT_EQ(differ, 0) << "the kept passes changed the picture";
    // The runs went the same way; the full one drew the view, the four
    // cascades and two faces of the cube every frame.
    EXPECT_EQ(std::memcmp(k.camera, f.camera, sizeof k.camera), 0);
    EXPECT_EQ(k.watchedCar, f.watchedCar);
    EXPECT_EQ(f.levelPasses, 7);
    // A frame's atlas is cast from where the camera stood at the end of
    // the frame before: one that moved then draws it again.
    if (i < 2) continue;
    const bool moved = std::memcmp(kept[i - 1].camera, kept[i - 2].camera, sizeof k.camera) != 0;
    if (moved) {
      EXPECT_GE(k.levelPasses, 5);
      if (k.levelPasses < 7) ++movingKept;
    } else if (k.levelPasses < 5) {
      ++stillKept;
    }
  }
  // Both kinds of keeping happened: the whole atlas while the camera stood,
  // the cube's faces while the demo camera circled a still car.
  EXPECT_GT(stillKept, 10);
  EXPECT_GT(movingKept, 3);
  EXPECT_NE(kept.front().watchedCar, kept.back().watchedCar) << "the demo camera picked no other car";
}

}  // namespace
