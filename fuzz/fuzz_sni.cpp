// Feeds arbitrary bytes to the key-path object reader (".sni", binary).
#include <cstdint>

#include "fuzz_support.h"
#include "world/draw/path_objects.h"
#include "world/scenario_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("k.sni", data, size)) return 0;
  ReadSniFile("k.sni");
  FreePathObjects();
  return 0;
}
