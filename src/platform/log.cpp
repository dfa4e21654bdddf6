/*
 * Hands each formatted line to one atomically held sink; while no sink is set, it returns before
 * formatting anything.
 */
#include "platform/log.h"

#include <atomic>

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
  va_list args;
  va_start(args, format);
  FormatLine(format, args, sink);
  va_end(args);
}

}  // namespace platform
