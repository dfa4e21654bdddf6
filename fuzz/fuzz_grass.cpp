// Feeds arbitrary bytes to the grass file reader (".ro1" to ".ro4", binary)
// with a folder of textures that the file may name.
#include <cstdint>

#include "fuzz_support.h"
#include "render/textures.h"
#include "world/grass_file.h"
#include "writers/grass_writer.h"
#include "writers/scenario_tree_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  for (const std::string& name : testsupport::MakeGrassFile(2, 2).textureNames)
    fuzz_support::WriteTreeFile("Extra/" + name.substr(0, name.size() - 4) + ".PTX",
                                testsupport::SolidPtx(0xFF40A040));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("s.ro2", data, size)) return 0;
  const int before = LiveTextureCount.load();
  LoadGrassFile("s.ro2", "Extra", int32_t(size % 5));
  FreeGrass();
  if (LiveTextureCount.load() != before) __builtin_trap();
  return 0;
}
