#pragma once

#include <cstdint>

#include "frame/data/idataset.h"
#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/elements.h"
#include "gui/gui_context.h"
#include "gui/renderer.h"
#include "gui/resource.h"
#include "state/engine_link.h"
#include "state/profile.h"
#include "state/race_setup.h"

// The front-end object: GUI context, resource manager, renderer, controller,
// data set, root screen, profile, race setup. The main loop runs in Run()
// until the quit flag is set.
class FE_Interface {
 public:
  FE_Interface();
  ~FE_Interface();
  FE_Interface(const FE_Interface&) = delete;
  FE_Interface& operator=(const FE_Interface&) = delete;

  // The main loop; returns when g_QuitGame is set.
  void Run();

  // One GUI step: finished sounds and videos go, animators and elements
  // update, the controller delivers the buttons.
  void UpdateGui(float seconds);
  // Queues a notification of the engine; the main loop hands it to
  // EngineNotification at the start of its next frame.
  void PostNotification(const char* name, int32_t value);
  // Handles one notification of the engine (names compared ignoring case).
  void EngineNotification(const FE_Notification& notification);
  // Fills RaceInfo from the race setup, right before every race; the GUI
  // controller's current pad is the first player's input port.
  void CopyRaceSetupToRaceInfo();
  // The loading screen's start of the race in the setup: RaceInfo is kept
  // as PreviousRaceInfo, filled from the setup and kept as StartRaceInfo;
  // with the same scenario still loaded a quick restart starts (true),
  // otherwise the old race is unloaded and a full load starts (false).
  bool StartRace();

  QorGui::GuiContext* context = nullptr;
  QorGui::RscManager_DX9* resources = nullptr;  // base folder "FrontEnd2\\"
  QorGui::Renderer_DX9* renderer = nullptr;
  QorGui::Controller_PC* controller = nullptr;
  QorGui::IDataSet dataSet;              // "FrontEnd2\\FrontEnd.ds", texts in `language`
  QorGui::Elem_Project* root = nullptr;  // the 1280 x 720 screen every dialog goes under
  int language = 3;                      // data-set language row (2 German, 3 English, 4 French)
  Profile profile;                       // the player's profile
  RaceSetup raceSetup;                   // the next race
};

extern FE_Interface* g_FEInterface;

// What the front end calls of the game above it: the race loader and the
// unload, and the 3D scene behind the menus while no race is loaded (false
// when there is none to show; the front end then shows its own
// placeholder). The game installs them at start-up.
struct FrontEndHooks {
  void (*startRaceLoader)(uint8_t quick) = nullptr;
  void (*unloadRace)(int keepScriptState) = nullptr;
  bool (*drawBackdrop)(float seconds) = nullptr;
};
extern FrontEndHooks g_FrontEndHooks;
