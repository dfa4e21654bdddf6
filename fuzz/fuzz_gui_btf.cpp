// Feeds arbitrary bytes to the GUI's bitmap font reader: whatever loads must
// keep its glyph look-ups, names and page numbers inside the font, and lay
// out and draw texts; whatever fails must leave no page image behind.
#include <cstdint>
#include <string>

#include "gui_fuzz.h"
#include "support/gui_memory_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gui_fuzz::Services& s = gui_fuzz::Get();
  {
    testsupport::MemoryFileReader reader(std::string(reinterpret_cast<const char*>(data), size));
    QorGui::Rsc_BitmapFont font(&reader, s.manager, "fuzz.btf");
    if (font.kind == QorGui::Rsc_Font::kNotLoaded) {
      if (s.manager->oldest) __builtin_trap();
      return 0;
    }
    for (const auto& q : font.quads)
      if (q.page >= int32_t(font.pageImages.size())) __builtin_trap();
    gui_fuzz::Exercise(font);
  }
  if (s.manager->oldest) __builtin_trap();  // the font let go of its pages
  return 0;
}
