// Process entry: the start-up of the game (single instance, settings,
// window, restart loop and run function) is WinMain in game/.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/demo_drive.h"
#include "game/menu_script.h"
#include "game/winmain.h"
#include "platform/memory.h"

// The game itself reads no command line. Until the front end's menus can
// start a race, "--race" (or "--race=<scenario>") starts one right after
// start-up: the scenario ("Demo" by default) with the first two cars of the
// car catalogue. "--drive" (or "--drive=<seconds>", 8 by default) then
// drives the player's car by script and logs the drive. "--menu-demo" walks
// through the menus by a scripted input sequence (game/menu_script.h).
int main(int argc, char** argv) {
  platform::TuneAllocator();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--race") == 0)
      std::snprintf(LaunchRaceScenario, sizeof LaunchRaceScenario, "Demo");
    else if (std::strcmp(argv[i], "--menu-demo") == 0)
      MenuDemoRun = true;
    else if (std::strncmp(argv[i], "--race=", 7) == 0)
      std::snprintf(LaunchRaceScenario, sizeof LaunchRaceScenario, "%s", argv[i] + 7);
    else if (std::strcmp(argv[i], "--drive") == 0)
      DemoDriveSeconds = 8.0f;
    else if (std::strncmp(argv[i], "--drive=", 8) == 0)
      DemoDriveSeconds = std::clamp(float(std::atof(argv[i] + 8)), 0.0f, 600.0f);
    else
      std::fprintf(stderr,
                   "emberchase: the argument \"%s\" is not known and is ignored (known: --race, "
                   "--race=<scenario>, --drive, --drive=<seconds>, --menu-demo)\n",
                   argv[i]);
  }
  return WinMain();
}
