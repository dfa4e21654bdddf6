#pragma once

// Writer of ".ds" data-set files (the front end's texts and parameter tables),
// for test fixtures, benchmarks and the demo tree. Every field of the format
// can be set, the reserved words included; the count and length overrides
// make damaged files on purpose.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/byte_writer.h"

namespace testsupport {

struct DsCell {
  uint8_t type = 1;                         // 1 integer, 2 float, bit 16 text
  uint32_t bits = 0;                        // the value word of a non-text cell
  std::string text;                         // a text cell's characters
  std::optional<uint32_t> length_override;  // written instead of text.size()

  static DsCell Int(int32_t v);
  static DsCell Float(float v);
  static DsCell Text(std::string s);
  // Any type byte with a raw value word.
  static DsCell Raw(uint8_t type, uint32_t bits);
};

struct DsRow {
  int32_t id = 0;
  uint8_t flag = 1;
  std::array<std::string, 5> texts;
  std::vector<DsCell> cells;
  std::array<uint32_t, 9> reserved{};
  std::optional<uint32_t> cell_count_override;
};

struct DsTable {
  int32_t id = 0;
  uint8_t flag = 1;
  std::string name;
  // Writes the "Cond" block (even an empty one); without it the first row
  // record follows the name.
  bool cond_block = true;
  std::vector<std::string> conditions;
  std::vector<DsRow> rows;
  std::array<uint32_t, 5> reserved{};
  std::optional<uint32_t> row_count_override;
  std::optional<uint32_t> condition_count_override;
  std::optional<uint32_t> name_length_override;
};

struct DsFile {
  int32_t default_table = -1;
  int32_t default_row = -1;
  int32_t default_column = -1;
  uint8_t header_flag = 0;
  std::vector<DsTable> tables;
  std::array<uint32_t, 4> reserved{};
  std::optional<uint32_t> table_count_override;
};

// Offsets of a written file, for cutting and patching it.
struct DsLayout {
  std::vector<size_t> table_ends;  // the byte after each table record
};

void WriteDsString(ByteWriter& w, const std::string& s, std::optional<uint32_t> length_override = {});
void WriteDsCell(ByteWriter& w, const DsCell& c);
void WriteDsRow(ByteWriter& w, const DsRow& r);
void WriteDsTable(ByteWriter& w, const DsTable& t);
ByteWriter WriteDataSet(const DsFile& f, DsLayout* layout = nullptr);

// A row of text cells, cell i holding texts[i].
DsRow DsTextRow(int32_t id, const std::vector<std::string>& texts);
// A row of int cells, cell i holding values[i].
DsRow DsIntRow(int32_t id, const std::vector<int32_t>& values);
// A table named "T<id>" with these rows.
DsTable DsTableOf(int32_t id, std::vector<DsRow> rows);

}  // namespace testsupport
