// Feeds arbitrary bytes to the train loader as the scenario's "default.trn"
// (the helicopter list stays empty): every train it builds must have its
// wagons linked in order on a loaded path, stay within the path while it
// runs, and leave nothing loaded after the unload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rail_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rail_fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rail_fuzz::Run(std::string(reinterpret_cast<const char*>(data), size), "");
  return 0;
}
