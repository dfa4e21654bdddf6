// The data-table store and the ".ds" reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "ds_fixture.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "frame/script_budget.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"

using dstest::ReadBytes;
using dstest::ReadFile;
using dstest::Table;
using KTB::CF_NDCell;
using KTB::CF_NDDataSet;
using KTB::CF_NDRef;
using KTB::CF_NDRow;
using KTB::CF_NDTabelle;
using testsupport::DsCell;
using testsupport::DsFile;
using testsupport::DsRow;
using testsupport::DsTable;
using testsupport::DsTextRow;

namespace {

// The values become integer cells in order, so IntRow(2, {22}) is row 2 with 22 in column 0; the
// row's other fields keep the writer's defaults.
DsRow IntRow(int32_t id, std::vector<int32_t> values) {
  DsRow r;
  r.id = id;
  for (int32_t v : values) r.cells.push_back(DsCell::Int(v));
  return r;
}

// Every field set, reserved words non-zero, both kinds of table record.
DsFile FullFile() {
  DsFile f;
  f.default_table = 0;
  f.default_row = 3;
  f.default_column = 1;
  f.header_flag = 7;
  // Distinct non-zero words: a reader that takes a field from the wrong offset picks up one of
  // these instead of a zero that might pass unnoticed.
  f.reserved = {0xAAAAAAAA, 1, 2, 3};

  DsTable cars = Table(12, {}, "Cars");
  cars.flag = 3;
  // The empty name is written like the others, but the reader does not keep it: the round trip
  // expects only "Arcade" and "Release".
  cars.conditions = {"Release", "", "Arcade"};
  cars.reserved = {9, 8, 7, 6, 5};
  DsRow row;
  row.id = 2;
  row.flag = 9;
  row.texts = {"one", "", "three", "four", "five"};
  // Stored low byte first this word is the same four characters that open a condition block, so a
  // reader that searched for the marker inside row data would go astray here.
  row.reserved = {1, 2, 3, 4, 5, 6, 7, 8, 0x646E6F43};  // "Cond" in a reserved word
  // Six cells: an integer, a float, two texts, a type 5 the reader has no value for, and type 17,
  // which has bit 16 set and so carries a text.
  row.cells = {DsCell::Int(-7),  DsCell::Float(2.5f), DsCell::Text("Hello"),
               DsCell::Text(""), DsCell::Raw(5, 42),  DsCell::Raw(16 | 1, 0)};
  row.cells.back().text = "odd text type";
  cars.rows.push_back(row);
  f.tables.push_back(cars);

  DsTable plain = Table(30, {IntRow(1, {10, 11}), IntRow(0, {20})}, "Plain");
  // Without the block the reader has to notice that the bytes after the name are not the marker
  // and take them as the first row. The second row has id 0, the smallest id that is kept.
  plain.cond_block = false;
  f.tables.push_back(plain);
  return f;
}

}  // namespace

TEST(DataSetRead, RoundTripKeepsEveryField) {
  CF_NDDataSet ds;
  ASSERT_TRUE(ReadFile(ds, FullFile()));

  // The reference is stored as written and not checked: this file has only tables 12 and 30, yet
  // table 0 comes back.
  EXPECT_EQ(ds.GetDefaultRef(), (CF_NDRef{0, 3, 1}));
  EXPECT_EQ(ds.GetHeaderFlag(), 7);
  ASSERT_EQ(ds.GetTables().size(), 2u);

  const CF_NDTabelle& cars = ds.GetTable(12);
  EXPECT_EQ(cars.GetName(), "Cars");
  EXPECT_EQ(cars.GetId(), 12);
  EXPECT_EQ(cars.GetFlag(), 3);
  EXPECT_EQ(cars.GetOwner(), &ds);
  // The conditions come back as a sorted set, so their order in the file is lost and the empty one
  // is gone.
  EXPECT_EQ(cars.GetConditions(), (std::set<std::string>{"Arcade", "Release"}));

  const CF_NDRow& row = cars.GetRow(2);
  EXPECT_EQ(row.GetId(), 2);
  EXPECT_EQ(row.GetFlag(), 9);
  EXPECT_EQ(row.GetRowText(0), "one");
  EXPECT_EQ(row.GetRowText(1), "");
  EXPECT_EQ(row.GetRowText(4), "five");
  ASSERT_EQ(row.GetCellCount(), 6);

  EXPECT_TRUE(row.GetCell(0).IsInt());
  EXPECT_EQ(row.GetCell(0).ToInt(), -7);
  EXPECT_TRUE(row.GetCell(1).IsFloat());
  EXPECT_FLOAT_EQ(row.GetCell(1).ToFloat(), 2.5f);
  EXPECT_STREQ(ds.GetCellAt(12, 2, 2).GetText(), "Hello");
  EXPECT_STREQ(ds.GetCell({12, 2, 3}).GetText(), "");  // length 0: empty, not ">>LEER<<"
  // An unknown type keeps its type number, but the 42 written with it is not offered as a value:
  // it reads as 0 and as an empty text.
  EXPECT_EQ(row.GetCell(4).GetType(), 5);
  EXPECT_EQ(row.GetCell(4).ToInt(), 0);
  EXPECT_STREQ(row.GetCell(4).GetText(), "");
  EXPECT_TRUE(row.GetCell(5).IsText());  // any type with bit 16 holds a text
  EXPECT_STREQ(row.GetCell(5).GetText(), "odd text type");

  // The table without a "Cond" block: its first row follows the name.
  EXPECT_EQ(ds.GetTable(30).GetName(), "Plain");
  EXPECT_TRUE(ds.GetTable(30).GetConditions().empty());
  EXPECT_EQ(ds.GetCellAt(30, 1, 1).ToInt(), 11);
  EXPECT_EQ(ds.GetCellAt(30, 0, 0).ToInt(), 20);
}

// Four table records come down to two tables: the two with id 7 merge and the one with id -5 is
// dropped. Row 2 of table 7 is written three times, as 2, 22 and 200, and the last value stays.
TEST(DataSetRead, DropsNegativeIdsAndMergesTablesOfTheSameId) {
  DsFile f;
  DsTable first = Table(7, {IntRow(1, {1}), IntRow(2, {2}), IntRow(-3, {3}), IntRow(2, {22})}, "First");
  first.conditions = {"A"};
  DsTable second = Table(7, {IntRow(2, {200}), IntRow(4, {400}), IntRow(-1, {0})}, "Second");
  second.conditions = {"B"};
  second.flag = 5;
  f.tables = {first, Table(-5, {IntRow(1, {55})}), second, Table(8, {IntRow(1, {8})})};

  CF_NDDataSet ds;
  ASSERT_TRUE(ReadFile(ds, f));
  ASSERT_EQ(ds.GetTables().size(), 2u);
  EXPECT_FALSE(ds.HasTable(-5));

  const CF_NDTabelle& t = ds.GetTable(7);
  EXPECT_EQ(t.GetName(), "First");
  // Name, flag and conditions stay those of the first record with the id; from the second, flag 5
  // and condition "B" are ignored and only the rows are taken.
  EXPECT_EQ(t.GetFlag(), 1);
  EXPECT_EQ(t.GetConditions(), (std::set<std::string>{"A"}));
  // Rows 1, 2 and 4 remain; the rows with ids -3 and -1 are not stored.
  ASSERT_EQ(t.GetRows().size(), 3u);
  EXPECT_EQ(t.GetCell(1, 0).ToInt(), 1);
  EXPECT_EQ(t.GetCell(2, 0).ToInt(), 200);  // the later row of the same id wins
  EXPECT_EQ(t.GetCell(4, 0).ToInt(), 400);
  EXPECT_EQ(&t.GetRow(-3), &KTB::GetNullTableRow());
  // Table 8 comes after the dropped and the merged record, so its value is right only if the
  // reader went through all the bytes of both.
  EXPECT_EQ(ds.GetCellAt(8, 1, 0).ToInt(), 8);
}

// Nothing follows the name of the last table, so the look for a condition block meets the end of
// the data. That must count as "no block" and not as a failed read.
TEST(DataSetRead, LastTableWithoutRowsOrConditionBlockEndsTheFile) {
  DsFile f;
  f.tables = {Table(1, {IntRow(1, {1})}), Table(2, {}, "Empty")};
  f.tables[1].cond_block = false;
  CF_NDDataSet ds;
  ASSERT_TRUE(ReadFile(ds, f));
  EXPECT_EQ(ds.GetTable(2).GetName(), "Empty");
}

// Texts are kept up to 499 characters. The bytes beyond that still have to be consumed, or the
// next field would start in the middle of the text.
TEST(DataSetRead, LongNamesAndRowTextsAreCutAndTheRestSkipped) {
  std::string long_name(600, 'n');
  long_name[10] = 'X';
  DsFile f;
  DsTable t = Table(1, {}, long_name);
  t.conditions = {std::string(700, 'c'), "short"};
  DsRow r = IntRow(3, {33});
  // The two sides of the limit: 499 characters stay whole, 500 lose the last one.
  r.texts[2] = std::string(499, 'a');
  r.texts[3] = std::string(500, 'b');
  t.rows.push_back(r);
  f.tables = {t, Table(2, {IntRow(1, {5})})};

  CF_NDDataSet ds;
  ASSERT_TRUE(ReadFile(ds, f));
  // Of the 600 characters 101 are skipped here, and 201 of the 700 in the condition. The 33 in the
  // cell and the 5 in table 2 show that the reader was back in step afterwards.
  EXPECT_EQ(ds.GetTable(1).GetName(), long_name.substr(0, 499));
  EXPECT_EQ(ds.GetTable(1).GetConditions(), (std::set<std::string>{std::string(499, 'c'), "short"}));
  const CF_NDRow& row = ds.GetTable(1).GetRow(3);
  EXPECT_EQ(row.GetRowText(2), std::string(499, 'a'));
  EXPECT_EQ(row.GetRowText(3), std::string(499, 'b'));
  EXPECT_EQ(row.GetCell(0).ToInt(), 33);
  EXPECT_EQ(ds.GetCellAt(2, 1, 0).ToInt(), 5);
}

// Tries every length from 0 to one byte short of the whole file. A table becomes visible only when
// its record is complete, so a half-read one must not be left in the data set.
TEST(DataSetRead, FileCutAtAnyLengthFailsAndKeepsTheWholeTablesBeforeTheCut) {
  DsFile f = FullFile();
  DsTable texts = Table(40, {DsTextRow(1, {"alpha", "", "gamma"}), IntRow(2, {1, 2, 3})}, "Texts");
  texts.conditions = {"X"};
  f.tables.push_back(texts);
  testsupport::DsLayout layout;
  auto w = testsupport::WriteDataSet(f, &layout);

  for (size_t n = 0; n < w.size(); ++n) {
    CF_NDDataSet ds;
    ASSERT_FALSE(ReadBytes(ds, w.bytes(), n)) << "cut at " << n;
    // Counts the tables that end at or before the cut: with n equal to table_ends[0] it is 1, with
    // one byte less 0. A cut exactly between two tables still fails, because the header promises
    // three.
    size_t whole = 0;
    while (whole < layout.table_ends.size() && layout.table_ends[whole] <= n) ++whole;
    ASSERT_EQ(ds.GetTables().size(), whole) << "cut at " << n;
  }
  CF_NDDataSet ds;
  EXPECT_TRUE(ReadBytes(ds, w.bytes(), w.size()));
  EXPECT_STREQ(ds.GetCellAt(40, 1, 2).GetText(), "gamma");
}

TEST(DataSetRead, CorruptLengthsAndCountsFailCleanly) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below can capture nothing and work only on the
    // table handed to them.
    void (*damage)(DsTable&);
  };
  // The extreme values aim at careless arithmetic: 0xFFFFFFFF is -1 as a signed number and becomes
  // 0 when 1 is added in 32 bits, so a bounds check done either way could let it through.
  // 0x7FFFFFFF is the largest count that stays positive when signed.
  const Case cases[] = {
      {"cell text length 0xFFFFFFFF", [](DsTable& t) { t.rows[0].cells[1].length_override = 0xFFFFFFFFu; }},
      {"cell text length 0xFFFFFFFE", [](DsTable& t) { t.rows[0].cells[1].length_override = 0xFFFFFFFEu; }},
      {"cell text one byte past the end", [](DsTable& t) { t.rows[0].cells[1].length_override = 64; }},
      {"cell count 0xFFFFFFFF", [](DsTable& t) { t.rows[0].cell_count_override = 0xFFFFFFFFu; }},
      {"cell count 0x7FFFFFFF", [](DsTable& t) { t.rows[0].cell_count_override = 0x7FFFFFFFu; }},
      {"one cell more than written", [](DsTable& t) { t.rows[0].cell_count_override = 3; }},
      {"row count 0xFFFFFFFF", [](DsTable& t) { t.row_count_override = 0xFFFFFFFFu; }},
      {"name length 0xFFFFFFFF", [](DsTable& t) { t.name_length_override = 0xFFFFFFFFu; }},
      {"name length 0xFFFFFFFF, empty name",
       [](DsTable& t) {
         // With the name cleared, no characters of its own follow the false length; what comes
         // next belongs to other fields of the table.
         t.name.clear();
         t.name_length_override = 0xFFFFFFFFu;
       }},
      {"condition count 0xFFFFFFFF", [](DsTable& t) { t.condition_count_override = 0xFFFFFFFFu; }},
  };
  for (const auto& c : cases) {
    // The row needs at least two cells, since several of the cases damage cells[1].
    DsTable bad = Table(9, {DsTextRow(1, {"a", std::string(40, 'x')})}, "Bad");
    c.damage(bad);
    DsFile f;
    // The good table has to come first: it is complete before the reader meets the damage, and so
    // it must survive.
    f.tables = {Table(1, {IntRow(1, {5})}), bad};
    CF_NDDataSet ds;
    EXPECT_FALSE(ReadFile(ds, f)) << c.name;
    EXPECT_EQ(ds.GetTables().size(), 1u) << c.name;
    EXPECT_EQ(ds.GetCellAt(1, 1, 0).ToInt(), 5) << c.name;
  }
}

TEST(DataSetRead, CorruptStringLengthsInsideRecordsFailCleanly) {
  // Row texts and condition names with lengths beyond the data, written by
  // hand after one good table.
  for (int which = 0; which < 2; ++which) {
    DsFile f;
    f.tables = {Table(1, {IntRow(1, {5})})};
    // The header promises two tables while only one is written, so the reader goes on into the
    // bytes appended below.
    f.table_count_override = 2;
    auto w = testsupport::WriteDataSet(f);
    w.U32(0).U32(0).U32(1).U32(0).I32(9).U32(0).U8(1).U32(0);
    testsupport::WriteDsString(w, "T");
    // Case 0 opens a condition block whose first name claims 0xFFFFFFFF bytes. Case 1 leaves the
    // marker out, so the bytes are read as a row whose first text claims 0xFFFFFFF0. Only three
    // characters follow in either case.
    if (which == 0) {
      w.Chars("Cond").U32(1).U32(0xFFFFFFFFu).Chars("abc");
    } else {
      w.U32(0).U32(0).U32(0).U32(0).I32(1).U32(0).U32(0xFFFFFFF0u).Chars("abc");
    }
    CF_NDDataSet ds;
    EXPECT_FALSE(ReadBytes(ds, w.bytes(), w.size())) << which;
    EXPECT_EQ(ds.GetTables().size(), 1u) << which;
  }
}

TEST(DataSetRead, TableCountBeyondTheDataKeepsTheTablesPresent) {
  DsFile f;
  f.tables = {Table(1, {IntRow(1, {5})}), Table(2, {IntRow(1, {6})})};
  // A reader that reserved room for this count would run out of memory, and one that took it as a
  // signed -1 could read no table at all. The read fails only where the third record is missing.
  f.table_count_override = 0xFFFFFFFFu;
  CF_NDDataSet ds;
  EXPECT_FALSE(ReadFile(ds, f));
  EXPECT_EQ(ds.GetTables().size(), 2u);
}

TEST(DataSetRead, FailedStreamOrShortHeaderChangesNothing) {
  auto w = testsupport::WriteDataSet(FullFile());
  CF_NDDataSet ds;
  KTB::CF_NDStream s(w.bytes().data(), w.size());
  // The bytes are good, but a stream that has already failed must be refused before anything is
  // taken from it.
  s.Fail("earlier error");
  EXPECT_FALSE(ds.ReadStream(s));
  // One byte short of the 33-byte header. The default reference stays unset afterwards, so header
  // values are taken over only once the header has been read whole.
  EXPECT_FALSE(ReadBytes(ds, w.bytes(), 32));
  EXPECT_EQ(ds.GetDefaultRef(), CF_NDRef{});
  EXPECT_TRUE(ds.GetTables().empty());
  // A null pointer with length 0 is an allowed stream; reading from it fails like any other short
  // input.
  KTB::CF_NDStream empty(nullptr, 0);
  EXPECT_FALSE(ds.ReadStream(empty));
}

TEST(DataSetLoadFile, ReadsAGamePathInAnyCaseAndFailsOnAMissingFile) {
  testsupport::TempDir dir;
  dir.Write("FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(FullFile()).str());
  // The game paths are relative, so they are looked up below this folder. Declared after the
  // temporary folder, this object ends before it.
  testsupport::ScopedCurrentDir cwd(dir.path());

  CF_NDDataSet ds;
  EXPECT_FALSE(ds.LoadFile("FrontEnd2\\Missing.ds"));
  EXPECT_TRUE(ds.GetTables().empty());
  ASSERT_TRUE(ds.LoadFile("frontend2\\FRONTEND.DS"));  // any letter case
  EXPECT_STREQ(ds.GetCellAt(12, 2, 2).GetText(), "Hello");

  testsupport::DsLayout layout;
  auto w = testsupport::WriteDataSet(FullFile(), &layout);
  // The cut lies ten bytes into the second table, so the first is kept and the load still returns
  // false.
  dir.Write("FrontEnd2/Cut.ds", w.Prefix(layout.table_ends[0] + 10));
  CF_NDDataSet cut;
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  EXPECT_FALSE(cut.LoadFile("FrontEnd2\\Cut.ds"));
  // The capture holds a reference to the local log, so it must be taken off before that string
  // ends.
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(cut.GetTables().size(), 1u);
  EXPECT_NE(log.find("FrontEnd2\\Cut.ds"), std::string::npos) << log;
  EXPECT_NE(log.find("1 tables kept"), std::string::npos) << log;
}

// Damaged four ways (cut one byte past the middle, every byte flipped,
// emptied, a folder in its place): the load fails and the log names the file.
TEST(DataSetLoadFile, DamagedFilesFailAndAreNamedInTheLog) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  const std::string bytes = testsupport::WriteDataSet(FullFile()).str();
  for (testsupport::FileDamage d : testsupport::kFileDamages) {
    SCOPED_TRACE(testsupport::FileDamageName(d));
    testsupport::WriteDamaged(dir.path() / "FrontEnd2" / "FrontEnd.ds", bytes, d);
    // A new data set and a new log each round, so nothing from an earlier damage can satisfy the
    // checks.
    CF_NDDataSet ds;
    std::string log;
    DebugLogSetCapture([&](std::string_view line) { log.append(line); });
    EXPECT_FALSE(ds.LoadFile("FrontEnd2\\FrontEnd.ds"));
    // Taken off inside the loop, because the log it refers to ends with each round.
    DebugLogSetCapture(nullptr);
    EXPECT_NE(log.find("FrontEnd.ds"), std::string::npos) << log;
  }
}

// A header whose table count was zeroed (its first 64 bytes, say) ends the
// reading long before the file's end: the log names the file as damaged and
// the load fails when no table was read.
TEST(DataSetLoadFile, AZeroedHeaderIsNamedInTheLog) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  std::string bytes = testsupport::WriteDataSet(FullFile()).str();
  // The fill below writes 64 bytes and would run past the end of a shorter string.
  ASSERT_GT(bytes.size(), 64u);
  std::fill(bytes.begin(), bytes.begin() + 64, '\0');
  dir.Write("Cars/Car.ds", bytes);
  CF_NDDataSet ds;
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  EXPECT_FALSE(ds.LoadFile("Cars\\Car.ds"));
  DebugLogSetCapture(nullptr);
  // With a table count of 0 the reader stops right behind the header, at byte 33. Bytes are left
  // over after that, which is how the damage is noticed although no single read failed.
  EXPECT_NE(
      log.find("Data set: \"Cars\\Car.ds\" is damaged: the tables its header counts end at byte 33 of its " +
               std::to_string(bytes.size()) + " (0 table(s) read)"),
      std::string::npos)
      << log;
}

// ---------------------------------------------------------------------------
// Cells, rows, tables

TEST(DataSetCell, ConversionsPerType) {
  struct Case {
    CF_NDCell cell;
    int32_t as_int;
    float as_float;
    const char* as_text;
  };
  // Builds a cell and runs one setter on it, so that a ready cell can stand in the list below.
  auto make = [](auto set) {
    CF_NDCell c;
    set(c);
    return c;
  };
  // Floats turn into integers by cutting towards zero (-2.9 gives -2), stop at the largest int32
  // and give 0 for NaN. As text they have one decimal, so 0.25 shows as "0.2". Texts are read as
  // far as a number goes: " 1.5e1x" gives 1 as an integer, which stops at the point, but 15 as a
  // float, which takes the exponent. A null text is stored as an empty one, and a new cell is the
  // integer 0.
  const Case cases[] = {
      {make([](CF_NDCell& c) { c.SetInt(-42); }), -42, -42.0f, "-42"},
      {make([](CF_NDCell& c) { c.SetFloat(2.9f); }), 2, 2.9f, "2.9"},
      {make([](CF_NDCell& c) { c.SetFloat(-2.9f); }), -2, -2.9f, "-2.9"},
      {make([](CF_NDCell& c) { c.SetFloat(0.25f); }), 0, 0.25f, "0.2"},
      {make([](CF_NDCell& c) { c.SetFloat(1e20f); }), 2147483647, 1e20f, "100000002004087734272.0"},
      {make([](CF_NDCell& c) { c.SetFloat(std::nanf("")); }), 0, std::nanf(""), "nan"},
      {make([](CF_NDCell& c) { c.SetString("12abc"); }), 12, 12.0f, "12abc"},
      {make([](CF_NDCell& c) { c.SetString(" 1.5e1x"); }), 1, 15.0f, " 1.5e1x"},
      {make([](CF_NDCell& c) { c.SetString(nullptr); }), 0, 0.0f, ""},
      {CF_NDCell(), 0, 0.0f, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.cell.ToInt(), c.as_int) << c.as_text;
    // NaN is not equal to itself, so it needs a check of its own.
    if (std::isnan(c.as_float))
      EXPECT_TRUE(std::isnan(c.cell.ToFloat()));
    else
      EXPECT_FLOAT_EQ(c.cell.ToFloat(), c.as_float) << c.as_text;
    EXPECT_STREQ(c.cell.GetText(), c.as_text);
  }
}

TEST(DataSetCell, SettersClearAssignAndCopies) {
  CF_NDCell a;
  a.SetString("text");
  CF_NDCell b = a;  // copies the text
  b.SetString("other");
  EXPECT_STREQ(a.GetText(), "text");
  // The argument points into the cell's own buffer, so the new text has to be copied before the
  // old one is freed.
  a.SetString(a.GetText());  // its own text
  EXPECT_STREQ(a.GetText(), "text");
  // Clear empties the value but keeps the type, here and for the float below; Destroy, further
  // down, turns the cell back into the integer 0.
  a.Clear();
  EXPECT_TRUE(a.IsText());
  EXPECT_STREQ(a.GetText(), "");

  CF_NDCell f;
  f.SetFloat(3.5f);
  f.Clear();
  EXPECT_TRUE(f.IsFloat());
  EXPECT_EQ(f.ToFloat(), 0.0f);
  // Assign takes over the type as well: the float cell becomes a text.
  f.Assign(b);
  EXPECT_STREQ(f.GetText(), "other");
  CF_NDCell moved = std::move(f);
  EXPECT_STREQ(moved.GetText(), "other");
  moved.SetInt(9);  // frees the text
  EXPECT_EQ(moved.ToInt(), 9);
  moved.Destroy();
  EXPECT_TRUE(moved.IsInt());
  EXPECT_EQ(moved.ToInt(), 0);
}

// A text the scripts wrote is charged to their memory account for as long
// as a cell holds it: every write that replaces or frees it gives the
// charge back, whoever writes (the game's own words, numbers, copies
// assigned, clears, the cell's end); a move takes the charge along with the
// text, and a copy is not charged.
TEST(DataSetCell, AChargedTextIsGivenBackByWhateverReplacesOrFreesIt) {
  // Other holders may already have charges on the account, so everything below is measured as the
  // difference from this start.
  const size_t before = ScriptMemoryHeldBy(kHeldByDataTexts);
  const auto held = [&] { return ScriptMemoryHeldBy(kHeldByDataTexts) - before; };
  const std::string text(1000, 't');
  CF_NDCell game;
  game.SetString("QuitRace");
  struct Case {
    const char* name;
    // Some of the writes capture the game's cell by reference, which a plain function pointer
    // could not hold.
    std::function<void(CF_NDCell&)> write;
    size_t charged;    // what the account holds for the cells afterwards
    const char* left;  // the cell's text afterwards (null: not a text)
  };
  // The charge is the length without the terminating zero: 1000 for the long text, 2 for "ab".
  // Assigning a cell to itself and writing back its own text must neither free the buffer early
  // nor charge it twice, so both stay at 1000.
  const Case cases[] = {
      {"the game's word", [](CF_NDCell& c) { c.SetString("QuitRace"); }, 0, "QuitRace"},
      {"an integer", [](CF_NDCell& c) { c.SetInt(3); }, 0, nullptr},
      {"a float", [](CF_NDCell& c) { c.SetFloat(0.5f); }, 0, nullptr},
      {"cleared", [](CF_NDCell& c) { c.Clear(); }, 0, ""},
      {"destroyed", [](CF_NDCell& c) { c.Destroy(); }, 0, nullptr},
      {"a copy assigned", [&](CF_NDCell& c) { c.Assign(game); }, 0, "QuitRace"},
      {"a copy assigned by =", [&](CF_NDCell& c) { c = game; }, 0, "QuitRace"},
      {"itself assigned", [](CF_NDCell& c) { c.Assign(c); }, 1000, text.c_str()},
      {"a cell moved in", [](CF_NDCell& c) { c = CF_NDCell(); }, 0, nullptr},
      {"a shorter text of the scripts", [](CF_NDCell& c) { EXPECT_TRUE(c.SetChargedString("ab")); }, 2, "ab"},
      {"its own text again", [](CF_NDCell& c) { EXPECT_TRUE(c.SetChargedString(c.GetText())); }, 1000,
       text.c_str()},
      {"an empty text of the scripts", [](CF_NDCell& c) { EXPECT_TRUE(c.SetChargedString("")); }, 0, ""},
      {"a copy made",
       [](CF_NDCell& c) {
         // The copy has a text of its own without a charge, so its end must not give back what the
         // original still owes.
         CF_NDCell copy(c);
         EXPECT_EQ(copy.GetChargedBytes(), 0u);
       },
       1000, text.c_str()},
      {"moved out and the new cell ended",
       [](CF_NDCell& c) {
         // The charge goes back when this local ends with the lambda. The emptied cell is left as
         // an empty text that owes nothing.
         CF_NDCell taken(std::move(c));
         EXPECT_EQ(taken.GetChargedBytes(), 1000u);
         EXPECT_EQ(c.GetChargedBytes(), 0u);
       },
       0, ""},
      {"moved into another cell",
       [&](CF_NDCell& c) {
         game = std::move(c);
         EXPECT_EQ(game.GetChargedBytes(), 1000u);
         // The game's cell lives longer than this write, so it must drop the text here for the
         // account to be back at 0.
         game.SetString("QuitRace");
       },
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CF_NDCell cell;
    // Starts from an uncharged text, so the charged write that follows must add exactly 1000 and
    // give nothing back.
    cell.SetString("LoadReadyRace");
    ASSERT_TRUE(cell.SetChargedString(text.c_str()));
    ASSERT_EQ(held(), 1000u);
    ASSERT_EQ(cell.GetChargedBytes(), 1000u);
    c.write(cell);
    EXPECT_EQ(held(), c.charged);
    EXPECT_EQ(cell.GetChargedBytes(), c.charged);
    if (c.left)
      EXPECT_STREQ(cell.GetText(), c.left);
    else
      EXPECT_FALSE(cell.IsText());
  }
  EXPECT_EQ(held(), 0u) << "the cells' end gave the rest back";

  // The cells of a row and of a data set: a row's vector grown moves them
  // with their charges; a row cut short, a data set cleared or ended gives
  // them back.
  {
    CF_NDDataSet ds;
    CF_NDTabelle table;
    CF_NDRow row;
    row.Resize(2);
    table.SetRow(2, row);
    ds.AddTable(3, table);
    // A reference into the data set, good only until ds.Clear() below; after that the cell is
    // looked up again.
    CF_NDRow& stored = ds.GetTable(3).GetRow(2);
    ASSERT_TRUE(stored.GetCell(1).SetChargedString(text.c_str()));
    // Growing far past the old size makes the vector move its cells. If they were copied instead,
    // the charge would be lost, since copies carry none.
    stored.Resize(64);
    EXPECT_EQ(stored.GetCell(1).GetChargedBytes(), 1000u);
    EXPECT_EQ(held(), 1000u);
    stored.Resize(1);
    EXPECT_EQ(held(), 0u);
    stored.Resize(2);
    ASSERT_TRUE(stored.GetCell(1).SetChargedString(text.c_str()));
    ds.Clear();
    EXPECT_EQ(held(), 0u);
    // The local table's own cells were not written to, so it can be added again as a fresh start.
    ds.AddTable(3, table);
    // This charge is left on purpose: the data set ends with the block and must give it back,
    // which the last check confirms.
    ASSERT_TRUE(ds.GetCellAt(3, 2, 1).SetChargedString(text.c_str()));
    EXPECT_EQ(held(), 1000u);
  }
  EXPECT_EQ(held(), 0u);
}

// A text past the account's room is not written; one no longer than the
// text it replaces needs no room beside it.
TEST(DataSetCell, AChargedTextPastTheLimitIsNotWritten) {
  const size_t savedLimit = ScriptMemoryLimit;
  // Leaves room for exactly 1500 more bytes, whatever is held already.
  ScriptMemoryLimit = ScriptMemoryHeld() + 1500;
  const size_t before = ScriptMemoryHeldBy(kHeldByDataTexts);
  CF_NDCell cell, other;
  other.SetString("LoadReadyRace");
  // Only growth needs room. 1000 fits and 501 more would make 1501; 500 fills the account. Writing
  // 1000 over 1000 still works, 1001 does not. Emptying the first cell frees 1000, which is just
  // what the other needs to grow from 500 to 1500, and then not even one byte fits.
  const struct {
    CF_NDCell* cell;
    size_t length;
    bool written;
  } writes[] = {
      {&cell, 1000, true},  {&other, 501, false}, {&other, 500, true},  {&cell, 1000, true},
      {&cell, 1001, false}, {&cell, 0, true},     {&other, 1500, true}, {&cell, 1, false},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(testing::Message() << w.length << (w.cell == &cell ? " into the first" : " into the other"));
    // A copy, because the pointer from GetText may not survive the write.
    const std::string was = w.cell->GetText();
    const std::string text(w.length, 'x');
    EXPECT_EQ(w.cell->SetChargedString(text.c_str()), w.written);
    EXPECT_EQ(w.cell->GetText(), w.written ? text : was);
    EXPECT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts) - before,
              cell.GetChargedBytes() + other.GetChargedBytes());
    EXPECT_LE(ScriptMemoryHeld(), ScriptMemoryLimit);
  }
  EXPECT_FALSE(KTB::GetNullCell().SetChargedString("x"));
  EXPECT_EQ(KTB::GetNullCell().GetChargedBytes(), 0u);
  // Both charges go back before the old limit is restored.
  cell.Destroy();
  other.Destroy();
  // The limit is global and would stay for later tests. The checks above are all EXPECT, which
  // carry on after a failure, so this line is still reached.
  ScriptMemoryLimit = savedLimit;
}

TEST(DataSetCell, SharedEmptyObjectsNeverChange) {
  // Look-ups hand out this object as a writable reference, so each way of writing must leave it
  // alone; otherwise one stray write would change what every failed look-up returns.
  CF_NDCell& null_cell = KTB::GetNullCell();
  CF_NDCell source;
  source.SetString("x");
  null_cell.SetInt(5);
  null_cell.SetFloat(1.0f);
  null_cell.SetString("changed");
  null_cell.Clear();
  null_cell.Destroy();
  null_cell.Assign(source);
  null_cell = source;
  null_cell = std::move(source);
  // Moving out of the shared cell must act as a copy: the new cell gets the text and the shared
  // one keeps it.
  CF_NDCell stolen = std::move(null_cell);
  // auto makes a copy, so w outlives the temporary writer the chain ran on.
  auto w = testsupport::ByteWriter().U8(1).U32(3);
  KTB::CF_NDStream s(w.bytes().data(), w.size());
  EXPECT_FALSE(null_cell.Read(s));
  EXPECT_STREQ(null_cell.GetText(), ">>LEER<<");
  EXPECT_EQ(null_cell.ToInt(), 0);
  EXPECT_STREQ(stolen.GetText(), ">>LEER<<");

  CF_NDRow& null_row = KTB::GetNullTableRow();
  // Returns the count the row really has, which stays 0.
  EXPECT_EQ(null_row.Resize(4), 0);
  null_row.SetId(3);
  CF_NDRow full;
  full.Resize(2);
  null_row.Assign(full);
  null_row = std::move(full);
  EXPECT_FALSE(null_row.Read(s));
  EXPECT_EQ(null_row.GetCellCount(), 0);
  EXPECT_EQ(null_row.GetId(), -1);
  EXPECT_EQ(null_row.GetFlag(), 1);

  CF_NDTabelle& null_table = KTB::GetNullTable();
  null_table.SetRow(1, CF_NDRow());
  CF_NDTabelle other;
  other.SetRow(2, CF_NDRow());
  null_table.Assign(other);
  EXPECT_FALSE(null_table.Read(s));
  EXPECT_TRUE(null_table.GetRows().empty());
  EXPECT_EQ(null_table.GetId(), -1);
  // An empty table answers with the shared empty row, so a chain of look-ups through missing
  // things never meets a null pointer.
  EXPECT_EQ(&null_table.GetRow(2), &null_row);

  CF_NDDataSet ds;
  // Neither the shared empty table, even under a valid id, nor a table under a negative id is
  // stored.
  ds.AddTable(3, null_table);
  ds.AddTable(-1, other);
  EXPECT_TRUE(ds.GetTables().empty());
}

// New cells take the type of the last existing one but not its value: behind "last" come empty
// texts, behind 7.5 comes 0.0. A row without cells gets integers.
TEST(DataSetRow, ResizeTakesTheTypeOfTheLastCell) {
  CF_NDRow row;
  EXPECT_EQ(row.Resize(2), 2);
  EXPECT_TRUE(row.GetCell(1).IsInt());
  row.GetCell(0).SetInt(5);
  row.GetCell(1).SetString("last");
  EXPECT_EQ(row.Resize(4), 4);
  EXPECT_EQ(row.GetCell(0).ToInt(), 5);
  EXPECT_STREQ(row.GetCell(1).GetText(), "last");
  EXPECT_TRUE(row.GetCell(3).IsText());
  EXPECT_STREQ(row.GetCell(3).GetText(), "");
  row.GetCell(3).SetFloat(7.5f);
  row.Resize(5);
  EXPECT_TRUE(row.GetCell(4).IsFloat());
  EXPECT_EQ(row.GetCell(4).ToFloat(), 0.0f);
  EXPECT_EQ(row.Resize(1), 1);
  EXPECT_EQ(row.GetCellCount(), 1);
}

TEST(DataSetLookup, MissingThingsGiveTheSharedEmptyOnes) {
  CF_NDDataSet ds;
  ASSERT_TRUE(ReadFile(ds, FullFile()));
  EXPECT_EQ(&ds.GetTable(99), &KTB::GetNullTable());
  EXPECT_EQ(&ds.GetTable(12).GetRow(99), &KTB::GetNullTableRow());
  // Row 2 has six cells, so -1 and 6 lie just outside and 5 is the last valid column.
  EXPECT_EQ(&ds.GetCellAt(12, 2, -1), &KTB::GetNullCell());
  EXPECT_EQ(&ds.GetCellAt(12, 2, 6), &KTB::GetNullCell());
  EXPECT_EQ(&ds.GetCellAt(99, 2, 0), &KTB::GetNullCell());
  EXPECT_NE(&ds.GetCellAt(12, 2, 5), &KTB::GetNullCell());
  EXPECT_STREQ(ds.GetCellAt(99, 1, 1).GetText(), ">>LEER<<");

  // Cells written at run time are seen by later look-ups.
  ds.GetCellAt(12, 2, 2).SetString("LoadReadyRace");
  EXPECT_STREQ(ds.GetCell({12, 2, 2}).GetText(), "LoadReadyRace");

  ds.GetTable(12).Clear();  // rows go, the name stays
  EXPECT_TRUE(ds.GetTable(12).GetRows().empty());
  EXPECT_EQ(ds.GetTable(12).GetName(), "Cars");

  // Clearing the data set also resets what came from the header, while the depth limit reads 50.
  ds.Clear();
  EXPECT_TRUE(ds.GetTables().empty());
  EXPECT_EQ(ds.GetDefaultRef(), CF_NDRef{});
  EXPECT_EQ(ds.GetHeaderFlag(), 0);
  EXPECT_EQ(ds.GetDepthLimit(), 50);
}
