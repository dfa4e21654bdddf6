// Feeds arbitrary bytes to the engine's two TGA readers: the static
// environment cross of a scenario and the engine font sheet whose glyph
// widths are measured. Both read fixed picture sizes and must refuse or
// measure anything else without reading outside the picture.
#include <cstdint>

#include "fuzz_support.h"
#include "render/draw2d.h"
#include "render/textures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("Env_Cube.TGA", data, size) ||
      !fuzz_support::WriteTreeFile("stdstuff/EngineFont1_.tga", data, size))
    return 0;
  LoadEnvCubeTga("Env_Cube.TGA");
  BuildEngineFontMetrics();
  return 0;
}
