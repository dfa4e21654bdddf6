// Process entry. The start-up of the game (single instance, settings, window,
// restart loop and run function) lives in frame/.
#include "platform/memory.h"

int main() {
  platform::TuneAllocator();
  return 0;
}
