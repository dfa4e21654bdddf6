/*
 * Reports odd values in scenario files without flooding the log: FarValues passes its cases to a
 * Mend, which logs the first and, on destruction, the total.
 */
#include "world/scenario_file_io.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace scenario_io {

Mend::~Mend() {
  // A single case was already logged in full by Note.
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

void FarValues::Check(const float* v, size_t count, const char* field) {
  for (size_t i = 0; i < count; ++i) {
    // A NaN fails this comparison and so goes on to be reported.
    if (std::fabs(v[i]) <= kScenarioReach) continue;
    if (std::isfinite(v[i]))
      mend_.Note("%s holds %g, farther than any scenario reaches (%g); taken as it is", field, double(v[i]),
                 double(kScenarioReach));
    else
      mend_.Note("%s holds %g, which is no number; taken as it is", field, double(v[i]));
  }
}

}  // namespace scenario_io
