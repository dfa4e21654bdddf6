#include "frame/debug_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/log.h"

size_t DebugLogFileLimit = kDefaultDebugLogFileLimit;

namespace {

std::mutex g_LogMutex;
FILE* g_LogFile = nullptr;
std::string g_LogPath;
bool g_LogFailureTold = false;  // a failed write of this file was reported
std::function<void(std::string_view)> g_LogCapture;
size_t g_LogBytes = 0;       // the file's length
bool g_LogFull = false;      // the limit was reached: nothing more is written
std::string g_LastLine;      // the last line written to the file
uint64_t g_LineRepeats = 0;  // times it came again since

constexpr const char kFullLine[] = "--- The debug log has reached its limit; later lines are left out\n";

void WriteBytes(std::string_view text) {
  const bool written =
      std::fwrite(text.data(), 1, text.size(), g_LogFile) == text.size() && std::fflush(g_LogFile) == 0;
  // A full disk loses the lines; say so once, where someone may see it.
  if (!written && !g_LogFailureTold) {
    g_LogFailureTold = true;
    std::fprintf(stderr, "Ember Chase: the debug log \"%s\" cannot be written (%s); its lines are lost\n",
                 g_LogPath.c_str(), std::strerror(errno));
  }
  std::clearerr(g_LogFile);
  g_LogBytes += text.size();
}

// Writes `text` unless the file would pass its limit; then the last line
// says that the log is full.
void WriteBounded(std::string_view text) {
  if (g_LogFull) return;
  const size_t room = DebugLogFileLimit > g_LogBytes ? DebugLogFileLimit - g_LogBytes : 0;
  if (text.size() + (sizeof kFullLine - 1) > room) {
    g_LogFull = true;
    if (sizeof kFullLine - 1 <= room) WriteBytes(std::string_view(kFullLine, sizeof kFullLine - 1));
    return;
  }
  WriteBytes(text);
}

// The count of the repeats of the last line, when it came again.
void WriteRepeats() {
  if (g_LineRepeats == 0) return;
  char text[96];
  const int n = std::snprintf(text, sizeof text, "--- the line above was written %llu times in all\n",
                              static_cast<unsigned long long>(g_LineRepeats + 1));
  g_LineRepeats = 0;
  WriteBounded(std::string_view(text, size_t(n)));
}

void WriteToFile(std::string_view line) {
  if (g_LogFull) return;
  std::string cut;
  if (line.size() > kDebugLogLineLimit) {
    char tail[64];
    const int n =
        std::snprintf(tail, sizeof tail, " [... %zu more characters]\n", line.size() - kDebugLogLineLimit);
    cut.assign(line.substr(0, kDebugLogLineLimit));
    cut.append(tail, size_t(n));
    line = cut;
  }
  if (!g_LastLine.empty() && line == g_LastLine) {
    ++g_LineRepeats;
    return;
  }
  WriteRepeats();
  WriteBounded(line);
  g_LastLine.assign(line);
}

void CloseFile() {
  if (!g_LogFile) return;
  WriteRepeats();
  std::fclose(g_LogFile);
  g_LogFile = nullptr;
  g_LastLine.clear();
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
  CloseFile();
  g_LogFile = std::fopen(path.c_str(), "ab");
  g_LogPath = path;
  g_LogFailureTold = false;
  g_LogFull = false;
  g_LogBytes = 0;
  if (!g_LogFile) return false;
  // Earlier runs may have filled the file: it then starts anew.
  if (std::fseek(g_LogFile, 0, SEEK_END) == 0) {
    const long size = std::ftell(g_LogFile);
    if (size > 0) g_LogBytes = size_t(size);
  }
  if (g_LogBytes + kDebugLogLineLimit >= DebugLogFileLimit) {
    std::fclose(g_LogFile);
    g_LogFile = std::fopen(path.c_str(), "wb");
    g_LogBytes = 0;
  }
  return g_LogFile != nullptr;
}

void DebugLogClose() {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  CloseFile();
}

void DebugLogSetCapture(std::function<void(std::string_view)> capture) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  g_LogCapture = std::move(capture);
}
