#pragma once

#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

// Diagnostic lines of the platform layers (a shader that does not compile, a
// refused reset, ...). They go to one sink that the game installs at
// start-up, its debug log; without a sink they go nowhere.

namespace platform {

using LogSink = void (*)(std::string_view line);
void SetLogSink(LogSink sink);

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Log(const char* format, ...);

// Formats printf-style and hands the text to sink(std::string_view): a short
// line from a buffer on the stack, a longer one from the heap.
template <class Sink>
void FormatLine(const char* format, va_list args, Sink&& sink) {
  char small[512];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n >= 0 && size_t(n) < sizeof small) {
    sink(std::string_view(small, size_t(n)));
  } else if (n >= 0) {
    std::vector<char> big(size_t(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    sink(std::string_view(big.data(), size_t(n)));
  }
  va_end(again);
}

}  // namespace platform
