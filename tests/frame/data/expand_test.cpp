// References inside data-set texts.
#include <gtest/gtest.h>

#include <string>

#include "ds_fixture.h"
#include "frame/data/data_set.h"

using dstest::ReadFile;
using dstest::Table;
using KTB::CF_NDDataSet;
using KTB::CF_NDRef;
using testsupport::DsCell;
using testsupport::DsFile;
using testsupport::DsRow;
using testsupport::DsTextRow;

namespace {

// Texts("r3c", 20) gives "r3c0" to "r3c19", so an expanded text shows which row and column it came
// from.
std::vector<std::string> Texts(const std::string& prefix, int count) {
  std::vector<std::string> t;
  for (int i = 0; i < count; ++i) t.push_back(prefix + std::to_string(i));
  return t;
}

// Table 0 with rows 3 and 4 ("r3c<n>", "r4c<n>" unless set below), table 5
// with row 1 only. The default reference is (0, 3, 1).
class ExpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r3 = Texts("r3c", 20);
    // Cell 5 holds a column number, so "[[5]]" first becomes "[12]" and then "r3c12". Cell 6
    // refers to itself and can end only at the depth limit.
    r3[5] = "12";
    r3[6] = "[6]";
    r3[7] = "x[12]y";
    r3[10] = "";
    r3[11] = "[5:1:1]+[4:2]";
    DsRow row3 = DsTextRow(3, r3);
    // Replaces the texts of columns 8 and 9 with numbers, to show that references also convert
    // cells that are not texts.
    row3.cells[8] = DsCell::Int(77);
    row3.cells[9] = DsCell::Float(1.5f);
    DsFile f;
    f.default_table = 0;
    f.default_row = 3;
    f.default_column = 1;
    f.tables = {Table(0, {row3, DsTextRow(4, Texts("r4c", 20))}),
                Table(5, {DsTextRow(1, Texts("t5r1c", 4))})};
    ASSERT_TRUE(ReadFile(ds, f));
  }
  CF_NDDataSet ds;
};

}  // namespace

TEST_F(ExpandTest, ReferenceForms) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Parts left out come from the default reference (0, 3, 1), so "[4:]" is row 4, column 1. Inner
  // brackets are resolved first, and an unclosed one counts as closed at the end of the text. With
  // all three parts given, only a missing table is an error; a missing row or column gives
  // ">>LEER<<". A lone number must be above 0.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"[12]", "r3c12"},
      {"[ 12]", "r3c12"},
      {"[4:12]", "r4c12"},
      {"[:12]", "r3c12"},
      {"[4:]", "r4c1"},
      {"[:]", "r3c1"},
      {"[5:1:2]", "t5r1c2"},
      {"[5:7:2]", ">>LEER<<"},
      {"[5:1:99]", ">>LEER<<"},
      {"[8]", "77"},
      {"[9]", "1.5"},
      {"[10]", ""},
      {"[7]", "xr3c12y"},
      {"[11]", "t5r1c1+r4c2"},
      {"[[5]]", "r3c12"},
      {"[[5]:2]", "<<Referenzfehler:[12:2](Tabellenname nicht gefunden)>>"},
      {"pre [12] mid [4:12] post", "pre r3c12 mid r4c12 post"},
      {"a]b", "a]b"},
      {"x[12", "xr3c12"},
      {"[9:1:2]", "<<Referenzfehler:[9:1:2](Tabellen-ID nicht gefunden)>>"},
      {"[-1:2:3]", "<<Referenzfehler:[-1:2:3](Tabellen-ID nicht gefunden)>>"},
      {"[1:2:3:4]", "<<Referenzfehler:[1:2:3:4](zu viele ':')>>"},
      {"[:::]", "<<Referenzfehler:[:::](zu viele ':')>>"},
      {"[abc]", "<<Unklare Referenz:[abc]>>"},
      {"[0]", "<<Unklare Referenz:[0]>>"},
      {"[]", "<<Unklare Referenz:[]>>"},
      {"[-3]", "<<Unklare Referenz:[-3]>>"},
      {"[99]", "<<Referenzfehler:[99](Zelle nicht gefunden)>>"},
      {"[7:1]", "<<Referenzfehler:[7:1](Tabellenname nicht gefunden)>>"},
      {"[1:2:]", "<<Referenzfehler:[1:2:](Tabellenname nicht gefunden)>>"},
      {"[6]", "<<Stack voll>>"},  // a text that names itself
  };
  for (const auto& c : cases) EXPECT_EQ(ds.ExpandReferences(c.text, 1), c.expected) << c.text;
}

TEST_F(ExpandTest, GetTextExpandsTheCell) {
  EXPECT_EQ(ds.GetText({0, 3, 7}), "xr3c12y");
  EXPECT_EQ(ds.GetText({0, 3, 10}), "");
  EXPECT_EQ(ds.GetText({0, 3, 99}), ">>LEER<<");
  EXPECT_EQ(ds.GetText({0, 3, 6}), "<<Stack voll>>");
  EXPECT_EQ(ds.ExpandReferences("plain", 50), "plain");
  // Depth 50 is the last one allowed, and 51 is refused even for a text without references. A
  // cell's text is expanded one level deeper than the reference to it, so "[12]" works at 49 but
  // not at 50.
  EXPECT_EQ(ds.ExpandReferences("plain", 51), "<<Stack voll>>");
  EXPECT_EQ(ds.ExpandReferences("[12]", 49), "r3c12");
  EXPECT_EQ(ds.ExpandReferences("[12]", 50), "<<Stack voll>>");
}

TEST(ExpandDepth, ChainOfFiftyResolvesAndFiftyOneIsTooDeep) {
  // Cell 1 is expanded at depth 1 and cell k at depth k, so "END" in cell 50 is just reached and
  // in cell 51 is not. Counting starts at 1 because "[0]" is not a valid reference.
  for (int length : {50, 51}) {
    // Cell k refers to cell k + 1; the last cell holds "END".
    std::vector<std::string> texts(size_t(length) + 1);
    for (int k = 1; k < length; ++k) texts[size_t(k)] = "[" + std::to_string(k + 1) + "]";
    texts[size_t(length)] = "END";
    DsFile f;
    f.default_table = 0;
    f.default_row = 3;
    f.default_column = 1;
    f.tables = {Table(0, {DsTextRow(3, texts)})};
    CF_NDDataSet ds;
    ASSERT_TRUE(ReadFile(ds, f));
    EXPECT_EQ(ds.GetText({0, 3, 1}), length == 50 ? "END" : "<<Stack voll>>") << length;
  }
}

TEST(ExpandDepth, EveryResolvedReferenceRaisesTheDepthForTheRestOfTheText) {
  DsFile f;
  f.default_table = 0;
  f.default_row = 3;
  f.default_column = 1;
  f.tables = {Table(0, {DsTextRow(3, {"", "", "a"})})};
  CF_NDDataSet ds;
  ASSERT_TRUE(ReadFile(ds, f));

  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "[2]";
  // The first reference expands its cell at depth 2, the 49th at depth 50; the 50th would need 51
  // and gives the error text.
  EXPECT_EQ(ds.ExpandReferences(fifty, 1), std::string(49, 'a') + "<<Stack voll>>");

  std::string failed;  // failed references leave the depth alone
  for (int i = 0; i < 60; ++i) failed += "[0]";
  std::string expected;
  for (int i = 0; i < 60; ++i) expected += "<<Unklare Referenz:[0]>>";
  EXPECT_EQ(ds.ExpandReferences(failed + "[2]", 1), expected + "a");
}

TEST(ExpandDepth, TextNamingItselfTwiceEndsInBoundedTime) {
  // Each level doubles the work: without a bound on the scanned text this
  // would take about 2^50 steps.
  DsFile f;
  f.default_table = 0;
  f.default_row = 3;
  f.default_column = 1;
  f.tables = {Table(0, {DsTextRow(3, {"", "[1][1]x"})})};
  CF_NDDataSet ds;
  ASSERT_TRUE(ReadFile(ds, f));
  std::string out = ds.GetText({0, 3, 1});
  EXPECT_NE(out.find("<<Stack voll>>"), std::string::npos);
  // The outermost text is still copied to its end after the inner levels have given up.
  EXPECT_EQ(out.back(), 'x');
  EXPECT_LT(out.size(), size_t(64) << 20);
}

TEST(CellRefTriple, AcceptsThreeGroupsOfDigitsAndDashes) {
  struct Case {
    const char* text;
    bool is_triple;
    CF_NDRef parsed;
  };
  // The form check accepts dashes, but the parser takes no negative or empty number: "-1:2:3"
  // counts as a triple and still parses to (-1, -1, -1). Leading zeros are decimal, so "05" is 5.
  const Case cases[] = {
      {"5:1:2", true, {5, 1, 2}},     {"05:10:200", true, {5, 10, 200}}, {"-1:2:3", true, {-1, -1, -1}},
      {"1:-:3", true, {-1, -1, -1}},  {"1:2", false, {-1, -1, -1}},      {"1:2:", false, {-1, -1, -1}},
      {":1:2", false, {-1, -1, -1}},  {"1:2:3:", false, {-1, -1, -1}},   {"1:2:3 ", false, {-1, -1, -1}},
      {"a:1:2", false, {-1, -1, -1}}, {"", false, {-1, -1, -1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KTB::IsCellRefTriple(c.text), c.is_triple) << c.text;
    EXPECT_EQ(KTB::ParseCellRefTriple(c.text), c.parsed) << c.text;
  }
  EXPECT_FALSE(KTB::IsCellRefTriple(nullptr));
}
