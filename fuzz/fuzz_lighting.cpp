// Feeds arbitrary bytes to the reader of a scenario's lighting file: records
// of any name and value land in the parameter table or are skipped.
#include <cstdint>

#include "fuzz_support.h"
#include "render/lighting_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("l.prc", data, size)) return 0;
  LoadLightingParamsFile("l.prc");
  ResetLightingParams();
  return 0;
}
