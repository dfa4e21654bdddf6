#include <gtest/gtest.h>

#include <cstdlib>

#include "game/hooks.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  platform::TuneAllocator();
  // Headless unless the caller chose otherwise: SDL's own defaults would fall
  // back silently to whatever driver happens to be there.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  InstallGameHooks();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
