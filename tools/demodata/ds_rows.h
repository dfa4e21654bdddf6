#pragma once

#include <utility>
#include <vector>

#include "support/writers/dataset_writer.h"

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

}  // namespace demodata
