/*
 * Parses comma-separated ids into a sorted list and tests membership by binary search. Parse reads
 * the text twice, first to count and then to store, so the vector has its size before it is
 * filled.
 */
#include "state/id_list.h"

#include <algorithm>

int IdList::ParseInto(const char* text, int32_t* out) {
  if (!text) return 0;
  int count = 0;
  int64_t number = 0;
  for (const char* p = text;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      // Computed in 64 bits and capped after each digit, so a number of any length cannot
      // overflow.
      number = std::min<int64_t>(number * 10 + (c - '0'), INT32_MAX);
    } else if (c == ',' || c == '\0') {
      if (number != 0) {
        if (out) out[count] = int32_t(number);
        ++count;
      }
      number = 0;
      if (c == '\0') break;
    }
  }
  return count;
}

void IdList::Parse(const char* text) {
  Free();
  const int count = ParseInto(text, nullptr);
  if (count <= 0) return;
  ids.resize(size_t(count));
  ParseInto(text, ids.data());
  inverted = text[0] == '#';
  std::sort(ids.begin(), ids.end());
}

void IdList::Free() {
  ids.clear();
  ids.shrink_to_fit();
  inverted = 0;
}

bool IdList::Contains(int32_t id) const {
  if (ids.empty()) return true;
  const bool found = std::binary_search(ids.begin(), ids.end(), id);
  return inverted ? !found : found;
}
