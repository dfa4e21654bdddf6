/*
 * Works out the video memory size by trying one source after another, with zero meaning "no
 * answer, try the next".
 */
#include "platform/gfx/video_memory.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gfx/adapter.h"
#include "platform/gfx/gl_internal.h"

namespace platform::gfx {
namespace {

std::atomic<uint64_t> g_Override{0};

uint64_t FromSysfs() {
  namespace fs = std::filesystem;
  std::error_code ec;
  AdapterIdentity id = GetAdapterIdentity();
  if (id.Software) return 0;
  // With the error code, a missing folder gives an empty loop and not an exception.
  for (const auto& entry : fs::directory_iterator("/sys/class/drm", ec)) {
    std::string name = entry.path().filename().string();
    // Keeps "card0" but skips connectors such as "card0-DP-1" and nodes such as "renderD128".
    if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) continue;
    std::ifstream f(entry.path() / "device" / "mem_info_vram_total");
    uint64_t bytes = 0;
    if (f >> bytes && bytes) return bytes;
  }
  return 0;
}

}  // namespace

uint64_t QueryVideoMemory() {
  // A pinned value skips the adapter lookup entirely.
  if (uint64_t v = g_Override.load()) return v;
  if (uint64_t v = FromSysfs()) return v;
  if (!GetAdapterIdentity().Software)
    if (uint64_t v = QueryGlVideoMemory()) return v;
  return uint64_t(512) << 20;
}

void OverrideVideoMemory(uint64_t bytes) {
  g_Override.store(bytes);
}

}  // namespace platform::gfx
