/*
 * Builds data-set rows in which a value's list position plus one is its column, by seeding each
 * cell vector with a filler.
 */
#include "ds_rows.h"

namespace demodata {

using testsupport::DsCell;
using testsupport::DsRow;

DsRow Ints(int id, std::initializer_list<int32_t> values) {
  std::vector<DsCell> cells{DsCell::Int(0)};
  // Ints(14, {999, 0, 0}) yields four cells, 999 at index 1.
  for (int32_t v : values) cells.push_back(DsCell::Int(v));
  return Row(id, std::move(cells));
}

DsRow Floats(int id, std::initializer_list<float> values) {
  // The filler is an integer cell even in a float row.
  std::vector<DsCell> cells{DsCell::Int(0)};
  for (float v : values) cells.push_back(DsCell::Float(v));
  return Row(id, std::move(cells));
}

DsRow Texts(int id, std::initializer_list<const char*> values) {
  std::vector<DsCell> cells{DsCell::Text("")};
  for (const char* v : values) cells.push_back(DsCell::Text(v));
  return Row(id, std::move(cells));
}

}  // namespace demodata
