// Feeds arbitrary bytes to the key-path object reader (".sni", binary).
#include <cstdint>

#include "fuzz_support.h"
#include "world/draw/path_objects.h"
#include "world/scenario_files.h"

EC_FILE_FUZZ_TARGET("k.sni", false, [](const char* path, size_t) {
  ReadSniFile(path);
  FreePathObjects();
})
