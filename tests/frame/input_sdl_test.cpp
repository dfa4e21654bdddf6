#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "frame/ctrl_mappings.h"
#include "frame/input.h"
#include "frontend/fe_interface.h"
#include "platform/input/keys.h"
#include "state/engine_frame.h"
#include "support/temp_dir.h"

using namespace platform::input;

namespace {

// The game's own input system on a real SDL event queue (headless video
// driver): a key event queued the way the video driver queues it reaches the
// key state and the player record.
TEST(InputOnSdl, QueuedKeyPressReachesKeyStateAndPlayerInput) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  SetCtrlMappingsFolder(dir.str().c_str());
  if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  g_FEInterface = new FE_Interface;
  FrameTime = 1.0f / 64.0f;

  ASSERT_TRUE(InitInput());
  ASSERT_NE(InputDevices[0].device, nullptr);
  EXPECT_EQ(InputDevices[0].kind, 0);
  PollInput(false);
  PollInput(false);
  EXPECT_TRUE(PlayerInput[1].present);

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_RIGHT;
  e.key.keysym.sym = SDLK_RIGHT;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  PollInput(false);
  EXPECT_EQ(KeyState[kKeyRight], 0x80);
  EXPECT_FLOAT_EQ(PlayerInput[1].steering, 0.125f);
  EXPECT_EQ(PlayerInput[1].navigation, kNavRight);
  EXPECT_EQ(g_FEInterface->controller->currentButtons[1], 0x10u);

  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  PollInput(false);
  EXPECT_EQ(KeyState[kKeyRight], 0);
  EXPECT_EQ(PlayerInput[1].navigationChanged, kNavRight);

  ReleaseInput();
  delete g_FEInterface;
  g_FEInterface = nullptr;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SetCtrlMappingsFolder(nullptr);
}

}  // namespace
