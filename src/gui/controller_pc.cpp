#include "gui/controller_pc.h"

#include "gui/element.h"
#include "gui/gui_context.h"
#include "platform/clock.h"

namespace QorGui {

namespace {
// The buttons that repeat while held: left, right, up, down, delete.
constexpr int kRepeating[] = {kButtonLeft, kButtonRight, kButtonUp, kButtonDown, kButtonDelete};
}  // namespace

Controller_PC::Controller_PC() {
  for (auto& slot : repeatTimers)
    for (float& t : slot) t = kRepeatDelay;
}

void Controller_PC::PushTypedChar(char c) {
  if (waitingCount >= kTypedCapacity) return;
  typedChars[writeIndex] = c;
  writeIndex = (writeIndex + 1) % kTypedCapacity;
  ++waitingCount;
}

void Controller_PC::Update(float) {
  // A held button repeats after it has been held for the delay of real
  // time, counted from the step that first saw it down; a frame's length
  // (which holds the time before the press) does not count. So one press is
  // one step however long the frames are.
  const uint32_t now = platform::TimeGetTime();
  const float held = clockRunning_ ? float(now - lastUpdateMs_) * 0.001f : 0.0f;
  lastUpdateMs_ = now;
  clockRunning_ = true;
  currentButtons[0] = 0;
  for (int k = 0; k < kSlots; ++k) {
    const uint32_t before = previousButtons[k];
    changedButtons[k] = currentButtons[k] ^ before;
    previousButtons[k] = currentButtons[k];
    for (int b : kRepeating) {
      float& timer = repeatTimers[k][b];
      if (!(currentButtons[k] & (1u << b)) || !(before & (1u << b))) {
        timer = kRepeatDelay;
        continue;
      }
      timer -= held;
      if (timer <= 0.0005f) {  // within the clock's millisecond
        timer = kRepeatInterval;
        changedButtons[k] |= 1u << b;
      }
    }
  }

  for (int i = 1; i < kSlots; ++i) {
    const uint32_t pressed = changedButtons[i] & currentButtons[i];
    for (int j = 0; j < kButtons; ++j) {
      if (!(pressed & (1u << j))) continue;
      const bool sharedTakes = (exclusiveSlot == 0 && (flags & 1)) || exclusiveSlot == i;
      if (sharedTakes && focus[0] && !Deliver(0, ButtonID(j), i)) break;
      if (focus[i] && !Deliver(i, ButtonID(j), i)) break;
    }
  }

  while (focus[0] && waitingCount > 0) {
    const int at = ((writeIndex - waitingCount) % kTypedCapacity + kTypedCapacity) % kTypedCapacity;
    --waitingCount;
    focus[0]->OnCharEvent(uint8_t(typedChars[at]));
  }
}

bool Controller_PC::Deliver(int slot, ButtonID button, int port) {
  Element* target = focus[slot];
  const uint32_t forgotten = focusForgotten[slot];
  currentPad = port - 1;
  target->OnButtonDownEvent(button, slot);
  // A removed focus is noticed even when a new element took its memory.
  return focus[slot] == target && focusForgotten[slot] == forgotten;
}

void Controller_PC::ForgetElement(Element* element) {
  for (int s = 0; s < kSlots; ++s)
    if (focus[s] == element) {
      ++focusForgotten[s];
      SetFocus(element->parent, this, s);
      // A root has no parent to take the focus: the slot is left empty
      // rather than pointing at an element about to be deleted.
      if (focus[s] == element) focus[s] = nullptr;
    }
}

void SetFocus(Element* element, Controller_PC* controller, int slot) {
  if (!controller || !controller->context || !element) return;
  if (slot < 0) slot = element->pad;
  if (slot >= Controller_PC::kSlots) return;
  Element* old = controller->focus[slot];
  if (old) {
    old->flags &= ~kFlagFocused;
    old->OnFocusLost(old, element, slot);
  }
  controller->focus[slot] = element;
  element->flags |= kFlagFocused;
  element->OnFocusGained(old, element, slot);
}

}  // namespace QorGui
