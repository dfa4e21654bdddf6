// The engine's notifications and the front end's answers to a paused race.
#include <strings.h>

#include "audio/script_sound.h"
#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "race/engine_notify.h"

using QorGui::Element;

namespace {

bool Is(const char* name, const char* wanted) {
  return strcasecmp(name, wanted) == 0;
}

// The lost-controller notice: its answer resumes the race.
class ResumeRace : public FE_Requester1::Dlg_Params {
 public:
  void OnAction(int, Element*) override { EngineLink.EngineCommand = kEngineCommandResume; }
  // The copy has the derived type, so the OnAction override above goes with it; a copy made as
  // plain Dlg_Params would lose the resume command.
  Dlg_Params* Clone() const override { return new ResumeRace(*this); }
};

// The signed-out notice: its answer leaves the race for the initial screen.
class LeaveSignedOut : public FE_Requester1::Dlg_Params {
 public:
  // Runs whichever button was pressed, since the action number is ignored. The race is unloaded
  // first, then the initial screen goes under the context's first root rather than under the
  // notice. The owner is removed last because its context is still needed to find that root.
  void OnAction(int, Element* owner) override {
    if (g_FrontEndHooks.unloadRace) g_FrontEndHooks.unloadRace(0);
    ApplyVolumeOptions(-1.0f);
    FE_InitialScreen::Create(owner->context->firstRoot);
    owner->Remove();
  }
  Dlg_Params* Clone() const override { return new LeaveSignedOut(*this); }
};

// `port` goes into the notice beside the text; for "LostDefaultPort" the caller passes 0 instead
// of the notification's value.
void OpenLostControllerNotice(Element* root, int32_t port) {
  ResumeRace notice;
  notice.texts[0] = "[79]";
  notice.port = port;
  FE_Requester1::Create(notice, root);
}

}  // namespace

void FE_Interface::PostNotification(const char* name, int32_t value) {
  ::PostNotification(name, value);
}

// Each call handles at most one name, and a null name returns before it reaches the log or the
// comparisons. The answers are mostly dialogs created under `root`; "QuitRace" also moves the
// career on before it picks the next screen.
void FE_Interface::EngineNotification(const char* name, int32_t value) {
  if (!name) return;
  DebugLog("FE_Interface::EngineNotification: \"%s\" %d\n", name, value);
  if (Is(name, "LostPort")) {
    OpenLostControllerNotice(root, value);
  } else if (Is(name, "LostDefaultPort")) {
    OpenLostControllerNotice(root, 0);
  } else if (Is(name, "BadDisc")) {
    if (!g_FrontEndHooks.raceRefused || !g_FrontEndHooks.raceRefused(root)) FE_BadDisc::Create(root);
  } else if (Is(name, "SignIn") || Is(name, "SignOut")) {
    // The initial screen is where the signed-out notice would lead anyway, so there is nothing to
    // tear down.
    if (menuArea == kMenuAreaInitial) return;
    EngineLink.Paused = 1;
    // Overwrites a command that is still waiting, such as the resume a lost-controller notice has
    // just set, so that it does not act on the race being left.
    EngineLink.EngineCommand = kEngineCommandNone;
    EngineLink.MapScreen = 0;
    while (root->firstChild) root->firstChild->Remove();
    DeleteSpeakerSounds();
    controller->exclusiveSlot = 0;
    QorGui::Elem_Cache1::Create(root);
    FE_SignedOut* signedOut = FE_SignedOut::Create(root);
    LeaveSignedOut notice;
    notice.texts[0] = "[710]";
    notice.texts[1] = "[715]";
    notice.count = 1;
    FE_Requester1::Create(notice, signedOut);
  } else if (Is(name, "LoadReadyRace")) {
    NotifyLoadingScreen(context);
  } else if (Is(name, "EngineMenu")) {
    FE_EngineMenu1::Create(root);
  } else if (Is(name, "QuitRace")) {
    // 1. Silence but for the music.
    MuteAllSound(true);
    DeleteSpeakerSounds();
    MissionsCasesData& c = *career;
    // The order of the branches is a priority: a case requested by a script comes before a change
    // point, and both come before the screen chosen by the kind of race. Zero is a valid case
    // index here, while a location counts only above zero.
    if (c.PendingCase >= 0) {
      // 2. A mission script started a case during the race.
      const int32_t pending = c.PendingCase;
      // Cleared before the checks below, so a request that turns out to be unusable is not tried
      // again at the end of the next race.
      c.PendingCase = -1;
      if (size_t(pending) >= c.Cases.size()) {
        DebugLog("FE_Interface: the requested case %d does not exist\n", pending);
        FE_CasesMain::Create(root);
        return;
      }
      c.CurrentCase = pending;
      CaseRecord& next = c.Cases[size_t(pending)];
      next.Difficulty = c.PendingDifficulty;
      // A case without missions leaves nothing to load, so the case screen opens instead.
      // CurrentCase and Difficulty have already changed by then; Progress has not.
      if (next.MissionCount < 1) {
        FE_CasesMain::Create(root);
        return;
      }
      // Case, difficulty, progress and front-end mode are all in place before LoadMission is
      // called.
      next.Progress = 0;
      raceSetup.FrontEndMode = next.Id == kCareerCaseId ? kFrontEndCareer : kFrontEndCase;
      // The flag is 1 only for the duration of LoadMission.
      c.MadCopFlag = 1;
      c.LoadMission(c.PendingFlag);
      c.MadCopFlag = 0;
      // The career case goes to the FE_WaitSave screen; any other case goes straight to the
      // loading screen.
      if (next.Id == kCareerCaseId)
        FE_WaitSave::Create(root);
      else
        FE_Loading1::Create(root);
    } else if (c.NextLocation > 0) {
      // 3. The player stopped at a change point of the free-roam map: the
      // career starts again at the location it leads to (taken once).
      c.CurrentLocation = c.NextLocation;
      c.NextLocation = -1;
      menuArea = kMenuAreaCases;
      raceSetup.FrontEndMode = kFrontEndCareer;
      c.StartCareer(false);
      profile.SetPlayerStat(kPlayerStatLocationChanges, profile.PlayerStat(kPlayerStatLocationChanges) + 1);
      FE_Loading1::Create(root);
    } else if (raceSetup.FrontEndMode == kFrontEndCareer) {
      // 4. By the kind of race.
      FE_CasesMain::Create(root);
    } else if (raceSetup.FrontEndMode == kFrontEndFinal) {
      FE_SpielZiel::Create(root);
    } else {
      FE_RaceResults::Create(root);
    }
  }
}

void FE_Interface::PauseForScriptRequester() {
  // Drops a command that is still waiting, so an earlier resume does not undo the pause set on the
  // next line.
  EngineLink.EngineCommand = kEngineCommandNone;
  EngineLink.Paused = 1;
  StoreLiveSettings();
  MuteAllSound(true);
}
