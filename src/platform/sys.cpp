/*
 * Answers queries for user name, computer name, memory and language from the running Linux system,
 * or from a SystemInfo set with OverrideSystemInfo. Each getter first copies that override under
 * the mutex and asks the real source only when there is none. An override counts as a whole: an
 * empty name in it makes the getter fail instead of falling back to the real name.
 */
#include "platform/sys.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex g_Mutex;
std::optional<SystemInfo> g_Override;

// Returns a copy, so callers can read it after the mutex is released even if the override changes.
std::optional<SystemInfo> Override() {
  std::lock_guard<std::mutex> lock(g_Mutex);
  return g_Override;
}

// Copies all or nothing: a name that does not fit with its terminator leaves an empty string, not
// a shortened one. "Anna" needs a size of 5.
bool CopyName(const std::optional<std::string>& name, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = '\0';
  if (!name || name->empty() || name->size() + 1 > size) return false;
  std::memcpy(buffer, name->c_str(), name->size() + 1);
  return true;
}

std::optional<std::string> RealUserName() {
  char buf[4096];
  struct passwd pw;
  struct passwd* found = nullptr;
  // The call also returns 0 when the user has no entry, so the found pointer is tested too before
  // USER is tried.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name &&
      *found->pw_name)
    return std::string(found->pw_name);
  if (const char* user = std::getenv("USER"); user && *user) return std::string(user);
  return std::nullopt;
}

std::optional<std::string> RealComputerName() {
  // Zeroed and passed one byte short, so the name stays terminated even if it is cut off.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return std::nullopt;
  return std::string(buf);
}

// The kB count of a meminfo line "Name:   1234 kB" whose name is `name`.
bool MeminfoValue(std::string_view line, std::string_view name, uint64_t* kb) {
  // The colon must follow at once, so a longer name with the same start does not match.
  if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != ':')
    return false;
  size_t i = name.size() + 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i == line.size() || line[i] < '0' || line[i] > '9') return false;
  uint64_t v = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) v = v * 10 + uint64_t(line[i] - '0');
  *kb = v;
  return true;
}

MemoryStatus RealMemoryStatus() {
  // Read with one call and scanned by hand: the race load logs the memory
  // after each of its steps.
  char text[8192];
  size_t length = 0;
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // One read may deliver only part of the file, so this goes on until the end, an error or a
    // full buffer.
    for (ssize_t got; length < sizeof text && (got = ::read(fd, text + length, sizeof text - length)) > 0;)
      length += size_t(got);
    ::close(fd);
  }
  MemoryStatus status = MemoryStatusFromMeminfo(std::string_view(text, length));
  // A total of 0 means that no usable MemTotal was found; sysinfo then fills in, counting in units
  // of mem_unit bytes.
  if (status.totalPhys) return status;
  struct sysinfo si;
  if (::sysinfo(&si) == 0) {
    status.totalPhys = uint64_t(si.totalram) * si.mem_unit;
    status.availPhys = uint64_t(si.freeram + si.bufferram) * si.mem_unit;
  }
  return status;
}

struct LanguageEntry {
  const char* iso;   // ISO 639-1 code
  uint16_t primary;  // Windows primary language id
};

constexpr LanguageEntry kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D}, {"th", 0x1E},
    {"tr", 0x1F}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27},
};

struct SubLanguageEntry {
  uint16_t primary;
  const char* territory;
  uint16_t sub;
};

// Windows sub-languages of the three languages the game ships; every other
// territory takes sub-language 1 (the language's home country).
constexpr SubLanguageEntry kSubLanguages[] = {
    {0x07, "CH", 2}, {0x07, "AT", 3}, {0x07, "LU", 4}, {0x07, "LI", 5}, {0x09, "GB", 2},
    {0x09, "AU", 3}, {0x09, "CA", 4}, {0x09, "NZ", 5}, {0x09, "IE", 6}, {0x09, "ZA", 7},
    {0x0C, "BE", 2}, {0x0C, "CA", 3}, {0x0C, "CH", 4}, {0x0C, "LU", 5}, {0x0C, "MC", 6},
};

}  // namespace

bool GetUserName(char* buffer, uint32_t size) {
  auto o = Override();
  return CopyName(o ? o->userName : RealUserName(), buffer, size);
}

bool GetComputerName(char* buffer, uint32_t size) {
  auto o = Override();
  return CopyName(o ? o->computerName : RealComputerName(), buffer, size);
}

MemoryStatus MemoryStatusFromMeminfo(std::string_view text) {
  MemoryStatus status;
  uint64_t freeKb = 0, buffersKb = 0, cachedKb = 0, kb = 0;
  // A flag and not a test for zero, because 0 kB available is a valid reading.
  bool haveAvailable = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a final newline the rest was the last line, and the empty view ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (MeminfoValue(line, "MemTotal", &kb)) {
      status.totalPhys = kb * 1024;
    } else if (MeminfoValue(line, "MemAvailable", &kb)) {
      status.availPhys = kb * 1024;
      haveAvailable = true;
    } else if (MeminfoValue(line, "MemFree", &kb)) {
      freeKb = kb;
    } else if (MeminfoValue(line, "Buffers", &kb)) {
      buffersKb = kb;
    } else if (MeminfoValue(line, "Cached", &kb)) {
      cachedKb = kb;
    }
  }
  // Kernels before 3.14 have no MemAvailable.
  if (!haveAvailable) status.availPhys = (freeKb + buffersKb + cachedKb) * 1024;
  return status;
}

MemoryStatus GetMemoryStatus() {
  if (auto o = Override()) return o->memory;
  return RealMemoryStatus();
}

// "de_AT.UTF-8" splits into "de" and "AT" and gives primary 0x07 with sub-language 3, while plain
// "de" gives 1. A language outside the table, such as "C", gives 0.
uint16_t LangIdFromLocaleName(const std::string& locale) {
  // language[_territory][.codeset][@modifier]
  std::string language, territory;
  size_t i = 0;
  // The cast matters: isalpha is undefined for negative char values, which bytes above 127 can be.
  while (i < locale.size() && std::isalpha((unsigned char)locale[i]))
    language += char(std::tolower((unsigned char)locale[i++]));
  if (i < locale.size() && (locale[i] == '_' || locale[i] == '-')) {
    ++i;
    while (i < locale.size() && std::isalpha((unsigned char)locale[i]))
      territory += char(std::toupper((unsigned char)locale[i++]));
  }
  for (const LanguageEntry& l : kLanguages) {
    if (language != l.iso) continue;
    uint16_t sub = 1;
    for (const SubLanguageEntry& s : kSubLanguages)
      if (s.primary == l.primary && territory == s.territory) sub = s.sub;
    return MakeLangId(l.primary, sub);
  }
  return 0;
}

uint16_t GetUserDefaultLangID() {
  if (auto o = Override()) return o->langId;
  // The first variable that is set and not empty decides, even if its language is unknown:
  // LC_ALL=C with LANG=de_DE gives English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    uint16_t id = LangIdFromLocaleName(value);
    return id ? id : MakeLangId(kLangEnglish, 1);
  }
  return MakeLangId(kLangEnglish, 1);
}

void OverrideSystemInfo(const SystemInfo* info) {
  std::lock_guard<std::mutex> lock(g_Mutex);
  // The struct is copied, so the caller need not keep it alive.
  if (info)
    g_Override = *info;
  else
    g_Override.reset();
}

}  // namespace platform
