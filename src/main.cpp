// Process entry: the start-up of the game (single instance, settings,
// window, restart loop and run function) is WinMain in game/.
#include "game/winmain.h"
#include "platform/memory.h"

int main() {
  platform::TuneAllocator();
  return WinMain();
}
