// Feeds arbitrary bytes to the sky colour reader (".sky", text), with a
// section pick that follows the input's length.
#include <cstdint>

#include "fuzz_support.h"
#include "world/scenario_files.h"

EC_FILE_FUZZ_TARGET("s.sky", false, [](const char* path, size_t size) {
  SkySectionPick = uint32_t(size);
  ReadSkyFile(path);
})
