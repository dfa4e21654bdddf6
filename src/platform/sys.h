#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// System information the game asks Windows for: user and computer name,
// physical memory and the user's language. Tests pin every value with
// OverrideSystemInfo.

namespace platform {

// GetUserNameA: the login name (password database entry of the real user,
// else $USER). Copies it with its terminator; false when there is none or it
// does not fit into `size` characters (the buffer is then left empty).
bool GetUserName(char* buffer, uint32_t size);

// GetComputerNameA: the host name, with the same rules.
bool GetComputerName(char* buffer, uint32_t size);

// GlobalMemoryStatusEx: total and available physical memory in bytes
// (MemTotal and MemAvailable of /proc/meminfo).
struct MemoryStatus {
  uint64_t totalPhys = 0;
  uint64_t availPhys = 0;
};
MemoryStatus GetMemoryStatus();
// The figures of a /proc/meminfo text; without MemAvailable (old kernels)
// the available memory is MemFree + Buffers + Cached. Zero totalPhys when
// the text has no MemTotal.
MemoryStatus MemoryStatusFromMeminfo(std::string_view text);

// Windows language ids: primary language in the low 10 bits, sub-language
// above (MAKELANGID).
constexpr uint16_t MakeLangId(uint16_t primary, uint16_t sub) {
  return uint16_t((sub << 10) | primary);
}
constexpr uint16_t PrimaryLangId(uint16_t langId) {
  return uint16_t(langId & 0x3FF);
}
constexpr uint16_t kLangGerman = 0x07;
constexpr uint16_t kLangEnglish = 0x09;
constexpr uint16_t kLangFrench = 0x0C;

// GetUserDefaultLangID: the language of the user's locale, taken from the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty ("de_AT.UTF-8"
// gives German, Austria: 0x0C07). "C", "POSIX", nothing set or a language
// without a Windows id give English (United States), 0x0409.
uint16_t GetUserDefaultLangID();

// The Windows language id of a locale name such as "fr_CA.UTF-8" or "de";
// 0 when the language is unknown.
uint16_t LangIdFromLocaleName(const std::string& locale);

// Fixed values for tests. A field left empty makes the matching call fail
// (names) or report 0; set the override to null to return to the real system.
struct SystemInfo {
  std::optional<std::string> userName;
  std::optional<std::string> computerName;
  MemoryStatus memory;
  uint16_t langId = MakeLangId(kLangEnglish, 1);
};
void OverrideSystemInfo(const SystemInfo* info);

}  // namespace platform
