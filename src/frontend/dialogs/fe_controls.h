#pragma once

#include <cstdint>

#include "frontend/dialogs/fe_options.h"
#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/elements.h"

class FE_BackGround;
namespace QorGui {
class Elem_Text;
}

// The controls: the four input ports with their devices, one port's device
// settings and action bindings, and the requester that waits for the control
// to bind. The device records, the capture and "CtrlMappings.ini" belong to
// the input layer; these screens show and edit them.

// The actions of the binding list, in list order: the binding number and
// the text of its name.
struct ControlAction {
  int32_t action;
  int32_t text;
};
constexpr int kControlActionCount = 20;
extern const ControlAction kControlActions[kControlActionCount];

class FE_ControlsConfig1 : public QorGui::Dialog {
 public:
  static FE_ControlsConfig1* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

  FE_BackGround* background = nullptr;
  uint8_t devicePresent[4] = {};
  QorGui::Elem_Text* deviceNames[4] = {};

 private:
  explicit FE_ControlsConfig1(QorGui::Element* root);
};

class FE_ControlsConfigPC : public FE_OptionsBase {
 public:
  // List rows have ids from kListIdBase.
  static constexpr int32_t kListIdBase = 100;

  class ListParams : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    FE_ControlsConfigPC* owner = nullptr;
  };

  // The port of row k (from 1) of the port list; below 1 the keyboard's.
  static FE_ControlsConfigPC* Create(int32_t row, QorGui::Element* root);

  int32_t GetValue(int32_t row) override;
  void SetValue(int32_t row, int32_t value) override;
  void OnOtherButton(QorGui::ButtonID button, int pad) override;
  void OnValueChanged(int32_t row, int32_t value) override;
  void OnFocusGained(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;
  void OnFocusLost(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;
  bool OnUpdate(float seconds) override;
  // After a capture (of `action`): the listed bindings of the working copy
  // become the port's and the list shows them.
  void OnNotify(int action) override;

  int32_t port = 0;
  uint8_t changed = 0;
  QorGui::Elem_List1* list = nullptr;

 private:
  FE_ControlsConfigPC(QorGui::Element* root, int32_t port);
  // The binding text of list row `row`.
  QorGui::Elem_Text* BindingText(int32_t row);
};

// Waits for the control to bind (the whole program waits with it), then
// shows for two seconds which other action lost that control, if one did.
class FE_GiaReq1 : public QorGui::Dialog {
 public:
  struct Params {
    int32_t port = 0;
    int32_t action = 0;
    FE_ControlsConfigPC* owner = nullptr;
  };
  static FE_GiaReq1* Create(QorGui::Element* owner, const Params& params);
  bool OnUpdate(float seconds) override;

  int32_t port = 0;
  int32_t action = 0;
  FE_ControlsConfigPC* ownerDialog = nullptr;
  QorGui::Elem_Text* message = nullptr;
  float timer = 0;

 private:
  FE_GiaReq1(QorGui::Element* owner, const Params& params);
};
