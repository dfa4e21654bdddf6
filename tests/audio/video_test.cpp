// Full-screen video playback with the renderer on the null device, the main
// window on the scripted window system and a clock whose waits the test
// scripts: the pictures shown at their times, the placement of the picture,
// skipping with a button or a key, the lost device, the switch in the
// settings, missing and damaged files, and the video's sound.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "../render/render_fixture.h"
#include "audio/mixer.h"
#include "audio/video.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "platform/input/scripted_input.h"
#include "platform/sound.h"
#include "render/frame.h"
#include "writers/media_writer.h"

namespace {

using render_fixture::RendererTest;

TEST(VideoPlacementTest, BarsFollowTheVideoAndTheDisplayAspect) {
  struct Case {
    int width, height;
    float display;
    VideoPlacement expected;
  };
  const Case cases[] = {
      {640, 360, 4.0f / 3.0f, {0, 0.125f, 1, 0.875f}},   // 16:9 on 4:3: bars top and bottom
      {640, 480, 16.0f / 9.0f, {0.125f, 0, 0.875f, 1}},  // 4:3 on 16:9: bars at the sides
      {640, 480, 4.0f / 3.0f, {0, 0, 1, 1}},
      {160, 90, 16.0f / 9.0f, {0, 0, 1, 1}},
      {720, 576, 16.0f / 9.0f, {0.125f, 0, 0.875f, 1}},  // PAL counts as 4:3
      {854, 480, 4.0f / 3.0f, {0, 0.125f, 1, 0.875f}},   // near enough to 16:9
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.display);
    const VideoPlacement p = PlaceVideo(c.width, c.height, c.display);
    EXPECT_FLOAT_EQ(p.left, c.expected.left);
    EXPECT_FLOAT_EQ(p.top, c.expected.top);
    EXPECT_FLOAT_EQ(p.right, c.expected.right);
    EXPECT_FLOAT_EQ(p.bottom, c.expected.bottom);
  }
  EXPECT_TRUE(IsWideVideo(1280, 720));
  EXPECT_FALSE(IsWideVideo(1024, 768));
  EXPECT_FALSE(IsWideVideo(0, 480));
}

// The game's clock, moved on by the waits, which can run a script.
class ScriptClock : public platform::Clock {
 public:
  uint32_t Milliseconds() override { return uint32_t(us_ / 1000); }
  int64_t PerfCounter() override { return us_; }
  int64_t PerfFrequency() override { return 1000000; }
  void Sleep(uint32_t ms) override {
    us_ += int64_t(ms) * 1000;
    ++sleeps;
    if (onSleep) onSleep(ms);
  }
  void Advance(int64_t us) { us_ += us; }
  std::function<void(uint32_t)> onSleep;
  int sleeps = 0;

 private:
  int64_t us_ = 1000000;
};

class VideoPlaybackTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    platform::InstallScriptedWindowSystem(&windows_);
    windows_.closeWhenEmpty = false;
    ASSERT_TRUE(render_fixture::OpenMainWindowForGl(kMainWindowClass));
    ASSERT_TRUE(Init());
    previousClock_ = &platform::GetClock();
    platform::SetClock(&clock);
    saved_ = g_VideoHooks;
    g_VideoHooks.skipRequested = nullptr;
    clip.frames = 10;
    game_.Write("Videos/Intro.wmv", testsupport::EncodeWmv(clip));
  }
  void TearDown() override {
    g_VideoHooks = saved_;
    platform::SetClock(previousClock_);
    ReleaseInput();
    platform::input::InstallInputSystem(nullptr);
    ReleaseRenderer();
    render_fixture::CloseMainWindow();
    platform::InstallScriptedWindowSystem(nullptr);
    RendererTest::TearDown();
  }

  uint64_t Presents() const { return Null()->stats().presents; }

  platform::ScriptedWindowSystem windows_;
  ScriptClock clock;
  platform::Clock* previousClock_ = nullptr;
  VideoHooks saved_;
  testsupport::WmvClip clip;
};

TEST_F(VideoPlaybackTest, PlaysToTheEndAtItsFrameRateWhateverTheExtensionSays) {
  Null()->ClearDraws();
  EXPECT_TRUE(PlayVideo("Videos\\Intro.avi"));
  EXPECT_EQ(g_LastVideoStats.framesShown, 10);
  EXPECT_EQ(g_LastVideoStats.framesDropped, 0);
  EXPECT_EQ(Presents(), 11u);  // the black frame first
  // Each picture waited for its time: nine waits of a frame, 40 ms each.
  EXPECT_EQ(clock.sleeps, 9);
  // One quad per picture, from the two textures in turn, without shaders.
  const auto& draws = Null()->draws();
  ASSERT_EQ(draws.size(), 10u);
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].type, gfx::D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draws[i].fvf, gfx::D3DFVF_XYZRHW | gfx::D3DFVF_TEX1);
    EXPECT_EQ(draws[i].pixel_shader, nullptr);
    EXPECT_NE(draws[i].textures[0], nullptr);
    if (i >= 2) {
      EXPECT_EQ(draws[i].textures[0], draws[i - 2].textures[0]);
    }
  }
  EXPECT_NE(draws[0].textures[0], draws[1].textures[0]);
  // Nothing is left bound or in a scene.
  EXPECT_FALSE(InScene);
}

TEST_F(VideoPlaybackTest, LatePicturesAreDroppedButTheVideoPlaysOn) {
  // Every picture costs 100 ms of the game's clock (a slow machine): of the
  // 25 fps pictures most come too late.
  int frames = 0;
  Null()->SetDrawObserver([&](const gfx::NullDevice&, const gfx::NullDevice::DrawRecord&) {
    ++frames;
    clock.Advance(100000);
  });
  EXPECT_TRUE(PlayVideo("Videos\\Intro.wmv"));
  EXPECT_EQ(g_LastVideoStats.framesShown + g_LastVideoStats.framesDropped, 10);
  EXPECT_EQ(g_LastVideoStats.framesShown, frames);
  EXPECT_GE(g_LastVideoStats.framesDropped, 4);
  EXPECT_GE(g_LastVideoStats.framesShown, 2);
}

TEST_F(VideoPlaybackTest, AJumpInTheFilesTimesNeitherStallsNorDropsTheRest) {
  // Half way the pictures' times jump an hour ahead.
  clip.jumpAtFrame = 5;
  clip.jumpFrames = 25 * 3600;
  clip.sound = false;
  game_.Write("Videos/Jump.wmv", testsupport::EncodeWmv(clip));
  EXPECT_TRUE(PlayVideo("Videos\\Jump.wmv"));
  EXPECT_EQ(g_LastVideoStats.framesShown, 10);
  EXPECT_EQ(clock.sleeps, 8);  // frame by frame, no wait for the hour
  EXPECT_LT(clock.PerfCounter(), 2000000);
}

TEST_F(VideoPlaybackTest, AButtonOrAKeySkipsAfterTheFrameThatSawIt) {
  // A controller's button pressed before the first frame: that frame shows,
  // then the video ends, not played to its end.
  platform::input::ScriptedInputSystem input;
  platform::input::InstallInputSystem(&input);
  const int handle = input.AddController({});
  ASSERT_TRUE(InitInput());
  PollInput(false);
  PollInput(false);
  input.SetButton(handle, 0, true);
  EXPECT_FALSE(PlayVideo("Videos\\Intro.wmv"));
  EXPECT_EQ(g_LastVideoStats.framesShown, 1);
  // Held on, the button is no new press: the video plays through.
  EXPECT_TRUE(PlayVideo("Videos\\Intro.wmv"));
  input.SetButton(handle, 0, false);
  PollInput(false);

  // A key pressed while the second picture waits for its time ends the
  // video after the third.
  clock.sleeps = 0;
  clock.onSleep = [&](uint32_t) {
    if (clock.sleeps == 1) windows_.PushKey(true, SDLK_SPACE, SDL_SCANCODE_SPACE, 0);
  };
  EXPECT_FALSE(PlayVideo("Videos\\Intro.wmv"));
  EXPECT_EQ(g_LastVideoStats.framesShown, 3);
}

TEST_F(VideoPlaybackTest, TheDemoWalkSkipsAfterItsFirstPictures) {
  g_VideoHooks.skipRequested = [](int shown) { return shown >= 3; };
  EXPECT_FALSE(PlayVideo("Videos\\Intro.wmv"));
  EXPECT_EQ(g_LastVideoStats.framesShown, 4);
}

TEST_F(VideoPlaybackTest, ClosingTheWindowEndsTheVideoAsPlayed) {
  clock.onSleep = [&](uint32_t) {
    if (clock.sleeps == 3) windows_.closeWhenEmpty = true;
  };
  EXPECT_TRUE(PlayVideo("Videos\\Intro.wmv"));
  EXPECT_TRUE(g_QuitGame.load());
  EXPECT_LT(g_LastVideoStats.framesShown, 10);
}

TEST_F(VideoPlaybackTest, NothingPlaysWhenSwitchedOffMissingLostDamagedOrLinkedFromOutside) {
  PlayVideos = false;
  EXPECT_FALSE(PlayVideo("Videos\\Intro.wmv"));
  EXPECT_EQ(Presents(), 0u);  // not even the black frame
  PlayVideos = true;

  EXPECT_FALSE(PlayVideo("Videos\\Missing.wmv"));
  EXPECT_EQ(Presents(), 1u);  // the black frame only

  game_.Write("Videos/Garbage.wmv", std::string(5000, '\x41'));
  EXPECT_FALSE(PlayVideo("Videos\\Garbage.wmv"));

  // A file cut short plays what it has and ends.
  const std::string whole = testsupport::EncodeWmv(clip);
  game_.Write("Videos/Cut.wmv", whole.substr(0, whole.size() / 2));
  PlayVideo("Videos\\Cut.wmv");
  EXPECT_LT(g_LastVideoStats.framesShown, 10);

  // A video that is a link out of the game folder is not read; the line
  // names the link.
  testsupport::TempDir outside;
  outside.Write("Intro.wmv", whole);
  std::filesystem::create_symlink(outside.path() / "Intro.wmv", game_.path() / "Videos" / "Linked.wmv");
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  EXPECT_FALSE(PlayVideo("Videos\\Linked.wmv"));
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(g_LastVideoStats.framesShown, 0);
  EXPECT_NE(
      log.find("Videos\\Linked.WMV leads outside the game folder through the link \"Videos/Linked.wmv\""),
      std::string::npos)
      << log;

  Null()->LoseDevice();
  EXPECT_FALSE(PlayVideo("Videos\\Intro.wmv"));
  EXPECT_EQ(g_LastVideoStats.framesShown, 0);
}

// The lines name a video by the path it has, relative to the game folder
// the game runs in, so that it can be pasted into a shell there: "/" and the
// disk's spelling, not "Videos\\Intro.WMV".
TEST_F(VideoPlaybackTest, TheLinesNameThePathTheVideoHas) {
  game_.Write("Videos/Garbage.wmv", std::string(5000, '\x41'));
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  EXPECT_TRUE(PlayVideo("Videos\\Intro.avi"));
  EXPECT_FALSE(PlayVideo("Videos\\Garbage.wmv"));
  DebugLogSetCapture(nullptr);
  EXPECT_NE(log.find("PlayVideo: \"Videos/Intro.wmv\" played: 10 frames shown, 0 dropped\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("PlayVideo: \"Videos/Garbage.wmv\" cannot be played\n"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_regular_file("Videos/Intro.wmv"));
  EXPECT_TRUE(std::filesystem::is_regular_file("Videos/Garbage.wmv"));
}

TEST_F(VideoPlaybackTest, TheSoundPlaysAlongOnTheSoundObject) {
  platform::sound::ManualSoundDevice device;
  platform::sound::UseManualSoundDevice(&device);
  OutputRate = 22050;
  ASSERT_TRUE(InitSound());
  clock.onSleep = [&](uint32_t ms) { device.Advance(22050 * ms / 1000); };
  EXPECT_TRUE(PlayVideo("Videos\\Intro.wmv"));
  // The WMV's 330 Hz tone came out while the pictures showed.
  int loud = 0;
  for (int16_t s : device.Output()) loud += s > 2000 || s < -2000;
  EXPECT_GT(loud, 1000);
  ShutdownSound();
  platform::sound::UseManualSoundDevice(nullptr);
}

}  // namespace
