// Feeds arbitrary bytes to the start view reader (".lvl", binary).
#include <cstdint>

#include "fuzz_support.h"
#include "world/scenario_files.h"

EC_FILE_FUZZ_TARGET("s.lvl", false, [](const char* path, size_t) { ReadLvlFile(path); })
