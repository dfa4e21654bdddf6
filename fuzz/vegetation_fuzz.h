#pragma once

// What the vegetation targets share: the loader targets' private game tree
// (with its "Objects" folder) and the renderer on the null device, since the
// loaders create buffers and textures.

#include <cstddef>
#include <filesystem>

#include "fuzz_support.h"

namespace vegetation_fuzz {

inline void Enter() {
  fuzz_support::EnterTree();
  std::filesystem::create_directories(fuzz_support::TreeRoot() / "game" / "Objects");
  fuzz_support::StartNullRenderer();
}

inline bool Write(const char* rel, const void* data, size_t size) {
  return fuzz_support::WriteTreeFile(rel, data, size);
}

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace vegetation_fuzz
