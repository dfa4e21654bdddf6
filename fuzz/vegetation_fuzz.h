#pragma once

// What the vegetation targets share: a private game tree per fuzzer process
// (the current folder while it runs, removed at exit) and the renderer on
// the null device, since the loaders create buffers and textures.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "game/hooks.h"
#include "platform/gfx/direct3d.h"
#include "render/renderer.h"

namespace vegetation_fuzz {

inline std::filesystem::path& Root() {
  static std::filesystem::path root;
  return root;
}

inline void RemoveRoot() {
  std::error_code ec;
  std::filesystem::current_path("/", ec);
  if (!Root().empty()) std::filesystem::remove_all(Root(), ec);
}

// The tree <tmp>/ec_veg_fuzz_<pid>/game as the current folder, its
// "Objects" folder, the game's hooks, a debug log that formats every line
// and drops it, and the renderer on the null device.
inline void Enter() {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path root =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("ec_veg_fuzz_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "game" / "Objects");
  std::filesystem::create_directories(root / "data");
  Root() = root;
  std::atexit(RemoveRoot);
  ::setenv("EMBERCHASE_DATA_HOME", (root / "data").c_str(), 1);
  ForgetUserDataFolder();
  std::filesystem::current_path(root / "game");
  InstallGameHooks();
  DebugLogSetCapture([](std::string_view line) {
    volatile size_t sink = line.size();
    (void)sink;
  });
  SetDirect3DFactory(platform::gfx::CreateNullDirect3D);
  if (!InitRenderer()) {
    std::fprintf(stderr, "fuzz: the renderer did not start on the null device\n");
    std::abort();
  }
}

inline bool Write(const char* rel, const void* data, size_t size) {
  FILE* f = std::fopen(rel, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace vegetation_fuzz
