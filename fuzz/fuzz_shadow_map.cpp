// Feeds arbitrary bytes to the shadow map reader ("ShdwMap.smp", binary).
#include <cstdint>

#include "fuzz_support.h"
#include "world/scenario_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("ShdwMap.smp", data, size)) return 0;
  ReadShadowMapFile("ShdwMap.smp");
  FreeShadowMap();
  return 0;
}
