#pragma once

#include <cstdint>
#include <vector>

#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/elements.h"

class FE_BackGround;
namespace QorGui {
class Elem_Text;
class Elem_Image;
}  // namespace QorGui

// Where the next race takes place: the track of a single or split-screen
// race (tracks table 13) or the start location of the career (locations
// table 113). The entries are grouped by their scene (area); left and right
// switch the group, the list shows the group's entries and a decorated
// picture frame shows the scene. Both hand over to the car choice.

// Tracks table 13, locations table 113 (rows by meaning) and the scene
// names (table 15 row 5).
constexpr int kTrackRowExists = 1, kTrackRowScene = 2, kTrackRowName = 4, kTrackRowHidden = 12,
              kTrackRowKind = 15, kTrackRowAllowedCars = 26;
constexpr int kLocationRowExists = 1, kLocationRowArea = 2, kLocationRowName = 4, kLocationRowAfter = 27,
              kLocationRowHidden = 28, kLocationRowAllowedCars = 29;
constexpr int kScenesTable = 15, kSceneRowName = 5;

struct TrackEntry {
  int32_t id = 0;
  int32_t scene = 0;
  int32_t row12 = 0;
  int32_t kind = 0;  // row 15
  int32_t usable = 0;
  int32_t released = 0;
};

struct LocationEntry {
  int32_t id = 0;
  int32_t area = 0;
  int32_t lockState = 0;  // 0; 1 sorts after the others of its area; 2 never offered
  int32_t usable = 0;
  int32_t released = 0;
};

// A run of entries of one scene (tracks: of one row-12 value and kind too).
struct SceneGroup {
  int32_t id = 0;     // the scene or area
  int32_t count = 0;  // entries
  int32_t first = 0;  // index of the first entry in the sorted entries
  int32_t row12 = 0;
  int32_t kind = 0;
  int32_t selected = 0;  // row of the group's list chosen last
};

// Replaces the frame's content by the decoration of the highway scene (the
// first group) or of the city.
void FE_ShowScenePicture(QorGui::Element* frame, bool highway);

// The parts both choices share: background with the title, the scene's
// picture frame (an invisible container at (700, 300), 580 x 420), the scene
// text, the list of the current group, the arrows when there are two groups
// or more, the sorted entries and their groups.
template <class Entry>
class FE_SceneChoice : public QorGui::Dialog {
 public:
  // The entry of row `row` of the current group (null when there is none).
  const Entry* EntryAt(int32_t row) const;

  FE_BackGround* background = nullptr;
  QorGui::Element* frame = nullptr;
  QorGui::Elem_Text* sceneText = nullptr;
  QorGui::Elem_List1* list = nullptr;
  QorGui::Elem_Image* leftArrow = nullptr;
  QorGui::Elem_Image* rightArrow = nullptr;
  std::vector<Entry> entries;
  int32_t currentGroup = 0;
  int32_t groupCount = 0;
  std::vector<SceneGroup> groups;
  uint8_t listBuilt = 0;

 protected:
  FE_SceneChoice(QorGui::Element* root, const char* title);
  // Groups the leading usable entries (sorted already) and makes the group
  // of the entry with `currentId` current, with its row selected (else group
  // 0, row 0); arrows when there are two groups or more.
  template <class Same>
  void GroupEntries(int32_t (*groupId)(const Entry&), Same same, int32_t currentId);
  // Left or right: the next group, wrapping; false without groups.
  bool StepGroup(QorGui::ButtonID button);
  // A new list of the current group replaces the old one and takes the
  // focus.
  void ShowGroup(QorGui::Elem_List1::Dlg_Params& params);
  // The row of the current group's list an element is, -1 for any other.
  int32_t RowOf(const QorGui::Element* element) const;
  void PlaceArrows();
};

class FE_TrackSel1 : public FE_SceneChoice<TrackEntry> {
 public:
  class ListParams : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    FE_TrackSel1* owner = nullptr;
  };

  static FE_TrackSel1* Create(QorGui::Element* root);
  // (Re)builds the list of the current group; nothing without groups.
  void BuildTrackList();
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;
  void OnFocusGained(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;

  int32_t currentTrack = 0;

 private:
  explicit FE_TrackSel1(QorGui::Element* root);
};

class FE_TargetSel1 : public FE_SceneChoice<LocationEntry> {
 public:
  class ListParams : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    FE_TargetSel1* owner = nullptr;
  };

  static FE_TargetSel1* Create(QorGui::Element* root);
  void BuildLocationList();
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;
  void OnFocusGained(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;

  int32_t currentRow = 0;  // in the current group

 private:
  explicit FE_TargetSel1(QorGui::Element* root);
};

extern template class FE_SceneChoice<TrackEntry>;
extern template class FE_SceneChoice<LocationEntry>;
