/*
 * Keeps tables, rows and cells as nested values: the data set's map owns the tables, a table's map
 * its rows, a row's vector its cells, and a cell its heap text. A look-up that misses hands on the
 * shared empty object of its level, which contains no children, so the miss carries through to the
 * shared empty cell. The setters and assignments of cells, rows and tables therefore compare
 * addresses before they write. Moves pass a text on together with its script-memory charge, while
 * copies duplicate the text uncharged.
 */
#include "frame/data/data_set.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "frame/script_budget.h"

namespace KTB {

namespace {

// `text` must not be null. The copy comes from new[], which FreeText matches with delete[].
char* DuplicateText(const char* text) {
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared empty objects

void InitNullCell(CF_NDCell& cell) {
  // Works on the fields directly: the setters ask IsNull, which would enter GetNullCell again
  // while its static is still being built.
  cell.FreeText();
  cell.type_ = CF_NDCell::kText;
  cell.value_.text = DuplicateText(">>LEER<<");
}

CF_NDCell& GetNullCell() {
  // Built in place: copying or moving a cell asks whether it is this one.
  struct Holder {
    CF_NDCell cell;
    Holder() { InitNullCell(cell); }
  };
  static Holder holder;
  return holder.cell;
}

CF_NDRow& GetNullTableRow() {
  static CF_NDRow row;
  return row;
}

CF_NDTabelle& GetNullTable() {
  static CF_NDTabelle table;
  return table;
}

// ---------------------------------------------------------------------------
// CF_NDCell

bool CF_NDCell::IsNull() const {
  // The address decides, not the content: a copy of the shared cell reads the same but is an
  // ordinary, writable cell.
  return this == &GetNullCell();
}

void CF_NDCell::FreeText() {
  // Leaves the type alone, so a text cell ends with a null pointer, which reads as the empty text.
  // There is no check for the shared cell here; that is up to the callers.
  if (IsText()) {
    delete[] value_.text;
    value_.text = nullptr;
  }
  ReleaseScriptMemory(kHeldByDataTexts, charged_);
  charged_ = 0;
}

CF_NDCell::CF_NDCell(const CF_NDCell& other) : type_(other.type_) {
  if (other.IsText())
    value_.text = other.value_.text ? DuplicateText(other.value_.text) : nullptr;
  else
    value_ = other.value_;
}

CF_NDCell::CF_NDCell(CF_NDCell&& other) noexcept : type_(other.type_) {
  value_ = other.value_;
  if (other.IsText()) {
    if (other.IsNull()) {  // the shared empty cell keeps its text
      value_.text = DuplicateText(other.value_.text);
    } else {
      // The source stays a text cell, now without a text, so its destructor does not free the
      // buffer a second time.
      other.value_.text = nullptr;
      charged_ = other.charged_;  // the charge goes with the text
      other.charged_ = 0;
    }
  }
}

CF_NDCell& CF_NDCell::operator=(const CF_NDCell& other) {
  Assign(other);
  return *this;
}

CF_NDCell& CF_NDCell::operator=(CF_NDCell&& other) noexcept {
  if (this == &other || IsNull()) return *this;
  // Taking the text would empty the shared cell for every later failed look-up, so it is copied
  // instead.
  if (other.IsNull()) {
    Assign(other);
    return *this;
  }
  FreeText();
  type_ = other.type_;
  value_ = other.value_;
  if (other.IsText()) {
    other.value_.text = nullptr;
    charged_ = other.charged_;  // the charge goes with the text
    other.charged_ = 0;
  }
  return *this;
}

void CF_NDCell::SetInt(int32_t value) {
  if (IsNull()) return;
  FreeText();
  type_ = kInt;
  value_.i = value;
}

void CF_NDCell::SetFloat(float value) {
  if (IsNull()) return;
  FreeText();
  type_ = kFloat;
  value_.f = value;
}

void CF_NDCell::SetString(const char* text) {
  if (IsNull()) return;
  // Copy first: `text` may be this cell's own text.
  char* copy = (text && *text) ? DuplicateText(text) : nullptr;
  // Also gives back the old text's charge, so the new text starts uncharged.
  FreeText();
  type_ = kText;
  value_.text = copy;
}

bool CF_NDCell::SetChargedString(const char* text) {
  if (IsNull()) return false;
  if (!text) text = "";
  const size_t length = std::strlen(text);
  // The length has to fit the 32-bit charged_.
  if (length > std::numeric_limits<uint32_t>::max()) return false;
  // The old text's charge pays for as much of the new one: a text replaced
  // by one as long needs no room beside it.
  const size_t had = charged_;
  // Only the difference is charged, and before anything changes, so a refusal leaves the old text
  // and its charge intact. With 10 bytes charged, a text of 14 asks for 4 more; one of 6 gives 4
  // back below.
  if (length > had && !ChargeScriptMemory(kHeldByDataTexts, length - had)) return false;
  char* copy = length > 0 ? DuplicateText(text) : nullptr;  // `text` may be this cell's own
  // Zeroed first, or FreeText would release the bytes that are being carried over to the new text.
  charged_ = 0;
  FreeText();
  if (had > length) ReleaseScriptMemory(kHeldByDataTexts, had - length);
  type_ = kText;
  value_.text = copy;
  charged_ = uint32_t(length);
  return true;
}

void CF_NDCell::Clear() {
  if (IsNull()) return;
  if (IsText())
    FreeText();
  else if (type_ == kFloat)
    value_.f = 0.0f;
  else
    value_.i = 0;
}

void CF_NDCell::Assign(const CF_NDCell& source) {
  if (this == &source || IsNull()) return;
  // Duplicated before the old text is freed, so an allocation that throws leaves this cell
  // unchanged.
  char* copy = (source.IsText() && source.value_.text) ? DuplicateText(source.value_.text) : nullptr;
  FreeText();
  type_ = source.type_;
  if (source.IsText())
    value_.text = copy;
  else
    value_ = source.value_;
}

void CF_NDCell::Destroy() {
  if (IsNull()) return;
  FreeText();
  type_ = kInt;
  value_.i = 0;
}

int32_t CF_NDCell::ToInt() const {
  if (IsText()) return value_.text ? std::atoi(value_.text) : 0;
  if (type_ == kInt) return value_.i;
  if (type_ == kFloat) {
    // Truncated toward zero; a value outside the integer range saturates.
    float f = value_.f;
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(f)) return 0;
    // 2147483648.0f is 2^31, exact as a float, whereas the largest int32 is not. So 3e9 gives
    // 2147483647, and -2.7 passes both limits and becomes -2.
    if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return int32_t(f);
  }
  return 0;
}

float CF_NDCell::ToFloat() const {
  if (IsText()) return value_.text ? float(std::atof(value_.text)) : 0.0f;
  if (type_ == kInt) return float(value_.i);
  if (type_ == kFloat) return value_.f;
  return 0.0f;
}

const char* CF_NDCell::GetText() const {
  // One buffer per thread: the race loader reads the car tables while the
  // main thread draws the loading screen.
  thread_local char number[64];
  if (IsText()) return value_.text ? value_.text : "";
  if (type_ == kInt) {
    std::snprintf(number, sizeof number, "%d", value_.i);
    return number;
  }
  if (type_ == kFloat) {
    // 3 prints as "3.0". The longest finite float takes 42 characters (sign, 39 digits, point, one
    // decimal), which fits the buffer.
    std::snprintf(number, sizeof number, "%1.1f", double(value_.f));
    return number;
  }
  return "";
}

// ---------------------------------------------------------------------------
// CF_NDRow

bool CF_NDRow::IsNull() const {
  return this == &GetNullTableRow();
}

CF_NDRow& CF_NDRow::operator=(CF_NDRow&& other) noexcept {
  if (this == &other || IsNull()) return *this;
  if (other.IsNull()) {
    Assign(other);
    return *this;
  }
  // Takes over the whole vector, so the cells keep their texts and charges; Assign would make
  // uncharged copies.
  cells_ = std::move(other.cells_);
  id_ = other.id_;
  for (int i = 0; i < 5; ++i) texts_[i] = std::move(other.texts_[i]);
  flag_ = other.flag_;
  return *this;
}

void CF_NDRow::Init() {
  if (IsNull()) return;
  cells_.clear();
  id_ = -1;
  for (auto& t : texts_) t.clear();
  flag_ = 1;
}

void CF_NDRow::Assign(const CF_NDRow& source) {
  if (this == &source || IsNull()) return;
  cells_ = source.cells_;
  id_ = source.id_;
  for (int i = 0; i < 5; ++i) texts_[i] = source.texts_[i];
  flag_ = source.flag_;
}

int CF_NDRow::Resize(int count) {
  // The shared row has no cells, so this reports 0 whatever was asked for.
  if (IsNull()) return GetCellCount();
  if (count < 0) count = 0;
  size_t old = cells_.size();
  if (size_t(count) <= old) {
    cells_.resize(size_t(count));
    return count;
  }
  CF_NDCell blank;  // integer 0 for a row without cells
  if (old > 0) {
    // Assign brings the last cell's type and Clear drops its value: a row of 5, 2.5 and "ab"
    // resized to 5 gains two empty text cells.
    blank.Assign(cells_.back());
    blank.Clear();
  }
  // Growing may move the cells in memory, so references from GetCell must be fetched again
  // afterwards.
  cells_.resize(size_t(count), blank);
  return count;
}

void CF_NDRow::SetId(int32_t id) {
  if (!IsNull()) id_ = id;
}

const std::string& CF_NDRow::GetRowText(int index) const {
  // A static, because the caller receives a reference that has to outlive this call.
  static const std::string empty;
  return index >= 0 && index < 5 ? texts_[index] : empty;
}

CF_NDCell& CF_NDRow::GetCell(int column) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (column < 0 || size_t(column) >= cells_.size()) return GetNullCell();
  return cells_[size_t(column)];
}

const CF_NDCell& CF_NDRow::GetCell(int column) const {
  if (column < 0 || size_t(column) >= cells_.size()) return GetNullCell();
  return cells_[size_t(column)];
}

// ---------------------------------------------------------------------------
// CF_NDTabelle

bool CF_NDTabelle::IsNull() const {
  return this == &GetNullTable();
}

CF_NDTabelle& CF_NDTabelle::operator=(CF_NDTabelle&& other) noexcept {
  if (this == &other || IsNull()) return *this;
  if (other.IsNull()) {
    Assign(other);
    return *this;
  }
  name_ = std::move(other.name_);
  owner_ = other.owner_;
  rows_ = std::move(other.rows_);
  id_ = other.id_;
  flag_ = other.flag_;
  conditions_ = std::move(other.conditions_);
  return *this;
}

void CF_NDTabelle::Clear() {
  if (IsNull()) return;
  rows_.clear();
  id_ = -1;
}

void CF_NDTabelle::Assign(const CF_NDTabelle& source) {
  if (this == &source || IsNull()) return;
  name_ = source.name_;
  owner_ = source.owner_;
  rows_ = source.rows_;
  id_ = source.id_;
  flag_ = source.flag_;
  conditions_ = source.conditions_;
}

CF_NDRow& CF_NDTabelle::GetRow(int32_t id) {
  // find rather than operator[], so that asking for a missing id does not insert an empty row.
  auto it = rows_.find(id);
  return it == rows_.end() ? GetNullTableRow() : it->second;
}

const CF_NDRow& CF_NDTabelle::GetRow(int32_t id) const {
  auto it = rows_.find(id);
  return it == rows_.end() ? GetNullTableRow() : it->second;
}

void CF_NDTabelle::SetRow(int32_t id, CF_NDRow row) {
  if (id < 0 || IsNull()) return;
  // `id` becomes the map key only; the row's own id stays as the caller set it.
  rows_.insert_or_assign(id, std::move(row));
}

// ---------------------------------------------------------------------------
// CF_NDDataSet

CF_NDDataSet::~CF_NDDataSet() = default;

void CF_NDDataSet::Clear() {
  // Ends every reference into this set's tables, rows and cells; the shared empty objects live on.
  tables_.clear();
  default_ref_ = CF_NDRef{};
  header_flag_ = 0;
  depth_limit_ = kDepthLimit;
}

void CF_NDDataSet::AddTable(int32_t id, const CF_NDTabelle& table) {
  if (id < 0 || table.IsNull()) return;
  CF_NDTabelle& stored = tables_[id];
  // An existing table under this id is replaced as a whole, not merged. The owner is set
  // afterwards because Assign copies the source's owner too.
  stored.Assign(table);
  stored.owner_ = this;
}

void CF_NDDataSet::AddTable(int32_t id, CF_NDTabelle&& table) {
  if (id < 0 || table.IsNull()) return;
  CF_NDTabelle& stored = tables_[id];
  // The move also copies the source's owner, hence the same order here.
  stored = std::move(table);
  stored.owner_ = this;
}

CF_NDTabelle& CF_NDDataSet::GetTable(int32_t id) {
  auto it = tables_.find(id);
  // The shared table has no rows, so GetCellAt can chain through it without a check and ends at
  // the shared empty cell.
  return it == tables_.end() ? GetNullTable() : it->second;
}

const CF_NDTabelle& CF_NDDataSet::GetTable(int32_t id) const {
  auto it = tables_.find(id);
  return it == tables_.end() ? GetNullTable() : it->second;
}

}  // namespace KTB
