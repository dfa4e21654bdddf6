// Player name and memory lines of the start-up log.
#include <cstring>

#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "platform/sys.h"

// Derives the player's name and its plate form, and logs physical memory use. Both log functions
// store the free bytes here, so a delta counts from the latest call of either, or from 0 before
// the first.
uint64_t LastAvailableMemory = 0;

namespace {
constexpr size_t kPlayerNameLength = 11;
constexpr double kMb = 1024.0 * 1024.0;
}  // namespace

void GetPlayerName(char* name, size_t size) {
  if (!name || size == 0) return;
  char found[64];
  if (!platform::GetUserName(found, sizeof found) && !platform::GetComputerName(found, sizeof found))
    std::strcpy(found, "MyName");
  size_t n = std::strlen(found);
  if (n > kPlayerNameLength) n = kPlayerNameLength;
  // The early return for size 0 keeps this from wrapping; a size of 8 leaves 7 characters plus the
  // terminator.
  if (n > size - 1) n = size - 1;
  std::memcpy(name, found, n);
  name[n] = '\0';
}

void MakePlateName(const char* name, char* plate, size_t size) {
  if (!plate || size == 0) return;
  size_t n = 0;
  for (; name && name[n] && n < kPlayerNameLength && n < size - 1; ++n) {
    // Upper-casing must come before the range check, since lower-case letters lie above 'Z'; "Al
    // b" becomes "AL?B".
    char c = name[n];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // Signed comparison: bytes from 0x80 up are below '!' and become '?'.
    if (static_cast<signed char>(c) < '!' || static_cast<signed char>(c) > 'Z') c = '?';
    plate[n] = c;
  }
  plate[n] = '\0';
}

void LogMemoryStatus() {
  platform::MemoryStatus m = platform::GetMemoryStatus();
  DebugLog("Total memory: %.2f Mb\nFree memory: %.2f Mb\n", double(m.totalPhys) / kMb,
           double(m.availPhys) / kMb);
  DebugLog("Used memory: %.2f Mb\n", (double(m.totalPhys) - double(m.availPhys)) / kMb);
  LastAvailableMemory = m.availPhys;
}

void LogMemoryDelta() {
  platform::MemoryStatus m = platform::GetMemoryStatus();
  // Subtracting as doubles lets memory freed since the last call show as a negative figure instead
  // of wrapping unsigned.
  double last = (double(LastAvailableMemory) - double(m.availPhys)) / kMb;
  DebugLog("--- Memory: Used %.2f Mb Free %.2f Mb Last %.2f Mb\n",
           (double(m.totalPhys) - double(m.availPhys)) / kMb, double(m.availPhys) / kMb, last);
  LastAvailableMemory = m.availPhys;
}
