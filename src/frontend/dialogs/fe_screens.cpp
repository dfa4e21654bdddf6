/*
 * Keeps the names of opened screens in a list that grows as long as the program runs, and logs
 * each opening.
 */
#include "frontend/dialogs/fe_screens.h"

#include "frame/debug_log.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/fe_interface.h"
#include "state/race_setup.h"

using namespace QorGui;

std::vector<std::string>& FE_OpenedScreens() {
  static std::vector<std::string> opened;
  return opened;
}

void FE_NoteScreen(const char* name) {
  FE_OpenedScreens().emplace_back(name);
  DebugLog("%s: opened\n", name);
}
