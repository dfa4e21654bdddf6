// Feeds arbitrary bytes to the shadow map reader ("ShdwMap.smp", binary).
#include <cstdint>

#include "fuzz_support.h"
#include "world/scenario_files.h"

EC_FILE_FUZZ_TARGET("ShdwMap.smp", false, [](const char* path, size_t) {
  ReadShadowMapFile(path);
  FreeShadowMap();
})
