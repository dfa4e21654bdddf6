// Process entry: the start-up of the game (single instance, settings,
// window, restart loop and run function) is WinMain in game/.
#include <cstdio>
#include <cstring>

#include "game/menu_script.h"
#include "game/winmain.h"
#include "platform/memory.h"

// The game itself reads no command line. Until the front end's menus can
// start a race, "--race" (or "--race=<scenario>") starts one right after
// start-up: the scenario ("Demo" by default) with the first two cars of the
// car catalogue. "--menu-demo" walks through the menus by a scripted input
// sequence (game/menu_script.h).
int main(int argc, char** argv) {
  platform::TuneAllocator();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--race") == 0)
      std::snprintf(LaunchRaceScenario, sizeof LaunchRaceScenario, "Demo");
    else if (std::strcmp(argv[i], "--menu-demo") == 0)
      MenuDemoRun = true;
    else if (std::strncmp(argv[i], "--race=", 7) == 0)
      std::snprintf(LaunchRaceScenario, sizeof LaunchRaceScenario, "%s", argv[i] + 7);
  }
  return WinMain();
}
