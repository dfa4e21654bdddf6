#include "gui/controller_pc.h"

namespace QorGui {

Controller_PC::Controller_PC() {
  for (auto& slot : repeatTimers)
    for (float& t : slot) t = 0.4f;
}

void Controller_PC::PushTypedChar(char c) {
  if (waitingCount >= kTypedCapacity) return;
  typedChars[writeIndex] = c;
  writeIndex = (writeIndex + 1) % kTypedCapacity;
  ++waitingCount;
}

// Until the GUI's element tree exists the frame step only keeps the previous
// words, so edges can be derived later.
void Controller_PC::Update(float /*seconds*/) {
  for (int s = 0; s < kSlots; ++s) {
    changedButtons[s] = currentButtons[s] & ~previousButtons[s];
    previousButtons[s] = currentButtons[s];
  }
  currentButtons[0] = 0;
}

}  // namespace QorGui
