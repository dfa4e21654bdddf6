// Process entry: the start-up of the game (single instance, settings,
// window, restart loop and run function) is WinMain in game/.
#include <cstdio>
#include <cstring>

#include "game/winmain.h"
#include "platform/memory.h"

// The game itself reads no command line. Until the front end's menus can
// start a race, "--race" (or "--race=<scenario>") starts one right after
// start-up: the scenario ("Demo" by default) with the first two cars of the
// car catalogue.
int main(int argc, char** argv) {
  platform::TuneAllocator();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--race") == 0)
      std::snprintf(LaunchRaceScenario, sizeof LaunchRaceScenario, "Demo");
    else if (std::strncmp(argv[i], "--race=", 7) == 0)
      std::snprintf(LaunchRaceScenario, sizeof LaunchRaceScenario, "%s", argv[i] + 7);
  }
  return WinMain();
}
