/*
 * Runs the dialogs around a race and decides which one follows which. A dialog that leads to
 * another creates the successor under the GUI root first and then closes itself. Race setup, menu
 * area, profile and career are shared through FE_Get(), while orders to the running race are
 * written to EngineLink.EngineCommand. After the results, FE_Saving1 is opened as a child of the
 * next screen and saves from its own update. FE_WaitSave watches for that child to disappear
 * before it opens FE_Loading1, whose constructor starts the race.
 */
#include "frontend/dialogs/fe_race_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "audio/sound.h"
#include "audio/video.h"
#include "audio/volumes.h"
#include "frame/data/idataset.h"
#include "frame/debug_log.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_builders.h"
#include "frontend/fe_interface.h"
#include "frontend/profile_files.h"
#include "gui/elements.h"
#include "gui/gui_context.h"
#include "gui/text_layout.h"
#include "race/race_results.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/race_setup.h"
#include "state/race_state.h"

using namespace QorGui;

namespace {

using namespace fe_style;
constexpr uint32_t kBestLapColour = 0xFF40FF40u;

// The second field is the id that FE_EngineMenu1::OnButtonDownEvent switches on, so a changed
// number needs a changed case there. Id 1 must stay with the first item, because the constructor
// looks it up for the initial focus.
constexpr FE_MenuItem kPauseMenu[] = {
    {"[28]", 1, 30}, {"[396]", 2, 30}, {"[5]", 3, 30}, {"[21]", 4, 30}, {"[20]", 5, 30}};
constexpr FE_MenuItem kCareerPauseMenu[] = {
    {"[28]", 1, 30}, {"[396]", 2, 30}, {"[5]", 3, 30}, {"[262]", 4, 30}};

// The given alignment replaces the layout flags that CreateText set; it is not added to them. A
// failed creation is passed on as null.
Elem_Text* AddInfo(Element* parent, float x, float y, float w, float h, const char* text, uint32_t colour,
                   uint32_t align) {
  Elem_Text* t = CreateText(parent, x, y, w, h, kFont, text, colour);
  if (t) t->layoutFlags = align;
  return t;
}

Element* ReopenPauseMenu(Element* root) {
  return FE_EngineMenu1::Create(root);
}

// The game options' return callback of the pause menu.
FE_ReopenOnClose& PauseMenuOptionsReturn() {
  // The static object outlives the pause menu, which removes itself right after it has called Open
  // on this callback.
  static FE_ReopenOnClose callback(ReopenPauseMenu);
  return callback;
}

// The pause menu's questions: quit (4) or restart (5) the race.
class PauseQuestion : public FE_Requester1::Dlg_Params {
 public:
  // Only button 1 counts as consent. Every other result, including the 0 that the requester
  // reports when nothing has the focus, leaves the pause menu open. The requester is already gone
  // here, so both calls may remove the owner, which is the pause menu itself.
  void OnAction(int result, Element* owner) override {
    if (result != 1) {
      owner->PlaySound(2);
      return;
    }
    owner->PlaySound(0);
    if (restart) {
      FE_EngineMenu1::AnswerRestart(owner);
    } else {
      FE_EngineMenu1::QuitToMenu(owner);
    }
  }
  // Copies the restart field too. Without it the clone held by the requester could not tell
  // quitting from restarting.
  Dlg_Params* Clone() const override { return new PauseQuestion(*this); }
  bool restart = false;
};

// A failed save: the answer closes the notice.
class SaveFailed : public FE_Requester1::Dlg_Params {
 public:
  // The owner is the FE_Saving1 notice. Removing it also lets a waiting FE_WaitSave go on, so a
  // failed save does not hold up the next race.
  void OnAction(int, Element* owner) override { owner->Remove(); }
  Dlg_Params* Clone() const override { return new SaveFailed(*this); }
};

// The next screen with the saving notice as its child.
template <class Screen>
void OpenAndSave(Element* root) {
  // The next screen has to exist first because it becomes the parent of the notice. With a null
  // root both Create calls return null and nothing opens.
  Element* next = Screen::Create(root);
  FE_Saving1::Create(next);
}

}  // namespace

// ---- Loading screen ---------------------------------------------------------------

FE_Loading1* FE_Loading1::Create(Element* root) {
  return root ? new FE_Loading1(root) : nullptr;
}

FE_Loading1::FE_Loading1(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_Loading1");
  FE_Interface& fe = FE_Get();
  FE_BackGround* background = FE_AddBackground(this, nullptr, true);
  title = FE_AddTitleText("[60]", background);
  if (fe.raceSetup.FrontEndMode != kFrontEndFinal) FE_BuildGoalPanel(background, false);
  SetFocus(this, context->controller, -1);
  // Set before StartRace, so that NotifyLoadingScreen can find this screen by its id from the
  // moment the race is being started.
  id = kLoadingScreenId;
  phase = 0;
  // StartRace returns true for the quick start. In that case no tip is fetched and the tip member
  // stays null.
  const bool quick = fe.StartRace();
  if (!quick) {
    const std::string text = NextLoadingTip(fe.raceSetup.FrontEndMode);
    tip = AddInfo(background, 256, 400, 597, 30, text.c_str(), 0xFFFFFFFFu, 0x312);
  }
}

// The cosine is scaled to a weight c from 0 to 256 and then blends each channel between its
// darkest value and 255. At phase 0.25 c is 128, which gives 192+31, 128+63 and 64+95, so the
// colour is 0xFFDFBF9F.
uint32_t FE_Loading1::PulseColour(float phase) {
  const int c = int(std::floor((std::cos(6.2831853f * phase) + 1.0f) * 0.5f * 256.0f + 0.5f));
  const uint32_t r = 192 + uint32_t(63 * c / 256), g = 128 + uint32_t(127 * c / 256),
                 b = 64 + uint32_t(191 * c / 256);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

bool FE_Loading1::OnUpdate(float seconds) {
  phase += seconds;
  // Keeps only the fraction, so one pulse lasts a second: 0.95 plus a step of 0.1 goes on at 0.05.
  // It also holds even when a single step is longer than a second.
  phase -= std::floor(phase);
  if (title) {
    title->colour = PulseColour(phase);
    if (title->firstAnimator) title->firstAnimator->Refresh();
  }
  return true;
}

// Reached through NotifyLoadingScreen after success as well as failure; the value is ignored and
// LoaderFailed only selects the log line. Remove comes last, since the dialog must not be used
// after it.
void FE_Loading1::OnNotify(int) {
  // The notice of a refused race closes the screen too.
  if (LoaderFailed.load())
    DebugLog("FE_Loading1: the race could not be loaded\n");
  else
    DebugLog("FE_Loading1: the race is ready\n");
  Remove();
}

// ---- Pause menu ------------------------------------------------------------------

FE_EngineMenu1* FE_EngineMenu1::Create(Element* root) {
  return root ? new FE_EngineMenu1(root) : nullptr;
}

FE_EngineMenu1::FE_EngineMenu1(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_EngineMenu1");
  const int32_t mode = FE_Get().raceSetup.FrontEndMode;
  FE_BackGround* background = FE_AddBackground(this, "[22]");
  // The counts must not exceed the arrays. The final case takes just the first entry of the career
  // list, so resume is its only choice.
  if (mode == kFrontEndCareer)
    FE_BuildMenu(4, 260, this, kCareerPauseMenu, 0);
  else if (mode == kFrontEndFinal)
    FE_BuildMenu(1, 260, this, kCareerPauseMenu, 0);
  else
    FE_BuildMenu(5, 260, this, kPauseMenu, 0);
  if (mode != kFrontEndFinal) FE_BuildGoalPanel(background, false);
  if (Element* resume = FindById(1, firstChild)) SetFocus(resume, context->controller, -1);
}

// Only leaves the command for the engine and closes the menu. It is static because PauseQuestion
// calls it too, knowing the menu merely as its owner.
void FE_EngineMenu1::AnswerRestart(Element* pauseMenu) {
  DebugLog("FE_EngineMenu1: the player restarts the race\n");
  EngineLink.EngineCommand = kEngineCommandRestart;
  pauseMenu->Remove();
}

// The root is looked up before the menu is removed, because it is found through the menu. The
// music volume option is a percentage: 70 is stored as 0.7.
void FE_EngineMenu1::QuitToMenu(Element* pauseMenu) {
  FE_Interface& fe = FE_Get();
  Element* root = FE_Root(pauseMenu);
  DebugLog("FE_EngineMenu1: leaving the race for the menus\n");
  if (fe.menuArea == kMenuAreaCases)
    FE_CasesMain::Create(root);
  else if (fe.menuArea == kMenuAreaSplit)
    FE_SplitOptions::Create(root);
  else
    FE_MainDialog::Create(root);
  pauseMenu->Remove();
  MusicVolume.store(float(fe.profile.GameOption(kGameOptionMusicVolume)) * 0.01f);
}

void FE_EngineMenu1::OnButtonDownEvent(ButtonID button, int padIndex) {
  // Back resumes the race whichever item has the focus.
  if (button == kButtonBack) {
    EngineLink.EngineCommand = kEngineCommandResume;
    Remove();
    return;
  }
  if (button != kButtonConfirm) return;
  const bool career = FE_Get().raceSetup.FrontEndMode == kFrontEndCareer;
  switch (FE_FocusedId(this, padIndex)) {
    case 1:
      PlaySound(0);
      EngineLink.EngineCommand = kEngineCommandResume;
      Remove();
      break;
    case 2:
      PlaySound(0);
      EngineLink.EngineCommand = kEngineCommandMapScreen;
      Remove();
      break;
    case 3:
      PlaySound(0);
      // No engine command is written here, so the race gets no order to go on. When the options
      // close, the callback builds a new pause menu.
      PauseMenuOptionsReturn().Open(FE_Root(this));
      Remove();
      break;
    case 4:
    case 5: {
      const bool restart = FE_FocusedId(this, padIndex) == 5;
      PlaySound(restart ? 0 : 2);
      // In the career there is no question; the choice takes effect at once. Return at this point,
      // because this menu has been removed.
      if (career) {
        if (restart) {
          AnswerRestart(this);
        } else {
          QuitToMenu(this);
        }
        return;
      }
      // A local object is enough because the requester works on a clone. The pause menu stays open
      // as its owner until OnAction decides.
      PauseQuestion ask;
      ask.restart = restart;
      FE_AskYesNo(ask, restart ? "[1175]" : "[1174]", this);
      break;
    }
    default:
      break;
  }
}

// ---- Results ---------------------------------------------------------------------

FE_RaceResults* FE_RaceResults::Create(Element* root) {
  return root ? new FE_RaceResults(root) : nullptr;
}

FE_RaceResults::FE_RaceResults(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_RaceResults");
  FE_Interface& fe = FE_Get();
  RaceSetup& setup = fe.raceSetup;
  // Comes before the setup's places, times and best laps are read below.
  CompileRaceResults();
  FE_BackGround* background = FE_AddBackground(this, "[7]");
  CaseRecord* current = fe.career->Current();
  if (setup.Mission) {
    FE_BuildGoalPanel(background, true);
    // The mark goes into the case record while this screen is built, so it is already there when a
    // following screen saves.
    if (setup.MissionPassed && current) current->Flag2 = 1;
  } else {
    const bool split = setup.FrontEndMode == kFrontEndSplit;
    // Clamped so that the loop cannot run past the end of Cars.
    const int n = std::clamp(setup.CarCount, 0, kSetupCarSlots);
    char text[32];
    for (int i = 0; i < n; ++i) {
      const RaceSetupCarSlot& slot = setup.Cars[i];
      // Rows are placed by finishing position, not by slot order: place 1 stands at 180, place 3
      // at 280.
      const float y = float(slot.OrderValue - 1) * 50 + 180;
      std::snprintf(text, sizeof text, i == setup.PlayerSlot && !split ? ">%i." : "%i.", slot.OrderValue);
      AddInfo(background, 120, y, 60, 50, text, kInfoColour, kAlignRight | kAlignTop);
      AddInfo(background, 200, y, 400, 50, slot.Name.c_str(), kInfoColour, kAlignLeft | kAlignTop);
      AddInfo(background, 600, y, 120, 50, slot.ResultTime.c_str(), kInfoColour, kAlignLeft | kAlignTop);
      AddInfo(background, 824, y, 120, 50, slot.ResultBestLap.c_str(),
              i == setup.BestLapCar ? kBestLapColour : kInfoColour, kAlignLeft | kAlignTop);
    }
    const int player = std::clamp(setup.PlayerSlot, 0, kSetupCarSlots - 1);
    // Counts a win once per opening of this screen. Missions and split-screen races do not count.
    if (!split && setup.Cars[player].OrderValue == 1)
      fe.profile.SetRaceOption(kRaceOptionRacesWon, fe.profile.RaceOption(kRaceOptionRacesWon) + 1);
  }
  // Progress counts from 0. With four missions, progress 2 gives 3 < 4 and another mission
  // follows; progress 3 gives 4 < 4, so it was the last.
  nextMission =
      setup.FrontEndMode == kFrontEndCase && current && current->Progress + 1 < current->MissionCount;
  failed = setup.Mission && !setup.MissionPassed;
  // Two choices stand at 556 and 592, a single one at 592, so the lowest choice keeps its place in
  // both layouts.
  const float y = nextMission || failed ? 556 : 592;
  // The ids drive OnButtonDownEvent: 1 goes on, 2 leaves for the case menu, 3 repeats a failed
  // mission. Choices 1 and 3 never appear together.
  Elem_Text* first = FE_AddChoice(background, 853, y, failed ? "[467]" : "[1033]", failed ? 3 : 1);
  if (nextMission || failed) FE_AddChoice(background, 853, y + 36, "[1034]", 2);
  if (first) SetFocus(first, context->controller, -1);
}

void FE_RaceResults::OnButtonDownEvent(ButtonID button, int padIndex) {
  if (button != kButtonConfirm) return;
  FE_Interface& fe = FE_Get();
  Element* root = FE_Root(this);
  // Outside the case area the focused choice is not read: confirming returns to the menu of the
  // area and saves on the way.
  if (fe.menuArea == kMenuAreaSplit) {
    PlaySound(0);
    OpenAndSave<FE_SplitOptions>(root);
    Remove();
    return;
  }
  if (fe.menuArea != kMenuAreaCases) {
    PlaySound(0);
    OpenAndSave<FE_MainDialog>(root);
    Remove();
    return;
  }
  const int32_t choice = FE_FocusedId(this, padIndex);
  const bool single = fe.raceSetup.FrontEndMode == kFrontEndSingle;
  // A restart skips the saving notice; only the command is written and the screen closed.
  if (choice == 3) {
    PlaySound(0);
    EngineLink.EngineCommand = kEngineCommandRestart;
    Remove();
  } else if (choice == 2 || single) {
    PlaySound(0);
    // Leaving after a passed mission still moves on to the next one, so the case resumes there
    // later. The check of failed is needed because nextMission is also set when a mission with
    // successors was lost.
    if (nextMission && !failed && !single) fe.career->AdvanceMission();
    OpenAndSave<FE_CasesMain>(root);
    Remove();
  } else if (choice == 1) {
    PlaySound(0);
    if (!nextMission) {
      FE_CaseDone::Create(root);
    } else {
      // The order matters: the mission is loaded after the progress has moved on, and FE_WaitSave
      // comes last because it ends in the loading screen, which starts the race.
      fe.career->AdvanceMission();
      fe.career->LoadMission(0);
      FE_WaitSave::Create(root);
    }
    Remove();
  }
}

// ---- Saving ----------------------------------------------------------------------

FE_Saving1* FE_Saving1::Create(Element* parent) {
  return parent ? new FE_Saving1(parent) : nullptr;
}

FE_Saving1::FE_Saving1(Element* parent) : Dialog(parent, parent->context) {
  FE_NoteScreen("FE_Saving1");
  Elem_Image* fleck = CreateImage(this, 0, 0, 910, 700, "BGrounds\\Fleck.tga");
  CenterOnScreen(context, fleck);
  if (Elem_Text* t = CreateText(fleck, 185, 200, 540, 80, kFont, "[761]", kInfoColour))
    t->layoutFlags = 0x311;
  // Takes the focus from whatever the parent screen gave it to while it was being built.
  SetFocus(this, context->controller, -1);
  id = kId;
}

// Moves from kWaiting to kSaved or kAsking. The timer is not reset after the save, so a successful
// notice closes once it has been open for one second in all, about half a second after saving.
bool FE_Saving1::OnUpdate(float seconds) {
  switch (state) {
    case kWaiting:
      timer += seconds;
      if (timer <= 0.5f) return true;
      // Both branches leave kWaiting, so one notice tries to save exactly once.
      if (Profile_Save(FE_Get())) {
        DebugLog("FE_Saving1: profile \"%s\" saved\n", FE_Get().player.ProfileName.c_str());
        state = kSaved;
      } else {
        SaveFailed ask;
        // The question is a child of this notice. The state kAsking keeps the notice open until
        // SaveFailed removes it.
        FE_Ask(ask, "[496]", {"[28]"}, 1, this);
        state = kAsking;
      }
      return true;
    case kSaved:
      timer += seconds;
      return timer < 1.0f;
    default:
      return true;
  }
}

FE_WaitSave* FE_WaitSave::Create(Element* root) {
  return root ? new FE_WaitSave(root) : nullptr;
}

FE_WaitSave::FE_WaitSave(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_WaitSave");
  FE_AddBackground(this, nullptr);
  SetFocus(this, context->controller, -1);
  FE_Saving1::Create(this);
}

bool FE_WaitSave::OnUpdate(float) {
  // While a failed save is being asked about, the notice still exists and the wait goes on. Its
  // disappearance is the only signal; whether the save succeeded is not looked at.
  if (firstChild && FindById(FE_Saving1::kId, firstChild)) return true;
  FE_Loading1::Create(FE_Root(this));
  // Returning false closes this dialog, so there is no Remove call as in the button handlers.
  return false;
}

// ---- Final goal, signed out ---------------------------------------------------------

FE_SpielZiel* FE_SpielZiel::Create(Element* root) {
  return root ? new FE_SpielZiel(root) : nullptr;
}

FE_SpielZiel::FE_SpielZiel(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_SpielZiel");
  FE_BackGround* background = FE_AddBackground(this, nullptr);
  if (Elem_Text* t = CreateText(background, 256, 228, 768, 70, kBoldFont, "[799]", kTitleColour))
    t->layoutFlags = 0x311;
  Elem_Text* button = FE_AddChoice(background, 853, 586, "[1033]", 1);
  // Without a button the dialog takes the focus itself and can still be confirmed. The cast gives
  // both branches of the conditional a common pointer type.
  SetFocus(button ? static_cast<Element*>(button) : this, context->controller, -1);
}

void FE_SpielZiel::OnButtonDownEvent(ButtonID button, int) {
  if (button != kButtonConfirm) return;
  // No successor: the stream stays stopped through the video.
  MusicStreamObserver* observer = g_MusicStream.Observer();
  g_MusicStream.SetObserver(nullptr);
  g_MusicStream.Stop();
  // The observer is put back before the menu music starts, so that it follows the stream again
  // from then on.
  g_MusicStream.SetObserver(observer);
  PlayVideo("Videos\\SpielZiel.wmv");
  FE_StartMenuMusic();
  FE_CasesMain::Create(FE_Root(this));
  Remove();
}

FE_SignedOut* FE_SignedOut::Create(Element* root) {
  return root ? new FE_SignedOut(root) : nullptr;
}

FE_SignedOut::FE_SignedOut(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_SignedOut");
  FE_AddBackground(this, nullptr);
  SetFocus(this, context->controller, -1);
}

// ---- Initial screen ------------------------------------------------------------------

FE_InitialScreen* FE_InitialScreen::Create(Element* root) {
  return root ? new FE_InitialScreen(root) : nullptr;
}

FE_InitialScreen::FE_InitialScreen(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_InitialScreen");
  FE_Interface& fe = FE_Get();
  FE_BackGround* background = FE_AddBackground(this, nullptr);
  CreateImage(background, 160, 45, 957, 326,
              fe.language == kLanguageGerman ? "Logos\\Logo.tga" : "Logos\\Logo_WreckR2.tga");
  Elem_Text* prompt = CreateText(background, 640, 460, 0, 50, kBoldFont, "[723]", 0xFFFFFFFFu);
  if (prompt) {
    prompt->flags |= kFlagSelectable;
    prompt->layoutFlags = 0x121;
    prompt->FitToText();
    prompt->id = 1;
    prompt->AddAnimator(new FE_FocusAnim);
    SetFocus(prompt, context->controller, -1);
  }
  fe.menuArea = kMenuAreaInitial;
  fe.player.DefaultPad = 0;
  FE_StartMenuMusic();
  // Slot 0 opens the input to every port, since the start handler stores the port number plus one.
  if (context->controller) context->controller->exclusiveSlot = 0;
  idleTime = 0;
  startPressed = 0;
  idleLimit = 90;
}

// The idle time counts from the opening of the screen or from the last video. Buttons that do not
// start the game leave it running.
bool FE_InitialScreen::OnUpdate(float seconds) {
  if (startPressed) return true;
  idleTime += seconds;
  if (idleTime >= idleLimit) {
    PlayVideo("Videos\\AttractMode.wmv");
    idleTime = 0;
    idleLimit = 60;
  }
  return true;
}

void FE_InitialScreen::OnButtonDownEvent(ButtonID button, int) {
  // Space, and the confirm button of any port: a player with only a pad
  // must be able to start.
  if (button != kButtonSpace && button != kButtonConfirm) return;
  // A second press would otherwise open another start menu.
  if (startPressed) return;
  startPressed = 1;
  Controller_PC* c = context->controller;
  // A press on port 2 gives exclusive slot 3 and default pad 2. Without a controller object port 0
  // is used.
  const int32_t p = c ? c->currentPad : 0;
  if (c) c->exclusiveSlot = p + 1;
  FE_Get().player.DefaultPad = p;
  DebugLog("FE_InitialScreen: start pressed on port %d\n", p);
  FE_StartMenu::Create(FE_Root(this));
  Remove();
}
