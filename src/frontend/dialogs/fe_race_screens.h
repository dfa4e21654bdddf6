#pragma once

#include <cstdint>

#include "gui/element.h"

// The screens around a race: the loading screen, the pause menu, the
// results, the saving notice and the wait-and-save screen, the final goal
// screen, the screen behind the sign-out notice and the initial screen that
// waits for the start button.

namespace QorGui {
class Elem_Text;
}

// Opened by every path that starts a race: its constructor hands the race
// setup over and starts the loader; "LoadReadyRace" closes it (id 666).
class FE_Loading1 : public QorGui::Dialog {
 public:
  static FE_Loading1* Create(QorGui::Element* root);
  bool OnUpdate(float seconds) override;
  void OnNotify(int value) override;

  // The title's colour at a pulse phase (0..1): white at 0, 0xFFC08040 at
  // 0.5.
  static uint32_t PulseColour(float phase);

  QorGui::Elem_Text* title = nullptr;
  QorGui::Elem_Text* tip = nullptr;  // only after a full load start
  float phase = 0;

 private:
  explicit FE_Loading1(QorGui::Element* root);
};

// The pause menu of a running race: resume, map screen, game options, quit
// and restart (fewer in the career and the final case).
class FE_EngineMenu1 : public QorGui::Dialog {
 public:
  static FE_EngineMenu1* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;
  // Leaves the paused race for the menu of the menu area.
  static void QuitToMenu(QorGui::Element* pauseMenu);
  // Answers the paused race with its restart in place and closes the menu.
  static void AnswerRestart(QorGui::Element* pauseMenu);

 private:
  explicit FE_EngineMenu1(QorGui::Element* root);
};

// The results of a race (or the goals of a mission) and the next step.
class FE_RaceResults : public QorGui::Dialog {
 public:
  static FE_RaceResults* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

  uint8_t nextMission = 0;
  uint8_t failed = 0;

 private:
  explicit FE_RaceResults(QorGui::Element* root);
};

// The saving notice (id 667): saves the profile half a second after it
// opens, shows for a second after a successful save, asks after a failed
// one. Opened as a child of the screen that comes next.
class FE_Saving1 : public QorGui::Dialog {
 public:
  enum : int32_t { kWaiting = 0, kAsking = 1, kSaved = 3 };
  static constexpr int32_t kId = 667;
  static FE_Saving1* Create(QorGui::Element* parent);
  bool OnUpdate(float seconds) override;

  float timer = 0;
  int32_t state = kWaiting;

 private:
  explicit FE_Saving1(QorGui::Element* parent);
};

// Saves, then opens the loading screen: a race that follows directly on
// another.
class FE_WaitSave : public QorGui::Dialog {
 public:
  static FE_WaitSave* Create(QorGui::Element* root);
  bool OnUpdate(float seconds) override;

 private:
  explicit FE_WaitSave(QorGui::Element* root);
};

// The goal of the final case: its video, then the case menu.
class FE_SpielZiel : public QorGui::Dialog {
 public:
  static FE_SpielZiel* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

 private:
  explicit FE_SpielZiel(QorGui::Element* root);
};

// The empty screen behind the sign-out notice.
class FE_SignedOut : public QorGui::Dialog {
 public:
  static FE_SignedOut* Create(QorGui::Element* root);

 private:
  explicit FE_SignedOut(QorGui::Element* root);
};

// Waits for a player to press start (Space or the confirm button of any
// port), makes that port the default pad and opens the start menu; plays
// the attract video after 90 s without input, then every 60 s.
class FE_InitialScreen : public QorGui::Dialog {
 public:
  static FE_InitialScreen* Create(QorGui::Element* root);
  bool OnUpdate(float seconds) override;
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

  float idleTime = 0;
  float idleLimit = 90;
  uint8_t startPressed = 0;

 private:
  explicit FE_InitialScreen(QorGui::Element* root);
};
