/*
 * Runs the start, main, case and language menus and holds the building blocks they share with
 * other dialogs. A menu's constructor lays out a table of items with FE_BuildMenu; its button
 * handler asks FE_FocusedId for the id under the focus and usually creates the next dialog at the
 * same root before removing itself. Questions go through Dlg_Params subclasses, whose OnAction
 * carries on where the menu stopped and removes it if the answer leads away. What the screens pass
 * on to each other, such as the career, race setup, language and menu area, lives in the one
 * FE_Interface behind FE_Get.
 */
#include "frontend/dialogs/fe_menus.h"

#include <cstdio>
#include <cstdlib>

#include "audio/volumes.h"
#include "frame/data/idataset.h"
#include "frame/debug_log.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "frontend/chunk_file.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_credits.h"
#include "frontend/dialogs/fe_profile_sel.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "frontend/profile_files.h"
#include "gui/elements.h"
#include "gui/gui_context.h"
#include "gui/text_layout.h"
#include "hud/hud_startup.h"
#include "platform/sys.h"
#include "state/race_state.h"

using namespace QorGui;

namespace {

using namespace fe_style;
constexpr uint32_t kGreyColour = 0xFF606060u;
constexpr const char* kVersionText = "Ember Chase 1.0  (" __DATE__ ")";
constexpr size_t kProfileNameLength = 12;

// Each row holds the text, the id and the distance to the next row. The handlers switch on the id
// and not on the position, so rows can be moved freely, but an id must keep its meaning. The focus
// index given to FE_BuildMenu is a position and does change with the order.
constexpr FE_MenuItem kStartMenu[] = {{"[94]", 1, 30},  {"[95]", 2, 50},  {"[494]", 3, 30}, {"[847]", 4, 30},
                                      {"[390]", 7, 30}, {"[780]", 5, 50}, {"[845]", 6, 30}};
constexpr FE_MenuItem kMainMenu[] = {{"[9]", 1, 30},   {"[457]", 2, 50}, {"[5]", 3, 30},
                                     {"[137]", 4, 30}, {"[460]", 5, 30}, {"[370]", 7, 50}};
constexpr FE_MenuItem kCaseMenu[] = {{"[261]", 1, 30}, {"[260]", 2, 30}, {"[57]", 3, 30},
                                     {"[410]", 6, 60}, {"[5]", 4, 30},   {"[3]", 5, 90}};
// These ids are the language number minus 1 and the positions are the number minus 2. FE_Language
// relies on both.
constexpr FE_MenuItem kLanguageMenu[] = {{"[850]", 1, 30}, {"[848]", 2, 30}, {"[849]", 3, 30}};

// Takes the size from the array's type, so passing a mere pointer does not compile.
template <size_t N>
constexpr int Count(const FE_MenuItem (&)[N]) {
  return int(N);
}

// The case menu's roster decoration: four pieces growing up one after the
// other.
constexpr DecorPiece kRosterPieces[] = {
    {60, 330, 140, 300, 0.0f, 0.0f, 0.25f, 1.0f, 0.0f, 0.5f},
    {200, 360, 140, 270, 0.25f, 0.1f, 0.5f, 1.0f, 0.15f, 0.5f},
    {340, 345, 140, 285, 0.5f, 0.05f, 0.75f, 1.0f, 0.3f, 0.5f},
    {480, 375, 140, 255, 0.75f, 0.15f, 1.0f, 1.0f, 0.45f, 0.5f},
};

// Tests the interface pointer itself, as FE_Get would dereference it even when null.
const char* Logo() {
  return g_FEInterface && g_FEInterface->language == kLanguageGerman ? "Logos\\Logo.tga"
                                                                     : "Logos\\Logo_WreckR2.tga";
}

// Loads the named profile and sets the full volumes of its options.
void LoadProfile(const char* name) {
  // Profile_Load is given no name, so Profile_New has to set it first. The volumes follow last
  // because they come from the loaded options.
  Profile_New(FE_Get(), name);
  Profile_Load(FE_Get());
  ApplyVolumeOptions(-1.0f);
}

// A new profile's main menu: the profile is saved at once.
void OpenMainMenuAndSave(Element* root) {
  // The saving dialog hangs on the new menu and not on the caller's dialog, which is removed right
  // afterwards.
  FE_MainDialog* menu = FE_MainDialog::Create(root);
  FE_Saving1::Create(menu);
}

// The answer to "overwrite the existing profile?".
class OverwriteProfile : public FE_Requester1::Dlg_Params {
 public:
  // Answer 1 is the first button, yes. After any other answer the name entry stays open for
  // another name.
  void OnAction(int result, Element* owner) override {
    if (result == 1) {
      owner->PlaySound(0);
      OpenMainMenuAndSave(FE_Root(owner));
      owner->Remove();
    } else {
      owner->PlaySound(2);
    }
  }
  // Copies the object with its real type, so OnAction of the copy still reaches this class when
  // the local original is gone.
  Dlg_Params* Clone() const override { return new OverwriteProfile(*this); }
};

class NewProfile : public FE_EnterPlayerName::Dlg_Params {
 public:
  // The new profile is set up in memory before the name is checked; only the saving waits for the
  // answer when a file of that name exists. Returns false once the owner has been removed and true
  // while it stays.
  bool OnEnterPlayernameCompleted(Element* owner, const char* text) override {
    owner->PlaySound(0);
    Profile_New(FE_Get(), text);
    if (!FE_ProfileFileExists(text)) {
      OpenMainMenuAndSave(FE_Root(owner));
      owner->Remove();  // the name entry goes with it
      return false;
    }
    OverwriteProfile ask;
    FE_AskYesNo(ask, FE_TextWithName(owner->context->dataSet->GetText(831), text), owner);
    return true;
  }
  bool OnEnterPlayernameCanceled(Element* owner) override {
    owner->PlaySound(2);
    return true;
  }
  Dlg_Params* Clone() const override { return new NewProfile(*this); }
};

// The first career choice after a reset: the special case or the career.
class FirstCareer : public FE_Requester1::Dlg_Params {
 public:
  void OnAction(int result, Element* owner) override {
    FE_Interface& fe = FE_Get();
    // Answers 1 and 2 start something; the third button only closes the question. `NewCareer` then
    // stays set, and the main menu asks again next time.
    if (result != 1 && result != 2) {
      owner->PlaySound(2);
      return;
    }
    owner->PlaySound(0);
    // With this cleared the main menu goes straight to the case menu from now on.
    fe.career->NewCareer = 0;
    fe.menuArea = kMenuAreaCases;
    if (result == 1)
      fe.career->StartSpecialCase();
    else
      fe.career->StartCareer(true);
    FE_Loading1::Create(FE_Root(owner));
    owner->Remove();
  }
  Dlg_Params* Clone() const override { return new FirstCareer(*this); }
};

// The special case resumed or started again.
class SpecialCaseChoice : public FE_Requester1::Dlg_Params {
 public:
  // Works on the current case, which ChooseCase has set before the question is asked.
  void OnAction(int result, Element* owner) override {
    FE_Interface& fe = FE_Get();
    CaseRecord* c = fe.career->Current();
    if (!c || (result != 1 && result != 2)) {
      owner->PlaySound(2);
      return;
    }
    owner->PlaySound(0);
    // Both answers load mission 0 of the call below. Answer 1 clears the progress first and so
    // starts again, answer 2 keeps it and resumes.
    if (result == 1) c->Progress = 0;
    fe.career->LoadMission(0);
    FE_Loading1::Create(FE_Root(owner));
    owner->Remove();
  }
  Dlg_Params* Clone() const override { return new SpecialCaseChoice(*this); }
};

Element* ReopenMainMenu(Element* root) {
  return FE_MainDialog::Create(root);
}
Element* ReopenCaseMenu(Element* root) {
  return FE_CasesMain::Create(root);
}

// The game options' return callbacks of the main and the case menu.
FE_ReopenOnClose& MainMenuOptionsReturn() {
  // Static because the menu removes itself right after opening the options, so the callback has to
  // outlive it.
  static FE_ReopenOnClose callback(ReopenMainMenu);
  return callback;
}
FE_ReopenOnClose& CaseMenuOptionsReturn() {
  static FE_ReopenOnClose callback(ReopenCaseMenu);
  return callback;
}

// Makes the case with `id` current with difficulty 1; null when the career
// has no such case.
CaseRecord* ChooseCase(int32_t id) {
  MissionsCasesData& career = *FE_Get().career;
  const int32_t index = career.FindCase(id);
  // The cast turns a negative index into a huge one, so a single comparison covers both ends. The
  // id is compared too, since the index found may belong to another case. Nothing has been changed
  // when null is returned.
  if (size_t(index) >= career.Cases.size() || career.Cases[size_t(index)].Id != id) return nullptr;
  career.CurrentCase = index;
  CaseRecord& c = career.Cases[size_t(index)];
  c.Difficulty = 1;
  return &c;
}

}  // namespace

// ---- Building blocks ----------------------------------------------------------------

FE_Interface& FE_Get() {
  // Needs g_FEInterface to be set. Code that may run without it, such as Logo and
  // FE_DefaultProfileName, tests the pointer itself.
  return *g_FEInterface;
}

// Goes through the element's context, so handlers call it before they remove that element.
Element* FE_Root(Element* element) {
  return element->context->firstRoot;
}

FE_BackGround* FE_AddBackground(Element* dialog, const char* title, bool forceBackdrop) {
  FE_BackGround::Params p;
  p.title = title;
  p.forceBackdrop = forceBackdrop ? 1 : 0;
  return FE_BackGround::Create(dialog, p);
}

// Makes a text the player can focus and gives it the id that FE_FocusedId reports on confirm. The
// width starts at 0 and is set from the text by FitToText.
Elem_Text* FE_AddChoice(Element* parent, float x, float y, const char* text, int32_t id) {
  Elem_Text* t = CreateText(parent, x, y, 0, 42, kBoldFont, text, kItemColour);
  if (!t) return nullptr;
  t->flags |= kFlagSelectable | kFlagFocusable;
  t->layoutFlags = kAlignCentre | kAlignMiddle;
  t->FitToText();
  t->id = id;
  t->AddAnimator(new FE_FocusAnim);
  return t;
}

// The test is whether the file opens as a profile, so one that Profile_Open refuses counts as not
// there.
bool FE_ProfileFileExists(const char* name) {
  ChunkReader reader;
  const bool exists = Profile_Open(reader, Profile_MakeFileName(name));
  reader.Close();
  return exists;
}

void FE_Ask(FE_Requester1::Dlg_Params& ask, const std::string& message,
            std::initializer_list<const char*> buttons, int32_t focus, Element* owner) {
  // The texts are kept as plain pointers, so `message` must live at least until Create has
  // returned.
  ask.texts[0] = message.c_str();
  // Slot 0 holds the message and the buttons follow from slot 1, which is why answers count from
  // 1. Buttons that no longer fit are dropped. `focus` uses the same numbering.
  ask.count = 0;
  for (const char* b : buttons)
    if (ask.count + 1 < FE_Requester1::kMaxTexts) ask.texts[++ask.count] = b;
  ask.focusButton = focus;
  FE_Requester1::Create(ask, owner);
}

void FE_AskYesNo(FE_Requester1::Dlg_Params& ask, const std::string& message, Element* owner) {
  // The focus starts on button 2, no, so a hasty confirm does not agree to anything.
  FE_Ask(ask, message, {"[16]", "[17]"}, 2, owner);
}

// Places the items in one column from y = 180 + yOffset, each followed by its spacing times 1.2.
// In the start menu the first three stand at 180, 216 and 276, since 30 gives 36 and 50 gives 60.
void FE_BuildMenu(int count, float yOffset, Element* dialog, const FE_MenuItem* table, int focusIndex) {
  if (!dialog || !table) return;
  float y = yOffset + 180;
  for (int i = 0; i < count; ++i) {
    FE_AddChoice(dialog, 853, y, table[i].text, table[i].id);
    y += table[i].spacing * 1.2f;
  }
  // `focusIndex` is a position in the table and not an id. A value outside the table leaves the
  // focus as it is.
  if (focusIndex >= 0 && focusIndex < count && dialog->firstChild) {
    if (Element* e = dialog->FindById(table[focusIndex].id, dialog->firstChild))
      SetFocus(e, dialog->context->controller, -1);
  }
}

// Writes the digits with a dot between groups of three: 1234567 becomes "1.234.567". A buffer that
// is too small keeps the leading digits and is still terminated.
char* FormatGroupedNumber(char* buffer, size_t size, int64_t number) {
  if (!buffer || size == 0) return buffer;
  // Negating as unsigned gives the magnitude even of the smallest int64_t, where a signed negation
  // would overflow.
  uint64_t v = number < 0 ? uint64_t(0) - uint64_t(number) : uint64_t(number);
  char digits[32];
  int n = 0;
  // Collects the digits from the lowest up. The loop runs at least once, so 0 gives "0".
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  size_t o = 0;
  for (int i = n - 1; i >= 0 && o + 1 < size; --i) {
    buffer[o++] = digits[i];
    // `i` is the number of digits still to come, so a dot follows where that is a multiple of
    // three, but not after the last digit.
    if (i > 0 && i % 3 == 0 && o + 1 < size) buffer[o++] = '.';
  }
  buffer[o] = '\0';
  return buffer;
}

// Replaces the first "%s" with the name and "%%" with a percent sign, and copies everything else
// as it stands. The text is not used as a printf format, so a stray "%d" in it or a percent sign
// in the name does no harm. Null counts as empty for both.
std::string FE_TextWithName(const char* text, const char* name) {
  std::string out;
  bool named = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && !named) {
      out += name ? name : "";
      named = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Tries the user name, then the computer name, then text 25, and cuts the result to 12 characters.
// The buffer is zeroed and one byte is held back from the calls, so the name is terminated.
std::string FE_DefaultProfileName() {
  char name[65] = {};
  std::string result;
  if (platform::GetUserName(name, sizeof name - 1) && name[0])
    result = name;
  else if (platform::GetComputerName(name, sizeof name - 1) && name[0])
    result = name;
  else if (g_FEInterface)
    result = g_FEInterface->dataSet.GetText(25);
  if (result.size() > kProfileNameLength) result.resize(kProfileNameLength);
  return result;
}

// Returns 0 when there is no controller or focus or the pad number is out of range. Menu ids
// therefore start at 1, and 0 ends in the handlers' default case.
int32_t FE_FocusedId(Element* dialog, int pad) {
  Controller_PC* c = dialog && dialog->context ? dialog->context->controller : nullptr;
  if (!c || pad < 0 || pad >= Controller_PC::kSlots || !c->focus[pad]) return 0;
  return c->focus[pad]->id;
}

// ---- Start menu ------------------------------------------------------------------

FE_StartMenu* FE_StartMenu::Create(Element* root) {
  return root ? new FE_StartMenu(root) : nullptr;
}

FE_StartMenu::FE_StartMenu(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_StartMenu");
  FE_BackGround* background = FE_AddBackground(this, nullptr);
  CreateImage(background, -62, 45, 957, 326, Logo());
  const bool hasProfiles = Profile_CountFiles() != 0;
  // Without profiles the focus starts on position 1, the new profile, because the load item is
  // disabled just below.
  FE_BuildMenu(Count(kStartMenu), 0, this, kStartMenu, hasProfiles ? 0 : 1);
  if (!hasProfiles) {
    if (Element* load = FindById(1, firstChild)) {
      // Takes the load item out of the selection and greys it. Its focus animator is refreshed
      // after the colour has changed.
      load->flags &= ~(kFlagSelectable | kFlagFocusable);
      load->colour = kGreyColour;
      if (load->firstAnimator) load->firstAnimator->Refresh();
    }
  }
  if (Elem_Text* v = CreateText(background, 163, 632, 160, 30, kBoldFont, kVersionText, 0xFFC08040u))
    v->layoutFlags = kAlignLeft | kAlignTop;
  FE_Get().menuArea = kMenuAreaStart;
}

void FE_StartMenu::OnButtonDownEvent(ButtonID button, int padIndex) {
  if (button != kButtonConfirm) return;
  // Fetched up front, so that nothing has to be read from this dialog once it is removed.
  Element* root = FE_Root(this);
  switch (FE_FocusedId(this, padIndex)) {
    case 1: {
      PlaySound(0);
      std::vector<std::string> names;
      Profile_ListNames(&names);
      // A single profile is loaded without asking and several open the selection. With none left
      // the menu simply stays.
      if (names.size() == 1) {
        LoadProfile(names[0].c_str());
        FE_MainDialog::Create(root);
        Remove();
      } else if (names.size() > 1) {
        FE_ProfileSel::Create(root, FE_ProfileSel::kLoad);
        Remove();
      }
      break;
    }
    case 2: {
      PlaySound(0);
      NewProfile params;
      params.title = "[483]";
      params.defaultText = FE_DefaultProfileName();
      FE_EnterPlayerName::Create(&params, this);
      break;
    }
    case 3:
      PlaySound(0);
      // Returns only when the credits are over, so the sound after it marks the way back to this
      // menu.
      FE_ShowCredits();
      PlaySound(2);
      break;
    case 4:
      PlaySound(0);
      FE_Language::Create(root);
      Remove();
      break;
    case 5:
      PlaySound(0);
      FE_MusicManager::Create(root);
      Remove();
      break;
    case 6:
      PlaySound(2);
      DebugLog("FE_StartMenu: quit\n");
      g_QuitGame = true;
      break;
    case 7:
      PlaySound(0);
      FE_GfxSetup::Create(root);
      Remove();
      break;
    default:
      break;
  }
}

// ---- Main menu -------------------------------------------------------------------

FE_MainDialog* FE_MainDialog::Create(Element* root) {
  return root ? new FE_MainDialog(root) : nullptr;
}

FE_MainDialog::FE_MainDialog(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_MainDialog");
  // Unloads a race that is still loaded when the menu opens; without a hook the step is skipped.
  if (!RaceUnloaded && g_FrontEndHooks.unloadRace) g_FrontEndHooks.unloadRace(0);
  ApplyVolumeOptions(-1.0f);
  FE_AddBackground(this, "[4]");
  FE_BuildMenu(Count(kMainMenu), 0, this, kMainMenu, 0);
  FE_Get().menuArea = kMenuAreaMain;
}

void FE_MainDialog::OnButtonDownEvent(ButtonID button, int padIndex) {
  if (button != kButtonConfirm) return;
  FE_Interface& fe = FE_Get();
  Element* root = FE_Root(this);
  switch (FE_FocusedId(this, padIndex)) {
    case 1:
      PlaySound(0);
      // In a new career the menu stays open behind the question, and FirstCareer removes it once
      // an answer starts something.
      if (fe.career->NewCareer) {
        FirstCareer ask;
        FE_Ask(ask, "[754]", {"[16]", "[17]", "[3]"}, 1, this);
      } else {
        FE_CasesMain::Create(root);
        Remove();
      }
      break;
    case 2:
      PlaySound(0);
      fe.raceSetup.FrontEndMode = kFrontEndSplit;
      fe.menuArea = kMenuAreaSplit;
      FE_SplitOptions::Create(root);
      Remove();
      break;
    case 3:
      PlaySound(0);
      MainMenuOptionsReturn().Open(root);
      Remove();
      break;
    case 4:
      PlaySound(0);
      FE_ControlsConfig1::Create(root);
      Remove();
      break;
    case 5:
      PlaySound(0);
      FE_ProfileSel::Create(root, FE_ProfileSel::kManage);
      Remove();
      break;
    case 7: {
      PlaySound(2);
      FE_StartMenu* start = FE_StartMenu::Create(root);
      Remove();
      // Attached to the new start menu, since this dialog has just been removed.
      FE_Saving1::Create(start);
      break;
    }
    default:
      break;
  }
}

// ---- Case menu -------------------------------------------------------------------

FE_CasesMain* FE_CasesMain::Create(Element* root) {
  return root ? new FE_CasesMain(root) : nullptr;
}

FE_CasesMain::FE_CasesMain(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_CasesMain");
  FE_Interface& fe = FE_Get();
  // The items of this menu set other race modes, so the mode is put back and the chosen mission
  // cleared each time the menu opens.
  fe.raceSetup.FrontEndMode = kFrontEndCase;
  fe.career->ChosenMission = -1;
  fe.menuArea = kMenuAreaCases;
  FE_BackGround* background = FE_AddBackground(this, "[262]");
  FE_AddDecorBackdrop(background, 0, 300, "Animations\\Roster_BG.tga");
  FE_AddDecorPieces(background, "Animations\\Roster.tga", kRosterPieces,
                    int(sizeof kRosterPieces / sizeof kRosterPieces[0]));
  FE_BuildMenu(Count(kCaseMenu), 0, this, kCaseMenu, 0);
  // The development keys reveal the mission select menu.
  if (KeyEnabled) FE_AddChoice(this, 853, 610, "Select mission", 10);
  // `lines` below points into these buffers, so they must outlive the loop. The longest 64-bit
  // number takes 19 digits, 6 dots and the terminator, 26 of the 32 bytes.
  char completion[32], points[32];
  std::snprintf(completion, sizeof completion, "%i%%", fe.career->GetCompletionPercent());
  FormatGroupedNumber(points, sizeof points, fe.profile.Get64(kProfilePlayerStats64Slot));
  struct Line {
    float x, y;
    const char* text;
    uint32_t align;
  };
  // Labels end at x = 360 and values begin at 380, so the two columns keep their gap whatever the
  // length of the texts.
  const Line lines[] = {{360, 140, "[739]", kAlignRight | kAlignTop},
                        {380, 140, completion, kAlignLeft | kAlignTop},
                        {360, 176, "[550]", kAlignRight | kAlignTop},
                        {380, 176, points, kAlignLeft | kAlignTop}};
  for (const Line& l : lines) {
    if (Elem_Text* t = CreateText(background, l.x, l.y, 0, 42, kFont, l.text, kInfoColour)) {
      t->layoutFlags = l.align;
      t->FitToText();
    }
  }
}

void FE_CasesMain::OnButtonDownEvent(ButtonID button, int padIndex) {
  if (button != kButtonConfirm) return;
  FE_Interface& fe = FE_Get();
  Element* root = FE_Root(this);
  switch (FE_FocusedId(this, padIndex)) {
    case 1: {
      CaseRecord* c = ChooseCase(kCareerCaseId);
      // Without the case or any mission in it the button does nothing, not even a sound.
      if (!c || c->MissionCount < 1) return;
      PlaySound(0);
      // A negative car means the case prescribes none, and the player's car stays as it was.
      if (c->Car >= 0) fe.raceSetup.PlayerCar = fe.career->StartCarIndex = c->Car;
      fe.raceSetup.FrontEndMode = kFrontEndCareer;
      FE_TargetSel1::Create(root);
      Remove();
      break;
    }
    case 2:
      PlaySound(0);
      fe.raceSetup.FrontEndMode = kFrontEndCase;
      FE_CaseSel1::Create(root);
      Remove();
      break;
    case 3:
      PlaySound(0);
      fe.raceSetup.FrontEndMode = kFrontEndSingle;
      FE_RaceOptions::Create(root);
      Remove();
      break;
    case 4:
      PlaySound(0);
      CaseMenuOptionsReturn().Open(root);
      Remove();
      break;
    case 5:
      PlaySound(2);
      FE_MainDialog::Create(root);
      Remove();
      break;
    case 6: {
      CaseRecord* c = ChooseCase(kSpecialCaseId);
      if (!c || c->MissionCount < 1) return;
      PlaySound(0);
      // With no progress there is nothing to resume, so the case starts at once. Otherwise
      // SpecialCaseChoice decides, with the focus on button 2, resume.
      if (c->Progress == 0) {
        fe.career->StartSpecialCase();
        FE_Loading1::Create(root);
        Remove();
        return;
      }
      SpecialCaseChoice ask;
      FE_Ask(ask, "[1029]", {"[20]", "[28]", "[3]"}, 2, this);
      break;
    }
    case 10:
      fe.raceSetup.FrontEndMode = kFrontEndCase;
      FE_MissCheat::Create(root);
      Remove();
      break;
    default:
      break;
  }
}

// ---- Language ---------------------------------------------------------------------

FE_Language* FE_Language::Create(Element* root) {
  return root ? new FE_Language(root) : nullptr;
}

FE_Language::FE_Language(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_Language");
  FE_AddBackground(this, "[847]");
  // Languages 2 to 4 stand at positions 0 to 2, so the focus starts on the current one.
  FE_BuildMenu(Count(kLanguageMenu), 0, this, kLanguageMenu, FE_Get().language - 2);
}

// Confirm sets the focused language and back keeps the old one; both then go on to the save and
// the start menu below. Other buttons, or a confirm without a valid item, leave the menu open.
void FE_Language::OnButtonDownEvent(ButtonID button, int padIndex) {
  FE_Interface& fe = FE_Get();
  if (button == kButtonConfirm) {
    const int32_t id = FE_FocusedId(this, padIndex);
    if (id < 1 || id > 3) return;
    PlaySound(0);
    // Ids 1 to 3 become languages 2 to 4. The interface, its texts and the career each hold the
    // language, so all three are set together.
    fe.language = id + 1;
    fe.dataSet.SetLanguage(fe.language);
    fe.career->Language = fe.language;
    LoadMapButtonsTexture();
    DebugLog("FE_Language: language %d\n", fe.language);
  } else if (button == kButtonBack) {
    PlaySound(2);
  } else {
    return;
  }
  // The language is kept in the global options and not only in the career, so it is saved even
  // when no profile is loaded.
  g_GlobalOptions[0] = fe.language;
  GlobalOptions::Save();
  FE_StartMenu::Create(FE_Root(this));
  Remove();
}
