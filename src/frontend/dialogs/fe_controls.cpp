/*
 * Lets the player choose an input port and edit its device settings and action bindings. The port
 * list opens the settings dialog for the chosen port and closes; that dialog opens the capture
 * requester as its child. All of them work on the shared InputDevices records: settings go
 * straight into the record, while a capture works on workingBindings, which OnNotify then copies
 * into bindings. The mappings are saved when a button closes the settings dialog.
 */
#include "frontend/dialogs/fe_controls.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/ctrl_mappings.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "gui/elements.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/resource.h"
#include "gui/text_layout.h"
#include "state/profile.h"

using namespace QorGui;

namespace {

using namespace fe_style;
constexpr uint32_t kGreyColour = 0xFF606060u;
constexpr int32_t kPortCount = 4;

// The settings rows of a device.
constexpr int32_t kSettingUseMode = 0, kSettingAutoReverse = 1, kSettingForceFeedback = 2,
                  kSettingDeadZone = 3;
constexpr const char* kOffOn[] = {"[134]", "[135]"};
constexpr const char* kUseModes[] = {"[827]", "[828]", "[244]"};
constexpr OptionRow kDeviceRows[4] = {
    {kSettingUseMode, 835, kUseModes, 3, 0, 2, 0},
    {kSettingAutoReverse, 367, kOffOn, 2, 0, 1, 0},
    {kSettingForceFeedback, 843, kOffOn, 2, 0, 1, 0},
    {kSettingDeadZone, 853, nullptr, 0, 0, 50, 1},
};
constexpr int32_t kLastSettingId = 4;

bool ValidPort(int32_t port) {
  return port >= 0 && port < kPortCount;
}

// The list row of action number `action`, -1 when it is not listed.
int32_t RowOfAction(int32_t action) {
  // Action numbers have gaps, so the row must be searched for: action 7 is found at row 5, while
  // action 4 gives -1.
  for (int32_t r = 0; r < kControlActionCount; ++r)
    if (kControlActions[r].action == action) return r;
  return -1;
}

// Sets the highlight by hand on texts that go with the focused element without holding the focus
// themselves: a setting's value, or the name and binding of a list row. Whatever OnFocusGained
// sets, OnFocusLost has to clear, or a highlight would stay behind.
void SetFocusFlag(Element* e, bool on) {
  if (!e) return;
  if (on)
    e->flags |= kFlagFocused;
  else
    e->flags &= ~kFlagFocused;
}

// A text of a binding row: right-aligned name or left-aligned binding,
// sized to the row, fitted, with its highlight.
Elem_Text* RowText(Element* row, float x, float h, const char* text, uint32_t align) {
  Elem_Text* t = CreateText(row, x, 0, 0, h, kBoldFont, text, kItemColour);
  if (!t) return nullptr;
  const float lineHeight = t->font ? t->font->Height() : 0.0f;
  t->size = lineHeight > 0 ? 42.0f / lineHeight : 10.0f;
  t->layoutFlags = align;
  t->focusColour = 0xFFFFFFFFu;
  t->FitToText();
  t->AddAnimator(new FE_FocusAnim);
  return t;
}

}  // namespace

// Row and action number differ from the fifth entry on, since the numbers skip 4, 5 and 13 to 15.
// The entries have to match kControlActionCount: a missing one would be filled with zeros and
// count as action 0.
const ControlAction kControlActions[kControlActionCount] = {
    {0, 839},   {1, 840},   {2, 222},   {3, 233},  {6, 22},    {7, 238},   {8, 239},
    {9, 235},   {10, 236},  {11, 241},  {12, 242}, {16, 1060}, {17, 1165}, {18, 1166},
    {19, 1167}, {20, 1168}, {21, 1169}, {22, 599}, {23, 765},  {24, 600},
};

// ---- Port list ------------------------------------------------------------------------------

FE_ControlsConfig1* FE_ControlsConfig1::Create(Element* root) {
  return root ? new FE_ControlsConfig1(root) : nullptr;
}

FE_ControlsConfig1::FE_ControlsConfig1(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_ControlsConfig1");
  FE_Interface& fe = FE_Get();
  background = FE_AddBackground(this, "[137]");
  for (int32_t i = 0; i < kPortCount; ++i) {
    const float y = 206 + 60 * float(i);
    devicePresent[i] = InputPortPresent(i) ? 1 : 0;
    const char* name = devicePresent[i] ? InputDevices[i].instance.instanceName : "...";
    Elem_Text* t =
        CreateText(background, 356, y, 320, 42, kBoldFont, "", devicePresent[i] ? kItemColour : kGreyColour);
    if (t) {
      t->SetText(name);  // a device's name is never a text reference
      t->layoutFlags = kAlignLeft | kAlignMiddle;
      t->id = i + 1;
      if (devicePresent[i]) t->flags |= kFlagSelectable | kFlagFocusable;
      t->AddAnimator(new FE_FocusAnim);
    }
    deviceNames[i] = t;
    if (devicePresent[i]) LoadCtrlMappings(i);
    char number[8];
    std::snprintf(number, sizeof number, "%i.", i + 1);
    if (Elem_Text* n = CreateText(background, 308, y, 32, 42, kBoldFont, number, kInfoColour))
      n->layoutFlags = kAlignRight | kAlignMiddle;
  }
  int32_t pad = fe.profile.RaceOption(kRaceOptionPlayerPort);
  // A stored port that is out of range or has lost its device falls back to port 0. Port 0 may be
  // empty too, which is why devicePresent is tested again before the focus is set.
  if (!ValidPort(pad) || !devicePresent[pad]) pad = 0;
  context->controller->currentPad = pad;
  if (deviceNames[pad] && devicePresent[pad]) SetFocus(deviceNames[pad], context->controller, -1);
}

void FE_ControlsConfig1::OnButtonDownEvent(ButtonID button, int pad) {
  Element* root = FE_Root(this);
  if (button == kButtonConfirm) {
    const int32_t k = FE_FocusedId(this, pad);
    if (k < 1 || k > kPortCount) return;
    PlaySound(0);
    FE_Get().profile.SetRaceOption(kRaceOptionPlayerPort, k - 1);
    FE_ControlsConfigPC::Create(k, root);
    Remove();
  } else if (button == kButtonBack && pad == 0) {
    PlaySound(2);
    FE_MainDialog::Create(root);
    Remove();
  }
}

// ---- One port -------------------------------------------------------------------------------

FE_ControlsConfigPC* FE_ControlsConfigPC::Create(int32_t row, Element* root) {
  if (!root) return nullptr;
  // Row 3 opens port 2 and row 0 opens port 0; row 5 would be port 4, which ValidPort refuses, so
  // the result is null.
  const int32_t port = row < 1 ? 0 : row - 1;
  return ValidPort(port) ? new FE_ControlsConfigPC(root, port) : nullptr;
}

FE_ControlsConfigPC::FE_ControlsConfigPC(Element* root, int32_t p)
    : FE_OptionsBase(root, Params{4, kDeviceRows, "[137]"}), port(p) {
  FE_NoteScreen("FE_ControlsConfigPC");
  InputDevice& d = InputDevices[port];
  const bool controller = d.kind != 0;
  const float y = BuildRows(310, 152, controller ? 1 : 2);
  SetRowEnabled(kSettingUseMode, controller);
  SetRowEnabled(kSettingForceFeedback, d.forceFeedbackCapable);
  // The area behind the binding list reaches from under the device settings
  // to below the list's last visible row (286 + 404 = 690; the ten rows of 36
  // from 304 end at 664, and a focused row grows by up to half its size).
  CreateImage(background, 122, 286, 1080, 404, "BGrounds\\ControlsConfigArea.tga");
  if (Elem_Text* name = CreateText(background, 640, 110, 0, 42, kBoldFont, "", kInfoColour)) {
    name->SetText(d.instance.instanceName);
    name->layoutFlags = kAlignCentre | kAlignMiddle;
    name->FitToText();
  }
  // OnNotify copies every listed action back from the working copy, not just the captured one. The
  // copy therefore has to start out equal to the live bindings, or the first capture would
  // overwrite the untouched ones.
  std::memcpy(d.workingBindings, d.bindings, sizeof d.workingBindings);
  ListParams params;
  params.owner = this;
  params.count = kControlActionCount;
  params.rows = 10;
  params.idBase = kListIdBase;
  params.selected = 0;
  params.width = 880;
  params.rowHeight = 36;
  params.cornerFrame = false;
  list = Elem_List1::Create(background, params);
  if (list) list->x = 200, list->y = y + 8;
}

Element* FE_ControlsConfigPC::ListParams::CreateItem(Elem_List1* l, float x, float y, float w, float h,
                                                     int32_t index) {
  if (!owner || index < 0 || index >= kControlActionCount) return nullptr;
  const ControlAction& a = kControlActions[index];
  // The row itself is an empty text; name and binding are its children, 10 units either side of
  // the middle. At a width of 880 the name ends at 430 and the binding starts at 450.
  Elem_Text* row = CreateText(l, x, y, w, h, kBoldFont, "", kItemColour);
  if (!row) return nullptr;
  char name[16];
  std::snprintf(name, sizeof name, "[%d]", a.text);
  RowText(row, w * 0.5f - 10, h, name, kAlignRight | kAlignMiddle);
  const InputBinding& b = InputDevices[owner->port].bindings[a.action];
  std::string binding = b.name;
  if (owner->port >= 1 && b.type == kBindButton && b.device == 0) binding = "${Tastchen} " + binding;
  // The binding must be created last, since BindingText finds it as the row's lastChild. It is
  // fitted again after SetText because RowText fitted an empty text.
  if (Elem_Text* t = RowText(row, w * 0.5f + 10, h, "", kAlignLeft | kAlignMiddle)) {
    t->SetText(binding.c_str());
    t->FitToText();
  }
  return row;
}

int32_t FE_ControlsConfigPC::GetValue(int32_t row) {
  const InputDevice& d = InputDevices[port];
  switch (row) {
    case kSettingUseMode:
      return d.useMode;
    case kSettingAutoReverse:
      return d.autoReverse;
    case kSettingForceFeedback:
      return d.forceFeedbackWanted;
    case kSettingDeadZone:
      return d.deadZone;
    default:
      return 0;
  }
}

void FE_ControlsConfigPC::SetValue(int32_t row, int32_t value) {
  // Values go into the live record at once, without a working copy such as the bindings have, so
  // leaving with back keeps them.
  InputDevice& d = InputDevices[port];
  switch (row) {
    case kSettingUseMode:
      d.useMode = value;
      break;
    case kSettingAutoReverse:
      d.autoReverse = value;
      break;
    case kSettingForceFeedback:
      d.forceFeedbackWanted = value;
      break;
    case kSettingDeadZone:
      d.deadZone = value;
      break;
    default:
      break;
  }
}

void FE_ControlsConfigPC::OnValueChanged(int32_t, int32_t) {
  changed = 1;
}

Elem_Text* FE_ControlsConfigPC::BindingText(int32_t row) {
  // Gives null for a row that has no item, so callers have to test the result.
  if (!list || row < 0 || size_t(row) >= list->items.size() || !list->items[size_t(row)]) return nullptr;
  return dynamic_cast<Elem_Text*>(list->items[size_t(row)]->lastChild);
}

void FE_ControlsConfigPC::OnFocusGained(Element* oldFocus, Element* newFocus, int pad) {
  if (closing) return;
  const int32_t row = RowOf(newFocus);
  if (row >= 0) SetFocusFlag(rowElements[size_t(row)].value, true);
  if (newFocus && list && newFocus->parent == list)
    for (Element* c = newFocus->firstChild; c; c = c->nextSibling) SetFocusFlag(c, true);
  Dialog::OnFocusGained(oldFocus, newFocus, pad);
}

void FE_ControlsConfigPC::OnFocusLost(Element* oldFocus, Element*, int) {
  if (closing) return;
  const int32_t row = RowOf(oldFocus);
  if (row >= 0) SetFocusFlag(rowElements[size_t(row)].value, false);
  if (oldFocus && list && oldFocus->parent == list)
    for (Element* c = oldFocus->firstChild; c; c = c->nextSibling) SetFocusFlag(c, false);
}

void FE_ControlsConfigPC::OnOtherButton(ButtonID button, int pad) {
  Controller_PC* c = context->controller;
  const int32_t id = FE_FocusedId(this, pad);
  // Joins the settings and the list for the focus: down from the dead zone row, id 4, goes to the
  // first list row, id 100, and up from there goes back.
  if (button == kButtonDown && id == kLastSettingId) {
    PlaySound(1);
    if (Element* first = list ? list->FindById(kListIdBase, list->firstChild) : nullptr)
      SetFocus(first, c, -1);
  } else if (button == kButtonUp && id == kListIdBase) {
    PlaySound(1);
    if (rowElements.size() >= size_t(kLastSettingId) && rowElements[kLastSettingId - 1].name)
      SetFocus(rowElements[kLastSettingId - 1].name, c, -1);
  } else if (button == kButtonConfirm && id >= kListIdBase && id < kListIdBase + kControlActionCount) {
    PlaySound(0);
    FE_GiaReq1::Params params;
    params.port = port;
    params.action = kControlActions[id - kListIdBase].action;
    params.owner = this;
    FE_GiaReq1::Create(this, params);
    // Set as soon as the requester opens, whatever the capture then gives, so leaving will save.
    changed = 1;
  } else if (button == kButtonBack || (button == kButtonConfirm && id >= 1 && id <= kLastSettingId)) {
    PlaySound(2);
    // Must come before the port list is created: its constructor loads the mappings of the present
    // ports again and would do so without these edits.
    if (changed) SaveCtrlMappings(port);
    FE_ControlsConfig1::Create(FE_Root(this));
    Remove();
  }
}

bool FE_ControlsConfigPC::OnUpdate(float) {
  // When the device goes away, the port list is created first and the false result then ends this
  // dialog, so Remove is not called here.
  if (InputPortPresent(port)) return true;
  DebugLog("FE_ControlsConfigPC: the device of port %d has gone\n", port + 1);
  FE_ControlsConfig1::Create(FE_Root(this));
  return false;
}

void FE_ControlsConfigPC::OnNotify(int) {
  InputDevice& d = InputDevices[port];
  // All rows are refreshed whatever action was captured, because the control may have been taken
  // from another action, and then two rows change.
  for (int32_t r = 0; r < kControlActionCount; ++r) {
    const int32_t a = kControlActions[r].action;
    d.bindings[a] = d.workingBindings[a];
    if (Elem_Text* t = BindingText(r)) {
      t->SetText(d.bindings[a].name);
      t->FitToText();
    }
  }
}

// ---- Capture requester ------------------------------------------------------------------------

FE_GiaReq1* FE_GiaReq1::Create(Element* owner, const Params& params) {
  return owner ? new FE_GiaReq1(owner, params) : nullptr;
}

FE_GiaReq1::FE_GiaReq1(Element* owner, const Params& params)
    : Dialog(owner, owner->context), port(params.port), action(params.action), ownerDialog(params.owner) {
  FE_NoteScreen("FE_GiaReq1");
  Elem_Image* box = CreateImage(this, 0, 0, 783, 577, "BGrounds\\Fleck02.tga");
  if (box) {
    CenterOnScreen(context, box);
    message = CreateText(box, 135, 220, 540, 60, kFont, "[855]", kInfoColour);
    if (message) message->layoutFlags = 785;
  }
  SetFocus(this, context->controller, -1);
}

bool FE_GiaReq1::OnUpdate(float seconds) {
  if (timer > 0) {
    // Counts down the notice. This branch returns by itself, so the capture below is not started
    // again: with updates of 0.5 s the timer goes 1.5, 1.0, 0.5, 0 and the fourth one ends the
    // dialog.
    timer -= seconds;
    return timer > 0;
  }
  // Blocks until the capture ends. A result of 0 or more is the action that lost the control; with
  // a negative one there is no notice and the requester closes at once.
  const int result = WaitForInputBinding(port, action);
  if (result == kWaitBindingQuit) {
    // The game is closing: no binding was made, nothing to show.
    DebugLog("FE_GiaReq1: the capture ended with the game\n");
    return false;
  }
  DebugLog("FE_GiaReq1: action %d of port %d bound to \"%s\"%s\n", action, port + 1,
           ValidPort(port) && action >= 0 && action < kInputBindings
               ? InputDevices[port].workingBindings[action].name
               : "",
           result >= 0 ? ", taken from another action" : "");
  if (result >= 0) {
    PlaySound(0);
    const int32_t row = RowOfAction(result);
    std::string text = context->dataSet->GetText(856);
    text += "\n";
    text += row >= 0 ? context->dataSet->GetText(kControlActions[row].text) : "Error";
    if (message) message->SetText(text.c_str());
    timer = 2.0f;
  }
  // The owner takes over the binding now, while a notice may still be showing. After a quit this
  // is not reached, so bindings stays as it was.
  if (ownerDialog) ownerDialog->OnNotify(action);
  return result >= 0;
}
