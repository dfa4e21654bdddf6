/*
 * Lets the player pick a race track or a career location from a list that shows one scenery group
 * at a time. Each constructor reads table columns into entries and sorts them; GroupEntries then
 * cuts the sorted entries into groups of neighbours. ShowGroup builds the list of the current
 * group, whose CreateItem fetches entries through EntryAt, and focus changes come back through
 * RowOf. Groups hold indexes into the entries, so the entries must not be reordered after
 * grouping. Confirming stores the choice and opens the car selection with the cars allowed there.
 */
#include "frontend/dialogs/fe_track_sel.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_car_sel.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_options.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_builders.h"
#include "frontend/fe_interface.h"
#include "gui/elements.h"
#include "gui/fonts.h"
#include "gui/resource.h"
#include "gui/text_layout.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_setup.h"

using namespace QorGui;

namespace {

using namespace fe_style;
constexpr const char* kLockMark = " ${Schloss}";
constexpr uint32_t kLockedColour = 0xFF604020u;
constexpr uint32_t kLockedHighlight = 0xFF808080u;
constexpr int32_t kRaceKindOption = 3;

// FE_ShowScenePicture passes the number of pieces as a literal, 7 here and 6 for the city. Adding
// or dropping a row means changing it there too.
constexpr DecorPiece kHighwayPieces[] = {
    {176, 130, 275, 136, 0.146484f, 0.701172f, 0.683594f, 0.966797f, 0.72f, 0.1f},
    {399, -13, 45, 280, 0.019531f, 0.341797f, 0.107422f, 0.888672f, 0.62f, 0.1f},
    {76, 109, 158, 250, 0.671875f, 0.019531f, 0.980469f, 0.507812f, 0.52f, 0.1f},
    {139, 216, 314, 145, 0.019531f, 0.019531f, 0.632812f, 0.302734f, 0.42f, 0.1f},
    {166, 320, 249, 51, 0.4375f, 0.544922f, 0.923828f, 0.644531f, 0.32f, 0.1f},
    {59, 201, 30, 164, 0.339844f, 0.341797f, 0.398438f, 0.662109f, 0.22f, 0.1f},
    {404, 215, 79, 152, 0.146484f, 0.341797f, 0.300781f, 0.638672f, 0.12f, 0.1f},
};
constexpr DecorPiece kCityPieces[] = {
    {111, 77, 234, 205, 0.017361f, 0.435547f, 0.423611f, 0.835938f, 0.62f, 0.1f},
    {58, 248, 201, 103, 0.458333f, 0.435547f, 0.807292f, 0.636719f, 0.52f, 0.1f},
    {300, 179, 231, 176, 0.555556f, 0.019531f, 0.956597f, 0.363281f, 0.42f, 0.1f},
    {393, 108, 73, 246, 0.842014f, 0.402344f, 0.96875f, 0.882812f, 0.32f, 0.1f},
    {149, 177, 290, 193, 0.017361f, 0.019531f, 0.520833f, 0.396484f, 0.22f, 0.1f},
    {93, 213, 22, 138, 0.769097f, 0.675781f, 0.807292f, 0.945312f, 0.12f, 0.1f},
};

int32_t Cell(int table, int row, int column) {
  return FE_Get().dataSet.GetCellAt(table, row, column).ToInt();
}

std::string CellText(int table, int row, int column) {
  return FE_Get().dataSet.GetText(KTB::CF_NDRef{table, row, column});
}

// Ids 1 .. cells of the table's row - 1.
int32_t ColumnCount(int table, int row) {
  // Column 0 holds no entry: a row of 13 cells gives ids 1 to 12. An empty row gives 0 instead of
  // -1.
  return std::max(FE_Get().dataSet.GetTable(table).GetRow(row).GetCellCount() - 1, 0);
}

void SetSceneText(Elem_Text* text, const std::string& name) {
  if (!text) return;
  // Fitting keeps the centre where the text stood.
  text->SetText(name.c_str());
  text->FitToText();
}

// One list row: the entry's name, marked and dimmed when it is locked.
Element* ListRow(Elem_List1* list, float x, float y, float w, float h, std::string name, bool released) {
  // Locked entries stay in the list and can take the focus; the confirm handlers are what refuse
  // them. The name is passed by value, so the mark is added to a copy.
  if (!released) name += kLockMark;
  return FE_AddListText(list, x, y, w, h, name.c_str(), released ? kItemColour : kLockedColour,
                        released ? 0xFFFFFFFFu : kLockedHighlight, 42, kAlignCentre | kAlignMiddle);
}

}  // namespace

// The frame is reused for every group, so the old picture is taken down first. That loop relies on
// Remove detaching the child at once. The backdrop is added before the pieces.
void FE_ShowScenePicture(Element* frame, bool highway) {
  if (!frame) return;
  while (frame->lastChild) frame->lastChild->Remove();
  if (highway) {
    FE_AddDecorBackdrop(frame, 0, 0, "Animations\\SceneSel_BAB_BG.tga");
    FE_AddDecorPieces(frame, "Animations\\SceneSel_BAB.tga", kHighwayPieces, 7);
  } else {
    FE_AddDecorBackdrop(frame, 0, 0, "Animations\\SceneSel_City_BG.tga");
    FE_AddDecorPieces(frame, "Animations\\SceneSel_City.tga", kCityPieces, 6);
  }
}

// ---- Shared parts ------------------------------------------------------------------------

template <class Entry>
FE_SceneChoice<Entry>::FE_SceneChoice(Element* root, const char* title) : Dialog(root, root->context) {
  background = FE_AddBackground(this, title);
  // An empty container that marks the area of the picture; FE_ShowScenePicture fills and empties
  // it.
  auto* container = new Elem_Ghost(background, context);
  container->x = 700, container->y = 300;
  container->width = 580, container->height = 420;
  frame = container;
  // The text is a placeholder until SetSceneText puts in the name. It is fitted all the same,
  // because PlaceArrows works from its position and size.
  sceneText = CreateText(background, 450, 110, 0, 50, kBoldFont, "Scenery", kItemColour);
  if (sceneText) {
    sceneText->layoutFlags = kAlignCentre | kAlignTop;
    sceneText->FitToText();
  }
}

// Needs entries sorted with the usable ones first and members of a group side by side, since it
// stops at the first unusable entry and compares neighbours only. Scenes 1, 1, 2 give a group with
// first 0 and count 2 and one with first 2 and count 1.
template <class Entry>
template <class Same>
void FE_SceneChoice<Entry>::GroupEntries(int32_t (*groupId)(const Entry&), Same same, int32_t currentId) {
  groups.clear();
  for (size_t i = 0; i < entries.size() && entries[i].usable; ++i) {
    // At index 0 the groups are still empty, so entries[i - 1] is not evaluated.
    if (groups.empty() || !same(entries[i - 1], entries[i])) {
      SceneGroup g;
      g.id = groupId(entries[i]);
      g.first = int32_t(i);
      groups.push_back(g);
    }
    ++groups.back().count;
  }
  groupCount = int32_t(groups.size());
  currentGroup = 0;
  // Looks for the entry chosen earlier, so that the screen opens on its group and row. If it is
  // not among the usable entries, the first group is shown.
  for (int32_t g = 0; g < groupCount; ++g)
    for (int32_t r = 0; r < groups[size_t(g)].count; ++r)
      if (entries[size_t(groups[size_t(g)].first + r)].id == currentId) {
        groups[size_t(g)].selected = r;
        currentGroup = g;
      }
  // With a single group there is nothing to step to, so the arrows stay null and PlaceArrows skips
  // them.
  if (groupCount >= 2) {
    leftArrow = FE_AddArrow(background, 40, kArrowLeftUv);
    rightArrow = FE_AddArrow(background, 40, kArrowRightUv);
    PlaceArrows();
  }
}

// The row counts within the current group. Null comes back for a row out of range, including the
// -1 of RowOf, so callers can pass that on unchecked. The pointer goes into the entries vector and
// holds only while that is unchanged.
template <class Entry>
const Entry* FE_SceneChoice<Entry>::EntryAt(int32_t row) const {
  if (currentGroup < 0 || currentGroup >= groupCount) return nullptr;
  const SceneGroup& g = groups[size_t(currentGroup)];
  if (row < 0 || row >= g.count) return nullptr;
  return &entries[size_t(g.first + row)];
}

template <class Entry>
bool FE_SceneChoice<Entry>::StepGroup(ButtonID button) {
  if (groupCount < 1) return false;
  PlaySound(3);
  // Wraps around at both ends. Adding groupCount keeps the left step from going negative: with
  // three groups, left from 0 gives (0 + 3 - 1) % 3 = 2.
  currentGroup =
      button == kButtonLeft ? (currentGroup + groupCount - 1) % groupCount : (currentGroup + 1) % groupCount;
  return true;
}

// Indexes the groups without a check, so callers first make sure that there is at least one. The
// remembered row of the group is passed along as the selection.
template <class Entry>
void FE_SceneChoice<Entry>::ShowGroup(Elem_List1::Dlg_Params& params) {
  const SceneGroup& g = groups[size_t(currentGroup)];
  FE_ReplaceChoiceList(background, &list, params, g.count, g.selected, &listBuilt);
}

// List items carry ids from 1, so id 3 is row 2. The parent check turns away the arrows, other
// elements and items of a list that has since been replaced.
template <class Entry>
int32_t FE_SceneChoice<Entry>::RowOf(const Element* e) const {
  if (!list || !e || e->parent != list || currentGroup < 0 || currentGroup >= groupCount) return -1;
  const int32_t r = e->id - 1;
  return r >= 0 && r < groups[size_t(currentGroup)].count ? r : -1;
}

template <class Entry>
void FE_SceneChoice<Entry>::PlaceArrows() {
  if (!sceneText) return;
  // Centres an arrow of 40 on the text and lowers it by 2: a text at 110 with height 50 gives 117.
  // The left offset of 104 is the arrow's 40 plus the gap of 64 that is also kept on the right.
  const float y = sceneText->y + (sceneText->height - 40) / 2 + 2;
  if (leftArrow) leftArrow->x = sceneText->x - 104, leftArrow->y = y;
  if (rightArrow) rightArrow->x = sceneText->x + sceneText->width + 64, rightArrow->y = y;
}

// The member templates are defined here and not in a header, so each entry type needs its own
// instantiation.
template class FE_SceneChoice<TrackEntry>;
template class FE_SceneChoice<LocationEntry>;

// ---- Track choice ----------------------------------------------------------------------

FE_TrackSel1* FE_TrackSel1::Create(Element* root) {
  return root ? new FE_TrackSel1(root) : nullptr;
}

FE_TrackSel1::FE_TrackSel1(Element* root) : FE_SceneChoice(root, "[12]") {
  FE_NoteScreen("FE_TrackSel1");
  FE_Interface& fe = FE_Get();
  const int32_t option = fe.profile.RaceOption(kRaceKindOption);
  const int32_t count = ColumnCount(kTracksTable, kTrackRowExists);
  for (int32_t id = 1; id <= count; ++id) {
    TrackEntry e;
    e.id = id;
    e.scene = Cell(kTracksTable, kTrackRowScene, id);
    e.row12 = Cell(kTracksTable, kTrackRowHidden, id);
    e.kind = Cell(kTracksTable, kTrackRowKind, id);
    // Option 0 shows tracks of kind 0; any other value shows all the remaining kinds together.
    const bool kindMatches = option == 0 ? e.kind == 0 : e.kind != 0;
    // Whether the track is released plays no part here: locked tracks are listed too, only dimmed.
    e.usable = Cell(kTracksTable, kTrackRowExists, id) >= 1 && e.scene >= 1 && e.row12 == 0 && kindMatches;
    e.released = fe.career->IsTrackReleased(id) ? 1 : 0;
    entries.push_back(e);
  }
  // False sorts before true, so usable entries come first and, within a group, released ones
  // before locked ones. Scene, row12 and kind must precede the released flag, or a group would be
  // torn apart. The id settles ties: released 5 and 7 and locked 3 of one scene end up as 5, 7, 3.
  std::sort(entries.begin(), entries.end(), [](const TrackEntry& a, const TrackEntry& b) {
    return std::make_tuple(!a.usable, a.scene, a.row12, a.kind, !a.released, a.id) <
           std::make_tuple(!b.usable, b.scene, b.row12, b.kind, !b.released, b.id);
  });
  GroupEntries([](const TrackEntry& e) { return e.scene; },
               [](const TrackEntry& a, const TrackEntry& b) {
                 return a.scene == b.scene && a.row12 == b.row12 && a.kind == b.kind;
               },
               fe.raceSetup.Track);
  // The first entry can speak for its group, because the grouping compared these two values.
  for (SceneGroup& g : groups) {
    g.row12 = entries[size_t(g.first)].row12;
    g.kind = entries[size_t(g.first)].kind;
  }
  BuildTrackList();
}

void FE_TrackSel1::BuildTrackList() {
  if (groupCount < 1) return;
  ListParams params;
  params.owner = this;
  ShowGroup(params);
  // Only the first group in sort order gets the highway picture; all others get the city.
  FE_ShowScenePicture(frame, currentGroup == 0);
}

Element* FE_TrackSel1::ListParams::CreateItem(Elem_List1* l, float x, float y, float w, float h,
                                              int32_t index) {
  const TrackEntry* e = owner ? owner->EntryAt(index) : nullptr;
  if (!e) return nullptr;
  return ListRow(l, x, y, w, h, CellText(kTracksTable, kTrackRowName, e->id), e->released != 0);
}

// When the focus lands outside the list, RowOf gives -1 and only the base class acts. Otherwise
// the row is remembered for a later return to this group. The arrows are placed again because the
// new name may be wider or narrower.
void FE_TrackSel1::OnFocusGained(Element* oldFocus, Element* newFocus, int pad) {
  const int32_t r = RowOf(newFocus);
  if (const TrackEntry* e = EntryAt(r)) {
    SetSceneText(sceneText, CellText(kScenesTable, kSceneRowName, e->scene));
    PlaceArrows();
    groups[size_t(currentGroup)].selected = r;
    currentTrack = e->id;
  }
  Dialog::OnFocusGained(oldFocus, newFocus, pad);
}

void FE_TrackSel1::OnButtonDownEvent(ButtonID button, int) {
  FE_Interface& fe = FE_Get();
  Element* root = FE_Root(this);
  switch (button) {
    case kButtonLeft:
    case kButtonRight:
      if (StepGroup(button)) BuildTrackList();
      break;
    case kButtonConfirm: {
      // Refuses without a sound while no track has had the focus yet or when the focused one is
      // locked. Focusing a locked track does set currentTrack, so the release must be checked
      // here.
      if (currentTrack < 1 || !fe.career->IsTrackReleased(currentTrack)) return;
      PlaySound(0);
      fe.raceSetup.Track = currentTrack;
      // Parsed before the car selection opens, which receives a pointer to this list. The list
      // belongs to the race setup and so outlasts this dialog.
      fe.raceSetup.AllowedCars.Parse(CellText(kTracksTable, kTrackRowAllowedCars, currentTrack).c_str());
      DebugLog("FE_TrackSel1: track %d\n", currentTrack);
      if (fe.raceSetup.FrontEndMode == kFrontEndSplit)
        FE_SplitCarSel::Create(root, &fe.raceSetup.AllowedCars);
      else
        FE_CarSel1::Create(root, &fe.raceSetup.AllowedCars);
      Remove();
      break;
    }
    case kButtonBack:
      PlaySound(2);
      if (fe.raceSetup.FrontEndMode == kFrontEndSplit)
        FE_SplitOptions::Create(root);
      else
        FE_RaceOptions::Create(root);
      Remove();
      break;
    default:
      break;
  }
}

// ---- Location choice --------------------------------------------------------------------

FE_TargetSel1* FE_TargetSel1::Create(Element* root) {
  return root ? new FE_TargetSel1(root) : nullptr;
}

FE_TargetSel1::FE_TargetSel1(Element* root) : FE_SceneChoice(root, "[744]") {
  FE_NoteScreen("FE_TargetSel1");
  FE_Interface& fe = FE_Get();
  const int32_t count = ColumnCount(kLocationsTable, kLocationRowExists);
  for (int32_t id = 1; id <= count; ++id) {
    LocationEntry e;
    e.id = id;
    e.area = Cell(kLocationsTable, kLocationRowArea, id);
    // A hidden location gets 2 even if it also has an entry in the kLocationRowAfter row; 2 makes
    // it unusable below, while 1 does not.
    e.lockState = Cell(kLocationsTable, kLocationRowHidden, id) > 0   ? 2
                  : Cell(kLocationsTable, kLocationRowAfter, id) >= 1 ? 1
                                                                      : 0;
    e.usable = Cell(kLocationsTable, kLocationRowExists, id) >= 1 && e.area >= 1 && e.lockState != 2;
    e.released = fe.career->IsLocationReleased(id) ? 1 : 0;
    entries.push_back(e);
  }
  // The area comes right after usability, since the grouping compares only that. Within an area,
  // lock state 0 precedes 1, then released precedes locked, then the lower id wins.
  std::sort(entries.begin(), entries.end(), [](const LocationEntry& a, const LocationEntry& b) {
    return std::make_tuple(!a.usable, a.area, a.lockState, !a.released, a.id) <
           std::make_tuple(!b.usable, b.area, b.lockState, !b.released, b.id);
  });
  GroupEntries([](const LocationEntry& e) { return e.area; },
               [](const LocationEntry& a, const LocationEntry& b) { return a.area == b.area; },
               fe.career->CurrentLocation);
  // Gives confirm a valid row even before a focus change has arrived. Without any usable location
  // the groups are empty and the check prevents the access.
  if (currentGroup < groupCount) currentRow = groups[size_t(currentGroup)].selected;
  BuildLocationList();
}

void FE_TargetSel1::BuildLocationList() {
  if (groupCount < 1) return;
  ListParams params;
  params.owner = this;
  ShowGroup(params);
  // The name depends on the group alone, so it is set once per list and not on each focus change
  // as in FE_TrackSel1.
  SetSceneText(sceneText, CellText(kScenesTable, kSceneRowName, groups[size_t(currentGroup)].id));
  PlaceArrows();
  FE_ShowScenePicture(frame, currentGroup == 0);
}

Element* FE_TargetSel1::ListParams::CreateItem(Elem_List1* l, float x, float y, float w, float h,
                                               int32_t index) {
  const LocationEntry* e = owner ? owner->EntryAt(index) : nullptr;
  if (!e) return nullptr;
  return ListRow(l, x, y, w, h, CellText(kLocationsTable, kLocationRowName, e->id), e->released != 0);
}

void FE_TargetSel1::OnFocusGained(Element* oldFocus, Element* newFocus, int pad) {
  const int32_t r = RowOf(newFocus);
  if (r >= 0) groups[size_t(currentGroup)].selected = currentRow = r;
  Dialog::OnFocusGained(oldFocus, newFocus, pad);
}

void FE_TargetSel1::OnButtonDownEvent(ButtonID button, int) {
  FE_Interface& fe = FE_Get();
  Element* root = FE_Root(this);
  switch (button) {
    case kButtonLeft:
    case kButtonRight:
      if (!StepGroup(button)) return;
      // Takes over the row remembered for the new group. A row left from the old group could point
      // at another location or past the end.
      currentRow = groups[size_t(currentGroup)].selected;
      BuildLocationList();
      break;
    case kButtonConfirm: {
      // Works from currentRow, not from the focused element. An empty list gives null here, and a
      // locked location is refused without a sound.
      const LocationEntry* e = EntryAt(currentRow);
      if (!e || !e->released) return;
      PlaySound(0);
      MissionsCasesData& career = *fe.career;
      // Set first, so that the map points and the car availability are worked out with the new
      // location in place.
      career.CurrentLocation = e->id;
      career.BuildMapPoints();
      career.UpdateCarAvailability(false);
      career.AllowedCars.Parse(CellText(kLocationsTable, kLocationRowAllowedCars, e->id).c_str());
      DebugLog("FE_TargetSel1: location %d\n", e->id);
      FE_CarSel1::Create(root, &career.AllowedCars);
      Remove();
      break;
    }
    case kButtonBack:
      PlaySound(2);
      FE_CasesMain::Create(root);
      Remove();
      break;
    default:
      break;
  }
}
