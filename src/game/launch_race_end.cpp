/*
 * Ends an unattended race by polling the list of opened screens and the element tree from the
 * GUI's updates. OnUpdate moves through three phases: wait for the results screen, let it show and
 * press confirm on it, then wait for a menu to settle. Both outcomes set g_QuitGame; Fail also
 * sets g_ExitStatus to 1.
 */
#include "game/launch_race_end.h"

#include <cstdio>

#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "game/winmain.h"
#include "gui/element.h"
#include "gui/gui_context.h"

namespace {

class LaunchRaceEnd : public QorGui::Element {
 public:
  explicit LaunchRaceEnd(QorGui::GuiContext* context)
      : Element(nullptr, context), seen_(FE_OpenedScreens().size()) {
    flags = 0;
  }

  bool OnUpdate(float seconds) override {
    if (done_) return true;
    const auto& opened = FE_OpenedScreens();
    if (!results_) {
      for (size_t i = seen_; i < opened.size(); ++i)
        if (opened[i] == "FE_RaceResults") results_ = true;
      seen_ = opened.size();
      timer_ = 0.0f;
      return true;
    }
    timer_ += seconds;
    if (!confirmed_) {
      if (timer_ < kLaunchRaceResultsShown) return true;
      // The list holds only names, so the element itself is looked up; while it is absent, the
      // next update tries again.
      FE_RaceResults* screen = QorGui::FindInTree<FE_RaceResults>(context->firstRoot);
      if (!screen) return true;
      DebugLog("RunGame: the results of the race \"%s\" are confirmed\n", LaunchRaceScenario);
      confirmed_ = true;
      // Taken before the button event, so a screen opened while that event is handled already
      // counts as new.
      seen_ = opened.size();
      timer_ = 0.0f;
      screen->OnButtonDownEvent(QorGui::kButtonConfirm, 0);
      return true;
    }
    QorGui::Element* root = context->firstRoot;
    // The save on the way back failed: its requester waits for an answer
    // nobody here gives. The reason is in the log above this line.
    if (FE_Saving1* saving = static_cast<FE_Saving1*>(root->FindById(FE_Saving1::kId, root));
        saving && saving->state == FE_Saving1::kAsking) {
      // Tested ahead of the settling check, which would keep waiting on this notice until the time
      // limit and give a vaguer reason.
      Fail("the profile could not be saved on the way back to the menus");
      return true;
    }
    // Back in a menu, with the saving notice gone.
    if (opened.size() == seen_ || timer_ < kLaunchRaceResultsShown || root->FindById(FE_Saving1::kId, root) ||
        QorGui::FindInTree<FE_Requester1>(root)) {
      if (timer_ >= kLaunchRaceEndLimit) Fail("the menus did not settle after the results");
      return true;
    }
    done_ = true;
    // The menu the way back ended in (the saving notice counts as a screen).
    size_t menu = opened.size() - 1;
    while (menu > seen_ && opened[menu] == "FE_Saving1") --menu;
    // With seen_ at 5 and 7 entries ending in FE_Saving1, menu steps from 6 to 5, and it stops at
    // seen_ at the lowest.
    DebugLog("RunGame: the race \"%s\" is over; back in the menus at %s, the game ends\n", LaunchRaceScenario,
             opened[menu].c_str());
    g_QuitGame = true;
    return true;
  }

 private:
  void Fail(const char* why) {
    done_ = true;
    DebugLog("RunGame: the race \"%s\" is over, but %s; the game ends with status 1\n", LaunchRaceScenario,
             why);
    std::fprintf(stderr, "emberchase: after the race \"%s\" %s\n", LaunchRaceScenario, why);
    g_ExitStatus = 1;
    g_QuitGame = true;
  }

  // Length of the opened-screens list when last noted; entries from this index on are new.
  size_t seen_;
  float timer_ = 0.0f;
  bool results_ = false;
  bool confirmed_ = false;
  bool done_ = false;
};

}  // namespace

void AddLaunchRaceEnd(QorGui::GuiContext* context) {
  if (context) new LaunchRaceEnd(context);
}
