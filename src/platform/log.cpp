#include "platform/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace platform {
namespace {
std::atomic<LogSink> g_Sink{nullptr};
}  // namespace

void SetLogSink(LogSink sink) {
  g_Sink = sink;
}

void Log(const char* format, ...) {
  LogSink sink = g_Sink.load();
  if (!sink) return;
  char small[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    sink(std::string_view(small, size_t(n)));
    return;
  }
  std::vector<char> big(size_t(n) + 1);
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  sink(std::string_view(big.data(), size_t(n)));
}

}  // namespace platform
