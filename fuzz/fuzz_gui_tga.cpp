// Feeds arbitrary bytes to the GUI's TGA loader: whatever loads must hold
// exactly its rows, and become a texture on the null device.
#include <cstdint>
#include <string>

#include "gui_fuzz.h"
#include "support/gui_memory_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gui_fuzz::Services& s = gui_fuzz::Get();
  testsupport::MemoryFileReader reader(std::string(reinterpret_cast<const char*>(data), size));
  QorGui::TgaLoader loader(&reader);
  if (loader.format == 0) {
    if (!loader.pixels.empty()) __builtin_trap();
    return 0;
  }
  if (loader.pixels.size() != size_t(loader.pitch) * loader.height) __builtin_trap();
  if (loader.pitch != loader.width * loader.bytesPerPixel) __builtin_trap();
  QorGui::Resource* image = s.manager->CreateFromMemory(&loader);
  if (!image && loader.width > 0 && loader.height > 0) __builtin_trap();
  QorGui::ReleaseResource(image);
  return 0;
}
