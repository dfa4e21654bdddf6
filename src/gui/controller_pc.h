#pragma once

#include <cstdint>

// The GUI controller: turns the players' button words into button events for
// the focused elements (with auto-repeat of the direction and delete
// buttons), hands typed characters to the shared focus, and keeps one focus
// element per slot (slot 0 the shared focus, slots 1 to 4 the four input
// ports). Main thread only.

namespace QorGui {

class GuiContext;
class Element;

// The buttons of the GUI. A button's value is its bit number in the
// controller's button words.
enum ButtonID : int32_t {
  kButtonSpace = 0,    // second meaning of Space
  kButtonConfirm = 1,  // Enter, Space; a controller's first button
  kButtonBack = 2,     // Escape, Backspace; a controller's second button
  kButtonLeft = 3,
  kButtonRight = 4,
  kButtonUp = 5,
  kButtonDown = 6,
  kButtonExtra1 = 7,  // X
  kButtonExtra2 = 8,  // Z, Y
  kButtonHome = 9,
  kButtonEnd = 10,
  kButtonDelete = 11,
};
constexpr uint32_t ButtonBit(ButtonID b) {
  return 1u << b;
}

// Controller interface of the GUI.
class IController {
 public:
  virtual ~IController() = default;
};

// The PC controller.
class Controller_PC : public IController {
 public:
  static constexpr int kSlots = 5;
  static constexpr int kButtons = 12;
  static constexpr int kTypedCapacity = 32;
  static constexpr float kRepeatDelay = 0.4f;
  static constexpr float kRepeatInterval = 0.1f;

  Controller_PC();

  // Window procedure side of character input: queues one typed character
  // while fewer than 32 wait; otherwise the character is dropped.
  void PushTypedChar(char c);

  // Frame step, after the element update: slot 0's word is cleared, every
  // slot's presses (and repeats of buttons 3, 4, 5, 6 and 11, after 0.4 s
  // held and then every 0.1 s, in real time from the step that first saw
  // the button down, at most one per step) go as OnButtonDownEvent first to the shared
  // focus (with pad 0, while the exclusive slot allows the port) and then to
  // the port's own focus (with the slot as pad); when a handler moves the
  // focus, the rest of that port's buttons are dropped for the frame. Then
  // the waiting characters go to the shared focus.
  void Update(float seconds);

  // Every slot whose focus is `element` gives the focus to its parent.
  void ForgetElement(Element* element);

  GuiContext* context = nullptr;
  char typedChars[kTypedCapacity] = {};
  int32_t waitingCount = 0;
  int32_t writeIndex = 0;
  int32_t exclusiveSlot = 0;  // 0 none; 1 to 4: only this port drives the shared focus
  int32_t currentPad = 0;     // port number - 1 of the button being delivered
  uint32_t flags = 15;        // bit 0: the shared focus takes buttons from every port
  float repeatTimers[kSlots][kButtons];
  uint32_t currentButtons[kSlots] = {};  // slot 0 cleared each frame; 1 to 4 written by the input poll
  uint32_t previousButtons[kSlots] = {};
  uint32_t changedButtons[kSlots] = {};
  Element* focus[kSlots] = {};
  // How often each slot's focus was removed from the tree.
  uint32_t focusForgotten[kSlots] = {};

 private:
  uint32_t lastUpdateMs_ = 0;  // the clock at the previous step
  bool clockRunning_ = false;

  // One button to the focus of `slot`; false when the handler moved that
  // slot's focus.
  bool Deliver(int slot, ButtonID button, int port);
};

// Gives `element` the focus of `slot` of the controller (-1: the element's
// pad): the old focus loses flag 0x08 and gets OnFocusLost, the new one gets
// the flag and OnFocusGained (also when it already had the focus). Nothing
// without a controller, a context or an element.
void SetFocus(Element* element, Controller_PC* controller, int slot);

}  // namespace QorGui
