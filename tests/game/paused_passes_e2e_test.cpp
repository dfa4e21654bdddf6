// The shadow atlas and the environment cube of the paused demo race through
// the real load and engine frames: kept from one paused frame to the next
// while nothing moves, and drawn again after anything that may have changed
// what they hold or where the race stood between two frames.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/call_trace.h"
#include "frame/input.h"
#include "hud/hud_startup.h"
#include "platform/gfx/null_device.h"
#include "race/engine_frame.h"
#include "race/engine_notify.h"
#include "race_load_fixture.h"
#include "render/frame.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "state/engine_link.h"
#include "state/views.h"

namespace {

constexpr uint32_t kPauseBit = 1u << 18;

class PausedPassesTest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    SetSubsystemCallRecorder(nullptr, nullptr);
    for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
    MapScreenHUD.DeleteElements();
    ResetCameraSwitches();
    // The reset made the HUD's device objects, which the game makes at
    // start-up and this fixture does not.
    ReleaseAllHUDDeviceObjects();
    DemoDrivingTest::TearDown();
  }

  static void CountLevelPasses(const char* entry, void* user) {
    if (std::strcmp(entry, "CollectObjects") == 0) ++*static_cast<int*>(user);
  }

  // One main-loop frame of `ms` milliseconds: the engine frame and the
  // present. Returns the level passes it drew: each of the view, the four
  // cascades of the atlas and the two faces of the cube it draws collects
  // its objects once.
  int Frame(uint32_t ms = 100) {
    int passes = 0;
    SetSubsystemCallRecorder(CountLevelPasses, &passes);
    clock_.AdvanceMs(ms);
    EngineFrame();
    EndSceneAndPresent();
    SetSubsystemCallRecorder(nullptr, nullptr);
    return passes;
  }
  static void Press(uint32_t bits) { PlayerInput[0].actions = PlayerInput[0].actionsChanged = bits; }
};

// Paused on the grid (the cars and the camera at rest), the atlas and the
// cube of the frame before stand for the next one's, until something lies
// between two paused frames: a device reset (their targets were made anew),
// the map screen (frames without the race frame), a frame of the running
// race (which moved the world).
TEST_F(PausedPassesTest, ThePausedPassesAreKeptUntilSomethingComesBetweenTwoPausedFrames) {
  SetRace({1, 2});
  ASSERT_TRUE(LoadRace()) << log_;
  for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
  // The countdown: the cars stand, the view's track window settles (the
  // cube is drawn from it).
  for (int i = 0; i < 100; ++i) Frame(50);
  OpenEngineMenu(0);

  enum Between { kNothing, kDeviceReset, kMapScreen, kRunningFrame };
  struct Case {
    const char* name;
    Between between;
    bool drawnAgain;
  };
  const Case cases[] = {{"nothing", kNothing, false},
                        {"a device reset", kDeviceReset, true},
                        {"the map screen", kMapScreen, true},
                        {"a running frame", kRunningFrame, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(EngineLink.Paused, 1);
    // Paused frames at rest until the atlas and all six faces of the cube
    // stand (the cube draws two faces a frame): then a frame draws only the
    // view.
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_EQ(Frame(), 1) << "a still paused frame draws its atlas or cube again";
    switch (c.between) {
      case kNothing:
        break;
      case kDeviceReset:
        Null()->LoseDevice();
        CheckDeviceLost();
        Null()->MakeResettable();
        CheckDeviceLost();
        break;
      case kMapScreen:
        EngineLink.EngineCommand = kEngineCommandMapScreen;
        Frame();  // the race frame opens the map
        Frame();  // the map screen's frame
        Press(kPauseBit);
        Frame();  // back to the pause menu
        Press(0);
        break;
      case kRunningFrame:
        EngineLink.EngineCommand = kEngineCommandResume;
        EXPECT_EQ(Frame(), 7) << "a frame of the running race keeps a pass";
        OpenEngineMenu(0);
        break;
    }
    ASSERT_EQ(EngineLink.Paused, 1);
    EXPECT_EQ(Frame(), c.drawnAgain ? 7 : 1);
  }
}

// The views of the shadow atlas and of the cube last one pass: they draw the
// track objects of the window of the view they serve as it stands (a window
// of their own would start at the race line's first point each time and
// follow the frame time).
struct PassWindow {
  bool shadow = false;
  float window[2] = {}, served[2] = {};
};
std::vector<PassWindow> g_PassWindows;
void (*g_DrawScenario)() = nullptr;

TEST_F(PausedPassesTest, TheShadowAndCubePassesDrawTheTrackObjectsOfTheViewsWindow) {
  SetRace({1});
  ASSERT_TRUE(LoadRace()) << log_;
  for (PlayerInputRecord& in : PlayerInput) in.present = true;
  for (int i = 0; i < 10; ++i) Frame(50);
  g_PassWindows.clear();
  g_DrawScenario = g_RenderHooks.drawScenario;
  g_RenderHooks.drawScenario = [] {
    g_DrawScenario();
    PassWindow w;
    w.shadow = CurrentView->ShadowPass != 0;
    for (int e = 0; e < 2; ++e) {
      w.window[e] = CurrentView->LevelDrawState[kLevelDrawTrackWindowStart + e];
      w.served[e] = Views[0].LevelDrawState[kLevelDrawTrackWindowStart + e];
    }
    g_PassWindows.push_back(w);
  };
  Frame(50);
  g_RenderHooks.drawScenario = g_DrawScenario;
  ASSERT_EQ(g_PassWindows.size(), 6u) << "four cascades and two faces of the cube";
  for (const PassWindow& w : g_PassWindows) {
    SCOPED_TRACE(w.shadow ? "a cascade" : "a face of the cube");
    EXPECT_EQ(w.window[0], w.served[0]);
    EXPECT_EQ(w.window[1], w.served[1]);
  }
  // The view's own window lies around the car, not at the line's start.
  EXPECT_NE(g_PassWindows[0].served[0], 0.0f);
}

}  // namespace
