// Feeds arbitrary bytes to the sky colour reader (".sky", text).
#include <cstdint>

#include "fuzz_support.h"
#include "world/scenario_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("s.sky", data, size)) return 0;
  SkySectionPick = uint32_t(size);
  ReadSkyFile("s.sky");
  return 0;
}
