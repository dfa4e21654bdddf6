#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_music_manager.h"
#include "frontend/dialogs/fe_profile_sel.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "gui/element.h"

// Every screen notes its opening in the debug log ("FE_MainDialog: opened")
// and in FE_OpenedScreens, so the way through the menus can be followed.
std::vector<std::string>& FE_OpenedScreens();
void FE_NoteScreen(const char* name);

// The screens the menus lead to that are not built yet: the option lists,
// the controls and graphics screens, the track, case and mission
// choice and the case-done screen. Each shows the standard background with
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

FE_PLAIN_SCREEN(FE_SplitOptions)     // split-screen options; back: main menu
FE_PLAIN_SCREEN(FE_ControlsConfig1)  // controls; back: main menu
FE_PLAIN_SCREEN(FE_GfxSetup)         // graphics; back: start menu
FE_PLAIN_SCREEN(FE_TargetSel1)       // career location; back: case menu
FE_PLAIN_SCREEN(FE_CaseSel1)         // case choice; back: case menu
FE_PLAIN_SCREEN(FE_MissCheat)        // mission choice; back: case menu
FE_PLAIN_SCREEN(FE_CaseDone)         // a case completed; confirm: case menu, saved
#undef FE_PLAIN_SCREEN

// The single-race options. Until the option rows and the track and car
// choice exist, confirm starts a single race on the setup's track with its
// player car (opponents from the profile's race options); back returns to
// the case menu (or the main menu outside the single race).
class FE_RaceOptions : public FE_PlainScreen {
 public:
  static FE_RaceOptions* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

 private:
  explicit FE_RaceOptions(QorGui::Element* root);
};

// The game options; when they close, `returnTo` opens the screen they were
// opened from.
class FE_GameOptions : public FE_PlainScreen {
 public:
  static FE_GameOptions* Create(QorGui::Element* root, Reopen returnTo);

 private:
  FE_GameOptions(QorGui::Element* root, Reopen returnTo);
};
