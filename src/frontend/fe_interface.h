#pragma once

#include "frame/data/idataset.h"
#include "gui/controller_pc.h"

// The front-end object: GUI context, controller, data set, profile, race
// setup. The main loop runs in Run() until the quit flag is set.
class FE_Interface {
 public:
  FE_Interface();
  ~FE_Interface();
  FE_Interface(const FE_Interface&) = delete;
  FE_Interface& operator=(const FE_Interface&) = delete;

  // The main loop; returns when g_QuitGame is set.
  void Run();

  QorGui::Controller_PC* controller = nullptr;
  QorGui::IDataSet dataSet;     // "FrontEnd2\\FrontEnd.ds", texts in `language`
  bool mapScreenShown = false;  // full-screen map shown
  bool twoPlayerSplit = false;  // two-player split screen side by side
  int language = 3;             // data-set language row (2 German, 3 English, 4 French)
};

extern FE_Interface* g_FEInterface;

// What the front end calls of the game above it: the 3D scene behind the
// menus while no race is loaded (false when there is none to show; the
// front end then shows its own placeholder).
struct FrontEndHooks {
  bool (*drawBackdrop)(float seconds) = nullptr;
};
extern FrontEndHooks g_FrontEndHooks;
