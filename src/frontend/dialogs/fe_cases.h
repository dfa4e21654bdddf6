#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/dialogs/fe_requester.h"
#include "gui/element.h"
#include "gui/elements.h"
#include "state/missions_cases.h"

class FE_BackGround;

// The screens around the career's cases: the case list (replay or continue
// a case), the difficulty question before a case starts, the screen that
// closes a finished case with what it unlocked, the mission select menu
// behind the case menu's hidden item, and the script's dialog text box.

// Case list: every active case and every released one after them.
class FE_CaseSel1 : public QorGui::Dialog {
 public:
  class ListParams : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    FE_CaseSel1* owner = nullptr;
  };
  // The answer to "restart or continue the case?".
  class ContinueParms : public FE_Requester1::Dlg_Params {
   public:
    void OnAction(int button, QorGui::Element* owner) override;
    Dlg_Params* Clone() const override { return new ContinueParms(*this); }
    FE_CaseSel1* dialog = nullptr;
  };

  static FE_CaseSel1* Create(QorGui::Element* root);
  // (Re)builds the case list; it takes the focus.
  void BuildCaseList();
  void OnFocusGained(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

  // Whether the case record may be chosen here: opened, or begun and
  // released.
  static bool Selectable(const CaseRecord& c);
  // The progress value shown for a case: "" without missions, else the
  // percentage ("%i%%", "%i %%" in French).
  static std::string ProgressText(const CaseRecord& c, int language);

  FE_BackGround* background = nullptr;
  QorGui::Elem_List1* list = nullptr;
  QorGui::Elem_Text* progressValue = nullptr;
  QorGui::Elem_Text* stateValue = nullptr;
  QorGui::Elem_Text* missionsValue = nullptr;
  int32_t focusedCase = 0;      // case record index
  std::vector<int32_t> listed;  // case record indices, one per row
  uint8_t listBuilt = 0;

 private:
  explicit FE_CaseSel1(QorGui::Element* root);
};

// The difficulty question of the current case.
class FE_CaseDiffi : public QorGui::Dialog {
 public:
  class DifficultyParms : public FE_Requester1::Dlg_Params {
   public:
    void OnAction(int button, QorGui::Element* owner) override;
    Dlg_Params* Clone() const override { return new DifficultyParms(*this); }
  };

  static FE_CaseDiffi* Create(QorGui::Element* root);

  FE_BackGround* background = nullptr;
  int32_t defaultButton = 1;

 private:
  explicit FE_CaseDiffi(QorGui::Element* root);
};

// The current case is done: what it released, the profile saved, and at 100 %
// the final case, once.
class FE_CaseDone : public QorGui::Dialog {
 public:
  static FE_CaseDone* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

  uint8_t finalCase = 0;

 private:
  explicit FE_CaseDone(QorGui::Element* root);
};

// The mission select menu: any mission of any case, or a case marked done
// (button 7). Its texts are fixed English texts.
class FE_MissCheat : public QorGui::Dialog {
 public:
  class ListParams : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    FE_MissCheat* owner = nullptr;
  };

  static FE_MissCheat* Create(QorGui::Element* root);
  void BuildMissionList();
  void OnFocusGained(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;
  // Left (-1) or right (+1) to the next case with missions, wrapping; false
  // when no case has any (the shown case stays).
  bool StepCase(int direction);

  FE_BackGround* background = nullptr;
  QorGui::Elem_Text* caseText = nullptr;
  QorGui::Elem_List1* list = nullptr;
  int32_t shownCase = 0;       // case record index
  int32_t focusedMission = 0;  // index into the case's missions
  uint8_t listBuilt = 0;

 private:
  explicit FE_MissCheat(QorGui::Element* root);
};

// A mission script's dialog text box: top left (placement bit 0 clear) or
// bottom right, removed by itself after its display time.
struct DialogTextParams {
  std::string text;
  int32_t placement = 0;
  float seconds = 0;
};

class FE_DialogText : public QorGui::Dialog {
 public:
  static constexpr int32_t kId = 1231611;
  FE_DialogText(QorGui::Element* root, const DialogTextParams& params);
  bool OnUpdate(float seconds) override;

  float remaining = 0;
};

// The box under `root`; null without a root.
FE_DialogText* CreateDialogText(QorGui::Element* root, const DialogTextParams& params);

class ScriptRequestCallback;

// MissionData:Requester: the race pauses and a requester opens under the
// GUI root with texts[0] as its message and texts[1..count] as its buttons,
// `option` the button that takes the focus (0: a notice). The answer resumes
// the race and calls the script's function with the button.
void FE_OpenScriptRequester(const char* const* texts, int count, int32_t option,
                            std::shared_ptr<ScriptRequestCallback> callback);
// MissionData:DialogText: a dialog text box under the GUI root.
void FE_ShowScriptDialogText(const char* text, int32_t placement, float seconds);
// The scripts' requesters and text boxes asked for off the GUI's thread
// (a mission script that the race loader runs) wait here; the front end's
// frame opens them on its own thread, which this call records.
void FE_RunPendingScriptDialogs();
