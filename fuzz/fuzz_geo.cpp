// Feeds arbitrary bytes to the terrain geometry reader (".geo", binary) and
// uploads what it read to the null device.
#include <cstdint>

#include "fuzz_support.h"
#include "world/scenario_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("t.geo", data, size)) return 0;
  if (ReadGeoFile("t.geo")) CreateTerrainBuffers(DeviceD3D);
  FreeTerrainGeometry();
  return 0;
}
