#include "platform/ini.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace platform {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char ca = a[i], cb = b[i];
    if (ca >= 'A' && ca <= 'Z') ca = char(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = char(cb + 32);
    if (ca != cb) return false;
  }
  return true;
}

enum class LineKind { kOther, kSection, kKey };

// One line of the file: [begin, end) is its text without the line ending,
// [end, next) the ending.
struct Line {
  size_t begin = 0, end = 0, next = 0;
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed (quotes still on)
  bool hasValue = false;   // the key line has a '='
  size_t valueBegin = 0;   // offset where the value text starts (after '=' and blanks)
  int section = -1;        // index of the section line the line belongs to
};

struct Parsed {
  std::string text;
  std::vector<Line> lines;
  std::string eol = "\r\n";
};

void Parse(Parsed* p) {
  const std::string& t = p->text;
  size_t pos = 0;
  if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  bool eolKnown = false;
  int section = -1;
  while (pos < t.size()) {
    Line line;
    line.begin = pos;
    size_t lf = t.find('\n', pos);
    if (lf == std::string::npos) {
      line.end = line.next = t.size();
    } else {
      line.next = lf + 1;
      line.end = (lf > pos && t[lf - 1] == '\r') ? lf - 1 : lf;
      if (!eolKnown) {
        p->eol = line.end < lf ? "\r\n" : "\n";
        eolKnown = true;
      }
    }
    pos = line.next;
    std::string_view text(t.data() + line.begin, line.end - line.begin);
    std::string_view trimmed = Trim(text);
    if (!trimmed.empty() && trimmed.front() == '[') {
      size_t close = trimmed.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        line.kind = LineKind::kSection;
        line.name = Trim(trimmed.substr(1, close - 1));
        section = int(p->lines.size());
      }
    } else if (!trimmed.empty() && trimmed.front() != ';' && section >= 0) {
      line.kind = LineKind::kKey;
      size_t eq = text.find('=');
      if (eq == std::string_view::npos) {
        line.name = trimmed;
      } else {
        line.name = Trim(text.substr(0, eq));
        line.hasValue = true;
        size_t v = eq + 1;
        while (v < text.size() && IsBlank(text[v])) ++v;
        line.valueBegin = line.begin + v;
        line.value = Trim(text.substr(eq + 1));
      }
      if (line.name.empty()) line.kind = LineKind::kOther;
    }
    line.section = line.kind == LineKind::kSection ? -1 : section;
    p->lines.push_back(line);
  }
}

std::atomic<uint64_t> g_Parses{0};

bool Load(const char* file, Parsed* p) {
  p->text.clear();
  p->lines.clear();
  if (!file) return false;
  if (!ReadWholeFile(file, &p->text)) {
    p->text.clear();
    return false;
  }
  Parse(p);
  g_Parses.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// The files read for their values, each kept parsed while its stamp stays
// the same: the game asks for many keys of one file in a row.
struct CachedFile {
  std::string path;  // as the caller spelled it
  FileStamp stamp;
  std::shared_ptr<const Parsed> parsed;
};
constexpr size_t kCachedFiles = 32;
std::mutex g_CacheMutex;
std::vector<CachedFile> g_Cache;  // the most recently used last

void ForgetCached(const char* file) {
  std::lock_guard<std::mutex> lock(g_CacheMutex);
  g_Cache.erase(
      std::remove_if(g_Cache.begin(), g_Cache.end(), [&](const CachedFile& c) { return c.path == file; }),
      g_Cache.end());
}

// The parsed file for reading values (an empty one when it is missing or
// cannot be read). A file that changed in the last moments is read every
// time: its stamp could stay the same through a further change.
std::shared_ptr<const Parsed> LoadForReading(const char* file) {
  FileStamp before;
  const bool stamped = file && GetFileStamp(file, &before);
  if (stamped) {
    std::lock_guard<std::mutex> lock(g_CacheMutex);
    for (auto it = g_Cache.begin(); it != g_Cache.end(); ++it) {
      if (it->path != file) continue;
      if (it->stamp == before && !before.ChangedRecently()) {
        std::rotate(it, it + 1, g_Cache.end());
        return g_Cache.back().parsed;
      }
      g_Cache.erase(it);
      break;
    }
  }
  auto parsed = std::make_shared<Parsed>();
  Load(file, parsed.get());
  FileStamp after;
  if (stamped && GetFileStamp(file, &after) && after == before && !after.ChangedRecently()) {
    std::lock_guard<std::mutex> lock(g_CacheMutex);
    if (g_Cache.size() >= kCachedFiles) g_Cache.erase(g_Cache.begin());
    g_Cache.push_back(CachedFile{file, after, parsed});
  }
  return parsed;
}

int FindSection(const Parsed& p, std::string_view name) {
  for (size_t i = 0; i < p.lines.size(); ++i)
    if (p.lines[i].kind == LineKind::kSection && EqualNoCase(p.lines[i].name, name)) return int(i);
  return -1;
}

int FindKey(const Parsed& p, int section, std::string_view key) {
  for (size_t i = size_t(section) + 1; i < p.lines.size(); ++i) {
    const Line& line = p.lines[i];
    if (line.kind == LineKind::kSection) break;
    if (line.kind == LineKind::kKey && EqualNoCase(line.name, key)) return int(i);
  }
  return -1;
}

std::string_view StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Bounded copy of one value; the result counts the characters copied.
uint32_t CopyValue(std::string_view v, char* buffer, uint32_t size) {
  if (size == 0 || !buffer) return 0;
  size_t n = v.size() < size - 1 ? v.size() : size - 1;
  if (n) std::memcpy(buffer, v.data(), n);
  buffer[n] = '\0';
  return uint32_t(n);
}

// Bounded copy of a list of names, each terminated, ended by a second
// terminator; a list that does not fit is cut and gives size - 2.
uint32_t CopyList(const std::vector<std::string_view>& names, char* buffer, uint32_t size) {
  if (size == 0 || !buffer) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  size_t pos = 0;
  for (std::string_view name : names) {
    // A name that leaves no room behind its terminator counts as cut, as in
    // Windows.
    if (pos + name.size() + 2 >= size) {
      size_t room = size - 2 - pos;
      if (room) std::memcpy(buffer + pos, name.data(), room);
      buffer[size - 2] = '\0';
      buffer[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + pos, name.data(), name.size());
    pos += name.size();
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  if (pos == 0) buffer[1] = '\0';
  return uint32_t(pos);
}

std::vector<std::string_view> SectionNames(const Parsed& p) {
  std::vector<std::string_view> names;
  for (const Line& line : p.lines)
    if (line.kind == LineKind::kSection) names.push_back(line.name);
  return names;
}

// The value text of a key with the Windows rules; false when the key is
// missing or has no '='.
bool LookUpValue(const Parsed& p, const char* section, const char* key, std::string_view* value) {
  int s = FindSection(p, Trim(section));
  if (s < 0) return false;
  int k = FindKey(p, s, Trim(key));
  if (k < 0 || !p.lines[size_t(k)].hasValue) return false;
  *value = StripQuotes(p.lines[size_t(k)].value);
  return true;
}

// Where a profile number's digits start: past the blanks, the sign and a
// base prefix ("0x", "0o", "0b").
struct ProfileNumberStart {
  size_t at = 0;
  bool negative = false;
  uint32_t base = 10;
};

ProfileNumberStart FindProfileNumberStart(std::string_view s) {
  ProfileNumberStart n;
  size_t& i = n.at;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) n.negative = s[i++] == '-';
  if (i + 1 < s.size() && s[i] == '0') {
    const char p = s[i + 1];
    if (p == 'x' || p == 'X') n.base = 16;
    if (p == 'o' || p == 'O') n.base = 8;
    if (p == 'b' || p == 'B') n.base = 2;
    if (n.base != 10) i += 2;
  }
  return n;
}

// A digit's value in any base up to 36; 99 for no digit.
uint32_t ProfileDigit(char c) {
  if (c >= '0' && c <= '9') return uint32_t(c - '0');
  if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return uint32_t(c - 'A' + 10);
  return 99;
}

// Windows' string-to-integer rule of the profile functions.
uint32_t ParseProfileInt(std::string_view s) {
  const ProfileNumberStart n = FindProfileNumberStart(s);
  uint32_t value = 0;
  for (size_t i = n.at; i < s.size(); ++i) {
    const uint32_t digit = ProfileDigit(s[i]);
    if (digit >= n.base) break;
    value = value * n.base + digit;
  }
  return n.negative ? 0u - value : value;
}

// A name or value as one line of text.
std::string OneLine(const char* s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::mutex g_WriteMutex;

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const char* file) {
  if (size == 0 || !buffer) return 0;
  const std::shared_ptr<const Parsed> parsed = LoadForReading(file);
  const Parsed& p = *parsed;
  if (!section) return CopyList(SectionNames(p), buffer, size);
  if (!key) {
    std::vector<std::string_view> keys;
    int s = FindSection(p, Trim(section));
    if (s >= 0)
      for (size_t i = size_t(s) + 1; i < p.lines.size() && p.lines[i].kind != LineKind::kSection; ++i)
        if (p.lines[i].kind == LineKind::kKey) keys.push_back(p.lines[i].name);
    return CopyList(keys, buffer, size);
  }
  std::string_view value;
  if (!LookUpValue(p, section, key, &value)) {
    value = defaultValue ? std::string_view(defaultValue) : std::string_view();
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  }
  return CopyValue(value, buffer, size);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* file) {
  if (!section || !key) return uint32_t(defaultValue);
  const std::shared_ptr<const Parsed> parsed = LoadForReading(file);
  const Parsed& p = *parsed;
  std::string_view value;
  if (!LookUpValue(p, section, key, &value) || value.empty()) return uint32_t(defaultValue);
  return ParseProfileInt(value);
}

ProfileNumber ReadProfileNumber(std::string_view s, int32_t* number) {
  s = Trim(s);
  if (s.empty()) return ProfileNumber::kMissing;
  const ProfileNumberStart n = FindProfileNumberStart(s);
  // Decimal numbers are signed 32-bit values; the other bases write the
  // 32-bit pattern.
  const uint64_t limit = n.base != 10 ? 0xFFFFFFFFull : n.negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t value = 0;
  size_t end = n.at;
  for (; end < s.size(); ++end) {
    const uint32_t digit = ProfileDigit(s[end]);
    if (digit >= n.base) break;
    value = value * n.base + digit;
    if (value > limit) return ProfileNumber::kPast32Bits;
  }
  // No digit, no number; but a base prefix without digits ("0x") is the
  // number 0.
  if (end == n.at && n.base == 10) return ProfileNumber::kNoNumber;
  // What follows the digits is not read, an exponent no more than a unit:
  // "1e10" is 1, as the profile reader gives it.
  *number = int32_t(ParseProfileInt(s));
  return ProfileNumber::kNumber;
}

ProfileNumber GetPrivateProfileNumber(const char* section, const char* key, const char* file, int32_t* value,
                                      std::string* text) {
  if (!section || !key) return ProfileNumber::kMissing;
  const std::shared_ptr<const Parsed> parsed = LoadForReading(file);
  std::string_view found;
  if (!LookUpValue(*parsed, section, key, &found)) return ProfileNumber::kMissing;
  const ProfileNumber kind = ReadProfileNumber(found, value);
  if ((kind == ProfileNumber::kNoNumber || kind == ProfileNumber::kPast32Bits) && text)
    *text = std::string(found);
  return kind;
}

uint32_t GetPrivateProfileSectionNames(char* buffer, uint32_t size, const char* file) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, file);
}

namespace {

// The edit of WritePrivateProfileString on a parsed text: false when it
// changes nothing (then *out is not set).
bool EditParsed(const Parsed& p, const char* section, const char* key, const char* value, std::string* out) {
  const std::string sectionName = OneLine(section);
  const std::string& t = p.text;
  const std::string& eol = p.eol;

  int s = FindSection(p, Trim(sectionName));
  if (s < 0) {
    if (!key || !value) return false;  // nothing to delete
    *out = t;
    if (!out->empty() && out->back() != '\n') *out += eol;
    *out += "[" + sectionName + "]" + eol + OneLine(key) + "=" + OneLine(value) + eol;
  } else if (!key) {
    // Delete the section: its header and every line up to the next section.
    size_t from = p.lines[size_t(s)].begin;
    size_t to = t.size();
    for (size_t i = size_t(s) + 1; i < p.lines.size(); ++i)
      if (p.lines[i].kind == LineKind::kSection) {
        to = p.lines[i].begin;
        break;
      }
    *out = t.substr(0, from) + t.substr(to);
  } else {
    const std::string keyName = OneLine(key);
    int k = FindKey(p, s, Trim(keyName));
    if (k >= 0) {
      const Line& line = p.lines[size_t(k)];
      if (!value) {
        *out = t.substr(0, line.begin) + t.substr(line.next);
      } else {
        std::string head =
            line.hasValue ? t.substr(line.begin, line.valueBegin - line.begin) : std::string(line.name) + "=";
        *out = t.substr(0, line.begin) + head + OneLine(value) + t.substr(line.end);
      }
    } else {
      if (!value) return false;
      // After the last non-blank line of the section (the header at least).
      size_t after = size_t(s);
      for (size_t i = size_t(s) + 1; i < p.lines.size() && p.lines[i].kind != LineKind::kSection; ++i) {
        const Line& line = p.lines[i];
        if (!Trim(std::string_view(t.data() + line.begin, line.end - line.begin)).empty()) after = i;
      }
      const Line& anchor = p.lines[after];
      std::string insert = keyName + "=" + OneLine(value) + eol;
      if (anchor.next == anchor.end) insert = eol + insert;  // the anchor line had no line ending
      *out = t.substr(0, anchor.next) + insert + t.substr(anchor.next);
    }
  }
  return *out != t;
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !file) return false;
  std::lock_guard<std::mutex> lock(g_WriteMutex);
  ForgetCached(file);
  Parsed p;
  if (!Load(file, &p)) {
    if (FileExists(file)) return false;  // there but unreadable: leave it alone
  }
  std::string out;
  if (!EditParsed(p, section, key, value, &out)) return true;
  return WriteFileAtomically(file, out);
}

uint64_t ProfileFileParses() {
  return g_Parses.load(std::memory_order_relaxed);
}

bool EditProfileText(std::string* text, const char* section, const char* key, const char* value) {
  if (!text || !section) return false;
  Parsed p;
  p.text = std::move(*text);
  Parse(&p);
  std::string out;
  *text = EditParsed(p, section, key, value, &out) ? std::move(out) : std::move(p.text);
  return true;
}

}  // namespace platform
