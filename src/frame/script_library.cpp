// The library functions of the script states whose work in C has no bound
// of its own, in forms that charge it to the script budget (see
// BoundScriptLibraries). Pattern matching is this file's own, after the
// rules the Lua 5.1 reference manual gives for patterns (section 5.4.1) and
// for string.find, string.match, string.gmatch and string.gsub: each step of
// the match is counted, so a pattern that backtracks without end is stopped
// by the budget like any other script.

#include <lauxlib.h>
#include <lua.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "frame/script_budget.h"

namespace {

constexpr int kMaxCaptures = 32;
constexpr ptrdiff_t kOpenCapture = -1;      // a capture whose ')' is not reached yet
constexpr ptrdiff_t kPositionCapture = -2;  // "()": the position
constexpr int64_t kStepsPerCharge = 4096;
// Walking a character set [...] costs a step per this many of its bytes: a
// set can be as long as the pattern.
constexpr int64_t kBytesPerStep = 8;

// One pattern match over a subject.
class PatternMatch {
 public:
  PatternMatch(lua_State* L, const char* subject, size_t subjectSize, const char* pattern)
      : L_(L),
        subject_(subject),
        subjectEnd_(subject + subjectSize),
        patternEnd_(pattern + std::strlen(pattern)) {}
  ~PatternMatch() = default;

  // The end of a match of the pattern from `p` on at `s`, or null.
  const char* MatchAt(const char* s, const char* p) {
    captures_ = 0;
    depth_ = 0;
    return Match(s, p);
  }
  // Charges the steps counted since the last charge.
  void Settle() {
    const int64_t steps = steps_;
    steps_ = 0;
    ChargeScriptWork(L_, steps);
  }
  // Counts one step of the work.
  void Step() { Count(1); }
  // Counts `steps` steps of the work.
  void Count(int64_t steps) {
    steps_ += steps;
    if (steps_ >= kStepsPerCharge) Settle();
  }

  const char* SubjectStart() const { return subject_; }
  const char* SubjectEnd() const { return subjectEnd_; }

  // Pushes capture `i` (0-based); the whole match s..e stands for capture 0
  // of a pattern without captures.
  void PushCapture(int i, const char* s, const char* e) {
    if (i >= captures_) {
      if (i != 0) luaL_error(L_, "invalid capture index");
      lua_pushlstring(L_, s, size_t(e - s));
      return;
    }
    const Capture& c = capture_[i];
    if (c.length == kOpenCapture) luaL_error(L_, "unfinished capture");
    if (c.length == kPositionCapture)
      lua_pushinteger(L_, lua_Integer(c.start - subject_ + 1));
    else
      lua_pushlstring(L_, c.start, size_t(c.length));
  }
  // Pushes every capture (or the whole match when there are none and `s` is
  // given); how many were pushed.
  int PushCaptures(const char* s, const char* e) {
    const int n = (captures_ == 0 && s) ? 1 : captures_;
    luaL_checkstack(L_, n, "too many captures");
    for (int i = 0; i < n; ++i) PushCapture(i, s, e);
    return n;
  }

 private:
  struct Capture {
    const char* start;
    ptrdiff_t length;
  };

  // Keeps the recursion of one Match call counted.
  struct Deeper {
    explicit Deeper(PatternMatch* m) : m(m) {
      if (++m->depth_ > kMaxPatternDepth) luaL_error(m->L_, "pattern too complex");
    }
    ~Deeper() { --m->depth_; }
    PatternMatch* m;
  };

  static bool InClass(int c, int letter) {
    bool in;
    switch (std::tolower(letter)) {
      case 'a':
        in = std::isalpha(c);
        break;
      case 'c':
        in = std::iscntrl(c);
        break;
      case 'd':
        in = std::isdigit(c);
        break;
      case 'l':
        in = std::islower(c);
        break;
      case 'p':
        in = std::ispunct(c);
        break;
      case 's':
        in = std::isspace(c);
        break;
      case 'u':
        in = std::isupper(c);
        break;
      case 'w':
        in = std::isalnum(c);
        break;
      case 'x':
        in = std::isxdigit(c);
        break;
      case 'z':
        in = c == 0;
        break;
      default:
        return letter == c;  // %x of any other character is the character
    }
    return std::isupper(letter) ? !in : in;
  }

  // The end of the single-character class that starts at p.
  const char* ClassEnd(const char* p) {
    if (*p == '%') {
      if (p + 1 >= patternEnd_) luaL_error(L_, "malformed pattern (ends with '%%')");
      return p + 2;
    }
    if (*p != '[') return p + 1;
    const char* q = p + 1;
    if (q < patternEnd_ && *q == '^') ++q;
    // The first character of a set is taken as it is, ']' too.
    do {
      if (q >= patternEnd_) luaL_error(L_, "malformed pattern (missing ']')");
      if (*q == '%') ++q;
      ++q;
      if (q > patternEnd_) luaL_error(L_, "malformed pattern (missing ']')");
    } while (q >= patternEnd_ || *q != ']');
    Count((q - p) / kBytesPerStep);
    return q + 1;
  }

  // The set [ ... ] from `open` (the '[') to `close` (its ']'); the bytes
  // walked are counted.
  bool InSet(int c, const char* open, const char* close) {
    const char* q = open + 1;
    bool negated = false;
    if (*q == '^') {
      negated = true;
      ++q;
    }
    bool in = false;
    for (; q < close && !in; ++q) {
      const int first = static_cast<unsigned char>(*q);
      if (first == '%' && q + 1 < close) {
        ++q;
        in = InClass(c, static_cast<unsigned char>(*q));
      } else if (q + 2 < close && q[1] == '-') {
        in = first <= c && c <= static_cast<unsigned char>(q[2]);
        q += 2;
      } else {
        in = first == c;
      }
    }
    Count((q - open) / kBytesPerStep);
    return in != negated;
  }

  // Whether the character at s (inside the subject) is of the class p..ep.
  bool Single(const char* s, const char* p, const char* ep) {
    if (s >= subjectEnd_) return false;
    const int c = static_cast<unsigned char>(*s);
    switch (*p) {
      case '.':
        return true;
      case '%':
        return InClass(c, static_cast<unsigned char>(p[1]));
      case '[':
        return InSet(c, p, ep - 1);
      default:
        return static_cast<unsigned char>(*p) == c;
    }
  }

  const char* Match(const char* s, const char* p) {
    Deeper deeper(this);
    for (;;) {
      Step();
      if (p >= patternEnd_) return s;
      switch (*p) {
        case '(':
          if (p + 1 < patternEnd_ && p[1] == ')') return OpenCapture(s, p + 2, kPositionCapture);
          return OpenCapture(s, p + 1, kOpenCapture);
        case ')':
          return CloseCapture(s, p + 1);
        case '$':
          if (p + 1 == patternEnd_) return s == subjectEnd_ ? s : nullptr;
          break;
        case '%':
          if (p + 1 < patternEnd_ && p[1] == 'b') {
            s = Balanced(s, p + 2);
            if (!s) return nullptr;
            p += 4;
            continue;
          }
          if (p + 1 < patternEnd_ && p[1] == 'f') {
            p += 2;
            if (p >= patternEnd_ || *p != '[') luaL_error(L_, "missing '[' after '%%f' in pattern");
            const char* ep = ClassEnd(p);
            const int before = s == subject_ ? 0 : static_cast<unsigned char>(s[-1]);
            const int at = s < subjectEnd_ ? static_cast<unsigned char>(*s) : 0;
            if (InSet(before, p, ep - 1) || !InSet(at, p, ep - 1)) return nullptr;
            p = ep;
            continue;
          }
          if (p + 1 < patternEnd_ && std::isdigit(static_cast<unsigned char>(p[1]))) {
            s = SameAsCapture(s, p[1]);
            if (!s) return nullptr;
            p += 2;
            continue;
          }
          break;
        default:
          break;
      }
      const char* ep = ClassEnd(p);
      const char suffix = ep < patternEnd_ ? *ep : '\0';
      if (suffix == '?') {
        if (Single(s, p, ep)) {
          if (const char* r = Match(s + 1, ep + 1)) return r;
        }
        p = ep + 1;
        continue;
      }
      if (suffix == '*') return Longest(s, p, ep);
      if (suffix == '+') return Single(s, p, ep) ? Longest(s + 1, p, ep) : nullptr;
      if (suffix == '-') return Shortest(s, p, ep);
      if (!Single(s, p, ep)) return nullptr;
      ++s;
      p = ep;
    }
  }

  // class* : as many as there are, then fewer until the rest matches.
  const char* Longest(const char* s, const char* p, const char* ep) {
    ptrdiff_t n = 0;
    while (Single(s + n, p, ep)) {
      ++n;
      Step();
    }
    for (; n >= 0; --n) {
      if (const char* r = Match(s + n, ep + 1)) return r;
    }
    return nullptr;
  }

  // class- : as few as the rest allows.
  const char* Shortest(const char* s, const char* p, const char* ep) {
    for (;;) {
      if (const char* r = Match(s, ep + 1)) return r;
      if (!Single(s, p, ep)) return nullptr;
      ++s;
    }
  }

  const char* OpenCapture(const char* s, const char* p, ptrdiff_t kind) {
    if (captures_ >= kMaxCaptures) luaL_error(L_, "too many captures");
    capture_[captures_] = Capture{s, kind};
    ++captures_;
    const char* r = Match(s, p);
    if (!r) --captures_;
    return r;
  }

  const char* CloseCapture(const char* s, const char* p) {
    int open = captures_ - 1;
    while (open >= 0 && capture_[open].length != kOpenCapture) --open;
    if (open < 0) luaL_error(L_, "invalid pattern capture");
    capture_[open].length = s - capture_[open].start;
    const char* r = Match(s, p);
    if (!r) capture_[open].length = kOpenCapture;
    return r;
  }

  // %bxy: from an x to the y that balances it.
  const char* Balanced(const char* s, const char* p) {
    if (p + 1 >= patternEnd_) luaL_error(L_, "unbalanced pattern");
    if (s >= subjectEnd_ || *s != p[0]) return nullptr;
    const char open = p[0], close = p[1];
    int level = 1;
    while (++s < subjectEnd_) {
      Step();
      if (*s == close) {
        if (--level == 0) return s + 1;
      } else if (*s == open) {
        ++level;
      }
    }
    return nullptr;
  }

  // %1 .. %9: the text of that capture again.
  const char* SameAsCapture(const char* s, char digit) {
    const int i = digit - '1';
    if (i < 0 || i >= captures_ || capture_[i].length == kOpenCapture)
      luaL_error(L_, "invalid capture index");
    if (capture_[i].length == kPositionCapture) return nullptr;  // a position is no text to match again
    const size_t length = size_t(capture_[i].length);
    steps_ += int64_t(length / 16);
    if (size_t(subjectEnd_ - s) >= length && std::memcmp(capture_[i].start, s, length) == 0)
      return s + length;
    return nullptr;
  }

  lua_State* L_;
  const char* subject_;
  const char* subjectEnd_;
  const char* patternEnd_;
  int captures_ = 0;
  int depth_ = 0;
  int64_t steps_ = 0;
  Capture capture_[kMaxCaptures];
};

// A string position as the library takes it: negative counts from the end.
ptrdiff_t Position(lua_Integer position, size_t length) {
  if (position < 0) position += lua_Integer(length) + 1;
  return position >= 0 ? ptrdiff_t(position) : 0;
}

bool HasSpecials(const char* pattern) {
  return std::strpbrk(pattern, "^$*+?.([%-") != nullptr;
}

// A plain search; the offset of the first `needle` in `hay`, or -1.
ptrdiff_t FindPlain(lua_State* L, const char* hay, size_t hayLength, const char* needle,
                    size_t needleLength) {
  if (needleLength == 0) return 0;
  if (needleLength > hayLength) return -1;
  const size_t last = hayLength - needleLength;
  int64_t work = 0;
  for (size_t at = 0; at <= last;) {
    const void* hit = std::memchr(hay + at, needle[0], last - at + 1);
    if (!hit) break;
    const size_t found = size_t(static_cast<const char*>(hit) - hay);
    work += int64_t((found - at) / 64 + 1 + needleLength / 16);
    if (work >= kStepsPerCharge) {
      ChargeScriptWork(L, work);
      work = 0;
    }
    if (std::memcmp(hay + found, needle, needleLength) == 0) {
      ChargeScriptWork(L, work);
      return ptrdiff_t(found);
    }
    at = found + 1;
  }
  ChargeScriptWork(L, work + int64_t(hayLength / 64));
  return -1;
}

// string.find and string.match.
int FindOrMatch(lua_State* L, bool find) {
  size_t length = 0, patternLength = 0;
  const char* s = luaL_checklstring(L, 1, &length);
  const char* p = luaL_checklstring(L, 2, &patternLength);
  ptrdiff_t init = Position(luaL_optinteger(L, 3, 1), length) - 1;
  if (init < 0)
    init = 0;
  else if (size_t(init) > length)
    init = ptrdiff_t(length);
  if (find && (lua_toboolean(L, 4) || !HasSpecials(p))) {
    const ptrdiff_t at = FindPlain(L, s + init, length - size_t(init), p, patternLength);
    if (at < 0) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushinteger(L, lua_Integer(init + at + 1));
    lua_pushinteger(L, lua_Integer(init + at + ptrdiff_t(patternLength)));
    return 2;
  }
  const bool anchored = *p == '^';
  if (anchored) ++p;
  PatternMatch m(L, s, length, p);
  const char* start = s + init;
  do {
    if (const char* e = m.MatchAt(start, p)) {
      m.Settle();
      if (find) {
        lua_pushinteger(L, lua_Integer(start - s + 1));
        lua_pushinteger(L, lua_Integer(e - s));
        return m.PushCaptures(nullptr, nullptr) + 2;
      }
      return m.PushCaptures(start, e);
    }
    m.Step();
  } while (start++ < m.SubjectEnd() && !anchored);
  m.Settle();
  lua_pushnil(L);
  return 1;
}

int Find(lua_State* L) {
  return FindOrMatch(L, true);
}

int MatchFirst(lua_State* L) {
  return FindOrMatch(L, false);
}

// The iterator of string.gmatch: upvalues subject, pattern, next position.
int NextMatch(lua_State* L) {
  size_t length = 0;
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  PatternMatch m(L, s, length, p);
  for (const char* start = s + lua_tointeger(L, lua_upvalueindex(3)); start <= m.SubjectEnd(); ++start) {
    if (const char* e = m.MatchAt(start, p)) {
      m.Settle();
      lua_Integer next = lua_Integer(e - s);
      if (e == start) ++next;  // an empty match moves on by one
      lua_pushinteger(L, next);
      lua_replace(L, lua_upvalueindex(3));
      return m.PushCaptures(start, e);
    }
    m.Step();
  }
  m.Settle();
  return 0;
}

int GMatch(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, NextMatch, 3);
  return 1;
}

// Adds the replacement of the match s..e to the buffer (string.gsub).
void AddReplacement(PatternMatch& m, lua_State* L, luaL_Buffer* b, const char* s, const char* e, int kind) {
  if (kind == LUA_TNUMBER || kind == LUA_TSTRING) {
    size_t length = 0;
    const char* r = lua_tolstring(L, 3, &length);
    for (size_t i = 0; i < length; ++i) {
      if (r[i] != '%') {
        luaL_addchar(b, r[i]);
        continue;
      }
      ++i;
      const char c = i < length ? r[i] : '\0';
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        luaL_addchar(b, c);
      } else if (c == '0') {
        luaL_addlstring(b, s, size_t(e - s));
      } else {
        m.Step();
        m.PushCapture(c - '1', s, e);
        luaL_addvalue(b);
      }
    }
    return;
  }
  if (kind == LUA_TFUNCTION) {
    lua_pushvalue(L, 3);
    const int n = m.PushCaptures(s, e);
    lua_call(L, n, 1);
  } else {
    m.PushCapture(0, s, e);
    lua_gettable(L, 3);
  }
  if (!lua_toboolean(L, -1)) {  // nil or false keeps the match
    lua_pop(L, 1);
    lua_pushlstring(L, s, size_t(e - s));
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

int GSub(lua_State* L) {
  size_t length = 0;
  const char* s = luaL_checklstring(L, 1, &length);
  const char* p = luaL_checkstring(L, 2);
  const int kind = lua_type(L, 3);
  const lua_Integer most = luaL_optinteger(L, 4, lua_Integer(length) + 1);
  luaL_argcheck(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
                3, "string/function/table expected");
  const bool anchored = *p == '^';
  if (anchored) ++p;
  PatternMatch m(L, s, length, p);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  const char* at = s;
  lua_Integer n = 0;
  while (n < most) {
    const char* e = m.MatchAt(at, p);
    m.Step();
    if (e) {
      ++n;
      m.Settle();  // a replacement function may run scripts: the steps so far are charged first
      AddReplacement(m, L, &b, at, e, kind);
    }
    if (e && e > at)
      at = e;
    else if (at < m.SubjectEnd())
      luaL_addchar(&b, *at++);
    else
      break;
    if (anchored) break;
  }
  m.Settle();
  luaL_addlstring(&b, at, size_t(m.SubjectEnd() - at));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);
  return 2;
}

// ---- The rest: the library's own functions after a charge ------------------------

// Calls the library's function (upvalue 1) with the arguments as they are.
int CallOriginal(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

int64_t LengthOf(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TTABLE ? int64_t(lua_objlen(L, index)) : 0;
}

// string.rep: the result's length (and one unit per copy) before the work.
int Rep(lua_State* L) {
  size_t length = 0;
  luaL_checklstring(L, 1, &length);
  const double copies = luaL_checknumber(L, 2);
  if (copies > 0) {
    const double work = copies + copies * double(length) / double(kScriptBytesPerUnit);
    ChargeScriptWork(L, work >= 9.0e18 ? INT64_MAX : int64_t(work));
  }
  return CallOriginal(L);
}

// table.insert and table.remove, done here as the library does them, with
// one unit per entry moved charged before the moves: a position far below
// the end is as many moves; appending and popping at the end move nothing.
// Positions are read as the library reads them (ints).
int Insert(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int64_t end = int64_t(int(lua_objlen(L, 1))) + 1;  // the first empty entry
  int64_t position = end;
  switch (lua_gettop(L)) {
    case 2:
      break;
    case 3:
      position = luaL_checkint(L, 2);
      if (position > end) end = position;
      break;
    default:
      return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  ChargeScriptWork(L, end - position + 1);
  for (int64_t i = end; i > position; --i) {
    lua_rawgeti(L, 1, int(i - 1));
    lua_rawseti(L, 1, int(i));
  }
  lua_rawseti(L, 1, int(position));
  return 0;
}

int Remove(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int end = int(lua_objlen(L, 1));
  const int position = luaL_optint(L, 2, end);
  if (position < 1 || position > end) return 0;
  ChargeScriptWork(L, int64_t(end) - position + 1);
  lua_rawgeti(L, 1, position);
  for (int i = position; i < end; ++i) {
    lua_rawgeti(L, 1, i + 1);
    lua_rawseti(L, 1, i);
  }
  lua_pushnil(L);
  lua_rawseti(L, 1, end);
  return 1;
}

// table.sort: n log n comparisons (a comparison function is counted as it
// runs).
int Sort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  const int64_t n = LengthOf(L, 1);
  ChargeScriptWork(L, n > 1 ? int64_t(double(n) * std::log2(double(n))) : 1);
  return CallOriginal(L);
}

// table.concat, done here as the library does it: one unit per entry
// joined, charged as it is joined (the result's bytes are charged as they
// are allocated), so a range far past the entries costs what is really
// joined before the first entry that is no string. The range's ends are
// read as the library reads them (ints).
int Concat(lua_State* L) {
  size_t separatorLength = 0;
  const char* separator = luaL_optlstring(L, 2, "", &separatorLength);
  luaL_checktype(L, 1, LUA_TTABLE);
  const int64_t first = luaL_optint(L, 3, 1);
  const int64_t last = lua_isnoneornil(L, 4) ? int64_t(int(lua_objlen(L, 1))) : luaL_checkint(L, 4);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int64_t work = 0;
  for (int64_t i = first; i <= last; ++i) {
    if (++work == kStepsPerCharge) {
      ChargeScriptWork(L, work);
      work = 0;
    }
    lua_rawgeti(L, 1, int(i));
    if (!lua_isstring(L, -1))
      return luaL_error(L, "invalid value (%s) at index %d in table for 'concat'", luaL_typename(L, -1),
                        int(i));
    luaL_addvalue(&b);
    if (i < last) luaL_addlstring(&b, separator, separatorLength);
  }
  ChargeScriptWork(L, work);
  luaL_pushresult(&b);
  return 1;
}

// table.maxn walks the whole table: it is walked here, one unit per entry.
int MaxN(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_Number most = 0;
  int64_t work = 0;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > most) most = lua_tonumber(L, -1);
    if (++work == kStepsPerCharge) {
      ChargeScriptWork(L, work);
      work = 0;
    }
  }
  ChargeScriptWork(L, work);
  lua_pushnumber(L, most);
  return 1;
}

// unpack(t, i, j): t[i] .. t[j] as results. The library's own form works
// out the count in an int that overflows for a range from near one end of
// the ints to the other, and then pushes past the stack; here the count is
// worked out without overflow, and a range the stack cannot take is the
// error it gives for any range too large.
int Unpack(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int first = luaL_optint(L, 2, 1);
  const int last = lua_isnoneornil(L, 3) ? int(lua_objlen(L, 1)) : luaL_checkint(L, 3);
  if (first > last) return 0;
  const int64_t count = int64_t(last) - first + 1;
  if (count >= INT_MAX || !lua_checkstack(L, int(count))) return luaL_error(L, "too many results to unpack");
  ChargeScriptWork(L, count);
  for (int64_t i = first; i <= last; ++i) lua_rawgeti(L, 1, int(i));
  return int(count);
}

// The message handler a script gives xpcall (upvalue 1), called with the
// error. Lua calls the handler where the error was raised, and when the
// budget raised it, from inside the count hook, where nothing is counted: a
// handler would run there without bound. So once the budget is spent no
// handler runs and the error goes on as it is; before that the handler
// runs counted like any script.
int BudgetedHandler(lua_State* L) {
  if (ScriptBudgetSpent(L)) return 1;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// xpcall(f, handler) as the base library's, with the handler run through
// BudgetedHandler. A handler that is no function is left as it is (Lua
// reports "error in error handling" when it is needed).
int XPCall(lua_State* L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  if (lua_isfunction(L, 2)) lua_pushcclosure(L, BudgetedHandler, 1);
  lua_insert(L, 1);
  const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  lua_replace(L, 1);
  return lua_gettop(L);
}

// collectgarbage: a full collection walks everything the state holds.
int CollectGarbage(lua_State* L) {
  static const char* const options[] = {"stop", "restart",  "collect",    "count",
                                        "step", "setpause", "setstepmul", nullptr};
  const int option = luaL_checkoption(L, 1, "collect", options);
  if (option != 3) ChargeScriptWork(L, int64_t(ScriptMemoryUsed(L) / 2) + 1);
  return CallOriginal(L);
}

// Replaces field `name` of the table on the top with `fn`; with
// `wrapsOriginal` the old function becomes its upvalue. A missing field is
// left alone.
void Replace(lua_State* L, const char* name, lua_CFunction fn, bool wrapsOriginal) {
  lua_getfield(L, -1, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  if (wrapsOriginal)
    lua_pushcclosure(L, fn, 1);
  else {
    lua_pop(L, 1);
    lua_pushcfunction(L, fn);
  }
  lua_setfield(L, -2, name);
}

}  // namespace

void BoundScriptLibraries(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "string");
  if (lua_istable(L, -1)) {
    Replace(L, "find", Find, false);
    Replace(L, "match", MatchFirst, false);
    Replace(L, "gmatch", GMatch, false);
    Replace(L, "gfind", GMatch, false);
    Replace(L, "gsub", GSub, false);
    Replace(L, "rep", Rep, true);
  }
  lua_pop(L, 1);
  lua_getfield(L, LUA_GLOBALSINDEX, "table");
  if (lua_istable(L, -1)) {
    Replace(L, "insert", Insert, false);
    Replace(L, "remove", Remove, false);
    Replace(L, "sort", Sort, true);
    Replace(L, "concat", Concat, false);
    Replace(L, "maxn", MaxN, false);
  }
  lua_pop(L, 1);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  Replace(L, "collectgarbage", CollectGarbage, true);
  Replace(L, "unpack", Unpack, false);
  Replace(L, "xpcall", XPCall, false);
  lua_pop(L, 1);
}
