/*
 * Runs option lists in which each row steps one integer held in the profile. The base class lays
 * out the rows from a constant table and answers left and right by reading, stepping, storing,
 * redrawing and then notifying; the derived screens supply the storage and handle the remaining
 * buttons. Rows count from 0, element ids and the focus argument from 1, and the table's index
 * field turns a row into a profile option number. A derived constructor adds the background, then
 * the decoration, then the rows, and any greying last. Once removal sets closing, focus and laps
 * updates do nothing.
 */
#include "frontend/dialogs/fe_options.h"

#include <algorithm>
#include <cstdio>

#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/dialogs/fe_track_sel.h"
#include "frontend/fe_interface.h"
#include "gui/elements.h"
#include "gui/text_layout.h"
#include "state/profile.h"
#include "state/race_setup.h"

using namespace QorGui;

// A screen's decoration: its backdrop picture and four pieces of its
// decoration picture.
struct OptionDecoration {
  const char* backdrop;
  const char* pieces;
  DecorPiece table[4];
};

namespace {

using namespace fe_style;
constexpr uint32_t kGreyColour = 0xFF606060u;
constexpr float kRowWidth = 320, kRowHeight = 42, kRowStep = 36, kValueOffset = 336;

// Value texts by value.
constexpr const char* kOffOn[] = {"[134]", "[135]"};
constexpr const char* kGameOption0[] = {"[360]", "[361]"};
// The position in the array is the stored value, so a profile holding 2 shows text 461. Inserting
// an entry in the middle would change what existing profiles mean.
constexpr const char* kCamera[] = {"[230]", "[228]", "[461]", "[229]", "[963]"};
constexpr const char* kGameOption7[] = {"[203]", "[204]"};
constexpr const char* kTraffic[] = {"[134]", "[1058]", "[362]", "[1059]"};
constexpr const char* kRaceKind[] = {"[395]", "[394]"};
constexpr const char* kRaceOption6[] = {"[471]", "[472]"};
constexpr const char* kStrength[] = {"[606]", "[607]", "[608]"};
constexpr const char* kSplitViews[] = {"[376]", "[377]"};

// The array size sets both the text count and the range, so they cannot drift apart: the four
// traffic texts give values 0 to 3. These rows wrap, going from 3 on to 0.
template <size_t N>
constexpr OptionRow Texts(int32_t index, int32_t name, const char* const (&texts)[N]) {
  return OptionRow{index, name, texts, int32_t(N), 0, int32_t(N) - 1, 0};
}
// Without texts ValueText prints the number itself. The volume rows pass clamp 1 and stop at 0 and
// 100, while laps pass 0 and step from 30 to 1.
constexpr OptionRow Number(int32_t index, int32_t name, int32_t minimum, int32_t maximum, int32_t clamp) {
  return OptionRow{index, name, nullptr, 0, minimum, maximum, clamp};
}

// The laps row and the option that greys it.
constexpr int32_t kLapsRow = 4;
// An option number, compared with OptionRow::index, whereas kLapsRow is a position in the table.
// Both race tables must keep the laps at position 4, since the split screen uses the same
// UpdateLapsRow.
constexpr int32_t kRaceKindOption = 3;

constexpr OptionDecoration kGameDecoration = {
    "Animations\\Options_BG.tga",
    "Animations\\Options.tga",
    {{791, 322, 338, 287, 0.009766f, 0.009766f, 0.669922f, 0.570312f, 0.32f, 0.1f},
     {768, 468, 159, 155, 0.615234f, 0.589844f, 0.925781f, 0.892578f, 0.22f, 0.1f},
     {928, 489, 140, 177, 0.009766f, 0.589844f, 0.283203f, 0.935547f, 0.12f, 0.1f},
     {1050, 499, 150, 143, 0.302734f, 0.589844f, 0.595703f, 0.869141f, 0.42f, 0.1f}}};
constexpr OptionDecoration kRaceDecoration = {
    "Animations\\SingleRace_BG.tga",
    "Animations\\SingleRace.tga",
    {{794, 354, 162, 292, 0.014205f, 0.009766f, 0.474432f, 0.580078f, 0.32f, 0.1f},
     {1006, 521, 154, 181, 0.551136f, 0.599609f, 0.988636f, 0.953125f, 0.42f, 0.1f},
     {950, 414, 120, 237, 0.502841f, 0.009766f, 0.84375f, 0.472656f, 0.22f, 0.1f},
     {862, 474, 179, 181, 0.014205f, 0.599609f, 0.522727f, 0.953125f, 0.12f, 0.1f}}};
constexpr OptionDecoration kSplitDecoration = {
    "Animations\\SplitScreen_BG.tga",
    "Animations\\SplitScreen.tga",
    {{750, 354, 214, 314, 0.009766f, 0.009766f, 0.427734f, 0.623047f, 0.12f, 0.1f},
     {948, 348, 243, 323, 0.447266f, 0.009766f, 0.921875f, 0.640625f, 0.22f, 0.1f},
     {767, 543, 133, 123, 0.009766f, 0.642578f, 0.269531f, 0.882812f, 0.32f, 0.1f},
     {1033, 521, 158, 159, 0.289062f, 0.660156f, 0.597656f, 0.970703f, 0.42f, 0.1f}}};

void AddDecoration(Element* background, const OptionDecoration& d) {
  if (!background) return;
  FE_AddDecorBackdrop(background, 700, 300, d.backdrop);
  FE_AddDecorPieces(background, d.pieces, d.table, 4);
}

// Recolours a text and lets its highlight take the new colour as its base.
void Recolour(Elem_Text* text, uint32_t colour) {
  if (!text) return;
  text->colour = colour;
  for (IAnimator* a = text->firstAnimator; a; a = a->next) a->Refresh();
}

}  // namespace

// Position and option number differ here: row 1 edits option 2 and row 9 edits option 14, so code
// must go through the index field rather than the row.
const OptionRow kGameOptionRows[14] = {
    Texts(0, 359, kGameOption0), Texts(2, 224, kOffOn),      Texts(3, 227, kCamera),
    Texts(4, 746, kOffOn),       Texts(5, 768, kOffOn),      Texts(6, 379, kOffOn),
    Texts(7, 171, kGameOption7), Texts(8, 220, kOffOn),      Texts(9, 765, kOffOn),
    Texts(14, 1050, kOffOn),     Number(10, 372, 0, 100, 1), Number(11, 373, 0, 100, 1),
    Number(12, 374, 0, 100, 1),  Number(13, 720, 0, 100, 1),
};

const OptionRow kRaceOptionRows[8] = {
    Texts(0, 1060, kOffOn),   Texts(1, 784, kOffOn),  Texts(2, 1057, kTraffic),    Texts(3, 393, kRaceKind),
    Number(4, 392, 1, 30, 0), Number(5, 26, 1, 7, 0), Texts(6, 470, kRaceOption6), Texts(7, 214, kStrength),
};

// Row 5 edits race option 9, where the single-race list has option 5.
const OptionRow kSplitOptionRows[6] = {
    Texts(0, 1060, kOffOn),   Texts(1, 784, kOffOn),    Texts(2, 1057, kTraffic),
    Texts(3, 393, kRaceKind), Number(4, 392, 1, 30, 0), Texts(9, 458, kSplitViews),
};

// ---- Option list ----------------------------------------------------------------------

FE_OptionsBase::FE_OptionsBase(Element* parent, const Params& params)
    : Dialog(parent, parent->context),
      rowTable(params.rows),
      title(params.title),
      parentElement(parent),
      rowCount(params.rows ? std::max(params.count, 0) : 0) {}

void FE_OptionsBase::AddBackground() {
  if (!background) background = FE_AddBackground(this, title);
}

// Reads every value through GetValue while placing the rows, so it must be called from a
// constructor of a class that already overrides GetValue, not from the base constructor. Fourteen
// rows from y 125 return 629.
float FE_OptionsBase::BuildRows(float x, float y, int32_t focusRow) {
  AddBackground();
  rowElements.assign(size_t(rowCount), RowTexts{});
  Element* parent = background ? static_cast<Element*>(background) : this;
  for (int32_t i = 0; i < rowCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "[%d]", rowTable[i].name);
    RowTexts& r = rowElements[size_t(i)];
    r.name = CreateText(parent, x, y, kRowWidth, kRowHeight, kBoldFont, name, kItemColour);
    if (r.name) {
      r.name->layoutFlags = kAlignRight | kAlignMiddle;
      r.name->flags |= kFlagSelectable | kFlagFocusable;
      // RowOf takes the 1 off again; only the name gets an id and the focus, the value text merely
      // mirrors it.
      r.name->id = i + 1;
      r.name->AddAnimator(new FE_FocusAnim);
    }
    r.value = CreateText(parent, x + kValueOffset, y, kRowWidth, kRowHeight, kBoldFont, ValueText(i).c_str(),
                         kItemColour);
    if (r.value) {
      r.value->layoutFlags = kAlignLeft | kAlignMiddle;
      r.value->AddAnimator(new FE_FocusAnim);
    }
    y += kRowStep;
  }
  if (focusRow >= 1 && focusRow <= rowCount && rowElements[size_t(focusRow - 1)].name)
    SetFocus(rowElements[size_t(focusRow - 1)].name, context->controller, -1);
  return y;
}

int32_t FE_OptionsBase::ClampedValue(int32_t row) {
  if (row < 0 || row >= rowCount) return 0;
  const OptionRow& r = rowTable[row];
  // std::clamp needs its lower bound no greater than the upper one, so a table row with reversed
  // ends collapses to its minimum.
  return std::clamp(GetValue(row), r.minimum, std::max(r.minimum, r.maximum));
}

std::string FE_OptionsBase::ValueText(int32_t row) {
  if (row < 0 || row >= rowCount) return "";
  const OptionRow& r = rowTable[row];
  const int32_t v = ClampedValue(row);
  // The value is checked against the text count as well, so a range wider than the texts falls
  // back to the number.
  if (r.valueTexts && v >= 0 && v < r.valueTextCount) return context->dataSet->GetTextRef(r.valueTexts[v]);
  char text[16];
  std::snprintf(text, sizeof text, "%i", v);
  return text;
}

void FE_OptionsBase::OnValueChanged(int32_t, int32_t) {}

int32_t FE_OptionsBase::RowOf(const Element* element) const {
  if (!element || element->id < 1 || element->id > rowCount) return -1;
  // Until BuildRows has run the vector is empty, and the blank entry used instead matches nothing.
  // Comparing the pointer as well rejects other elements that happen to share an id.
  const RowTexts& r =
      rowElements.size() == size_t(rowCount) ? rowElements[size_t(element->id - 1)] : RowTexts{};
  return r.name == element ? element->id - 1 : -1;
}

void FE_OptionsBase::SetRowEnabled(int32_t row, bool enabled) {
  if (row < 0 || size_t(row) >= rowElements.size()) return;
  RowTexts& r = rowElements[size_t(row)];
  const uint32_t colour = enabled ? kItemColour : kGreyColour;
  if (r.name) {
    if (enabled)
      r.name->flags |= kFlagSelectable | kFlagFocusable;
    else
      r.name->flags &= ~(kFlagSelectable | kFlagFocusable);
  }
  Recolour(r.name, colour);
  Recolour(r.value, colour);
}

void FE_OptionsBase::OnButtonDownEvent(ButtonID button, int pad) {
  Controller_PC* c = context->controller;
  // Each pad has its own focus slot, so the row stepped is the one focused by the pad that sent
  // the button.
  Element* focused = c && pad >= 0 && pad < Controller_PC::kSlots ? c->focus[pad] : nullptr;
  if (button != kButtonLeft && button != kButtonRight) {
    OnOtherButton(button, pad);
    return;
  }
  const int32_t row = RowOf(focused);
  if (row < 0) return;
  const OptionRow& r = rowTable[row];
  const int32_t old = ClampedValue(row);
  int32_t v = old;
  if (button == kButtonLeft) {
    // From the minimum of 1, left on the laps wraps to 30; a volume at 0 goes to -1 and is set
    // back to 0.
    if (--v < r.minimum) v = r.clamp ? r.minimum : r.maximum;
  } else {
    if (++v > r.maximum) v = r.clamp ? r.maximum : r.minimum;
  }
  if (v != old) PlaySound(3);
  // Stored even when a clamped row did not move, which replaces an out-of-range stored value: 120
  // in a volume row becomes 100 on right. ValueText reads the value back through GetValue, so the
  // store must come before the redraw.
  SetValue(row, v);
  if (Elem_Text* value = rowElements[size_t(row)].value) value->SetText(ValueText(row).c_str());
  OnValueChanged(row, v);
}

void FE_OptionsBase::OnFocusGained(Element* oldFocus, Element* newFocus, int pad) {
  if (closing) return;
  const int32_t oldRow = RowOf(oldFocus), newRow = RowOf(newFocus);
  // Clearing the old row before lighting the new one keeps the value lit when both are the same
  // row.
  if (oldRow >= 0 && rowElements[size_t(oldRow)].value)
    rowElements[size_t(oldRow)].value->flags &= ~kFlagFocused;
  if (newRow >= 0 && rowElements[size_t(newRow)].value)
    rowElements[size_t(newRow)].value->flags |= kFlagFocused;
  Dialog::OnFocusGained(oldFocus, newFocus, pad);
}

void FE_OptionsBase::OnRemove() {
  closing = 1;
}

// ---- Game options -----------------------------------------------------------------------

FE_GameOptions* FE_GameOptions::Create(Element* root, Dlg_Params* returnTo) {
  return root ? new FE_GameOptions(root, returnTo) : nullptr;
}

FE_GameOptions::FE_GameOptions(Element* root, Dlg_Params* callback)
    : FE_OptionsBase(root, Params{14, kGameOptionRows, "[5]"}), returnTo(callback) {
  FE_NoteScreen("FE_GameOptions");
  AddBackground();
  AddDecoration(background, kGameDecoration);
  BuildRows(280, 125, 1);
}

FE_GameOptions::~FE_GameOptions() {
  MuteAllSound(true);
}

int32_t FE_GameOptions::GetValue(int32_t row) {
  if (row < 0 || row >= rowCount) return 0;
  return FE_Get().profile.GameOption(rowTable[row].index);
}

void FE_GameOptions::SetValue(int32_t row, int32_t value) {
  if (row < 0 || row >= rowCount) return;
  FE_Get().profile.SetGameOption(rowTable[row].index, value);
}

void FE_GameOptions::OnValueChanged(int32_t row, int32_t) {
  if (row < 0 || row >= rowCount) return;
  const int32_t index = rowTable[row].index;
  // Tests the option number instead of the row, which relies on the volume options being numbered
  // consecutively.
  if (index >= kGameOptionEffectsVolume && index <= kGameOptionScriptVolume) ApplyVolumeOptions(-1.0f);
}

void FE_GameOptions::OnOtherButton(ButtonID button, int) {
  if (button != kButtonConfirm && button != kButtonBack) return;
  // Confirm and back do the same, since each change is already stored and there is nothing to
  // cancel.
  PlaySound(2);
  if (returnTo) returnTo->OnOptionsClosed();
  Remove();
}

FE_GameOptions* FE_ReopenOnClose::Open(Element* at) {
  root = at;
  // The screen keeps a bare pointer to this object, so it must outlive the screen.
  return FE_GameOptions::Create(at, this);
}

void FE_ReopenOnClose::OnOptionsClosed() {
  if (root && reopen) reopen(root);
}

// ---- Race and split-screen options --------------------------------------------------------

FE_RaceOptions* FE_RaceOptions::Create(Element* root) {
  return root ? new FE_RaceOptions(root, "FE_RaceOptions", Params{8, kRaceOptionRows, "[57]"},
                                   kRaceDecoration, 190)
              : nullptr;
}

FE_RaceOptions::FE_RaceOptions(Element* root, const char* screenName, const Params& params,
                               const OptionDecoration& decoration, float rowsY)
    : FE_OptionsBase(root, params) {
  FE_NoteScreen(screenName);
  AddBackground();
  AddDecoration(background, decoration);
  BuildRows(280, rowsY, 1);
  // Needs the rows to exist, as SetRowEnabled ignores a row that has not been built.
  UpdateLapsRow();
}

int32_t FE_RaceOptions::GetValue(int32_t row) {
  if (row < 0 || row >= rowCount) return 0;
  return FE_Get().profile.RaceOption(rowTable[row].index);
}

void FE_RaceOptions::SetValue(int32_t row, int32_t value) {
  if (row < 0 || row >= rowCount) return;
  FE_Get().profile.SetRaceOption(rowTable[row].index, value);
}

void FE_RaceOptions::OnValueChanged(int32_t row, int32_t) {
  if (row >= 0 && row < rowCount && rowTable[row].index == kRaceKindOption) UpdateLapsRow();
}

void FE_RaceOptions::UpdateLapsRow() {
  if (closing) return;
  // Value 0, shown as text 395, leaves the laps choosable; 1 greys them.
  SetRowEnabled(kLapsRow, FE_Get().profile.RaceOption(kRaceKindOption) == 0);
}

void FE_RaceOptions::OnOtherButton(ButtonID button, int) {
  Element* root = FE_Root(this);
  if (button == kButtonConfirm) {
    PlaySound(0);
    FE_TrackSel1::Create(root);
    Remove();
  } else if (button == kButtonBack) {
    PlaySound(2);
    if (FE_Get().raceSetup.FrontEndMode == kFrontEndSingle)
      FE_CasesMain::Create(root);
    else
      FE_MainDialog::Create(root);
    Remove();
  }
}

FE_SplitOptions* FE_SplitOptions::Create(Element* root) {
  return root ? new FE_SplitOptions(root) : nullptr;
}

FE_SplitOptions::FE_SplitOptions(Element* root)
    : FE_RaceOptions(root, "FE_SplitOptions", Params{6, kSplitOptionRows, "[457]"}, kSplitDecoration, 226) {}

// Overrides the race version so that back leads to the main menu whatever FrontEndMode holds.
void FE_SplitOptions::OnOtherButton(ButtonID button, int) {
  Element* root = FE_Root(this);
  if (button == kButtonConfirm) {
    PlaySound(0);
    FE_TrackSel1::Create(root);
    Remove();
  } else if (button == kButtonBack) {
    PlaySound(2);
    FE_MainDialog::Create(root);
    Remove();
  }
}
