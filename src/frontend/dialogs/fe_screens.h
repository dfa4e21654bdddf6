#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/dialogs/fe_car_sel.h"
#include "frontend/dialogs/fe_controls.h"
#include "frontend/dialogs/fe_gfx_setup.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_options.h"
#include "frontend/dialogs/fe_profile_sel.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_track_sel.h"
#include "gui/element.h"

// Every screen notes its opening in the debug log ("FE_MainDialog: opened")
// and in FE_OpenedScreens, so the way through the menus can be followed.
std::vector<std::string>& FE_OpenedScreens();
void FE_NoteScreen(const char* name);

// The screens the menus lead to that are not built yet: the music screen,
// the case and mission choice and the case-done screen. Each shows the standard background with
// its title; back (and confirm, unless said otherwise) plays its sound and
// returns to the screen it came from.
class FE_PlainScreen : public QorGui::Dialog {
 public:
  using Reopen = QorGui::Element* (*)(QorGui::Element* root);
  FE_PlainScreen(QorGui::Element* root, const char* name, const char* title, Reopen back);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

  const char* name;
  Reopen back;
};

#define FE_PLAIN_SCREEN(Class)                   \
  class Class : public FE_PlainScreen {          \
   public:                                       \
    static Class* Create(QorGui::Element* root); \
                                                 \
   private:                                      \
    explicit Class(QorGui::Element* root);       \
  };

FE_PLAIN_SCREEN(FE_MusicManager)  // music; back: start menu
FE_PLAIN_SCREEN(FE_CaseSel1)      // case choice; back: case menu
FE_PLAIN_SCREEN(FE_MissCheat)     // mission choice; back: case menu
FE_PLAIN_SCREEN(FE_CaseDone)      // a case completed; confirm: case menu, saved
#undef FE_PLAIN_SCREEN
