#include "world/scenario_file_io.h"

#include <cstdarg>
#include <cstdio>

namespace scenario_io {

Mend::~Mend() {
  if (count_ > 1) DebugLog("%s: %d %s in all\n", file_, count_, what_);
}

void Mend::Note(const char* format, ...) {
  if (count_++ > 0) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  DebugLog("%s: %s\n", file_, text);
}

}  // namespace scenario_io
