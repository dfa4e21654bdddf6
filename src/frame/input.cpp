#include "frame/input.h"

#include "frame/winmain.h"

bool InitInput() { return true; }
void ReleaseInput() {}

void PollInput(bool readOnly) {
  if (!readOnly) {
    KeyboardMessages.KeyEvent = false;
    KeyboardMessages.KeyReleased = false;
    while (PumpOneMessage()) {
    }
  }
}
