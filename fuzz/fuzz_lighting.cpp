// Feeds arbitrary bytes to the reader of a scenario's lighting file: records
// of any name and value land in the parameter table or are skipped.
#include <cstdint>

#include "fuzz_support.h"
#include "render/lighting_table.h"

EC_FILE_FUZZ_TARGET("l.prc", false, [](const char* path, size_t) {
  LoadLightingParamsFile(path);
  ResetLightingParams();
})
