// Feeds arbitrary bytes to the terrain geometry reader (".geo", binary) and
// uploads what it read to the null device.
#include <cstdint>

#include "fuzz_support.h"
#include "world/scenario_files.h"

EC_FILE_FUZZ_TARGET("t.geo", true, [](const char* path, size_t) {
  if (ReadGeoFile(path)) CreateTerrainBuffers(DeviceD3D);
  FreeTerrainGeometry();
})
