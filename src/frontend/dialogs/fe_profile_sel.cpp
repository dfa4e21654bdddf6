/*
 * Lists the saved profiles and loads, renames or deletes the chosen one, and provides the text box
 * for entering a name. In load mode confirm loads at once; in manage mode it passes the name to a
 * chain of parameter objects, from ManageProfile to RenameEntry or DeleteProfile and, for a taken
 * name, RenameOverwrite. Each object carries its own copy of the name, so no step depends on the
 * list's strings. Handlers leaving the list create the next screen first and remove the owner
 * last. The name entry owns a clone of its parameters and uses it once.
 */
#include "frontend/dialogs/fe_profile_sel.h"

#include <cstdio>
#include <memory>

#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "frontend/chunk_file.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "frontend/profile_files.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/resource.h"
#include "gui/text_layout.h"

using namespace QorGui;

namespace {

using namespace fe_style;
constexpr const char* kCurrentMark = " ${FChen}";

// Loads `oldName` and names it `newName`; the main menu saves it under the
// new name (the old file stays).
void RenameAndSave(Element* profileSel, const std::string& oldName, const std::string& newName) {
  FE_Interface& fe = FE_Get();
  // Profile_Load takes no name, so Profile_New has to set the old one first; the new name goes in
  // only after the load, or the wrong file would be read.
  Profile_New(fe, oldName.c_str());
  Profile_Load(fe);
  fe.player.ProfileName = newName;
  DebugLog("FE_ProfileSel: profile \"%s\" renamed to \"%s\"\n", oldName.c_str(), newName.c_str());
  FE_MainDialog* menu = FE_MainDialog::Create(FE_Root(profileSel));
  // Hung under the new menu, because the selection screen is removed next.
  FE_Saving1::Create(menu);
  profileSel->Remove();
}

class RenameOverwrite : public FE_Requester1::Dlg_Params {
 public:
  void OnAction(int result, Element* owner) override {
    if (result == 1) {
      owner->PlaySound(0);
      RenameAndSave(owner, oldName, newName);
    } else if (result == 2) {
      owner->PlaySound(2);
    }
  }
  Dlg_Params* Clone() const override { return new RenameOverwrite(*this); }
  std::string oldName, newName;
};

class RenameEntry : public FE_EnterPlayerName::Dlg_Params {
 public:
  bool OnEnterPlayernameCompleted(Element* owner, const char* text) override {
    const std::string newName = text ? text : "";
    if (FE_ProfileFileExists(newName.c_str())) {
      owner->PlaySound(0);
      RenameOverwrite ask;
      ask.oldName = name;
      ask.newName = newName;
      // Asked under the owner, so the question stays when true closes the name entry.
      FE_AskYesNo(ask, FE_TextWithName(owner->context->dataSet->GetText(831), newName.c_str()), owner);
      return true;
    }
    owner->PlaySound(0);
    RenameAndSave(owner, name, newName);
    // The rename has removed the owner and the name entry with it, so the entry must not be told
    // to close.
    return false;
  }
  bool OnEnterPlayernameCanceled(Element* owner) override {
    owner->PlaySound(2);
    return true;
  }
  Dlg_Params* Clone() const override { return new RenameEntry(*this); }
  std::string name;
};

class DeleteProfile : public FE_Requester1::Dlg_Params {
 public:
  void OnAction(int result, Element* owner) override {
    if (result == 2) owner->PlaySound(2);
    if (result != 1) return;
    owner->PlaySound(0);
    Profile_Delete(name.c_str());
    Element* root = FE_Root(owner);
    // Deleting the profile in use leads to the start menu; otherwise a new list is built, which
    // reads the names afresh.
    if (name == FE_Get().player.ProfileName)
      FE_StartMenu::Create(root);
    else
      FE_ProfileSel::Create(root, FE_ProfileSel::kManage);
    owner->Remove();
  }
  Dlg_Params* Clone() const override { return new DeleteProfile(*this); }
  std::string name;
};

class ManageProfile : public FE_Requester1::Dlg_Params {
 public:
  void OnAction(int result, Element* owner) override {
    // The results follow the order of the button texts given in OnButtonDownEvent: load, rename,
    // delete and, in the default case, the last button.
    switch (result) {
      case 1:
        owner->PlaySound(0);
        Profile_New(FE_Get(), name.c_str());
        Profile_Load(FE_Get());
        FE_MainDialog::Create(FE_Root(owner));
        owner->Remove();
        break;
      case 2: {
        owner->PlaySound(0);
        RenameEntry entry;
        entry.title = "[484]";
        entry.defaultText = name;
        entry.keepCursor = 0;
        entry.name = name;
        // A local object is enough, as the name entry clones it in its constructor.
        FE_EnterPlayerName::Create(&entry, owner);
        break;
      }
      case 3: {
        owner->PlaySound(0);
        DeleteProfile ask;
        ask.name = name;
        FE_AskYesNo(ask, FE_TextWithName(owner->context->dataSet->GetText(490), name.c_str()), owner);
        break;
      }
      default:
        owner->PlaySound(2);
        break;
    }
  }
  Dlg_Params* Clone() const override { return new ManageProfile(*this); }
  std::string name;
};

}  // namespace

// ---- Profile selection --------------------------------------------------------------

FE_ProfileSel* FE_ProfileSel::Create(Element* root, int32_t mode) {
  return root ? new FE_ProfileSel(root, mode) : nullptr;
}

FE_ProfileSel::FE_ProfileSel(Element* root, int32_t listMode) : Dialog(root, root->context), mode(listMode) {
  FE_NoteScreen("FE_ProfileSel");
  Profile_ListNames(&names);
  FE_BackGround::Params p;
  p.title = mode == kManage ? "[460]" : "[94]";
  background = FE_BackGround::Create(this, p);
  if (Elem_Text* t = CreateText(background, 840, 175, 160, 42, kFont, "[739]", kInfoColour))
    t->layoutFlags = kAlignRight | kAlignTop;
  // Made before the list takes the focus, so that the focus event can fill in the first
  // completion.
  value = CreateText(background, 1020, 175, 160, 42, kFont, "", kInfoColour);
  if (value) value->layoutFlags = kAlignLeft | kAlignTop;
  ListParams lp;
  lp.names = names;
  lp.mode = mode;
  lp.count = int32_t(names.size());
  lp.rows = 10;
  // Ids start at 1, so an item's place in names is its id minus 1.
  lp.idBase = 1;
  lp.selected = 0;
  lp.width = 500;
  lp.rowHeight = 36;
  lp.flyIn = true;
  lp.cornerFrame = true;
  list = Elem_List1::Create(background, lp);
  if (list) {
    list->x = 200, list->y = 200;
    SetFocus(list, context->controller, -1);
  }
  FE_Get().menuArea = kMenuAreaStart;
  if (mode == kManage) FE_Saving1::Create(this);
}

Element* FE_ProfileSel::ListParams::CreateItem(Elem_List1* owner, float x, float y, float w, float h,
                                               int32_t index) {
  std::string text = index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : "";
  // The mark goes on the shown text only; names keeps the plain profile name that loading and
  // deleting need.
  if (mode == kManage && g_FEInterface && text == g_FEInterface->player.ProfileName) text += kCurrentMark;
  Elem_Text* t = CreateText(owner, x, y, w, h, kBoldFont, text.c_str(), kItemColour);
  if (!t) return nullptr;
  const float lineHeight = t->font ? t->font->Height() : 0.0f;
  // Scales the font to a line of 42: a font height of 21 gives size 2. The test avoids dividing by
  // zero when there is no usable font.
  t->size = lineHeight > 0 ? 42.0f / lineHeight : 10.0f;
  t->layoutFlags = kAlignCentre | kAlignMiddle;
  t->focusColour = 0xFFFFFFFFu;
  return t;
}

std::string FE_ProfileSel::CompletionText(const char* name, int32_t language) {
  std::vector<int64_t> preview;
  if (!Profile_ReadPreview(name, &preview) || preview.empty()) return "NA";
  char text[256];
  // The first preview number is the percentage, so 37 gives 37% or, in French, 37 % with a space.
  std::snprintf(text, sizeof text, language == kLanguageFrench ? "%i %%" : "%i%%", int(preview[0]));
  return text;
}

void FE_ProfileSel::OnFocusGained(Element* oldFocus, Element* newFocus, int padIndex) {
  const int32_t row = newFocus ? newFocus->id - 1 : -1;
  if (row >= 0 && size_t(row) < names.size() && value) {
    value->SetText(CompletionText(names[size_t(row)].c_str(), FE_Get().language).c_str());
  }
  Dialog::OnFocusGained(oldFocus, newFocus, padIndex);
}

void FE_ProfileSel::OnButtonDownEvent(ButtonID button, int padIndex) {
  Element* root = FE_Root(this);
  if (button == kButtonBack) {
    PlaySound(2);
    if (mode == kManage)
      FE_MainDialog::Create(root);
    else
      FE_StartMenu::Create(root);
    Remove();
    return;
  }
  if (button != kButtonConfirm) return;
  const int32_t row = FE_FocusedId(this, padIndex) - 1;
  // Catches an empty list as well as a focus that is not on a name.
  if (row < 0 || size_t(row) >= names.size()) return;
  const std::string name = names[size_t(row)];
  PlaySound(0);
  if (mode == kManage) {
    ManageProfile ask;
    ask.name = name;
    FE_Ask(ask, FE_TextWithName(context->dataSet->GetText(493), name.c_str()),
           {"[486]", "[830]", "[492]", "[3]"}, 1, this);
    return;
  }
  Profile_New(FE_Get(), name.c_str());
  Profile_Load(FE_Get());
  // Follows the load, because the volumes belong to the profile's game options.
  ApplyVolumeOptions(-1.0f);
  FE_MainDialog::Create(root);
  Remove();
}

// ---- Name entry -------------------------------------------------------------------

FE_EnterPlayerName* FE_EnterPlayerName::Create(const Dlg_Params* params, Element* owner) {
  return params && owner ? new FE_EnterPlayerName(params, owner) : nullptr;
}

FE_EnterPlayerName::FE_EnterPlayerName(const Dlg_Params* p, Element* ownerElement)
    : Dialog(ownerElement, ownerElement->context), owner(ownerElement) {
  FE_NoteScreen("FE_EnterPlayerName");
  Elem_Image* box = CreateImage(this, 0, 0, 783, 577, "BGrounds\\Fleck02.tga");
  CenterOnScreen(context, box);
  CreateImage(box, 197, 290, 22, 62, "BGrounds\\Ecken_L.tga");
  CreateImage(box, 562, 290, 22, 62, "BGrounds\\Ecken_R.tga");
  if (!p) {
    SetFocus(this, context->controller, -1);
    return;
  }
  if (Elem_Text* title = CreateText(box, 140, 210, 503, 42, kFont, p->title, kInfoColour)) {
    title->layoutFlags = 0x321;
    title->FitToText();
  }
  field = CreateEditText(box, 210, 332, 363, 42, p->defaultText.c_str());
  if (field) {
    field->layoutFlags = 0x301;
    field->FitToText();
    if (!p->keepCursor) field->caret = field->Length();
    field->observer = this;
    SetFocus(field, context->controller, -1);
  }
  // The caller's object may be a local that is gone by the time an answer comes.
  params = p->Clone();
}

FE_EnterPlayerName::~FE_EnterPlayerName() {
  // Still set only when no answer was ever handled; both handlers take it over and clear it.
  delete params;
}

void FE_EnterPlayerName::OnTextEntered(const char* text) {
  // A second enter or cancel finds no parameters and is ignored, so one entry gives at most one
  // answer.
  if (!params) return;
  // The handler may remove the owner and this entry with it: the name and
  // the parameters are kept apart from the entry while it runs.
  const std::string name = text ? text : "";
  std::unique_ptr<Dlg_Params> answer(params);
  params = nullptr;
  // False means that the owner may already be gone, so no member is touched after it.
  if (answer->OnEnterPlayernameCompleted(owner, name.c_str())) {
    Remove();
    return;
  }
  // Gone with its owner.
  (void)answer;
}

void FE_EnterPlayerName::OnTextCanceled() {
  if (!params) return;
  std::unique_ptr<Dlg_Params> answer(params);
  params = nullptr;
  // As with an entered name, false leaves this object untouched.
  if (answer->OnEnterPlayernameCanceled(owner)) Remove();
}
