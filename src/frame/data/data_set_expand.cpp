// Expansion of the references inside data-set texts.
//
//   [n]       column n of the default reference's table and row (text n of the
//             chosen language)
//   [r:c]     row r, column c of the default table; an empty part keeps the
//             default row or column
//   [t:r:c]   table t, row r, column c
//   [[...]]   the inside is expanded first and its result read as a reference
//
// Every resolved reference and every inner expansion raises the depth for the
// rest of the text and for the nested text; beyond the depth limit the text
// becomes "<<Stack voll>>". Bad references leave a marker in the text.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame/data/data_set.h"

namespace KTB {

namespace {

// Bytes of text that one expansion may scan in all. The depth limit alone
// does not bound the work: a text that names itself twice doubles it with
// every level. No real text comes near this.
constexpr size_t kExpandBudget = size_t(256) << 10;

bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// atoi of a text that need not be zero-terminated (the same result as the C
// library's, out-of-range values included).
int32_t AtoiView(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint64_t v = 0;
  bool saturated = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    v = v * 10 + uint64_t(s[i] - '0');
    if (v > uint64_t(INT64_MAX)) saturated = true;
    if (saturated) v = uint64_t(INT64_MAX);
  }
  int64_t r = negative ? (saturated ? INT64_MIN : -int64_t(v)) : int64_t(v);
  return int32_t(uint32_t(uint64_t(r)));
}

// group ':' group ':' group and nothing after; a group is one or more
// characters accepted by `in_group`.
template <typename Pred>
bool IsTriple(std::string_view s, Pred in_group) {
  size_t i = 0;
  for (int g = 0; g < 3; ++g) {
    size_t start = i;
    while (i < s.size() && in_group(s[i])) ++i;
    if (i == start) return false;
    if (g < 2) {
      if (i >= s.size() || s[i] != ':') return false;
      ++i;
    }
  }
  return i == s.size();
}

bool IsRefTriple(std::string_view s) {
  return IsTriple(s, [](char c) { return IsDigit(c) || c == '-'; });
}

CF_NDRef ParseRefTriple(std::string_view s) {
  if (!IsTriple(s, IsDigit)) return CF_NDRef{};
  size_t a = s.find(':');
  size_t b = s.find(':', a + 1);
  return CF_NDRef{AtoiView(s.substr(0, a)), AtoiView(s.substr(a + 1, b - a - 1)), AtoiView(s.substr(b + 1))};
}

void AppendMarker(std::string& out, const char* head, std::string_view inside, const char* tail) {
  out += head;
  out += inside;
  out += tail;
}

}  // namespace

bool IsCellRefTriple(const char* text) {
  return text && IsRefTriple(text);
}

CF_NDRef ParseCellRefTriple(const char* text) {
  return text ? ParseRefTriple(text) : CF_NDRef{};
}

struct CF_NDDataSet::ExpandState {
  size_t budget;
};

std::string CF_NDDataSet::GetText(const CF_NDRef& ref) const {
  const char* text = GetCell(ref).GetText();
  if (!*text) return std::string();
  return ExpandReferences(text, 1);
}

std::string CF_NDDataSet::ExpandReferences(std::string_view text, int depth) const {
  ExpandState state{kExpandBudget + text.size()};
  std::string out;
  ExpandInto(out, text, depth, state);
  return out;
}

void CF_NDDataSet::ExpandInto(std::string& out, std::string_view text, int depth, ExpandState& state) const {
  if (depth > depth_limit_ || text.size() >= state.budget) {
    out += "<<Stack voll>>";
    if (depth <= depth_limit_) state.budget = 0;
    return;
  }
  state.budget -= text.size() + 1;

  const CF_NDCell& null_cell = GetNullCell();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (text[i] != '[') {
      size_t j = std::min(text.find('[', i), n);
      out.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    // A bracket piece runs to its matching ']' (nested brackets counted); an
    // unmatched '[' takes the rest of the text.
    size_t j = i;
    int level = 0;
    for (; j < n; ++j) {
      if (text[j] == '[') {
        ++level;
      } else if (text[j] == ']' && --level == 0) {
        break;
      }
    }
    std::string inside(text.substr(i + 1, std::min(j, n) - i - 1));
    i = j < n ? j + 1 : n;

    if (inside.find('[') != std::string::npos) {
      std::string expanded;
      ExpandInto(expanded, inside, ++depth, state);
      inside = std::move(expanded);
    }

    size_t colons = size_t(std::count(inside.begin(), inside.end(), ':'));
    if (colons >= 3) {
      AppendMarker(out, "<<Referenzfehler:[", inside, "](zu viele ':')>>");
    } else if (IsRefTriple(inside)) {
      CF_NDRef ref = ParseRefTriple(inside);
      if (HasTable(ref.table)) {
        ExpandInto(out, GetCell(ref).GetText(), ++depth, state);
      } else {
        AppendMarker(out, "<<Referenzfehler:[", inside, "](Tabellen-ID nicht gefunden)>>");
      }
    } else if (colons == 0) {
      int32_t column = AtoiView(inside);
      if (column > 0) {
        const CF_NDCell& cell = GetCellAt(default_ref_.table, default_ref_.row, column);
        if (&cell != &null_cell) {
          ExpandInto(out, cell.GetText(), ++depth, state);
        } else {
          AppendMarker(out, "<<Referenzfehler:[", inside, "](Zelle nicht gefunden)>>");
        }
      } else {
        AppendMarker(out, "<<Unklare Referenz:[", inside, "]>>");
      }
    } else {
      size_t colon = inside.find(':');
      std::string_view first = std::string_view(inside).substr(0, colon);
      std::string_view second = std::string_view(inside).substr(colon + 1);
      int32_t row = first.empty() ? default_ref_.row : AtoiView(first);
      int32_t column = second.empty() ? default_ref_.column : AtoiView(second);
      const CF_NDCell& cell = GetCellAt(default_ref_.table, row, column);
      if (&cell != &null_cell) {
        ExpandInto(out, cell.GetText(), ++depth, state);
      } else {
        AppendMarker(out, "<<Referenzfehler:[", inside, "](Tabellenname nicht gefunden)>>");
      }
    }
  }
}

}  // namespace KTB
