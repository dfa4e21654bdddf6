#pragma once

#include "frame/data/idataset.h"
#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/elements.h"
#include "gui/gui_context.h"
#include "gui/renderer.h"
#include "gui/resource.h"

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

  QorGui::GuiContext* context = nullptr;
  QorGui::RscManager_DX9* resources = nullptr;  // base folder "FrontEnd2\\"
  QorGui::Renderer_DX9* renderer = nullptr;
  QorGui::Controller_PC* controller = nullptr;
  QorGui::IDataSet dataSet;              // "FrontEnd2\\FrontEnd.ds", texts in `language`
  QorGui::Elem_Project* root = nullptr;  // the 1280 x 720 screen every dialog goes under
  bool mapScreenShown = false;           // full-screen map shown
  bool twoPlayerSplit = false;           // two-player split screen side by side
  int language = 3;                      // data-set language row (2 German, 3 English, 4 French)
};

extern FE_Interface* g_FEInterface;
