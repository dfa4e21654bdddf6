#pragma once

// The data-table store: every text of the game in every language and the
// parameter tables (cars, tracks, cases, missions) of "FrontEnd2\FrontEnd.ds".
//
// A data set holds tables by id, a table rows by id, a row a vector of cells.
// Look-ups never fail: a missing table, row or cell yields one of the shared
// empty objects (GetNullTable, GetNullTableRow, GetNullCell), which callers
// may compare by address to learn that nothing was found. The shared empty
// objects never change; an empty cell reads ">>LEER<<".

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frame/data/nd_stream.h"

namespace KTB {

class CF_NDDataSet;

// A reference to one cell: table id, row id, column (-1 = unset).
struct CF_NDRef {
  int32_t table = -1;
  int32_t row = -1;
  int32_t column = -1;

  friend bool operator==(const CF_NDRef&, const CF_NDRef&) = default;
};

// One value: a signed integer, a float or an owned zero-terminated text.
// A text the mission scripts wrote is paid for by the scripts' memory
// account: the cell keeps how many of its text's bytes are charged there
// and gives them back whenever that text is replaced or freed, whatever
// replaces it (another write, a copy assigned, a clear, the cell's end).
// A copy of a cell is not charged.
class CF_NDCell {
 public:
  // Type byte. Bit kText set means the value is a text owned by the cell.
  static constexpr uint8_t kInt = 1;
  static constexpr uint8_t kFloat = 2;
  static constexpr uint8_t kText = 16;

  CF_NDCell() { value_.text = nullptr; }  // integer 0
  CF_NDCell(const CF_NDCell& other);
  CF_NDCell(CF_NDCell&& other) noexcept;
  CF_NDCell& operator=(const CF_NDCell& other);
  CF_NDCell& operator=(CF_NDCell&& other) noexcept;
  ~CF_NDCell() { FreeText(); }

  uint8_t GetType() const { return type_; }
  bool IsText() const { return (type_ & kText) != 0; }
  bool IsInt() const { return !IsText() && type_ == kInt; }
  bool IsFloat() const { return !IsText() && type_ == kFloat; }
  bool IsNull() const;  // the shared empty cell

  // Setters; none of them changes the shared empty cell.
  void SetInt(int32_t value);
  void SetFloat(float value);
  void SetString(const char* text);  // a copy; null gives the empty text
  // SetString with the text's bytes charged to the scripts' memory account
  // (what the cell's old text had charged counts toward it). False, with
  // nothing written, when the account has no room for them (or for the
  // shared empty cell).
  bool SetChargedString(const char* text);
  // Keeps the type: integer 0, float 0.0 or the empty text.
  void Clear();
  // Copies type and value; a text is duplicated.
  void Assign(const CF_NDCell& source);
  // Frees a text; integer 0.
  void Destroy();

  // Integer: the value; float: truncated toward zero (saturated, NaN 0);
  // text: atoi; other types 0.
  int32_t ToInt() const;
  // Float: the value; integer: converted; text: atof; other types 0.
  float ToFloat() const;
  // A text cell's own text ("" for an empty one); an integer printed with
  // "%d", a float with "%1.1f"; other types "". Numbers are printed into one
  // buffer per thread that the next GetText of a number cell overwrites.
  const char* GetText() const;
  // The bytes of this cell's text that the scripts' account pays for; 0 for
  // a text that the game wrote or copied, and for numbers.
  uint32_t GetChargedBytes() const { return charged_; }

  // Reads one cell record. Refuses the shared empty cell and a failed stream.
  bool Read(CF_NDStream& stream);

 private:
  friend void InitNullCell(CF_NDCell& cell);
  // Frees a text and gives back its charge.
  void FreeText();

  union {
    int32_t i;
    float f;
    char* text;
  } value_;
  uint8_t type_ = kInt;
  uint32_t charged_ = 0;  // in the room beside the type: a cell stays 16 bytes
};
static_assert(sizeof(CF_NDCell) == 16, "a data-set cell is a value and a type in 16 bytes");

// One row of a table: cells by column, id, five row texts and a flag.
class CF_NDRow {
 public:
  CF_NDRow() = default;  // no cells, id -1, empty texts, flag 1
  CF_NDRow(const CF_NDRow&) = default;
  CF_NDRow(CF_NDRow&&) noexcept = default;
  CF_NDRow& operator=(const CF_NDRow& other) {
    Assign(other);
    return *this;
  }
  CF_NDRow& operator=(CF_NDRow&& other) noexcept;

  bool IsNull() const;  // the shared empty row

  // Back to a fresh row.
  void Init();
  // Copies cells, id, the five texts and the flag.
  void Assign(const CF_NDRow& source);
  // Grows or shrinks to `count` cells and returns the new count. Existing cells
  // stay; new cells take the type of the last cell with an empty value (integer
  // cells when the row had none).
  int Resize(int count);
  // Reads one row record. Refuses the shared empty row and a failed stream.
  bool Read(CF_NDStream& stream);

  int32_t GetId() const { return id_; }
  void SetId(int32_t id);
  uint8_t GetFlag() const { return flag_; }
  // Row text 1..5 (index 0..4); "" outside.
  const std::string& GetRowText(int index) const;
  int GetCellCount() const { return int(cells_.size()); }
  // The cell of `column`, or the shared empty cell.
  CF_NDCell& GetCell(int column);
  const CF_NDCell& GetCell(int column) const;

 private:
  std::vector<CF_NDCell> cells_;
  int32_t id_ = -1;
  std::string texts_[5];
  uint8_t flag_ = 1;
};

// One table: a name, rows by id, an id, a flag and the condition names.
class CF_NDTabelle {
 public:
  CF_NDTabelle() = default;  // empty name, no owner, no rows, id -1, flag 1
  CF_NDTabelle(const CF_NDTabelle&) = default;
  CF_NDTabelle(CF_NDTabelle&&) noexcept = default;
  CF_NDTabelle& operator=(const CF_NDTabelle& other) {
    Assign(other);
    return *this;
  }
  CF_NDTabelle& operator=(CF_NDTabelle&& other) noexcept;
  virtual ~CF_NDTabelle() = default;

  virtual void* CF_NDPassThrough(void* p) { return p; }
  // Removes every row and sets the id to -1; name, flag and conditions stay.
  virtual void Clear();

  bool IsNull() const;  // the shared empty table

  // Copies name, owner, rows, id, flag and conditions.
  void Assign(const CF_NDTabelle& source);
  // Reads one table record. Refuses the shared empty table and a failed stream.
  bool Read(CF_NDStream& stream);

  // The row of `id`, or the shared empty row.
  CF_NDRow& GetRow(int32_t id);
  const CF_NDRow& GetRow(int32_t id) const;
  // The cell (row id, column), or the shared empty cell.
  CF_NDCell& GetCell(int32_t row, int column) { return GetRow(row).GetCell(column); }
  const CF_NDCell& GetCell(int32_t row, int column) const { return GetRow(row).GetCell(column); }
  // Stores the row under `id`, replacing a row of the same id. Ignored for a
  // negative id and on the shared empty table.
  void SetRow(int32_t id, CF_NDRow row);

  const std::string& GetName() const { return name_; }
  int32_t GetId() const { return id_; }
  uint8_t GetFlag() const { return flag_; }
  CF_NDDataSet* GetOwner() const { return owner_; }
  const std::set<std::string>& GetConditions() const { return conditions_; }
  const std::map<int32_t, CF_NDRow>& GetRows() const { return rows_; }

 private:
  friend class CF_NDDataSet;

  std::string name_;
  CF_NDDataSet* owner_ = nullptr;
  std::map<int32_t, CF_NDRow> rows_;
  int32_t id_ = -1;
  uint8_t flag_ = 1;
  std::set<std::string> conditions_;
};

// The store: tables by id, the default reference that short text references
// address, the header flag and the expansion depth limit.
class CF_NDDataSet {
 public:
  static constexpr int kDepthLimit = 50;

  CF_NDDataSet() = default;
  CF_NDDataSet(const CF_NDDataSet&) = delete;
  CF_NDDataSet& operator=(const CF_NDDataSet&) = delete;
  virtual ~CF_NDDataSet();

  virtual void* CF_NDPassThrough(void* p) { return p; }
  // Removes every table and restores the values of the constructor.
  virtual void Clear();

  // Reads a ".ds" file (a game path: '\' or '/', any letter case) with
  // ReadStream. False when the file cannot be opened or its data is damaged;
  // the tables read before the damage stay.
  bool LoadFile(const char* path);
  // Reads the header and every table record. Table records with a negative id
  // are dropped; a record whose id is present already merges its rows into
  // that table.
  bool ReadStream(CF_NDStream& stream);
  // Stores a copy of the table under `id` and makes this data set its owner.
  // Ignored for a negative id and for the shared empty table.
  void AddTable(int32_t id, const CF_NDTabelle& table);
  void AddTable(int32_t id, CF_NDTabelle&& table);

  // Look-ups; each yields the shared empty object when nothing is found.
  CF_NDTabelle& GetTable(int32_t id);
  const CF_NDTabelle& GetTable(int32_t id) const;
  bool HasTable(int32_t id) const { return tables_.count(id) != 0; }
  CF_NDCell& GetCellAt(int32_t table, int32_t row, int column) {
    return GetTable(table).GetCell(row, column);
  }
  const CF_NDCell& GetCellAt(int32_t table, int32_t row, int column) const {
    return GetTable(table).GetCell(row, column);
  }
  CF_NDCell& GetCell(const CF_NDRef& ref) { return GetCellAt(ref.table, ref.row, ref.column); }
  const CF_NDCell& GetCell(const CF_NDRef& ref) const { return GetCellAt(ref.table, ref.row, ref.column); }

  // The cell's text with its references expanded; "" for an empty text.
  std::string GetText(const CF_NDRef& ref) const;
  // Expands the references "[n]", "[r:c]", "[t:r:c]" and "[[...]]" of `text`
  // at nesting depth `depth`. Bad references leave a marker in the text; past
  // the depth limit a nested text becomes "<<Stack voll>>". The work is
  // bounded too: once 256 KB of text have been scanned, every further nested
  // text becomes "<<Stack voll>>" (texts that name themselves more than once
  // would otherwise double the work with every level).
  std::string ExpandReferences(std::string_view text, int depth) const;

  const CF_NDRef& GetDefaultRef() const { return default_ref_; }
  void SetDefaultRef(const CF_NDRef& ref) { default_ref_ = ref; }
  uint8_t GetHeaderFlag() const { return header_flag_; }
  int GetDepthLimit() const { return depth_limit_; }
  const std::map<int32_t, CF_NDTabelle>& GetTables() const { return tables_; }

 private:
  struct ExpandState;
  void ExpandInto(std::string& out, std::string_view text, int depth, ExpandState& state) const;

  std::map<int32_t, CF_NDTabelle> tables_;
  CF_NDRef default_ref_;
  uint8_t header_flag_ = 0;
  int depth_limit_ = kDepthLimit;
};

// The shared empty objects, built on first use and destroyed at exit.
CF_NDTabelle& GetNullTable();
CF_NDRow& GetNullTableRow();
CF_NDCell& GetNullCell();
// Makes `cell` the text cell ">>LEER<<" (used to build the shared empty cell).
void InitNullCell(CF_NDCell& cell);

// True for three non-empty groups of '0'..'9' and '-' joined by two ':' and
// nothing else.
bool IsCellRefTriple(const char* text);
// (table, row, column) of three digit groups joined by two ':'; (-1, -1, -1)
// for anything else.
CF_NDRef ParseCellRefTriple(const char* text);

}  // namespace KTB
