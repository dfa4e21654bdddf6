// The ObjViewDists table: the tuning script's entries and the distances
// they give the object types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario_test_util.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/temp_dir.h"
#include "world/obj_view_dists.h"

namespace {

constexpr float kUnlimited = kUnlimitedViewDistance;

// The table, ObjectTypes, RaceInfo and ViewCount are globals, so both SetUp and TearDown reset
// them; otherwise one test's entries or split-screen state would carry into the next.
class ObjViewDistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearObjViewDists();
    RaceInfo = RaceInfoRecord{};
    ViewCount = 1;
  }
  void TearDown() override {
    ClearObjViewDists();
    delete[] ObjectTypes;
    ObjectTypes = nullptr;
    ObjectTypeCount = 0;
    RaceInfo = RaceInfoRecord{};
    ViewCount = 1;
  }
  // Only writes the file, replacing an earlier one; the table changes when a test next loads or
  // applies it.
  void Script(const std::string& text) { dir_.Write("stdstuff/ObjViewDists.lc", text); }
  // Object types of these names, as a scenario load leaves them.
  void Types(const std::vector<std::string>& names) {
    delete[] ObjectTypes;
    // The trailing parentheses zero every record, so a distance read later was set by the code
    // under test. TearDown frees the array with delete[], so it must come from array new.
    ObjectTypes = new ObjectType[names.size()]();
    ObjectTypeCount = int32_t(names.size());
    for (size_t i = 0; i < names.size(); ++i)
      std::snprintf(ObjectTypes[i].name, sizeof ObjectTypes[i].name, "%s", names[i].c_str());
  }
  // Starts from -1, which no expected pair contains, so a lookup that writes nothing fails the
  // comparison.
  std::pair<float, float> Entry(const char* name) {
    std::pair<float, float> d{-1, -1};
    FindObjViewDist(name, &d.first, &d.second);
    return d;
  }
  std::pair<float, float> TypeDistances(int i) {
    return {ObjectTypes[i].viewDistance, ObjectTypes[i].secondDistance};
  }

  // dir_ must be declared before cwd_, which is built from its path; members are destroyed in
  // reverse, so cwd_ ends while dir_ still exists.
  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
  scenario_test::LogCapture log_;
};

using Pair = std::pair<float, float>;

TEST_F(ObjViewDistsTest, EntriesGiveTenTimesTheirValues) {
  Script(
      "-- view distances\n"
      "Haus01 = { 50, 80 }\n"
      "Zaun = { 50, 20 }\n"
      "Mast = { 0, 20 }\n"
      "Leer = { 0, 0 }\n"
      "Text = { \"a\", \"b\" }\n"
      "Big = { math.floor(100.7) }\n"
      "Kein = 5\n"
      "_G[12] = { 7 }\n");
  LoadObjViewDists();
  EXPECT_TRUE(ObjViewDistsLoaded());
  EXPECT_EQ(Entry("Haus01"), Pair(500, 500));  // the second distance never beyond the first
  EXPECT_EQ(Entry("Zaun"), Pair(500, 200));
  // A first value of 0 means no limit, yet the second still counts: 20 gives 200.
  EXPECT_EQ(Entry("Mast"), Pair(kUnlimited, 200));
  // A single value serves as both distances: floor(100.7) is 100, giving 1000 twice.
  EXPECT_EQ(Entry("Big"), Pair(1000, 1000));
  EXPECT_EQ(Entry("12"), Pair(70, 70));
  EXPECT_EQ(Entry("haus01"), Pair(500, 500));  // names ignore case
  EXPECT_FALSE(FindObjViewDist("Leer", nullptr, nullptr));
  EXPECT_FALSE(FindObjViewDist("Text", nullptr, nullptr));
  EXPECT_FALSE(FindObjViewDist("Kein", nullptr, nullptr));
  // Haus01, Zaun, Mast, Big and 12 count; two zeros, strings or a plain number make no entry.
  EXPECT_EQ(ObjViewDistCount(), 5);
}

TEST_F(ObjViewDistsTest, NamesAreCutToFortyEightCharacters) {
  const std::string name(60, 'a');
  Script(name + " = { 30 }\n");
  LoadObjViewDists();
  // Shares the first 48 characters and differs after them, so it finds the entry; the 47-character
  // name below does not, since a mere prefix is no match.
  const std::string other = name.substr(0, 48) + "bbb";
  EXPECT_EQ(Entry(other.c_str()), Pair(300, 300));
  EXPECT_FALSE(FindObjViewDist(name.substr(0, 47).c_str(), nullptr, nullptr));
}

TEST_F(ObjViewDistsTest, ApplyScalesForSplitScreenAndLeavesTypesWithoutEntryUnlimited) {
  Script("Big = { 100 }\nMast = { 0, 20 }\n");
  Types({"BIG", "Mast", "Nothing"});
  struct Case {
    uint8_t split;
    int32_t views;
    Pair big, mast;
  };
  // Two views scale by 0.75 and four by 0.5. The same types are applied repeatedly, so each pass
  // must start from the table: scaling the previous result would give 1000 * 0.75 * 0.5 = 375
  // instead of 500.
  for (const Case& c :
       {Case{0, 1, {1000, 1000}, {kUnlimited, 200}}, Case{1, 2, {750, 750}, {kUnlimited * 0.75f, 150}},
        Case{1, 4, {500, 500}, {kUnlimited * 0.5f, 100}}}) {
    SCOPED_TRACE(c.views);
    RaceInfo.SplitScreen = c.split;
    ViewCount = c.views;
    ApplyObjViewDists();
    EXPECT_EQ(TypeDistances(0), c.big);
    EXPECT_EQ(TypeDistances(1), c.mast);
    EXPECT_EQ(TypeDistances(2), Pair(kUnlimited, kUnlimited));  // never scaled
  }
}

// The first apply of a run loads the script; later ones use the table until
// it is cleared at shutdown.
TEST_F(ObjViewDistsTest, ScriptIsReadOncePerRun) {
  Script("Haus = { 10 }\n");
  Types({"Haus"});
  ApplyObjViewDists();
  Script("Haus = { 20 }\n");
  ApplyObjViewDists();
  EXPECT_EQ(TypeDistances(0), Pair(100, 100));
  ClearObjViewDists();
  EXPECT_FALSE(ObjViewDistsLoaded());
  ApplyObjViewDists();
  EXPECT_EQ(TypeDistances(0), Pair(200, 200));
}

TEST_F(ObjViewDistsTest, BadScriptsLeaveTheTableEmptyOrWithWhatRanBeforeTheError) {
  struct Case {
    const char* name;
    const char* script;  // null: no file
    int32_t entries;
    const char* log;
  };
  // An entry assigned before a runtime error survives, so A counts and B does not. Without the os
  // library, os.exit is an ordinary script error rather than the end of the test process.
  for (const Case& c :
       {Case{"missing", nullptr, 0, ""}, Case{"empty", "", 0, ""},
        Case{"does not compile", "Haus = { 10 ", 0, "the script does not compile"},
        Case{"fails half-way", "A = { 10 }\nerror(\"stop\")\nB = { 20 }\n", 1, "the script failed"},
        Case{"no os library", "A = { 10 }\nos.exit(1)\n", 1, "the script failed"},
        Case{"precompiled", "\x1bLua\x51 chunk", 0, "ObjViewDists"}}) {
    SCOPED_TRACE(c.name);
    // Without this the first case's table would serve all later ones, because applying loads only
    // once.
    ClearObjViewDists();
    std::filesystem::remove(dir_ / "stdstuff/ObjViewDists.lc");
    if (c.script) Script(c.script);
    Types({"A", "B"});
    ApplyObjViewDists();
    // Even a missing or failing script counts as loaded.
    EXPECT_TRUE(ObjViewDistsLoaded());
    EXPECT_EQ(ObjViewDistCount(), c.entries);
    if (*c.log) {
      EXPECT_TRUE(log_.Has(c.log)) << log_.All();
    }
    // B gets no entry in any case, so it stays unlimited.
    EXPECT_EQ(TypeDistances(1), Pair(kUnlimited, kUnlimited));
  }
}

}  // namespace
