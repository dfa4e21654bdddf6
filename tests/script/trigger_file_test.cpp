// The trigger store: ".trg" files, volumes added to the records and the
// grid, and the tree of their names.

#include <algorithm>
#include <functional>

#include "script_fixture.h"
#include "writers/trg_writer.h"

namespace {

using testsupport::BuildTrg;
using testsupport::MakeBoxVolume;
using testsupport::TrgFile;

// Builds trigger files, loads them through LoadTriggerFile and checks the records, grid, name
// tree, script handles and log lines that result. Most tests take TwoGates(), alter a field of it
// and hand it to Load, which serialises it with BuildTrg first. The results land in the global
// g_ScriptWorld, so tests that load several variants call Clear(true, false) in between; without
// it volumes would add up and the grid would keep its first size. The tree test needs no file and
// adds its boxes directly.
class TriggerFileTest : public script_fixture::ScriptTest {
 protected:
  // The path is the same for each call, so a new file replaces the previous one. It is written
  // with forward slashes and loaded with backslashes, and the log messages quote the backslash
  // form.
  bool Load(const TrgFile& file, bool bind = true) {
    game_.Write("Scenarios/Demo/V1/Demo.trg", BuildTrg(file));
    return LoadTriggerFile("Scenarios\\Demo\\V1\\Demo.trg", bind);
  }
  // The chunk gives a table to GateA but not to GateB, so one file covers both a volume with
  // script fields and one without.
  static TrgFile TwoGates() {
    TrgFile f;
    f.volumes = {MakeBoxVolume("GateA", 0, 0, 0, 20, 20, 2), MakeBoxVolume("GateB", 500, 0, 0, 20, 20, 2)};
    f.chunk = "GateA = { Hits = 0 }\nfunction GateA.OnEnter(t) t.Hits = t.Hits + 1 end\n";
    return f;
  }
};

TEST_F(TriggerFileTest, AFileLoadsItsVolumesAndRunsItsChunk) {
  ASSERT_TRUE(Load(TwoGates()));
  EXPECT_EQ(g_ScriptWorld.RecordsUsed, 2);
  EXPECT_EQ(g_ScriptWorld.GridWidth, 8);  // the level grid's size
  EXPECT_EQ(Eval("GateA:Type()"), "Trigger");
  // Still 0 because loading defines OnEnter without calling it; it also shows that the handle kept
  // the fields of the chunk's table.
  EXPECT_EQ(Eval("GateA.Hits"), "0");
  EXPECT_EQ(Eval("GateB:Type()"), "Trigger");
  EXPECT_NE(g_ScriptWorld.Records[0].Flags & kTriggerInUse, 0u);
}

TEST_F(TriggerFileTest, BrokenFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(TrgFile&)> spoil;
    // Records read whole before the fault stay in the store even though the load returns false.
    int32_t volumesLeft;
    const char* logged;
  };
  // The cut record case keeps 32 + 128 + 60 = 220 bytes: the header, one whole record of 128 bytes
  // and 60 bytes of the second, hence 1 of 2. Faults in the chunk come after the records, so both
  // volumes remain. The byte 0x1b followed by "Lua" is how Lua marks precompiled code.
  const Case cases[] = {
      {"wrong magic", [](TrgFile& f) { f.magic = 0x47495254; }, 0, "not a trigger file"},
      {"old version", [](TrgFile& f) { f.version = 0x00010000; }, 0, "not a trigger file"},
      {"cut header", [](TrgFile& f) { f.cutAt = 20; }, 0, "the header is cut short"},
      {"cut record", [](TrgFile& f) { f.cutAt = 32 + 128 + 60; }, 1, "cut short after 1 of 2 triggers"},
      {"count past the end", [](TrgFile& f) { f.recordCountOverride = 2000000000; }, 2,
       "cut short after 2 of"},
      {"cut chunk", [](TrgFile& f) { f.chunkSizeOverride = 100000; }, 2, "its script is cut short"},
      {"precompiled chunk", [](TrgFile& f) { f.chunk = "\x1bLuaQ"; }, 2, "Refused precompiled Lua chunk"},
  };
  for (const Case& c : cases) {
    // Both resets matter: the record count must cover this case alone, and a message from an
    // earlier case must not satisfy the log checks.
    g_ScriptWorld.Clear(true, false);
    log_.clear();
    TrgFile f = TwoGates();
    c.spoil(f);
    EXPECT_FALSE(Load(f)) << c.what;
    EXPECT_EQ(g_ScriptWorld.RecordsUsed, c.volumesLeft) << c.what;
    EXPECT_TRUE(LogHas(c.logged)) << c.what << ": " << log_;
    EXPECT_TRUE(LogHas("Demo.trg")) << c.what;
  }
  EXPECT_LT(g_ScriptWorld.RecordCapacity, 1000);  // the huge count reserved nothing
  EXPECT_FALSE(LoadTriggerFile("Scenarios\\Demo\\V1\\Missing.trg", true));
}

TEST_F(TriggerFileTest, AChunkThatFailsKeepsTheVolumesAndHandles) {
  TrgFile f = TwoGates();
  f.chunk = "GateA = {}\nthis is no Lua\n";
  EXPECT_FALSE(Load(f));
  EXPECT_EQ(g_ScriptWorld.RecordsUsed, 2);
  EXPECT_EQ(Eval("GateA:Type()"), "Trigger");
  EXPECT_TRUE(
      LogHas("Trigger file Scenarios\\Demo\\V1\\Demo.trg: its script does not compile: [string "
             "\"Scenarios\\Demo\\V1\\Demo.trg\"]:2:"))
      << log_;
  g_ScriptWorld.Clear(true, false);
  f.chunk = "local x = 1\nerror('stop')\n";
  EXPECT_FALSE(Load(f));
  EXPECT_TRUE(
      LogHas("Script error in Scenarios\\Demo\\V1\\Demo.trg: [string \"Scenarios\\Demo\\V1\\Demo.trg\"]:2: "
             "stop"))
      << log_;
}

TEST_F(TriggerFileTest, TheGridComesFromTheHeaderOrTheLevel) {
  struct Case {
    uint16_t width, height;
    int32_t gridWidth, gridHeight;
  };
  // A zero in either dimension discards both: {0, 4} gives 8 x 8, not 8 x 4. An oversized grid
  // falls back the same way and the load still succeeds.
  const Case cases[] = {{0, 0, 8, 8}, {16, 0, 8, 8}, {0, 4, 8, 8}, {16, 4, 16, 4}, {65535, 65535, 8, 8}};
  for (const Case& c : cases) {
    g_ScriptWorld.Clear(true, false);
    TrgFile f = TwoGates();
    f.gridWidth = c.width;
    f.gridHeight = c.height;
    EXPECT_TRUE(Load(f)) << c.width << " x " << c.height;
    EXPECT_EQ(g_ScriptWorld.GridWidth, c.gridWidth) << c.width << " x " << c.height;
    EXPECT_EQ(g_ScriptWorld.GridHeight, c.gridHeight) << c.width << " x " << c.height;
  }
  EXPECT_TRUE(LogHas("a grid of 65535 x 65535 cells is too large; the level grid's size is used")) << log_;
  // Once made, the grid keeps its size for the next file.
  TrgFile more;
  // No Clear precedes this load, so the 8 x 8 grid of the last case is still there and the 32 is
  // ignored.
  more.gridWidth = more.gridHeight = 32;
  more.volumes = {MakeBoxVolume("More", 0, 0, 0, 5, 5, 5)};
  EXPECT_TRUE(Load(more));
  EXPECT_EQ(g_ScriptWorld.GridWidth, 8);
  // Without a level and without a size in the file there is no grid.
  g_ScriptWorld.Clear(true, false);
  QuadGrid.width = QuadGrid.height = 0;
  EXPECT_FALSE(Load(TwoGates()));
}

TEST_F(TriggerFileTest, NamesShareOneTriggerAndLongNamesAreCut) {
  TrgFile f;
  // These become records 0 to 4 in this order. The second Zone lacks the active bit, so sharing
  // its flags also switches the first one off.
  f.volumes = {MakeBoxVolume("Zone", 0, 0, 0, 5, 5, 5, testsupport::kTrgActive | testsupport::kTrgPlayerCar),
               MakeBoxVolume("Zone", 50, 0, 0, 5, 5, 5, testsupport::kTrgOtherCar),
               MakeBoxVolume(std::string(76, 'x'), 0, 0, 0, 5, 5, 5),
               MakeBoxVolume("no identifier", 0, 0, 0, 5, 5, 5), MakeBoxVolume("", 0, 0, 0, 5, 5, 5)};
  f.chunk = "Zone = { Seen = true }";
  ASSERT_TRUE(Load(f));
  const TriggerRecord* r = g_ScriptWorld.Records;
  EXPECT_EQ(r[1].First, 0);
  EXPECT_EQ(r[0].Flags, r[1].Flags);  // the last loaded volume's flags for both
  EXPECT_EQ(r[0].Flags, kTriggerInUse | kTriggerOtherCar);
  // 76 characters are cut to 75, and the script handle goes by the cut name as well.
  EXPECT_EQ(std::string(r[2].Name), std::string(75, 'x'));
  EXPECT_EQ(Eval(std::string(75, 'x') + ":Type()"), "Trigger");
  EXPECT_EQ(r[3].First, 3);  // no tree entry, no handle: a trigger of its own
  EXPECT_EQ(Eval("_G['no identifier']"), "nil");
  EXPECT_EQ(Eval("Zone.Seen"), "true");
  EXPECT_FALSE(IsScriptIdentifier("9lives"));
  EXPECT_TRUE(IsScriptIdentifier("_9lives"));
  EXPECT_FALSE(IsScriptIdentifier(""));
}

// Heights agree with the subtrees, every balance is within one, names are in
// order; the height of the subtree.
int CheckTree(const TriggerRecord* r, int32_t node, int32_t parent, std::string* order) {
  // A negative index means no child and counts as height 0, so a leaf has height 1.
  if (node < 0) return 0;
  EXPECT_EQ(r[node].Parent, parent);
  // Left subtree, own name, right subtree: the collected names come out sorted only if the tree's
  // search order holds.
  const int left = CheckTree(r, r[node].Left, node, order);
  *order += std::string(r[node].Name) + " ";
  const int right = CheckTree(r, r[node].Right, node, order);
  EXPECT_EQ(r[node].LeftHeight, left) << r[node].Name;
  EXPECT_EQ(r[node].RightHeight, right) << r[node].Name;
  EXPECT_LE(std::abs(left - right), 1) << r[node].Name;
  return 1 + std::max(left, right);
}

TEST_F(TriggerFileTest, TheNameTreeStaysBalanced) {
  // Ascending, descending and zig-zag insertions need all four rotations.
  std::vector<std::string> names;
  // The numbers all have four digits, so string order equals numeric order. The third series
  // closes in from both ends: C1999, C1001, C1997, C1003 and so on. No name occurs twice within
  // the 300.
  for (int i = 0; i < 100; ++i) names.push_back("A" + std::to_string(1000 + i));
  for (int i = 0; i < 100; ++i) names.push_back("B" + std::to_string(1999 - i));
  for (int i = 0; i < 100; ++i) names.push_back("C" + std::to_string(i % 2 ? 1000 + i : 1999 - i));
  for (const std::string& n : names) AddBox(n.c_str(), 0, 0, 5);
  for (const std::string& n : names) AddBox(n.c_str(), 0, 0, 5);  // again: every one finds its first
  std::string order;
  const int height = CheckTree(g_ScriptWorld.Records, g_ScriptWorld.TreeRoot, -1, &order);
  // With balances within one, a tree needs at least 376 nodes to reach height 12, so 300 names
  // cannot exceed 11.
  EXPECT_LE(height, 11);  // 300 names
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  std::string expected;
  for (const std::string& n : sorted) expected += n + " ";
  EXPECT_EQ(order, expected);
  // The second round fills records 300 to 599, each pointing to the record of the same name from
  // the first round. They add no tree nodes, or the order compared above would hold names twice.
  for (int32_t i = 300; i < 600; ++i) EXPECT_EQ(g_ScriptWorld.Records[i].First, i - 300);
}

}  // namespace
