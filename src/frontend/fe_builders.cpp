/*
 * Builds GUI pieces under an element the caller passes in, and picks the loading tip. The goal
 * panel reads the current race setup and career through global pointers and turns each goal into a
 * row of label, value and, on request, result and check mark. The tip picker walks a table column
 * by column and keeps its place in the profile, so successive calls move on. Title, arrow and list
 * helpers touch only the elements they are given; the list helper also hands the keyboard focus
 * from the old list to the new one.
 */
#include "frontend/fe_builders.h"

#include <cstdio>
#include <string>

#include "frame/data/idataset.h"
#include "frame/debug_log.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/fe_interface.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/resource.h"
#include "gui/text_layout.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_setup.h"

using namespace QorGui;

namespace {

constexpr int kTipsTable = 79;
constexpr int kMissionNameTable = 50;
constexpr const char* kFont = "Fonts\\VecFont.vtf";
constexpr const char* kBoldFont = "Fonts\\VecFont_B.vtf";
constexpr uint32_t kTitleColour = 0xFFC08040u;
constexpr uint32_t kInfoColour = 0xFFC0C0C0u;

// The goal rows in the order the panel lists them: goal index, label and
// value format.
struct GoalRow {
  // Index into the race setup's GoalSet, GoalValues, GoalResults and GoalMet alike.
  int goal;
  const char* label;
  // Passed to FormatGoalValue for both the target and the result, so the two columns read the same
  // way.
  int kind;
};
// The array order is the order on screen, which is why goal 15 can stand last. A goal without an
// entry here gets no row even when it is set.
constexpr GoalRow kGoalRows[] = {
    {0, "[196]", 1},  {2, "[184]", 2},   {3, "[181]", 5},   {10, "[192]", 4},
    {11, "[187]", 2}, {13, "[1066]", 3}, {14, "[1082]", 4}, {16, "[190]", 4},
    {17, "[185]", 4}, {18, "[198]", 4},  {19, "[1076]", 4}, {20, "[1073]", 4},
    {21, "[186]", 3}, {22, "[593]", 4},  {23, "[594]", 4},  {15, "[550]", 0},
};

Elem_Text* AddText(Element* parent, float x, float y, float w, float h, const char* font, const char* text,
                   uint32_t colour, uint32_t align) {
  Elem_Text* t = CreateText(parent, x, y, w, h, font, text, colour);
  if (t) t->layoutFlags = align;
  return t;
}

const char* CheckMark(bool good) {
  return good ? "Icons\\CheckMark.tga" : "Icons\\CheckMarkRed.tga";
}

}  // namespace

void FormatGoalValue(int kind, int32_t value, char* buffer, size_t size, IDataSet* dataSet) {
  if (!buffer || size == 0) return;
  switch (kind) {
    case 1:
      std::snprintf(buffer, size, "%i.", value);
      break;
    case 2:
      std::snprintf(buffer, size, "%i%%", value);
      break;
    case 3:
      std::snprintf(buffer, size, "%i x", value);
      break;
    case 5:
      // Tenths of a second: 754 gives 754 / 600 = 1 minute, 75 % 60 = 15 seconds and 4 tenths,
      // "1:15.4". 599 still takes the short form, "59.9" and the unit.
      if (value >= 600) {
        std::snprintf(buffer, size, "%i:%02d.%01d", value / 600, (value / 10) % 60, value % 10);
      } else {
        const char* unit = dataSet ? dataSet->GetText(1074) : "";
        std::snprintf(buffer, size, "%d.%01d %s", value / 10, value % 10, unit);
      }
      break;
    // Kinds 0 and 4 of the goal table both end here as plain numbers.
    default:
      std::snprintf(buffer, size, "%i", value);
      break;
  }
}

void FE_BuildGoalPanel(Element* parent, bool withResults) {
  const RaceSetup* setup = CurrentRaceSetup;
  MissionsCasesData* career = CurrentCareer;
  IDataSet* ds = parent && parent->context ? parent->context->dataSet : nullptr;
  if (!parent || !setup || !career || !ds) return;
  if (setup->FrontEndMode == kFrontEndCareer || !setup->Mission) return;
  const CaseRecord* current = career->Current();
  if (current && current->Id == kCareerCaseId) return;

  // The case's and the mission's names, right-aligned under the title.
  const int32_t caseId = current ? current->Id : 0;
  // The career's own mission number serves as the column unless the current case has a mission at
  // its progress. The range test also guards the array: a progress equal to MissionCount has no
  // entry in Missions.
  int32_t missionColumn = career->Mission;
  if (current && current->Progress >= 0 && current->Progress < current->MissionCount)
    missionColumn = current->Missions[size_t(current->Progress)].Column;
  const std::string caseName = ds->GetText(KTB::CF_NDRef{kCasesTable, 7, caseId});
  std::string missionName = ds->GetText(KTB::CF_NDRef{kMissionNameTable, 2, missionColumn});
  // A mission named like its case would show the same line twice, so the second one is left blank.
  if (missionName == caseName) missionName.clear();
  for (auto [y, name] : {std::pair<float, const std::string*>{120, &caseName}, {156, &missionName}})
    if (Elem_Text* t = AddText(parent, 853, y, 0, 42, kBoldFont, name->c_str(), kTitleColour, 0x12))
      t->FitToText();

  float y = 207;
  char value[kGoalValueSize];
  for (const GoalRow& row : kGoalRows) {
    if (!setup->GoalSet[row.goal]) continue;
    AddText(parent, 243, y, 300, 42, kFont, row.label, kInfoColour, 0x12);
    FormatGoalValue(row.kind, setup->GoalValues[row.goal], value, sizeof value, ds);
    if (value[0]) AddText(parent, 563, y, 100, 42, kFont, value, kInfoColour, 0x10);
    if (withResults) {
      // A negative result means there is no value to show; the column stays empty, but the check
      // mark is still drawn.
      if (setup->GoalResults[row.goal] >= 0) {
        FormatGoalValue(row.kind, setup->GoalResults[row.goal], value, sizeof value, ds);
        AddText(parent, 688, y, 100, 42, kFont, value, kInfoColour, 0x10);
      }
      CreateImage(parent, 813, y, 40, 40, CheckMark(setup->GoalMet[row.goal] != 0));
    }
    // Only goals that are set advance y, so the rows close up and the closing line lands right
    // below the last: with three goals at 207 + 3 * 42 = 333.
    y += 42;
  }
  if (!withResults) return;
  const bool passed = setup->MissionPassed != 0;
  if (Elem_Text* t = AddText(parent, 803, y, 0, 42, kFont, passed ? "[129]" : "[130]", kInfoColour, 0x12))
    t->FitToText();
  CreateImage(parent, 813, y, 40, 40, CheckMark(passed));
}

std::string NextLoadingTip(int32_t frontEndMode) {
  Profile* profile = CurrentProfile;
  FE_Interface* fe = g_FEInterface;
  if (!profile || !fe) return {};
  const int category = frontEndMode == kFrontEndSingle ? 2 : frontEndMode == kFrontEndSplit ? 3 : 1;
  const int option = category == 2   ? kRaceOptionTipSingle
                     : category == 3 ? kRaceOptionTipSplit
                                     : kRaceOptionTipCase;
  const KTB::CF_NDTabelle& tips = fe->dataSet.GetTable(kTipsTable);
  const int n = tips.GetRow(1).GetCellCount();
  // Column 0 holds no tip; valid positions run from 1 to last.
  const int last = n - 1;
  if (last < 1) return {};
  // The stored position comes from the profile file: anything outside the
  // table starts from the beginning.
  int position = profile->RaceOption(option);
  // 0 works as "before the first", since the loop steps forward before it looks.
  if (position < 0 || position > last) position = 0;
  // With n = 5 and position 4 the loop tries 1, 2, 3, 4, 1. The start position is thus reached
  // again, and a category with a single tip repeats it instead of coming back empty.
  for (int step = 0; step < n; ++step) {
    if (++position > last) position = 1;
    if (tips.GetCell(3, position).ToInt() == category) {
      // Stored only on a match, under the category's own option, so the three categories advance
      // independently.
      profile->SetRaceOption(option, position);
      return fe->dataSet.GetText(KTB::CF_NDRef{kTipsTable, 2, position});
    }
  }
  return {};
}

Elem_Text* FE_AddTitleText(const char* text, Element* parent) {
  if (!text || !text[0] || !parent) return nullptr;
  Elem_Text* title = AddText(parent, 853, 47, 0, 70, kBoldFont, text, kTitleColour, kAlignCentre | kAlignTop);
  if (title) title->FitToText();
  return title;
}

void FE_StartMenuMusic() {
  DebugLog("FE_StartMenuMusic: no music stream yet; the menus stay silent\n");
}

Elem_Image* FE_AddArrow(Element* parent, float size, const GuiRect& uv) {
  // Created at 0, 0; placing it is left to the caller.
  Elem_Image* arrow = CreateImage(parent, 0, 0, size, size, "Icons\\Arrows.tga");
  if (!arrow) return nullptr;
  arrow->uv = uv;
  auto* pulse = new FE_ArrowAnim;
  pulse->shown = 1;
  arrow->AddAnimator(pulse);
  return arrow;
}

Elem_Text* FE_AddListText(Element* list, float x, float y, float w, float h, const char* text,
                          uint32_t colour, uint32_t highlight, float lineHeight, uint32_t alignment) {
  Elem_Text* t = CreateText(list, x, y, w, h, kBoldFont, "", colour);
  if (!t) return nullptr;
  t->SetText(text);  // a list shows names, never text references
  const float fontHeight = t->font ? t->font->Height() : 0.0f;
  // The size is a scale on the font's height: a line of 36 with a font height of 1.5 gives 24. The
  // test avoids dividing by zero when the font is absent.
  t->size = fontHeight > 0 ? lineHeight / fontHeight : 10.0f;
  t->layoutFlags = alignment;
  t->focusColour = highlight;
  return t;
}

void FE_ReplaceChoiceList(Element* parent, Elem_List1** list, Elem_List1::Dlg_Params& params, int32_t count,
                          int32_t selected, uint8_t* built) {
  params.count = count;
  params.rows = 10;
  params.idBase = 1;
  params.selected = selected;
  params.width = 500;
  params.rowHeight = 36;
  params.cornerFrame = true;
  // Has to be read before the flag is set below, otherwise the first list would not fly in either.
  params.flyIn = !*built;
  *built = 1;
  // Kept aside because *list is overwritten next. If creation fails, *list becomes null and the
  // old list is removed all the same.
  Elem_List1* old = *list;
  *list = Elem_List1::Create(parent, params);
  if (*list) {
    (*list)->x = 200, (*list)->y = 200;
    // Focus moves while the old list still exists, so it has already left that list when it is
    // removed.
    SetFocus(*list, parent->context->controller, -1);
  }
  if (old) old->Remove();
}
