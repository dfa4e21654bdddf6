// Reader of the ".ds" data-set files.
//
// All integers are 32-bit little-endian; lengths and counts unsigned, ids
// signed. Words called reserved are skipped.
//
//   header   reserved, reserved, table count, reserved, default reference
//            (table, row, column), reserved, flag (1 byte); then the tables
//   table    reserved, reserved, row count, reserved, id, reserved, flag (1),
//            reserved, name; optional "Cond", count, count strings; rows
//   row      reserved, reserved, cell count, reserved, id, reserved, text 1,
//            reserved, flag (1), reserved, text 2, reserved, text 3,
//            reserved, text 4, reserved, text 5; cells
//   cell     type (1 byte: 1 integer, 2 float, bit 16 text); for a text its
//            length n and, when n > 0, n bytes and a zero; otherwise 4 bytes
//   string   length n and, when n > 0, n bytes and a zero
//
// Nothing from the file is trusted: every length and count is checked against
// the bytes left before anything is allocated or copied.

#include <algorithm>
#include <cstring>
#include <memory>

#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "platform/fs.h"

namespace KTB {

namespace {

// Names, condition names and row texts are at most this long, the zero
// included.
constexpr size_t kShortStringSize = 500;
// The smallest cell record: a type byte and one word.
constexpr size_t kMinCellRecord = 5;

// Reads a length-prefixed string of at most 499 characters. `out` is replaced
// only when the length is above 0. A longer string is cut and the rest of it
// skipped, so the records after it stay in step.
bool ReadShortString(CF_NDStream& s, std::string& out, const char* what) {
  uint32_t n;
  if (!s.ReadU32(n)) return false;
  if (n == 0) return true;
  if (uint64_t(n) + 1 > s.Remaining()) {
    s.Fail(what);
    return false;
  }
  const char* p = reinterpret_cast<const char*>(s.Current());
  size_t take = std::min<size_t>(n, kShortStringSize - 1);
  out.assign(p, strnlen(p, take));
  if (n > take)
    DebugLog("Data set: %s of %u characters at byte %zu cut to %zu\n", what, n, s.Position() - 4, take);
  return s.Skip(size_t(n) + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

bool CF_NDCell::Read(CF_NDStream& s) {
  if (IsNull() || s.Failed()) return false;
  FreeText();
  type_ = kInt;
  value_.i = 0;

  uint8_t type;
  if (!s.ReadU8(type)) return false;
  if (type & kText) {
    uint32_t n;
    if (!s.ReadU32(n)) return false;
    char* text = nullptr;
    if (n > 0) {
      if (uint64_t(n) + 1 > s.Remaining()) {
        s.Fail("cell text longer than the data");
        return false;
      }
      text = new char[size_t(n) + 1];
      std::memcpy(text, s.Current(), n);
      text[n] = 0;  // whatever the file holds there
      s.Skip(size_t(n) + 1);
    }
    type_ = type;
    value_.text = text;
    return true;
  }
  uint32_t bits;
  if (!s.ReadU32(bits)) return false;
  type_ = type;
  if (type == kFloat)
    std::memcpy(&value_.f, &bits, 4);
  else
    value_.i = int32_t(bits);
  return true;
}

bool CF_NDRow::Read(CF_NDStream& s) {
  if (IsNull() || s.Failed()) return false;
  uint32_t count;
  if (!s.Skip(8) || !s.ReadU32(count)) return false;
  if (count > s.Remaining() / kMinCellRecord) {
    s.Fail("cell count larger than the data");
    return false;
  }
  Resize(int(count));
  uint8_t flag;
  if (!s.Skip(4) || !s.ReadI32(id_)) return false;
  if (!s.Skip(4) || !ReadShortString(s, texts_[0], "row text")) return false;
  if (!s.Skip(4) || !s.ReadU8(flag)) return false;
  flag_ = flag;
  for (int i = 1; i < 5; ++i)
    if (!s.Skip(4) || !ReadShortString(s, texts_[i], "row text")) return false;
  for (auto& cell : cells_)
    if (!cell.Read(s)) return false;
  return true;
}

bool CF_NDTabelle::Read(CF_NDStream& s) {
  if (IsNull() || s.Failed()) return false;
  Clear();
  uint32_t row_count;
  uint8_t flag;
  if (!s.Skip(8) || !s.ReadU32(row_count)) return false;
  if (!s.Skip(4) || !s.ReadI32(id_)) return false;
  if (!s.Skip(4) || !s.ReadU8(flag)) return false;
  flag_ = flag;
  if (!s.Skip(4) || !ReadShortString(s, name_, "table name")) return false;

  // The optional condition block. Without its tag the four bytes belong to
  // the first row record.
  if (s.Remaining() >= 4 && std::memcmp(s.Current(), "Cond", 4) == 0) {
    uint32_t count;
    if (!s.Skip(4) || !s.ReadU32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      std::string condition;
      if (!ReadShortString(s, condition, "condition name")) return false;
      if (!condition.empty()) conditions_.insert(std::move(condition));
    }
  }

  for (uint32_t i = 0; i < row_count; ++i) {
    CF_NDRow row;
    if (!row.Read(s)) return false;
    int32_t id = row.GetId();
    if (id < 0) continue;
    rows_.insert_or_assign(rows_.end(), id, std::move(row));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Data set

bool CF_NDDataSet::ReadStream(CF_NDStream& s) {
  if (s.Failed()) return false;
  uint32_t table_count;
  CF_NDRef ref;
  uint8_t flag;
  bool header = s.Skip(8) && s.ReadU32(table_count) && s.Skip(4) && s.ReadI32(ref.table) &&
                s.ReadI32(ref.row) && s.ReadI32(ref.column) && s.Skip(4) && s.ReadU8(flag);
  if (!header) {
    DebugLog("Data set: header cut short (%zu bytes)\n", s.Size());
    return false;
  }
  default_ref_ = ref;
  header_flag_ = flag;

  for (uint32_t i = 0; i < table_count; ++i) {
    CF_NDTabelle table;
    if (!table.Read(s)) {
      DebugLog("Data set: table record %u of %u damaged at byte %zu (%s); %zu tables kept\n", i + 1,
               table_count, s.FailOffset(), s.FailReason() ? s.FailReason() : "bad record", tables_.size());
      return false;
    }
    int32_t id = table.GetId();
    if (id < 0) continue;
    auto it = tables_.find(id);
    if (it == tables_.end()) {
      AddTable(id, std::move(table));
    } else {
      auto& rows = it->second.rows_;
      for (auto& [row_id, row] : table.rows_) rows.insert_or_assign(row_id, std::move(row));
    }
  }
  return true;
}

namespace {

// Reads a whole file of the game folder into memory; false when it cannot be
// opened (a link out of the game folder included) or read.
bool ReadWholeFile(const char* path, std::unique_ptr<uint8_t[]>& data, size_t& size) {
  platform::File file = OpenGameFolderFile(path);
  if (!file) return false;
  int64_t file_size = file.Size();
  if (file_size < 0) return false;
  size = size_t(file_size);
  data.reset(new uint8_t[size ? size : 1]);
  size_t got = 0;
  while (got < size) {
    uint32_t chunk = uint32_t(std::min<size_t>(size - got, size_t(1) << 30));
    uint32_t done = 0;
    if (!file.Read(data.get() + got, chunk, &done) || done == 0) return false;
    got += done;
  }
  return true;
}

}  // namespace

bool CF_NDDataSet::LoadFile(const char* path) {
  if (!path) return false;
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  if (!ReadWholeFile(path, data, size)) {
    DebugLog("Data set: cannot read \"%s\"\n", path);
    return false;
  }
  CF_NDStream stream(data.get(), size);
  bool ok = ReadStream(stream);
  if (!ok) {
    DebugLog("Data set: \"%s\" is damaged\n", path);
  } else if (stream.Remaining() > 0) {
    // The header's table count ended the reading before the file's end: a
    // damaged header (zeroed, say) reads as a set of fewer tables or none.
    DebugLog(
        "Data set: \"%s\" is damaged: the tables its header counts end at byte %zu of its %zu (%zu "
        "table(s) read)\n",
        path, stream.Position(), size, tables_.size());
    ok = !tables_.empty();
  }
  return ok;
}

}  // namespace KTB
