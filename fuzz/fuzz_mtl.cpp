// Feeds arbitrary bytes to the material file reader: every keyword's values
// go into fixed fields of the named materials whatever the lines hold.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "render/models/mox_loader.h"
#include "render/models/mtl_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("m.MTL", data, size)) return 0;
  MoxMaterial materials[4];
  for (int32_t i = 0; i < 4; ++i) InitMoxMaterial(&materials[i], i, "Textures");
  RandomColourSets = size % 2 == 1;
  ColourSet = int32_t(size % 7);
  ReadMtlFile("m.MTL", materials, 4, true);
  RandomColourSets = false;
  volatile uint32_t sink = 0;
  for (const MoxMaterial& m : materials)
    sink = sink + uint32_t(std::strlen(m.TexName[0])) + uint32_t(std::strlen(m.TexName[1])) +
           uint32_t(std::strlen(m.TexName[2])) + uint32_t(std::strlen(m.TexFolder));
  return 0;
}
