#include "frame/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/log.h"

namespace {

std::mutex g_LogMutex;
FILE* g_LogFile = nullptr;
std::function<void(std::string_view)> g_LogCapture;

}  // namespace

void DebugLog(const char* format, ...) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  if (!g_LogFile && !g_LogCapture) return;
  va_list args;
  va_start(args, format);
  platform::FormatLine(format, args, [](std::string_view line) {
    if (g_LogFile) {
      std::fwrite(line.data(), 1, line.size(), g_LogFile);
      std::fflush(g_LogFile);
    }
    if (g_LogCapture) g_LogCapture(line);
  });
  va_end(args);
}

bool DebugLogOpenFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  if (g_LogFile) std::fclose(g_LogFile);
  g_LogFile = std::fopen(path.c_str(), "ab");
  return g_LogFile != nullptr;
}

void DebugLogClose() {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  if (g_LogFile) std::fclose(g_LogFile);
  g_LogFile = nullptr;
}

void DebugLogSetCapture(std::function<void(std::string_view)> capture) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  g_LogCapture = std::move(capture);
}
