// The run function: brings every subsystem up in a fixed order, hands
// control to the front end's main loop and takes everything down again in a
// fixed order.
#include <strings.h>

#include <cstdio>

#include "audio/mixer.h"
#include "audio/script_sound.h"
#include "audio/sound.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/random.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "game/demo_drive.h"
#include "game/launch_race_end.h"
#include "game/menu_script.h"
#include "game/race_load.h"
#include "game/winmain.h"
#include "gui/element.h"
#include "gui/gui_context.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "render/engine_fonts.h"
#include "render/obj_values.h"
#include "render/renderer.h"
#include "script/script_world.h"
#include "state/race_state.h"
#include "world/obj_view_dists.h"

char LaunchRaceScenario[64] = "";

namespace {
// ObjValues is loaded in the first run of the process only.
bool g_ObjValuesLoadedOnce = false;

// The race of LaunchRaceScenario, set up and started as the menus would: a
// single race of one lap with the player and three computer opponents (the
// first two cars of the catalogue by turns) and full traffic, behind the loading screen, which
// starts it. The demo scenario races on its circuit (track 2), any other on
// track 1.
bool StartLaunchRace(QorGui::Element* root) {
  if (!LaunchRaceScenario[0]) return false;
  RaceSetup& setup = g_FEInterface->raceSetup;
  setup.Reset();
  setup.Scenario = LaunchRaceScenario;
  setup.TrackNumber = strcasecmp(LaunchRaceScenario, "Demo") == 0 ? 2 : 1;
  setup.RaceMode = 1;
  setup.Laps = 1;
  setup.CarCount = 4;
  setup.Traffic = 100;  // the town's traffic at full density
  setup.PlayerSlot = 0;
  setup.FrontEndMode = kFrontEndSingle;
  for (int i = 0; i < setup.CarCount; ++i) {
    setup.Cars[i].Car = i % 2 + 1;
    setup.Cars[i].StartPos = i + 1;
  }
  DebugLog("RunGame: starting the race \"%s\"\n", LaunchRaceScenario);
  MakeFreshMissionState();
  ArmLaunchRaceStart();
  FE_Loading1::Create(root);
  if (RenderingHeadless()) AddLaunchRaceEnd(root->context);
  return true;
}
// The race of LaunchRaceScenario could not be loaded. Headless nobody could
// answer the front end's notice: the game says why on stderr and ends with
// the status 1. With a window it goes back to the start menu.
bool LaunchRaceRefused(QorGui::Element* root) {
  if (!LaunchRaceAwaitingStart()) return false;
  DisarmLaunchRace();
  DebugLog("RunGame: the race \"%s\" could not be loaded: %s\n", LaunchRaceScenario, RaceLoadFailure());
  NotifyLoadingScreen(root->context);
  if (RenderingHeadless()) {
    std::fprintf(stderr, "emberchase: the race \"%s\" could not be loaded: %s\n", LaunchRaceScenario,
                 RaceLoadFailure());
    g_ExitStatus = 1;
    g_QuitGame = true;
  } else {
    FE_StartMenu::Create(root);
  }
  return true;
}
}  // namespace

bool RunGame() {
  SeedRandom();

  char playerName[64];
  char plateName[64];
  GetPlayerName(playerName, sizeof playerName);
  MakePlateName(playerName, plateName, sizeof plateName);
  DebugLog("PlayerName: %s\n", playerName);
  DebugLog("PlateName: %s\n", plateName);

  LogMemoryStatus();
  if (!g_Windowed) platform::ShowCursor(false);

  if (!InitRenderer()) {
    DebugLog("RunGame: the renderer could not be started\n");
    return false;
  }
  InitSound();
  LogMemoryDelta();
  if (MenuDemoRun) InstallMenuScriptInput();
  InitInput();
  LoadEngineFonts();
  CreateCombiSounds();
  CreateInfoBtmSounds();
  CreateEventSounds();
  CreateAllHUDDeviceObjects();
  ApplyObjViewDists();
  if (!g_ObjValuesLoadedOnce) {
    LoadObjValues();
    g_ObjValuesLoadedOnce = true;
  }
  LogMemoryDelta();

  g_FEInterface = new FE_Interface;
  LoadMapButtonsTexture();
  g_FrontEndHooks.launchRace = StartLaunchRace;
  g_FrontEndHooks.raceRefused = LaunchRaceRefused;
  if (MenuDemoRun) StartMenuScript();

  DebugLog("RunGame: start-up done\n");
  g_FEInterface->Run();
  DebugLog("RunGame: shutting down\n");
  // A walk that ended early (stuck, or the game was closed) is a failed run.
  if (MenuDemoRun && !MenuWalkComplete() && g_ExitStatus.load() == 0) {
    DebugLog("RunGame: the menu walk ended before it was complete\n");
    std::fprintf(stderr, "emberchase: the menu walk ended before it was complete\n");
    g_ExitStatus = 1;
  }

  if (!RaceUnloaded) UnloadRace(0);
  LogMemoryDelta();
  ReleaseAllHUDDeviceObjects();
  ReleaseMapButtonsTexture();
  FreeEngineFonts();
  DestroyCombiSounds();
  DestroyInfoBtmSounds();
  DestroyEventSounds();
  DestroyMapScreenHUD();
  ReleaseInput();
  if (MenuDemoRun) RemoveMenuScriptInput();
  g_MusicStream.SetObserver(nullptr);
  g_MusicStream.Stop();
  delete g_FEInterface;
  g_FEInterface = nullptr;
  ClearObjValues();
  ClearObjViewDists();
  // The mission state goes before the sound: its script sounds release their buffers.
  DestroyScriptWorld();
  DeleteSpeakerSounds();
  StopScriptSoundLoaders();
  ShutdownSound();
  ReleaseRenderer();
  LogMemoryDelta();
  if (!g_Windowed) platform::ShowCursor(true);
  DebugLog("RunGame: shut down\n");
  return true;
}
