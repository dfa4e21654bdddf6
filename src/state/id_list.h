#pragma once

#include <cstdint>
#include <vector>

// A set of entity ids (cars, cases, locations) parsed from a data-set text of
// comma-separated numbers: "12,7,9". A text that starts with '#' lists the
// ids that are excluded instead: "#3" allows every id but 3. A list without
// ids allows everything. The race setup keeps one as its allowed cars, the
// career one per case.
struct IdList {
  std::vector<int32_t> ids;  // ascending; empty: every id is contained
  uint8_t inverted = 0;

  int32_t Count() const { return int32_t(ids.size()); }
  // Replaces the list by the numbers of `text` (null: none).
  void Parse(const char* text);
  void Free();
  bool Contains(int32_t id) const;

  // Counts the numbers of `text`, storing them into `out` when it is not
  // null (room for the count is the caller's): digits make a number, a
  // comma or the end of the text ends it, numbers that are 0 are left out,
  // every other character is ignored. So "1,0,3" gives 1 and 3, "#4,5" 4
  // and 5. A number too long for 32 bits stays at the largest value.
  static int ParseInto(const char* text, int32_t* out);
};
