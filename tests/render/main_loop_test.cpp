// The front end's main loop with the renderer on the null device: it
// presents frames while the device is there and draws nothing while it is lost.
#include "frontend/fe_interface.h"
#include "game/winmain.h"
#include "platform/window.h"
#include "render/frame.h"
#include "render_fixture.h"

namespace {

using namespace render_fixture;

class MainLoopTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    platform::InstallScriptedWindowSystem(&windows_);
    platform::WindowClass wc;
    wc.proc = MainWndProc;
    wc.className = kMainWindowClass;
    platform::RegisterClass(wc);
    g_hMainWnd =
        platform::CreateWindowEx(0, kMainWindowClass, kMainWindowTitle, platform::WS_POPUP, 0, 0, 640, 480);
    ASSERT_NE(g_hMainWnd, nullptr);
    ASSERT_TRUE(Init());
    g_FEInterface = new FE_Interface;
    // The frames counted are the main loop's: no intro videos first (their
    // playback shows a black frame even when the files are missing).
    g_IntroFlag = 0;
  }
  void TearDown() override {
    delete g_FEInterface;
    g_FEInterface = nullptr;
    ReleaseRenderer();
    platform::DestroyWindow(g_hMainWnd);
    g_hMainWnd = nullptr;
    platform::InstallScriptedWindowSystem(nullptr);
    RendererTest::TearDown();
  }
  platform::ScriptedWindowSystem windows_;
};

// A game clock whose waits end the run after a number of frames.
class FrameCountingClock : public platform::Clock {
 public:
  FrameCountingClock(platform::ScriptedWindowSystem* windows, int frames)
      : windows_(windows), left_(frames) {}
  uint32_t Milliseconds() override { return ms_; }
  int64_t PerfCounter() override { return int64_t(ms_) * 1000; }
  int64_t PerfFrequency() override { return 1000000; }
  void Sleep(uint32_t ms) override {
    ms_ += ms;
    sleeps.push_back(ms);
    if (--left_ == 0) windows_->closeWhenEmpty = true;  // the player closes the window
  }
  std::vector<uint32_t> sleeps;

 private:
  platform::ScriptedWindowSystem* windows_;
  int left_;
  uint32_t ms_ = 1000;
};

TEST_F(MainLoopTest, PresentsPacedFramesUntilClosed) {
  windows_.closeWhenEmpty = false;
  FrameCountingClock clock(&windows_, 3);
  platform::Clock* previous = &platform::GetClock();
  platform::SetClock(&clock);
  g_FEInterface->Run();
  platform::SetClock(previous);
  // Present does not wait for a display here: each frame waits out the rest
  // of its 16 ms on the game's clock. The close arrives with the fourth
  // frame's input, which cuts that frame short: nothing more is drawn.
  EXPECT_EQ(PresentedFrameCount, 3u);
  EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{16, 16, 16}));
  EXPECT_EQ(Null()->stats().presents, PresentedFrameCount);
  EXPECT_EQ(Null()->stats().scenes, PresentedFrameCount);  // one scene per frame while no race is loaded
  EXPECT_FALSE(InScene);
}

TEST_F(MainLoopTest, LostDeviceDrawsNothing) {
  Null()->LoseDevice();
  g_FEInterface->Run();  // the close arrives through the lost-device wait's message pump
  EXPECT_EQ(PresentedFrameCount, 0u);
  EXPECT_EQ(Null()->stats().scenes, 0u);
}

}  // namespace
