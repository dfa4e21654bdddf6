#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/elements.h"

// The saved profiles, newest first, with the career completion of the one
// under the focus. In load mode choosing a name loads it; in manage mode it
// opens a requester to load, rename or delete it.
class FE_ProfileSel : public QorGui::Dialog {
 public:
  enum : int32_t { kLoad = 0, kManage = 1 };

  class ListParams : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    std::vector<std::string> names;
    int32_t mode = kLoad;
  };

  static FE_ProfileSel* Create(QorGui::Element* root, int32_t mode);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;
  void OnFocusGained(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;

  // The completion text of a profile's preview ("NA" without one).
  static std::string CompletionText(const char* name, int32_t language);

  std::vector<std::string> names;
  QorGui::Elem_List1* list = nullptr;
  QorGui::Elem_Text* value = nullptr;
  QorGui::Element* background = nullptr;
  int32_t mode = kLoad;

 private:
  FE_ProfileSel(QorGui::Element* root, int32_t mode);
};

// A titled box with a text input: the name of a new profile or a new name
// for one. The opener's parameter object decides what the entered name does
// and whether the box closes.
class FE_EnterPlayerName : public QorGui::Dialog, public QorGui::Elem_EditTextObserver {
 public:
  class Dlg_Params {
   public:
    virtual ~Dlg_Params() = default;
    // True when the name entry is to close. A handler that removes the owner
    // (and with it the name entry) answers false.
    virtual bool OnEnterPlayernameCompleted(QorGui::Element* owner, const char* text) = 0;
    virtual bool OnEnterPlayernameCanceled(QorGui::Element* owner) = 0;
    virtual Dlg_Params* Clone() const = 0;

    const char* title = nullptr;  // a text or a reference "[n]"
    std::string defaultText;
    uint8_t keepCursor = 0;  // 0 puts the caret after the last character
  };

  // Under the owner; nothing without parameters.
  static FE_EnterPlayerName* Create(const Dlg_Params* params, QorGui::Element* owner);
  ~FE_EnterPlayerName() override;

  void OnTextEntered(const char* text) override;
  void OnTextCanceled() override;

  QorGui::Element* owner;
  Dlg_Params* params = nullptr;  // the owned copy
  QorGui::Elem_EditText* field = nullptr;

 private:
  FE_EnterPlayerName(const Dlg_Params* params, QorGui::Element* owner);
};
