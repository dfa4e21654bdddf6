// The precomputed shadow map ("Extra\ShdwMap.smp", binary): a 68-byte header
// and width x height 32-bit float depths, row by row.

#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "world/scenario_file_io.h"
#include "world/scenario_files.h"

using namespace scenario_io;

// Drops the old map first and fills ShadowMap only after everything has been read, so a failure at
// any point leaves no map.
bool ReadShadowMapFile(const char* path) {
  FreeShadowMap();
  GameFile* f = OpenGameFile(path);
  if (!f) return false;  // a scenario without a shadow map
  ShadowMapHeader header;
  bool ok = ReadExact(f, &header, sizeof(header));
  if (!ok) {
    DebugLog("Shadow map %s: header cut short; no shadow map\n", path);
  } else if (header.width < 2 || header.height < 2) {
    DebugLog("Shadow map %s: %d x %d texels; no shadow map\n", path, header.width, header.height);
    ok = false;
  } else if (!Holds(f, uint64_t(header.width) * uint64_t(header.height) * 4)) {
    DebugLog("Shadow map %s: file ends before its %d x %d depths; no shadow map\n", path, header.width,
             header.height);
    ok = false;
  }
  float* depth = nullptr;
  if (ok) {
    // Both sides are at least 2 here, so the unsigned casts keep their values: 1024 x 1024 gives
    // 1048576 texels, 4194304 bytes.
    const uint64_t texels = uint64_t(header.width) * uint64_t(header.height);
    depth = NewArray<float>(texels);
    ok = depth && ReadExact(f, depth, texels * 4);
    if (!ok) {
      DebugLog("Shadow map %s: depths cannot be read; no shadow map\n", path);
      // ShadowMap does not own the array yet, so it is freed here; deleting null does nothing.
      delete[] depth;
    }
  }
  CloseGameFile(f);
  if (!ok) return false;
  ShadowMap.header = header;
  ShadowMap.depth = depth;
  return true;
}

void FreeShadowMap() {
  delete[] ShadowMap.depth;
  // Clears the pointer too, so a second call deletes null.
  std::memset(&ShadowMap, 0, sizeof(ShadowMap));
}
