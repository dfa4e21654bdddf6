/*
 * Runs the career screens played as cases: the case list, the difficulty question, the case-done
 * page and the mission picker, and also the requester and timed text box that mission scripts
 * open. A screen builds its elements in its constructor, and moving on means creating the next
 * dialog and then removing the current one. The screens share the career data: CurrentCase has to
 * be set before the difficulty or case-done screen is created, because their constructors read it
 * through Current(). Script dialogs may be asked for on another thread, so they wait in a queue
 * until FE_RunPendingScriptDialogs runs on the GUI's thread.
 */
#include "frontend/dialogs/fe_cases.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "frame/debug_log.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_builders.h"
#include "frontend/fe_interface.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/text_layout.h"
#include "script/career_class.h"
#include "state/engine_link.h"
#include "state/profile.h"
#include "state/race_setup.h"

using namespace QorGui;
using namespace fe_style;

namespace {

constexpr uint32_t kLockedColour = 0xFF604020u;
constexpr uint32_t kLockedHighlight = 0xFF808080u;
constexpr uint32_t kHighlight = 0xFFFFFFFFu;
// Rows of the data tables, where a record's id is the column: the name of case 5 is
// CellText(kCasesTable, 7, 5).
constexpr int kCaseRowName = 7;
constexpr int kCaseRowChooseCar = 25;
constexpr int kMissionRowName = 2;
constexpr int kCarRowName = 3;
constexpr int kCarRowClass = 52;
constexpr int kTrackRowName = 4;
constexpr int kLocationRowName = 4;
constexpr int kLocationRowCollectable = 28;
constexpr int kFrench = 4;
// The final-case flag of the profile.
constexpr int kRaceOptionFinalCase = 14;

constexpr DecorPiece kCasePieces[] = {
    {853, 373, 257, 311, 0.016026f, 0.005123f, 0.839744f, 0.32377f, 0.22f, 0.1f},
    {850, 372, 242, 302, 0.016026f, 0.334016f, 0.791667f, 0.643443f, 0.42f, 0.1f},
    {799, 370, 297, 332, 0.016026f, 0.653689f, 0.967949f, 0.993852f, 0.62f, 0.1f},
};

std::string CellText(int table, int row, int column) {
  return FE_Get().dataSet.GetText(KTB::CF_NDRef{table, row, column});
}

// Needs a live front end with a career. Code that can run during teardown goes through CaseAt,
// which checks for both.
MissionsCasesData& Career() {
  return *FE_Get().career;
}

// The case record at `index`; null when there is none, or no front end any
// more (focus moves while the GUI is torn down).
CaseRecord* CaseAt(int32_t index) {
  // The index is a position in Cases, not the case's Id; the Id is what the data tables take as a
  // column.
  MissionsCasesData* career = g_FEInterface ? g_FEInterface->career : nullptr;
  if (!career || index < 0 || size_t(index) >= career->Cases.size()) return nullptr;
  return &career->Cases[size_t(index)];
}

// Gives null when the text could not be created. The value fields that keep the result may
// therefore be null, which SetValue accepts.
Elem_Text* AddInfoText(Element* parent, float x, float y, float w, const char* text, uint32_t alignment) {
  Elem_Text* t = CreateText(parent, x, y, w, 42, kFont, text, kInfoColour);
  if (!t) return nullptr;
  t->layoutFlags = alignment;
  t->FitToText();
  return t;
}

void SetValue(Elem_Text* t, const char* text) {
  if (!t) return;
  t->SetText(text);
  t->FitToText();
}

// A list row's index (0 ..) when `e` is one of the list's rows, else -1.
int32_t RowOf(const Elem_List1* list, const Element* e, int32_t count) {
  // Row ids count from 1, so id 3 is row 2. The parent test comes first because an element outside
  // the list may carry an id in the same range.
  if (!list || !e || e->parent != list) return -1;
  const int32_t r = e->id - 1;
  return r >= 0 && r < count ? r : -1;
}

// The name of a released entry as the case-done screen lists it.
std::string ReleasedName(int32_t kind, int32_t id) {
  switch (kind) {
    case kReleasedCase:
      return CellText(kCasesTable, kCaseRowName, id);
    case kReleasedCar: {
      const std::string car = CellText(kCarsTable, kCarRowName, id);
      const std::string cls = CellText(kCarsTable, kCarRowClass, id);
      // A car whose class has the same name, ignoring case, is listed once; others read "class -
      // car".
      if (strcasecmp(car.c_str(), cls.c_str()) == 0) return car;
      return cls + " - " + car;
    }
    case kReleasedTrack:
      return CellText(kTracksTable, kTrackRowName, id);
    case kReleasedLocation:
      return CellText(kLocationsTable, kLocationRowName, id);
    default:
      return std::string();
  }
}

// Locations have no case of their own and take the default heading.
const char* ReleasedHeading(int32_t kind) {
  switch (kind) {
    case kReleasedCase:
      return "[637]";
    case kReleasedCar:
      return "[635]";
    case kReleasedTrack:
      return "[633]";
    default:
      return "[745]";
  }
}

}  // namespace

// ---- Case list ----------------------------------------------------------------------------

FE_CaseSel1* FE_CaseSel1::Create(Element* root) {
  return root ? new FE_CaseSel1(root) : nullptr;
}

// Flag2 opens a case by itself, released or not. Without it the case must be released and also
// done once or in progress, so a released case with DoneIndex -1 and Progress 0 cannot be chosen.
bool FE_CaseSel1::Selectable(const CaseRecord& c) {
  return c.Flag2 || ((c.DoneIndex >= 0 || c.Progress > 0) && Career().IsCaseReleased(c.Id));
}

// Percentage of missions passed, rounded to the nearest whole by adding half the count before
// dividing: 2 of 3 gives (200 + 1) / 3 = 67. A done case with no progress shows 100, while one
// begun again shows the new run, such as 50 for 2 of 4. No missions gives an empty text and avoids
// dividing by zero.
std::string FE_CaseSel1::ProgressText(const CaseRecord& c, int language) {
  if (c.MissionCount <= 0) return std::string();
  const int32_t p =
      c.DoneIndex >= 0 && c.Progress == 0 ? 100 : (c.Progress * 100 + c.MissionCount / 2) / c.MissionCount;
  char text[32];
  std::snprintf(text, sizeof text, language == kFrench ? "%i %%" : "%i%%", p);
  return text;
}

FE_CaseSel1::FE_CaseSel1(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_CaseSel1");
  MissionsCasesData& career = Career();
  // listed maps a list row to a position in Cases. The first ActiveCaseCount cases are in it even
  // when locked; later ones join only once released, so rows and positions can differ.
  for (size_t i = 0; i < career.Cases.size(); ++i)
    if (int32_t(i) < career.ActiveCaseCount || career.IsCaseReleased(career.Cases[i].Id))
      listed.push_back(int32_t(i));
  background = FE_AddBackground(this, "[260]");
  FE_AddDecorBackdrop(background, 700, 300, "Animations\\Cases_BG.tga");
  FE_AddDecorPieces(background, "Animations\\Cases.tga", kCasePieces, 3);
  const char* labels[3] = {"[739]", "[740]", "[74]"};
  // Addresses of the member pointers, so the loop below stores each created text straight into its
  // field. The "xxx" stays until a row gains the focus.
  Elem_Text** values[3] = {&progressValue, &stateValue, &missionsValue};
  for (int i = 0; i < 3; ++i) {
    const float y = 175 + 36 * float(i);
    AddInfoText(background, 840, y, 160, labels[i], kAlignRight | kAlignTop);
    *values[i] = AddInfoText(background, 1020, y, 160, "xxx", kAlignLeft | kAlignTop);
  }
  focusedCase = listed.empty() ? 0 : listed[0];
  // Comes after listed is filled: the row count is taken from it and CreateItem looks its cases up
  // in it.
  BuildCaseList();
}

void FE_CaseSel1::BuildCaseList() {
  ListParams params;
  params.owner = this;
  FE_ReplaceChoiceList(background, &list, params, int32_t(listed.size()), 0, &listBuilt);
}

Element* FE_CaseSel1::ListParams::CreateItem(Elem_List1* l, float x, float y, float w, float h,
                                             int32_t index) {
  if (!owner || index < 0 || size_t(index) >= owner->listed.size()) return nullptr;
  const CaseRecord* c = CaseAt(owner->listed[size_t(index)]);
  if (!c) return nullptr;
  const bool selectable = Selectable(*c);
  // Progress is tested before done, so a finished case that was begun again gets the Pin mark.
  // Schloss is for cases not yet released. The default stays for the rest, such as a case opened
  // by Flag2 but not begun, or a released one that is not selectable.
  const char* mark = " ${FChen}";
  if (selectable && c->Progress > 0)
    mark = " ${Pin}";
  else if (selectable && c->DoneIndex >= 0)
    mark = " ${HChen}";
  else if (!selectable && !Career().IsCaseReleased(c->Id))
    mark = " ${Schloss}";
  const std::string name = CellText(kCasesTable, kCaseRowName, c->Id) + mark;
  DebugLog("FE_CaseSel1: row %d, case %d \"%s\", %s, progress %s\n", index + 1, c->Id, name.c_str(),
           selectable ? "selectable" : "not selectable", ProgressText(*c, FE_Get().language).c_str());
  return FE_AddListText(l, x, y, w, h, name.c_str(), selectable ? kItemColour : kLockedColour,
                        selectable ? kHighlight : kLockedHighlight, 42, kAlignCentre | kAlignMiddle);
}

// Only a focus on one of the list's rows changes focusedCase and the three values. When the focus
// goes elsewhere the last case stays chosen, and Confirm acts on that one.
void FE_CaseSel1::OnFocusGained(Element* oldFocus, Element* newFocus, int pad) {
  const int32_t r = RowOf(list, newFocus, int32_t(listed.size()));
  if (r >= 0) {
    focusedCase = listed[size_t(r)];
    if (const CaseRecord* c = CaseAt(focusedCase)) {
      SetValue(progressValue, ProgressText(*c, FE_Get().language).c_str());
      // Text 17 stands for never done. Otherwise the number follows the best difficulty, using the
      // same texts as the difficulty answers: DoneIndex 1 shows 607.
      SetValue(stateValue, FE_Get().dataSet.GetText(c->DoneIndex < 0 ? 17 : 606 + c->DoneIndex));
      char text[32];
      std::snprintf(text, sizeof text, "%d", c->MissionCount);
      SetValue(missionsValue, text);
    }
  }
  Dialog::OnFocusGained(oldFocus, newFocus, pad);
}

void FE_CaseSel1::OnButtonDownEvent(ButtonID button, int) {
  Element* root = FE_Root(this);
  if (button == kButtonBack) {
    PlaySound(2);
    FE_CasesMain::Create(root);
    Remove();
    return;
  }
  if (button != kButtonConfirm) return;
  CaseRecord* c = CaseAt(focusedCase);
  if (!c || !Selectable(*c)) return;
  PlaySound(0);
  // Set before either way on, since both the difficulty screen and the answer to the question
  // below work on Career().Current().
  Career().CurrentCase = focusedCase;
  // With no progress there is nothing to continue, so the question is skipped.
  if (c->Progress == 0) {
    FE_CaseDiffi::Create(root);
    Remove();
    return;
  }
  // The list is not removed here: it stays until the answer, and remains if the player picks
  // neither starting over nor continuing.
  ContinueParms ask;
  ask.dialog = this;
  FE_Ask(ask, "[741]", {"[20]", "[28]", "[3]"}, 2, this);
}

void FE_CaseSel1::ContinueParms::OnAction(int button, Element* owner) {
  Element* root = FE_Root(owner);
  MissionsCasesData& career = Career();
  CaseRecord* c = career.Current();
  // Button 1 starts the case over. Clearing Car to -1 matters as well as the progress, because the
  // difficulty answer would otherwise put the old car back. Button 2 keeps both and loads the
  // mission at once, without asking for the difficulty again.
  if (button == 1 && c) {
    owner->PlaySound(0);
    c->Progress = 0;
    c->Car = -1;
    FE_CaseDiffi::Create(root);
    owner->Remove();
  } else if (button == 2 && c) {
    owner->PlaySound(0);
    career.LoadMission(0);
    FE_Loading1::Create(root);
    owner->Remove();
  } else {
    owner->PlaySound(2);
  }
}

// ---- Difficulty -----------------------------------------------------------------------------

FE_CaseDiffi* FE_CaseDiffi::Create(Element* root) {
  return root ? new FE_CaseDiffi(root) : nullptr;
}

FE_CaseDiffi::FE_CaseDiffi(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_CaseDiffi");
  background = FE_AddBackground(this, nullptr);
  SetFocus(this, context->controller, -1);
  // The requester's message: the case's name, kept for the program's life.
  static std::string caseName;
  const CaseRecord* c = Career().Current();
  caseName = c ? CellText(kCasesTable, kCaseRowName, c->Id) : std::string();
  DifficultyParms ask;
  // Answers 1 to 3 are the difficulties, stored as 0 to 2. The fourth text is empty, and the fifth
  // falls outside the range OnAction accepts, so it leads back to the case list.
  FE_Ask(ask, caseName, {"[606]", "[607]", "[608]", "", "[366]"}, defaultButton + 1, this);
}

void FE_CaseDiffi::DifficultyParms::OnAction(int button, Element* owner) {
  Element* root = FE_Root(owner);
  FE_Interface& fe = FE_Get();
  MissionsCasesData& career = *fe.career;
  CaseRecord* c = career.Current();
  if (button < 1 || button > 3 || !c) {
    owner->PlaySound(2);
    FE_CaseSel1::Create(root);
    owner->Remove();
    return;
  }
  owner->PlaySound(0);
  c->Difficulty = button - 1;
  // A case without missions returns to the list. This test also keeps MissionCount - 1 from going
  // negative in the clamp below.
  if (c->MissionCount < 1) {
    FE_CaseSel1::Create(root);
    owner->Remove();
    return;
  }
  // A mission picked on the mission screen replaces the saved progress, limited to the last one:
  // choice 7 in a case of 5 missions gives 4. A negative ChosenMission leaves the progress as it
  // is.
  if (career.ChosenMission >= 0) c->Progress = std::min(career.ChosenMission, c->MissionCount - 1);
  // A car kept from earlier in this case becomes the player's car and the starting point for the
  // choice; -1 means none was kept.
  if (c->Car >= 0) fe.raceSetup.PlayerCar = career.StartCarIndex = c->Car;
  DebugLog("FE_CaseDiffi: case %d at difficulty %d, mission %d\n", c->Id, c->Difficulty, c->Progress);
  // The case's own cell decides whether the player picks a car, limited to AllowedCars, or goes
  // straight to loading.
  if (fe.dataSet.GetCellAt(kCasesTable, kCaseRowChooseCar, c->Id).ToInt() != 0) {
    FE_CarSel1::Create(root, &c->AllowedCars);
  } else {
    career.LoadMission(0);
    FE_Loading1::Create(root);
  }
  owner->Remove();
}

// ---- Case done ------------------------------------------------------------------------------

FE_CaseDone* FE_CaseDone::Create(Element* root) {
  return root ? new FE_CaseDone(root) : nullptr;
}

FE_CaseDone::FE_CaseDone(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_CaseDone");
  FE_Interface& fe = FE_Get();
  MissionsCasesData& career = *fe.career;
  CaseRecord* c = career.Current();
  if (c) {
    // Keeps the best result: a case done at 2 and replayed at 0 stays at 2. With Progress back at
    // 0 the case list shows 100% and does not offer to continue.
    c->DoneIndex = std::max(c->DoneIndex, c->Difficulty);
    c->Progress = 0;
  }
  FE_BackGround* background = FE_AddBackground(this, nullptr);
  if (Elem_Text* ok = CreateText(background, 853, 586, 0, 42, kBoldFont, "[1033]", kItemColour)) {
    ok->flags |= kFlagSelectable | kFlagFocusable;
    ok->layoutFlags = kAlignCentre | kAlignMiddle;
    ok->FitToText();
    ok->id = 1;
    ok->AddAnimator(new FE_FocusAnim);
    SetFocus(ok, context->controller, -1);
  }
  // Has to precede the loop, which lists what NewlyReleased holds.
  if (c) career.ReleaseByCase(c->Id);
  float y = 119.6f;
  int32_t previousKind = 0, shown = 0;
  for (int32_t entry : career.NewlyReleased) {
    // An entry packs the kind in the upper 16 bits and the id in the lower 16: 0x00020005 is kind
    // 2, id 5.
    const int32_t kind = entry >> 16, id = entry & 0xFFFF;
    // Locations with a non-zero collectable cell are not listed. Skipping them before the heading
    // test means a group made up only of these leaves no empty heading.
    if (kind == kReleasedLocation &&
        fe.dataSet.GetCellAt(kLocationsTable, kLocationRowCollectable, id).ToInt() != 0)
      continue;
    // A heading is written when the kind changes, so entries of one kind need to be adjacent or
    // their heading repeats. The first heading sits at 119.6 + 14.4 = 134, its first name at 184.4
    // and the next at 220.4.
    if (kind != previousKind) {
      y += 14.4f;
      if (Elem_Text* h = CreateText(background, 560, y, 0, 42, kFont, ReleasedHeading(kind), kInfoColour)) {
        h->layoutFlags = kAlignRight | kAlignMiddle;
        h->FitToText();
      }
      y += 50.4f;
      previousKind = kind;
    }
    const std::string name = ReleasedName(kind, id);
    if (Elem_Text* t = CreateText(background, 480, y, 0, 42, kFont, "", kInfoColour)) {
      t->SetText(name.c_str());
      t->layoutFlags = kAlignLeft | kAlignMiddle;
      t->FitToText();
    }
    y += 36;
    ++shown;
  }
  // The title sits lower, at 228 instead of 52, when nothing was released and the page has no
  // list.
  if (Elem_Text* t = CreateText(background, 128, career.NewlyReleased.empty() ? 228 : 52, 1024, 70, kBoldFont,
                                "[753]", kTitleColour)) {
    t->layoutFlags = kWordWrap | kMultiLine | kAlignTop | kAlignCentre;
    // Scales the title to a height of 60: a font 30 high gets size 2. Without a usable font height
    // the size is 10, which avoids dividing by zero.
    const float fontHeight = t->font ? t->font->Height() : 0.0f;
    t->size = fontHeight > 0 ? 60 / fontHeight : 10.0f;
  }
  DebugLog("FE_CaseDone: case %d done at difficulty %d, %d entries released, career at %d%%\n", c ? c->Id : 0,
           c ? c->DoneIndex : -1, shown, career.GetCompletionPercent());
  // The profile flag makes this happen once. Later cases finished at 100 percent find it set,
  // leave finalCase alone and lead back to the main cases screen.
  if (fe.profile.RaceOption(kRaceOptionFinalCase) == 0 && career.GetCompletionPercent() >= 100) {
    fe.profile.SetRaceOption(kRaceOptionFinalCase, 1);
    finalCase = 1;
  }
  FE_Saving1::Create(this);
}

void FE_CaseDone::OnButtonDownEvent(ButtonID button, int) {
  if (button != kButtonConfirm) return;
  FE_Interface& fe = FE_Get();
  MissionsCasesData& career = *fe.career;
  Element* root = FE_Root(this);
  PlaySound(0);
  // Stays -1 unless this page has just unlocked the final case. A career that lacks that case also
  // ends up in the else branch and returns to the main screen.
  const int32_t index = finalCase ? career.FindCase(kFinalCaseId) : -1;
  if (index >= 0) {
    // The final case starts directly, with no question about difficulty and no car choice: its
    // progress is reset and its car fixed at 2 before the mission is loaded.
    career.CurrentCase = index;
    CaseRecord& c = career.Cases[size_t(index)];
    c.ResetProgress();
    c.Car = 2;
    career.LoadMission(0);
    fe.raceSetup.FrontEndMode = kFrontEndFinal;
    FE_Loading1::Create(root);
  } else {
    if (finalCase) DebugLog("FE_CaseDone: the career has no final case %d\n", kFinalCaseId);
    FE_CasesMain::Create(root);
  }
  Remove();
}

// ---- Mission select -------------------------------------------------------------------------

FE_MissCheat* FE_MissCheat::Create(Element* root) {
  return root ? new FE_MissCheat(root) : nullptr;
}

FE_MissCheat::FE_MissCheat(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_MissCheat");
  background = FE_AddBackground(this, "Select mission");
  caseText = CreateText(background, 450, 110, 0, 50, kBoldFont, "Mission case", kItemColour);
  if (caseText) {
    caseText->layoutFlags = kAlignCentre | kAlignTop;
    caseText->FitToText();
  }
  MissionsCasesData& career = Career();
  shownCase = career.CurrentCase;
  if (const CaseRecord* c = CaseAt(shownCase)) focusedMission = c->Progress;
  BuildMissionList();
}

void FE_MissCheat::BuildMissionList() {
  const CaseRecord* c = CaseAt(shownCase);
  if (!c) return;
  ListParams params;
  params.owner = this;
  // The inner max keeps the upper bound at 0 or more, since std::clamp needs its bounds in order.
  // Progress 5 with 3 missions selects row 2; no missions selects 0.
  const int32_t selected = std::clamp(c->Progress, 0, std::max(c->MissionCount - 1, 0));
  FE_ReplaceChoiceList(background, &list, params, c->MissionCount, selected, &listBuilt);
}

Element* FE_MissCheat::ListParams::CreateItem(Elem_List1* l, float x, float y, float w, float h,
                                              int32_t index) {
  const CaseRecord* c = owner ? CaseAt(owner->shownCase) : nullptr;
  if (!c || index < 0 || size_t(index) >= c->Missions.size()) return nullptr;
  // The row is only a position in the case; Column is the mission's column in the missions table,
  // and it is also the number shown, as in "name (07)".
  const int32_t m = c->Missions[size_t(index)].Column;
  char number[16];
  std::snprintf(number, sizeof number, " (%02d)", m);
  const std::string text = CellText(kMissionsTable, kMissionRowName, m) + number;
  // Being released affects just the colours here. Confirm takes a mission of a locked case too.
  const bool released = Career().IsCaseReleased(c->Id);
  return FE_AddListText(l, x, y, w, h, text.c_str(), released ? kItemColour : kLockedColour,
                        released ? kHighlight : kLockedHighlight, 42, kAlignCentre | kAlignMiddle);
}

// The caption with the case's name is written here and not in StepCase, so after a change of case
// it follows once a row of the new list gains the focus.
void FE_MissCheat::OnFocusGained(Element* oldFocus, Element* newFocus, int pad) {
  const CaseRecord* c = CaseAt(shownCase);
  const int32_t r = c ? RowOf(list, newFocus, c->MissionCount) : -1;
  if (r >= 0) {
    const std::string name = CellText(kCasesTable, kCaseRowName, c->Id);
    SetValue(caseText, name.c_str());
    focusedMission = r;
  }
  Dialog::OnFocusGained(oldFocus, newFocus, pad);
}

// Moves shownCase to the next case that has missions, wrapping at both ends. On false, shownCase
// is unchanged. The last step of the cycle lands on the starting case, so a lone case with
// missions finds itself again and returns true.
bool FE_MissCheat::StepCase(int direction) {
  MissionsCasesData& career = Career();
  const int32_t n = int32_t(career.Cases.size());
  if (n == 0) return false;
  // One cycle at most: a career whose cases have no missions stops here.
  int32_t at = std::clamp(shownCase, 0, n - 1);
  for (int32_t step = 0; step < n; ++step) {
    // Adding n keeps the remainder from going negative: from 0 with direction -1 and 5 cases, (0 -
    // 1 + 5) % 5 is 4.
    at = (at + direction + n) % n;
    if (career.Cases[size_t(at)].MissionCount > 0) {
      shownCase = at;
      return true;
    }
  }
  return false;
}

void FE_MissCheat::OnButtonDownEvent(ButtonID button, int) {
  MissionsCasesData& career = Career();
  Element* root = FE_Root(this);
  switch (button) {
    case kButtonConfirm: {
      CaseRecord* c = CaseAt(shownCase);
      if (!c) return;
      // Both are set before FE_CaseDiffi is created: its constructor reads the current case, and
      // its answer turns ChosenMission into the case's progress. Flag2 makes the case selectable
      // in the case list from now on, even if it was never released.
      career.CurrentCase = shownCase;
      career.ChosenMission = focusedMission;
      c->Flag2 = 1;
      FE_CaseDiffi::Create(root);
      Remove();
      break;
    }
    case kButtonBack:
      FE_CasesMain::Create(root);
      Remove();
      break;
    case kButtonLeft:
    case kButtonRight:
      // With no case to move to, the present list is kept instead of being rebuilt.
      if (!StepCase(button == kButtonLeft ? -1 : 1)) return;
      BuildMissionList();
      break;
    case kButtonExtra1: {
      CaseRecord* c = CaseAt(shownCase);
      if (!c) return;
      career.CurrentCase = shownCase;
      // FE_CaseDone records the larger of DoneIndex and Difficulty. A difficulty still at -1 would
      // leave the case marked as never done, so it is raised to 0 first.
      if (c->Difficulty < 0) c->Difficulty = 0;
      c->Flag2 = 1;
      FE_CaseDone::Create(root);
      Remove();
      break;
    }
    default:
      break;
  }
}

// ---- Dialog text box ------------------------------------------------------------------------

FE_DialogText* CreateDialogText(Element* root, const DialogTextParams& params) {
  return root ? new FE_DialogText(root, params) : nullptr;
}

FE_DialogText::FE_DialogText(Element* root, const DialogTextParams& p) : Dialog(root, root->context) {
  // Only the lowest bit of placement counts: 0 and 2 put the box at the top left, 1 and 3 at the
  // bottom right.
  const bool bottomRight = (p.placement & 1) != 0;
  Elem_Image* frame = bottomRight ? CreateImage(this, 640, 360, 500, 240, "BGrounds\\BoxRightBott.tga")
                                  : CreateImage(this, 140, 140, 500, 240, "BGrounds\\BoxLeftTop.tga");
  (void)frame;
  Elem_Text* text = bottomRight ? CreateText(this, 622, 561, 500, 30, "Fonts\\BmpFont.btf", "", 0xFFFFFFFFu)
                                : CreateText(this, 158, 149, 500, 30, "Fonts\\BmpFont.btf", "", 0xFFFFFFFFu);
  if (text) {
    text->SetText(p.text.c_str());  // the script's own words, never a text reference
    text->layoutFlags = bottomRight ? (kWordWrap | kMultiLine | kAlignBottom | kAlignRight)
                                    : (kWordWrap | kMultiLine | kAlignTop | kAlignLeft);
  }
  SetFocus(this, context->controller, -1);
  remaining = p.seconds;
  id = kId;
  DebugLog("FE_DialogText: \"%s\" %s for %.1f s\n", p.text.c_str(), bottomRight ? "bottom right" : "top left",
           double(p.seconds));
}

// Returns false once the time has run below zero. Exactly zero still counts as running: a box of 1
// second updated in steps of 0.5 returns true twice and false on the third call.
bool FE_DialogText::OnUpdate(float seconds) {
  remaining -= seconds;
  return remaining >= 0;
}

// ---- The scripts' requester and text box -----------------------------------------------

namespace {

// The answer to a mission script's requester. The texts live in the object
// (and in each clone), the callback is shared by the clones.
class ScriptAnswer : public FE_Requester1::Dlg_Params {
 public:
  ScriptAnswer() = default;
  // The base copy takes over pointers into the other object's strings, so Point() aims them at
  // this object's own copies. Without it a clone's texts would dangle once the original is gone.
  ScriptAnswer(const ScriptAnswer& other) : Dlg_Params(other), owned(other.owned), callback(other.callback) {
    Point();
  }
  ScriptAnswer& operator=(const ScriptAnswer&) = delete;
  // The resume command is set for whichever button is pressed, with or without a callback, and
  // ends the pause made when the requester opened.
  void OnAction(int button, Element*) override {
    EngineLink.EngineCommand = kEngineCommandResume;
    if (callback) callback->Call(button);
  }
  Dlg_Params* Clone() const override { return new ScriptAnswer(*this); }
  // Must run again after owned changes, because assigning to a string can move its characters and
  // leave the old pointer stale.
  void Point() {
    for (int i = 0; i < kScriptRequesterTexts && i < FE_Requester1::kMaxTexts; ++i)
      texts[i] = owned[i].c_str();
  }

  std::array<std::string, kScriptRequesterTexts> owned;
  std::shared_ptr<ScriptRequestCallback> callback;
};

}  // namespace

namespace {

// Guards g_Pending, which script threads fill and the GUI's thread empties.
std::mutex g_PendingMutex;
std::vector<std::function<void()>> g_Pending;
// The default id matches no running thread, so until FE_RunPendingScriptDialogs has run once,
// requests are queued whichever thread they come from.
std::atomic<std::thread::id> g_GuiThread{};

// Runs `open` now on the GUI's thread, else at its next frame.
void OnGuiThread(std::function<void()> open) {
  if (std::this_thread::get_id() == g_GuiThread.load()) {
    open();
    return;
  }
  std::lock_guard<std::mutex> lock(g_PendingMutex);
  g_Pending.push_back(std::move(open));
}

void OpenScriptRequester(const ScriptAnswer& ask) {
  // Checked when the dialog opens, not when it is asked for, since a queued request can outlive
  // the front end. Such a request is dropped and its callback is not called.
  if (!g_FEInterface || !g_FEInterface->root) return;
  g_FEInterface->PauseForScriptRequester();
  FE_Requester1::Create(ask, g_FEInterface->root);
}

void ShowScriptDialogText(const DialogTextParams& p) {
  if (!g_FEInterface || !g_FEInterface->root) return;
  CreateDialogText(g_FEInterface->root, p);
}

}  // namespace

void FE_RunPendingScriptDialogs() {
  // Records the caller as the GUI's thread, so this may be called from that thread only. From then
  // on OnGuiThread opens dialogs directly when called there.
  g_GuiThread.store(std::this_thread::get_id());
  std::vector<std::function<void()>> pending;
  {
    // The queue is taken under the lock but run after it is released. Other threads can go on
    // adding while dialogs open, and what they add waits for the next call.
    std::lock_guard<std::mutex> lock(g_PendingMutex);
    pending.swap(g_Pending);
  }
  for (auto& open : pending) open();
}

void FE_OpenScriptRequester(const char* const* texts, int count, int32_t option,
                            std::shared_ptr<ScriptRequestCallback> callback) {
  auto ask = std::make_shared<ScriptAnswer>();
  // count leaves out the text at index 0, so the loop below reads count + 1 entries and the
  // caller's array must hold that many. The limit of one less than kScriptRequesterTexts keeps the
  // last index inside owned, and a negative count becomes 0.
  count = std::clamp(count, 0, kScriptRequesterTexts - 1);
  // The texts are copied because the request may open only after the caller has returned and its
  // strings are gone. Null entries become empty texts.
  for (int i = 0; i <= count; ++i) ask->owned[i] = texts && texts[i] ? texts[i] : "";
  ask->Point();
  ask->count = count;
  ask->focusButton = option;
  ask->callback = std::move(callback);
  // The lambda holds a share of the answer, which keeps its strings and callback alive while it
  // waits in the queue.
  OnGuiThread([ask] { OpenScriptRequester(*ask); });
}

void FE_ShowScriptDialogText(const char* text, int32_t placement, float seconds) {
  DialogTextParams p;
  // Copied into the parameters, as the box may open after the caller's text is gone; null gives an
  // empty box.
  p.text = text ? text : "";
  p.placement = placement;
  p.seconds = seconds;
  OnGuiThread([p] { ShowScriptDialogText(p); });
}
