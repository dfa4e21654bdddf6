#pragma once

#include <cstdint>

namespace testsupport {

// How many times the process has called operator new so far. A test binary
// that calls this links in the counting operator new (its storage comes
// from malloc); others keep the standard one.
uint64_t AllocationCount();

}  // namespace testsupport
