// Feeds arbitrary bytes to the helicopter loader as the scenario's
// "default.hli" (the train list stays empty): every helicopter it builds
// must fly within its own range on a loaded path, leave the shared path's
// range as it was, and leave nothing loaded after the unload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rail_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rail_fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rail_fuzz::Run("", std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
