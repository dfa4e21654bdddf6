// Feeds arbitrary bytes to the collision list reader ("Colli\ColliList",
// text) and matches its names against the demo set's object types.
#include <cstdint>
#include <cstring>

#include "fuzz_scenario_support.h"
#include "world/scenario_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  fuzz_support::WriteSetFile(".geo", "t.geo");
  fuzz_support::WriteSetFile(".qad", "t.qad");
  if (!ReadGeoFile("t.geo") || !ReadQadFile("t.qad")) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("ColliList", data, size)) return 0;
  ColliList list;
  if (!ReadColliList("ColliList", &list)) return 0;
  volatile size_t sink = 0;
  ApplyColliList(list, [&](int32_t type, const char* name) {
    if (type < 0 || type >= ObjectTypeCount) __builtin_trap();
    sink = sink + std::strlen(name);
  });
  return 0;
}
