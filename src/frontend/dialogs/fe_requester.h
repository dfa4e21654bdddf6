#pragma once

#include <cstdint>

#include "gui/element.h"

// The front end's one question box. The opener fills a parameter object
// with the texts and the layout and gets the answer through its OnAction;
// the requester keeps a copy of it, takes the focus of its controller slot
// and, when the player answers, removes itself before it calls OnAction, so
// the handler may remove the owner and open other screens.
//
// Notice form (focusButton 0): the message and `count` further lines; confirm
// answers 1, back 2. With a port and no further lines it shows the port's
// symbol. Buttons form: the message and `count` buttons (a row of up to two,
// else a column); confirm answers the number of the focused button, back
// does nothing (openers offer a back button among the buttons).
class FE_Requester1 : public QorGui::Dialog {
 public:
  static constexpr int kMaxTexts = 8;

  class Dlg_Params {
   public:
    virtual ~Dlg_Params() = default;
    virtual void OnAction(int result, QorGui::Element* owner) = 0;
    // A heap copy of the whole object (openers' own fields included).
    virtual Dlg_Params* Clone() const = 0;

    // [0] the message, [1..count] the buttons or further lines; each may be
    // a data-set reference "[n]". Null entries count as empty texts.
    const char* texts[kMaxTexts] = {};
    int32_t count = 0;
    uint32_t alignment = 0;   // of the message; 0 the form's default
    int32_t focusButton = 0;  // 0 notice form, else the button that gets the focus
    int32_t port = 0;         // above 0: the controller port the requester listens to
  };

  // Creates the requester as a child of the owner.
  static FE_Requester1* Create(const Dlg_Params& params, QorGui::Element* owner);
  ~FE_Requester1() override;

  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

  QorGui::Element* owner;
  Dlg_Params* params;  // the owned copy
  QorGui::Element* background = nullptr;

 private:
  FE_Requester1(const Dlg_Params& params, QorGui::Element* owner);
  void Answer(int result);
};

// The screen shown when loading a race failed: a single message; confirming
// returns to the main menu.
class FE_BadDisc : public QorGui::Dialog {
 public:
  static FE_BadDisc* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

 private:
  explicit FE_BadDisc(QorGui::Element* root);
};

// The loading screen's element id; the engine's "LoadReadyRace" and the
// error screen find it by it.
constexpr int32_t kLoadingScreenId = 666;
// Calls OnNotify(0) of the loading screen under the GUI's roots, when one is
// open; true when it was found.
bool NotifyLoadingScreen(QorGui::GuiContext* context);
