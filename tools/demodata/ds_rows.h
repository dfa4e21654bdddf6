#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "writers/dataset_writer.h"

namespace demodata {

// A data-set row of cells by column, and a table of rows.
inline testsupport::DsRow Row(int id, std::vector<testsupport::DsCell> cells) {
  testsupport::DsRow r;
  r.id = id;
  r.cells = std::move(cells);
  return r;
}

inline testsupport::DsTable Table(int id, const char* name, std::vector<testsupport::DsRow> rows) {
  testsupport::DsTable t;
  t.id = id;
  t.name = name;
  t.rows = std::move(rows);
  return t;
}

// Rows of one value per column from column 1 on, column 0 unused (0 or
// empty). (Out of line: the cells' strings, built in place at every row,
// made the tables slow to compile.)
testsupport::DsRow Ints(int id, std::initializer_list<int32_t> values);
testsupport::DsRow Floats(int id, std::initializer_list<float> values);
testsupport::DsRow Texts(int id, std::initializer_list<const char*> values);

}  // namespace demodata
