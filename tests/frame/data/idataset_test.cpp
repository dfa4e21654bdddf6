// The front end's texts by number with the controller-button placeholders.
#include <gtest/gtest.h>

#include <string>

#include "ds_fixture.h"
#include "frame/data/idataset.h"

using dstest::ReadFile;
using dstest::Table;
using QorGui::IDataSet;
using testsupport::DsFile;
using testsupport::DsTextRow;

namespace {

class IDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DsFile f;
    f.tables = {
        Table(0, {DsTextRow(2, {"", "Eins", "Zwei"}), DsTextRow(3, {"", "One", "Two", "[1] and [2]"})})};
    ASSERT_TRUE(ReadFile(ds, f));
  }
  // Puts `text` into text number 3 of English and reads it back.
  std::string Text3(const std::string& text) {
    ds.GetCellAt(0, 3, 3).SetString(text.c_str());
    return ds.GetText(3);
  }
  IDataSet ds;
};

}  // namespace

TEST_F(IDataSetTest, LanguageChoosesTheRowAndTheDefaultReference) {
  EXPECT_STREQ(ds.GetText(1), "<<NODB>>");
  EXPECT_EQ(ds.GetLanguageRow(), nullptr);
  ds.SetLanguage(2);
  EXPECT_STREQ(ds.GetText(1), "Eins");
  ds.SetLanguage(3);
  EXPECT_STREQ(ds.GetText(2), "Two");
  EXPECT_EQ(ds.GetDefaultRef(), (KTB::CF_NDRef{0, 3, 1}));
  EXPECT_EQ(ds.GetText({0, 3, 3}), "One and Two");  // the store's look-up expands
  EXPECT_STREQ(ds.GetText(3), "[1] and [2]");       // text by number does not
  EXPECT_STREQ(ds.GetText(-1), ">>LEER<<");
  EXPECT_STREQ(ds.GetText(4), ">>LEER<<");
  ds.SetLanguage(4);  // no such row
  EXPECT_EQ(ds.GetLanguageRow(), &KTB::GetNullTableRow());
  EXPECT_STREQ(ds.GetText(1), ">>LEER<<");
}

TEST_F(IDataSetTest, ClearForgetsTheLanguageAndReplacedTablesAreFollowed) {
  ds.SetLanguage(3);
  KTB::CF_NDTabelle replacement;
  KTB::CF_NDRow row;
  row.Resize(2);
  row.GetCell(1).SetString("New");
  replacement.SetRow(3, row);
  ds.AddTable(0, replacement);
  EXPECT_STREQ(ds.GetText(1), "New");
  ds.Clear();
  EXPECT_STREQ(ds.GetText(1), "<<NODB>>");
}

TEST_F(IDataSetTest, ButtonPlaceholders) {
  ds.SetLanguage(3);
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"Press {{2431::A_Button}}", "Press ${AButton}"},
      {"{{2432::B_Button}}{{2433::X_Button}}/{{2434::Y_Button}}", "${BButton}${XButton}/${YButton}"},
      {"a{{other}}b", "ab"},
      {"a{{2431::A_Button }}b", "ab"},
      {"{{a}b}}c", "c"},        // a single '}' belongs to the name
      {"x{y}z{{q}}", "x{y}z"},  // a single '{' is ordinary text
      {"{{2431::A_Button}}{{open", "${AButton}"},
      {"{{" + std::string(1000, 'n') + "}}end", "end"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text3(c.text), c.expected) << c.text;

  // Without a closed placeholder the cell's own text comes back unchanged.
  for (const char* own : {"open {{2431::A_Button", "x}}y", "plain"}) {
    ds.GetCellAt(0, 3, 3).SetString(own);
    EXPECT_EQ(ds.GetText(3), ds.GetCellAt(0, 3, 3).GetText()) << own;
  }
}

TEST_F(IDataSetTest, BufferHoldsAtMost510Characters) {
  ds.SetLanguage(3);
  EXPECT_EQ(Text3(std::string(600, 'a') + "{{x}}"), std::string(510, 'a'));
  // A replacement is copied only when it ends below 510 characters.
  EXPECT_EQ(Text3(std::string(499, 'a') + "{{2431::A_Button}}"), std::string(499, 'a') + "${AButton}");
  EXPECT_EQ(Text3(std::string(500, 'a') + "{{2431::A_Button}}b"), std::string(500, 'a') + "b");
  EXPECT_EQ(Text3("{{2431::A_Button}}" + std::string(600, 'c')), "${AButton}" + std::string(500, 'c'));
}

TEST_F(IDataSetTest, TextRefTakesDigitsInBracketsOnly) {
  ds.SetLanguage(3);
  EXPECT_STREQ(ds.GetTextRef("[2]"), "Two");
  EXPECT_STREQ(ds.GetTextRef("[0002]"), "Two");
  for (const char* own : {"[4a]", "[]", "word", "[2", "2]", "[-2]", "[ 2]"})
    EXPECT_EQ(ds.GetTextRef(own), own);
  EXPECT_EQ(ds.GetTextRef(nullptr), nullptr);
}
