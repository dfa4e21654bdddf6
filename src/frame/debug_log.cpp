#include "frame/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::mutex g_LogMutex;
FILE* g_LogFile = nullptr;
std::function<void(std::string_view)> g_LogCapture;

}  // namespace

void DebugLog(const char* format, ...) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  if (!g_LogFile && !g_LogCapture) return;

  char small[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;

  std::string_view line;
  std::vector<char> big;
  if (size_t(n) < sizeof small) {
    line = std::string_view(small, size_t(n));
  } else {
    big.resize(size_t(n) + 1);
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    line = std::string_view(big.data(), size_t(n));
  }

  if (g_LogFile) {
    std::fwrite(line.data(), 1, line.size(), g_LogFile);
    std::fflush(g_LogFile);
  }
  if (g_LogCapture) g_LogCapture(line);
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
