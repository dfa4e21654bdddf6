// Feeds arbitrary bytes to the texture loader as a PTX file on the null
// device: a texture is made only when the file holds every level it
// promises, and every texture made is given back.
#include <cstdint>

#include "fuzz_support.h"
#include "render/textures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("t.PTX", data, size)) return 0;
  const int before = LiveTextureCount.load();
  uint32_t userValue = 0;
  gfx::Texture* texture = LoadPtx("t.PTX", &userValue);
  ReleaseTexture(texture);
  if (LiveTextureCount.load() != before) __builtin_trap();
  return 0;
}
