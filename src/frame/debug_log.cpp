#include "frame/debug_log.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when `inner` (a real path) is `folder` or lies below it.
bool LiesIn(const std::string& inner, const std::string& folder) {
  if (inner.compare(0, folder.size(), folder) != 0) return false;
  return inner.size() == folder.size() || folder == "/" || inner[folder.size()] == '/';
}

// The text for a symbolic link at the log's place: where it points and
// whether that lies outside the log's folder.
std::string LinkProblem(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  std::string text = "it is a symbolic link";
  if (n < 0) return text + "; the debug log follows no link";
  target[n] = '\0';
  text += std::string(" to \"") + target + "\"";
  // Where it really leads: the target itself, else the folder it would be
  // made in.
  std::string full = target[0] == '/' ? std::string(target) : FolderOf(path) + "/" + target;
  char real[PATH_MAX], folder[PATH_MAX];
  const bool resolved = ::realpath(full.c_str(), real) || ::realpath(FolderOf(full).c_str(), real);
  if (resolved && ::realpath(FolderOf(path).c_str(), folder) && !LiesIn(real, folder))
    text += ", outside the data folder";
  return text + "; the debug log follows no link";
}

}  // namespace

bool DebugLogOpenFile(const std::string& path, std::string* problem) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  CloseFile();
  g_LogPath = path;
  g_LogFailureTold = false;
  g_LogFull = false;
  g_LogBytes = 0;
  std::string why;
  // Never through a link: a link at the log's place would have the game
  // write into (and, when it starts the log anew, empty) whatever file it
  // names. Only a regular file of one name is the log; anything else stays
  // as it is.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat st {};
  if (fd < 0) {
    const int error = errno;
    struct stat link {};
    why = error == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? LinkProblem(path)
                                                                                       : std::strerror(error);
  } else if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
  } else if (st.st_nlink != 1) {
    why = "it is one of " + std::to_string(st.st_nlink) +
          " names of one file (a hard link); the debug log writes only a file of its own";
  }
  if (!why.empty()) {
    if (fd >= 0) ::close(fd);
    if (problem) *problem = why;
    return false;
  }
  g_LogBytes = size_t(st.st_size);
  // A run starts the file anew when too little room is left for it: the
  // file would reach its limit after a few lines of this run, and what the
  // run has to say is what the log is for.
  if (DebugLogFileLimit - std::min(g_LogBytes, DebugLogFileLimit) < DebugLogRunRoom()) {
    if (::ftruncate(fd, 0) == 0) g_LogBytes = 0;
  }
  g_LogFile = ::fdopen(fd, "ab");
  if (!g_LogFile) {
    if (problem) *problem = std::strerror(errno);
    ::close(fd);
    g_LogBytes = 0;
    return false;
  }
  return true;
}

size_t DebugLogRunRoom() {
  return DebugLogFileLimit / 4;
}

void DebugLogClose() {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  CloseFile();
}

std::string ShowControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char c) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
  };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
      continue;
    }
    // A UTF-8 character of two to four bytes, no overlong form, no
    // surrogate, at most U+10FFFF; U+0080 to U+009F are the C1 controls.
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    uint32_t code = length == 2 ? c & 0x1Fu : length == 3 ? c & 0x0Fu : c & 0x07u;
    if (length == 0 || i + length > text.size()) {
      escape(c);
      ++i;
      continue;
    }
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) length = 0;
      code = code << 6 | (next & 0x3Fu);
    }
    const bool valid = length != 0 && code >= 0xA0 && !(length == 3 && code < 0x800) &&
                       !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
                       !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      // The lead byte alone: what follows is looked at on its own.
      escape(c);
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

void DebugLogSetCapture(std::function<void(std::string_view)> capture) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  g_LogCapture = std::move(capture);
}
