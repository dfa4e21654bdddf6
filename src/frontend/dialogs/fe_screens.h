#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/element.h"

// The screens the front end's spine opens. Most of them are not built yet:
// each stands here as a dialog with the standard background and its title,
// and notes its opening in the debug log and in FE_OpenedScreens, so the
// paths that lead to it can be followed. The start menu offers the music
// manager and quit in a requester; the loading screen closes when the engine reports the race
// ready.

// The screens opened so far, oldest first (names such as "FE_Loading1").
std::vector<std::string>& FE_OpenedScreens();

// A screen that is not built yet: background, title, the note of its opening.
class FE_PlainScreen : public QorGui::Dialog {
 public:
  FE_PlainScreen(QorGui::Element* root, const char* name, const char* title);
  const char* name;
};

class FE_StartMenu : public FE_PlainScreen {
 public:
  static FE_StartMenu* Create(QorGui::Element* root);

 private:
  explicit FE_StartMenu(QorGui::Element* root);
};

#define FE_PLAIN_SCREEN(Class)                   \
  class Class : public FE_PlainScreen {          \
   public:                                       \
    static Class* Create(QorGui::Element* root); \
                                                 \
   private:                                      \
    explicit Class(QorGui::Element* root);       \
  };

FE_PLAIN_SCREEN(FE_MainDialog)   // main menu
FE_PLAIN_SCREEN(FE_CasesMain)    // case menu
FE_PLAIN_SCREEN(FE_EngineMenu1)  // pause menu
FE_PLAIN_SCREEN(FE_WaitSave)     // waits, saves, then loads the next case
FE_PLAIN_SCREEN(FE_SpielZiel)    // the final goal
FE_PLAIN_SCREEN(FE_RaceResults)  // results of a race
FE_PLAIN_SCREEN(FE_SignedOut)    // a user signed out
FE_PLAIN_SCREEN(FE_InitialScreen)
#undef FE_PLAIN_SCREEN

// The loading screen: id 666; the engine's "LoadReadyRace" closes it.
class FE_Loading1 : public FE_PlainScreen {
 public:
  static FE_Loading1* Create(QorGui::Element* root);
  void OnNotify(int value) override;

 private:
  explicit FE_Loading1(QorGui::Element* root);
};
