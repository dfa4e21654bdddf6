// Feeds arbitrary bytes to the GUI's WAV loader: whatever loads must be PCM
// of 8 or 16 bits, one or two channels, and hold exactly its frames.
#include <cstdint>
#include <string>

#include "gui/resource.h"
#include "support/gui_memory_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testsupport::MemoryFileReader reader(std::string(reinterpret_cast<const char*>(data), size));
  QorGui::WaveLoader loader(&reader);
  if (loader.samples.empty()) {
    if (loader.frames != 0) __builtin_trap();
    return 0;
  }
  if (loader.bitsPerSample != 8 && loader.bitsPerSample != 16) __builtin_trap();
  if (loader.channels != 1 && loader.channels != 2) __builtin_trap();
  if (loader.samples.size() != size_t(loader.frames) * loader.channels * loader.bitsPerSample / 8)
    __builtin_trap();
  return 0;
}
