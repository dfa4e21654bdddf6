#pragma once

#include <cstdint>

namespace testsupport {

// How many times the process has called operator new so far. A test binary
// that calls this links in the counting operator new (its storage comes
// from malloc); others keep the standard one.
uint64_t AllocationCount();

// False where the counting operator new cannot be linked in (the
// ThreadSanitizer build): AllocationCount then stays 0.
bool AllocationsCounted();

}  // namespace testsupport
