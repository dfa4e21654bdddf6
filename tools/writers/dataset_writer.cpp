/*
 * Serialises a tree of tables, rows and cells into one byte buffer. WriteDataSet writes the file
 * header and then walks down through WriteDsTable, WriteDsRow and WriteDsCell, which all append to
 * the same ByteWriter, so the order of the calls is the file layout. The Ds...Row and DsTableOf
 * helpers fill such trees from plain values.
 */
#include "writers/dataset_writer.h"

#include <cstring>

namespace testsupport {

DsCell DsCell::Int(int32_t v) {
  return Raw(1, uint32_t(v));
}

DsCell DsCell::Float(float v) {
  // Keeps the bit pattern instead of converting the number: 1.0f becomes 0x3F800000.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return Raw(2, bits);
}

DsCell DsCell::Text(std::string s) {
  DsCell c;
  c.type = 16;
  c.text = std::move(s);
  return c;
}

DsCell DsCell::Raw(uint8_t type, uint32_t bits) {
  DsCell c;
  c.type = type;
  c.bits = bits;
  return c;
}

void WriteDsString(ByteWriter& w, const std::string& s, std::optional<uint32_t> length_override) {
  w.U32(length_override.value_or(uint32_t(s.size())));
  // The length leaves out the closing zero byte: "abc" is a 3 and four bytes. An empty string is
  // the length word alone, with no zero byte.
  if (!s.empty()) w.Chars(s).U8(0);
}

void WriteDsCell(ByteWriter& w, const DsCell& c) {
  w.U8(c.type);
  // Tests the bit, not the whole value, so type 17 is written as text too and its `bits` are
  // ignored.
  if (c.type & 16)
    WriteDsString(w, c.text, c.length_override);
  else
    w.U32(c.bits);
}

void WriteDsRow(ByteWriter& w, const DsRow& r) {
  // The reserved words are numbered in file order, between the named fields.
  const auto& z = r.reserved;
  w.U32(z[0]).U32(z[1]).U32(r.cell_count_override.value_or(uint32_t(r.cells.size())));
  w.U32(z[2]).I32(r.id).U32(z[3]);
  WriteDsString(w, r.texts[0]);
  w.U32(z[4]).U8(r.flag).U32(z[5]);
  WriteDsString(w, r.texts[1]);
  w.U32(z[6]);
  WriteDsString(w, r.texts[2]);
  w.U32(z[7]);
  WriteDsString(w, r.texts[3]);
  w.U32(z[8]);
  WriteDsString(w, r.texts[4]);
  for (const auto& c : r.cells) WriteDsCell(w, c);
}

void WriteDsTable(ByteWriter& w, const DsTable& t) {
  const auto& z = t.reserved;
  w.U32(z[0]).U32(z[1]).U32(t.row_count_override.value_or(uint32_t(t.rows.size())));
  w.U32(z[2]).I32(t.id).U32(z[3]).U8(t.flag).U32(z[4]);
  WriteDsString(w, t.name, t.name_length_override);
  if (t.cond_block) {
    w.Chars("Cond").U32(t.condition_count_override.value_or(uint32_t(t.conditions.size())));
    for (const auto& c : t.conditions) WriteDsString(w, c);
  }
  for (const auto& r : t.rows) WriteDsRow(w, r);
}

ByteWriter WriteDataSet(const DsFile& f, DsLayout* layout) {
  ByteWriter w;
  const auto& z = f.reserved;
  w.U32(z[0]).U32(z[1]).U32(f.table_count_override.value_or(uint32_t(f.tables.size()))).U32(z[2]);
  // The flag byte makes the header 33 bytes long, so the tables start unaligned.
  w.I32(f.default_table).I32(f.default_row).I32(f.default_column).U32(z[3]).U8(f.header_flag);
  for (const auto& t : f.tables) {
    WriteDsTable(w, t);
    if (layout) layout->table_ends.push_back(w.size());
  }
  return w;
}

DsRow DsTextRow(int32_t id, const std::vector<std::string>& texts) {
  DsRow r;
  r.id = id;
  r.cells.reserve(texts.size());
  for (const auto& t : texts) r.cells.push_back(DsCell::Text(t));
  return r;
}

DsRow DsIntRow(int32_t id, const std::vector<int32_t>& values) {
  DsRow r;
  r.id = id;
  r.cells.reserve(values.size());
  for (int32_t v : values) r.cells.push_back(DsCell::Int(v));
  return r;
}

DsTable DsTableOf(int32_t id, std::vector<DsRow> rows) {
  DsTable t;
  t.id = id;
  t.name = "T" + std::to_string(id);
  t.rows = std::move(rows);
  return t;
}

}  // namespace testsupport
