#pragma once

#include <cstdint>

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
  virtual void Unused() {}
};

// The PC controller: button words per slot (slot 0 the keyboard, 1..4 the
// input ports), their edges and auto-repeat, the typed-character ring and the
// focus of each slot.
class Controller_PC : public IController {
 public:
  static constexpr int kSlots = 5;
  static constexpr int kButtons = 12;
  static constexpr int kTypedCapacity = 32;

  Controller_PC();

  // Window procedure side of character input: queues one typed character
  // while fewer than 32 wait; otherwise the character is dropped.
  void PushTypedChar(char c);

  // Frame step: derives presses, releases and repeats from the button words
  // and hands queued characters to the focus element.
  void Update(float seconds);

  GuiContext* context = nullptr;
  char typedChars[kTypedCapacity] = {};
  int32_t waitingCount = 0;
  int32_t writeIndex = 0;
  int32_t exclusiveSlot = 0;
  int32_t currentPad = 0;
  uint32_t flags = 15;
  float repeatTimers[kSlots][kButtons];
  uint32_t currentButtons[kSlots] = {};
  uint32_t previousButtons[kSlots] = {};
  uint32_t changedButtons[kSlots] = {};
  Element* focus[kSlots] = {};
};

}  // namespace QorGui
