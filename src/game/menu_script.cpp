#include "game/menu_script.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/gui_context.h"
#include "race/engine_notify.h"
#include "state/race_state.h"

bool MenuDemoRun = false;

namespace {

bool g_WalkComplete = false;

using QorGui::ButtonID;

enum Kind {
  kScreen,   // wait until this screen is the latest opened
  kChoose,   // move the shared focus to the item with this id and confirm
  kType,     // type the text and Enter
  kRaceUp,   // wait until the loading screen has closed
  kRace,     // let the race run for `seconds`
  kPause,    // the player asks for the pause menu
  kSettled,  // wait until no saving notice shows
};

struct Step {
  Kind kind;
  const char* screen;
  int id;
  float seconds;
};

constexpr Step kSteps[] = {
    {kScreen, "FE_StartMenu", 0, 0},
    {kChoose, nullptr, 2, 0},  // new profile
    {kScreen, "FE_EnterPlayerName", 0, 0},
    {kType, "Demo", 0, 0},
    {kScreen, "FE_Saving1", 0, 0},
    {kSettled, nullptr, 0, 0},
    {kChoose, nullptr, 1, 0},  // career and cases: the first time asks
    {kScreen, "FE_Requester1", 0, 0},
    {kChoose, nullptr, 2, 0},  // the career
    {kScreen, "FE_Loading1", 0, 0},
    {kRaceUp, nullptr, 0, 0},
    {kRace, nullptr, 0, 2.0f},
    {kPause, nullptr, 0, 0},
    {kScreen, "FE_EngineMenu1", 0, 0},
    {kChoose, nullptr, 4, 0},  // back to the case menu
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, 3, 0},  // single race
    {kScreen, "FE_RaceOptions", 0, 0},
    {kChoose, nullptr, 0, 0},  // start it
    {kScreen, "FE_Loading1", 0, 0},
    {kRaceUp, nullptr, 0, 0},
    {kRace, nullptr, 0, 2.0f},
    {kPause, nullptr, 0, 0},
    {kScreen, "FE_EngineMenu1", 0, 0},
    {kChoose, nullptr, 4, 0},  // quit the race
    {kScreen, "FE_Requester1", 0, 0},
    {kChoose, nullptr, 1, 0},  // yes
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, 5, 0},  // back
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 7, 0},  // to the start menu, saving the profile
    {kScreen, "FE_Saving1", 0, 0},
    {kSettled, nullptr, 0, 0},
    {kChoose, nullptr, 6, 0},  // quit
};
constexpr int kStepCount = int(sizeof kSteps / sizeof kSteps[0]);
constexpr float kStuckAfter = 60.0f;
constexpr float kSettleTime = 0.3f;  // after a screen opens, before pressing

class MenuScript : public QorGui::Element {
 public:
  explicit MenuScript(QorGui::GuiContext* context) : Element(nullptr, context) { flags = 0; }

  bool OnUpdate(float seconds) override {
    if (step_ >= kStepCount) return true;
    time_ += seconds;
    stepTime_ += seconds;
    QorGui::Controller_PC* c = context->controller;
    if (!c) return true;
    if (release_) {
      c->currentButtons[1] = 0;
      release_ = false;
      return true;
    }
    if (stepTime_ > kStuckAfter) {
      DebugLog("MenuScript: stuck at step %d\n", step_ + 1);
      std::fprintf(stderr, "emberchase: the menu walk got stuck at step %d of %d\n", step_ + 1, kStepCount);
      g_ExitStatus = 1;
      g_QuitGame = true;
      step_ = kStepCount;
      return true;
    }
    const Step& s = kSteps[step_];
    switch (s.kind) {
      case kScreen: {
        const auto& opened = FE_OpenedScreens();
        if (opened.size() > seen_ && Latest(s.screen)) Next();
        break;
      }
      case kChoose: {
        if (stepTime_ < kSettleTime) break;
        QorGui::Element* focus = c->focus[0];
        if (s.id == 0 || (focus && focus->id == s.id)) {
          Press(c, QorGui::kButtonConfirm);
          Next();
        } else {
          // Forward through the items (a row of buttons goes right, a
          // column down) until the end, then back.
          if (focus == lastFocus_) backward_ = !backward_;
          lastFocus_ = focus;
          const bool row = focus && (focus->flags & QorGui::kFlagHorizontal);
          Press(c, row ? (backward_ ? QorGui::kButtonLeft : QorGui::kButtonRight)
                       : (backward_ ? QorGui::kButtonUp : QorGui::kButtonDown));
        }
        break;
      }
      case kType:
        if (stepTime_ < kSettleTime) break;
        for (const char* p = s.screen; *p; ++p) c->PushTypedChar(*p);
        c->PushTypedChar('\r');
        Next();
        break;
      case kRaceUp:
        if (RaceLoaded.load() && !context->firstRoot->FindById(kLoadingScreenId, context->firstRoot)) Next();
        break;
      case kRace:
        if (stepTime_ >= s.seconds) Next();
        break;
      case kPause:
        // The race frame opens it when the player presses the pause key.
        OpenEngineMenu(1);
        Next();
        break;
      case kSettled:
        if (stepTime_ >= kSettleTime && !context->firstRoot->FindById(FE_Saving1::kId, context->firstRoot))
          Next();
        break;
    }
    return true;
  }

 private:
  bool Latest(const char* screen) const {
    const auto& opened = FE_OpenedScreens();
    for (size_t i = seen_; i < opened.size(); ++i)
      if (opened[i] == screen) return true;
    return false;
  }
  void Next() {
    DebugLog("MenuScript: step %d of %d done after %.1f s\n", step_ + 1, kStepCount, stepTime_);
    seen_ = FE_OpenedScreens().size();
    lastFocus_ = nullptr;
    backward_ = false;
    ++step_;
    stepTime_ = 0;
    if (step_ == kStepCount) {
      g_WalkComplete = true;
      DebugLog("MenuScript: the walk through the menus is complete\n");
    }
  }
  void Press(QorGui::Controller_PC* c, ButtonID button) {
    c->currentButtons[1] = QorGui::ButtonBit(button);
    release_ = true;
  }

  int step_ = 0;
  float time_ = 0;
  float stepTime_ = 0;
  size_t seen_ = 0;
  bool release_ = false;
  QorGui::Element* lastFocus_ = nullptr;
  bool backward_ = false;
};

}  // namespace

bool MenuWalkComplete() {
  return g_WalkComplete;
}

void StartMenuScript() {
  g_WalkComplete = false;
  if (!g_FEInterface || !g_FEInterface->context) return;
  DebugLog("MenuScript: %d steps\n", kStepCount);
  new MenuScript(g_FEInterface->context);
}
