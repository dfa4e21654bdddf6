#include "frame/debug_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/log.h"

namespace {

std::mutex g_LogMutex;
FILE* g_LogFile = nullptr;
std::string g_LogPath;
bool g_LogFailureTold = false;  // a failed write of this file was reported
std::function<void(std::string_view)> g_LogCapture;

void WriteToFile(std::string_view line) {
  const bool written =
      std::fwrite(line.data(), 1, line.size(), g_LogFile) == line.size() && std::fflush(g_LogFile) == 0;
  // A full disk loses the lines; say so once, where someone may see it.
  if (!written && !g_LogFailureTold) {
    g_LogFailureTold = true;
    std::fprintf(stderr, "Ember Chase: the debug log \"%s\" cannot be written (%s); its lines are lost\n",
                 g_LogPath.c_str(), std::strerror(errno));
  }
  std::clearerr(g_LogFile);
}

}  // namespace

void DebugLog(const char* format, ...) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  if (!g_LogFile && !g_LogCapture) return;
  va_list args;
  va_start(args, format);
  platform::FormatLine(format, args, [](std::string_view line) {
    if (g_LogFile) WriteToFile(line);
    if (g_LogCapture) g_LogCapture(line);
  });
  va_end(args);
}

bool DebugLogOpenFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  if (g_LogFile) std::fclose(g_LogFile);
  g_LogFile = std::fopen(path.c_str(), "ab");
  g_LogPath = path;
  g_LogFailureTold = false;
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
