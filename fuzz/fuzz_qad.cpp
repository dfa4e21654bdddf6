// Feeds arbitrary bytes to the terrain grid and object reader (".qad",
// binary) beside the demo set's terrain: whatever it accepts is checked
// against that terrain, so the face normals and the terrain buffers built
// from it stay inside the arrays.
#include <cstdint>

#include "fuzz_scenario_support.h"
#include "world/named_objects.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  fuzz_support::WriteSetFile(".geo", "t.geo");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("t.qad", data, size)) return 0;
  if (!ReadGeoFile("t.geo")) __builtin_trap();
  if (ReadQadFile("t.qad")) {
    CreateTerrainBuffers(DeviceD3D);
    ComputeFaceNormals();
  }
  FreeQadRecords();
  FreeQadNameBlocks();
  FreeNamedObjects();
  FreeTerrainGeometry();
  return 0;
}
