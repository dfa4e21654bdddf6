// Feeds arbitrary bytes to the texture loader as a PTX file on the null
// device: a texture is made only when the file holds every level it
// promises, and every texture made is given back.
#include <cstdint>

#include "fuzz_support.h"
#include "render/textures.h"

EC_FILE_FUZZ_TARGET("t.PTX", true, [](const char* path, size_t) {
  const int before = LiveTextureCount.load();
  uint32_t userValue = 0;
  gfx::Texture* texture = LoadPtx(path, &userValue);
  ReleaseTexture(texture);
  if (LiveTextureCount.load() != before) __builtin_trap();
})
