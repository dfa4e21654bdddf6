#pragma once

// What the loader targets share: a private game tree per fuzzer process (the
// current folder while it runs, removed at exit), a data folder inside it, a
// debug log that formats every line and drops it (so a bad argument to a log
// line shows up under the sanitizers), and the renderer on the null device
// for the loaders that create textures and buffers.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "frame/debug_log.h"
#include "frame/user_data_folder.h"
#include "frame/winmain.h"
#include "game/hooks.h"
#include "platform/gfx/direct3d.h"
#include "render/renderer.h"

namespace fuzz_support {

inline std::filesystem::path& TreeRoot() {
  static std::filesystem::path root;
  return root;
}

inline void RemoveTree() {
  std::error_code ec;
  std::filesystem::current_path("/", ec);
  if (!TreeRoot().empty()) std::filesystem::remove_all(TreeRoot(), ec);
}

// Creates the tree once: <tmp>/ec_fuzz_<pid>/game (the current folder) and
// <tmp>/ec_fuzz_<pid>/data (EMBERCHASE_DATA_HOME). Also installs the game's
// hooks and the log sink.
inline void EnterTree() {
  if (!TreeRoot().empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path root =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("ec_fuzz_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "game");
  std::filesystem::create_directories(root / "data");
  TreeRoot() = root;
  std::atexit(RemoveTree);
  ::setenv("EMBERCHASE_DATA_HOME", (root / "data").c_str(), 1);
  ForgetUserDataFolder();
  std::filesystem::current_path(root / "game");
  InstallGameHooks();
  DebugLogSetCapture([](std::string_view line) {
    volatile size_t sink = line.size();
    (void)sink;
  });
}

// Writes a file of the game tree (path relative to it, '/' separated),
// creating its folders; false when it cannot be written.
inline bool WriteTreeFile(const std::string& rel, const void* data, size_t size) {
  std::filesystem::path p = TreeRoot() / "game" / rel;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}
inline bool WriteTreeFile(const std::string& rel, std::string_view bytes) {
  return WriteTreeFile(rel, bytes.data(), bytes.size());
}

// The renderer on the null device (once per process).
inline void StartNullRenderer() {
  static bool started = false;
  if (started) return;
  started = true;
  SetDirect3DFactory(platform::gfx::CreateNullDirect3D);
  if (!InitRenderer()) {
    std::fprintf(stderr, "fuzz: the renderer did not start on the null device\n");
    std::abort();
  }
}

}  // namespace fuzz_support

// Both entry points of a target whose input is one file of the tree: the
// input is written to `rel`, then read(rel, size) runs (a lambda taking the
// path and the input's length). With `renderer` true the null-device
// renderer starts first.
#define EC_FILE_FUZZ_TARGET(rel, renderer, read)                            \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                      \
    fuzz_support::EnterTree();                                              \
    if (renderer) fuzz_support::StartNullRenderer();                        \
    return 0;                                                               \
  }                                                                         \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    if (fuzz_support::WriteTreeFile(rel, data, size)) (read)(rel, size);    \
    return 0;                                                               \
  }
