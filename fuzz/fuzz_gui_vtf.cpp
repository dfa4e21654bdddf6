// Feeds arbitrary bytes to the GUI's vector font resource (the reader the
// engine's fonts share): whatever loads must keep every mesh inside its
// vertices and indices, and lay out and draw texts.
#include <cstdint>
#include <string>

#include "gui_fuzz.h"
#include "support/gui_memory_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gui_fuzz::Get();
  testsupport::MemoryFileReader reader(std::string(reinterpret_cast<const char*>(data), size));
  QorGui::Rsc_VectorFont font(&reader, "fuzz.vtf");
  if (font.kind == QorGui::Rsc_Font::kNotLoaded) return 0;
  for (const auto& m : font.meshes) {
    if (uint64_t(m.firstVertex) + m.vertexCount > font.vertices.size()) __builtin_trap();
    if (uint64_t(m.firstIndex) + m.indexCount > font.indices.size()) __builtin_trap();
    for (uint32_t k = 0; k < m.indexCount; ++k)
      if (font.indices[m.firstIndex + k] >= m.vertexCount) __builtin_trap();
  }
  gui_fuzz::Exercise(font);
  return 0;
}
