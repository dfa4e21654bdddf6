// The layout-script frame and the value forms, then the event layout's own
// readings and derived values, from scripts written into a temporary game
// folder (as source under the ".lc" name).
#include <gtest/gtest.h>

#include <string>

#include "frame/debug_log.h"
#include "frame/script_budget.h"
#include "hud/event_text.h"
#include "hud/gauges/combi.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"
#include "hud/map/minimap.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {

// What a probe script's keys read into.
struct Values {
  // Each field starts at a value the tests can tell from a reading: a switch gives 0 or 1 and an
  // alignment 0 to 2, so a 9 or a 7 afterwards means the key was left alone.
  float number = -1;
  float list[3] = {-1, -1, -1};
  uint32_t colour = 0x12345678;
  int32_t align = 7;
  uint8_t on = 9;
  // Room for seven characters and the terminator, so that a longer name shows the cut.
  char name[8] = "none";
  float inGroup = -1, inNested = -1;
};
// ReadProbe is handed nothing but the reader, so its results travel through this global. SetUp
// resets it, and a test that runs several scripts must reset it between them if it checks for
// untouched defaults.
Values g_Values;

// The order of the readings matters to the tests where a lookup fails: Number comes before List,
// so an error raised while looking up List leaves Number read and everything below it at its start
// value.
void ReadProbe(LayoutReader& r) {
  Values& v = g_Values;
  r.Number("Number", &v.number);
  r.List("List", v.list, 3);
  r.Colour("Colour", &v.colour);
  r.Alignment("Align", &v.align);
  r.Switch("On", &v.on);
  r.FileName("Name", v.name, sizeof v.name);
  // Groups are entered without asking whether they exist. Enter and leave calls must stay paired,
  // also when the key holds no table; the readings in between then keep their defaults.
  r.EnterGroup("Group");
  r.Number("Inside", &v.inGroup);
  r.EnterGroup("Nested");
  r.Number("Inside", &v.inNested);
  r.LeaveGroup();
  r.LeaveGroup();
}

// Runs each test inside its own temporary folder with the log collected in log_. The layout
// records are globals of the program, so they are put back to their defaults around each test.
class LayoutScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    g_Values = Values{};
    EventLayout = EventLayoutRecord{};
    // Lines are appended as they come, with no separator added here. The lambda holds this, so
    // TearDown has to remove it before the fixture is destroyed.
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    EventLayout = EventLayoutRecord{};
    CombiLayout = CombiLayoutRecord{};
    MapLayout = MapLayoutRecord{};
  }
  // Writes the source under the ".lc" name but asks for the ".lua" one, which is also the name the
  // log lines carry. The result tells only whether there was a script to handle: it is true even
  // when the script fails to compile or stops with an error, and false for a missing one.
  bool Run(const std::string& source) {
    dir_.Write("stdstuff/probe.lc", source);
    return RunLayoutScript("stdstuff\\probe.lua", ReadProbe);
  }
  // Does not reset EventLayout first. A test that loads a second script and expects defaults must
  // assign a fresh record itself, or values of the first load can remain.
  void LoadEvent(const std::string& source) {
    dir_.Write("stdstuff/event.lc", source);
    LoadEventLayout();
  }
  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }

  testsupport::TempDir dir_;
  // Declared after dir_ because it is built from that folder's path; destruction runs in reverse,
  // so it also goes first.
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
  std::string log_;
};

TEST_F(LayoutScriptTest, ColoursStartEachComponentAt255AndClamp) {
  struct Case {
    const char* table;
    uint32_t argb;
  };
  // The fourth entry is alpha and the result is ARGB. {300, -5, 0, 128} clamps to 255, 0, 0 with
  // alpha 0x80. Fractions are cut off, not rounded: 1.9, 2.5, -0.5, 10.99 give 1, 2, 0, 10. An
  // entry that is nil or not numeric keeps 255, while the string '12' converts to 0x0C.
  for (const Case& c : {Case{"{255, 0, 0}", 0xFFFF0000u}, Case{"{300, -5, 0, 128}", 0x80FF0000u},
                        Case{"{}", 0xFFFFFFFFu}, Case{"{1.9, 2.5, -0.5, 10.99}", 0x0A010200u},
                        Case{"{nil, 'x', 16}", 0xFFFFFF10u}, Case{"{'12', 0, 0, 0}", 0x000C0000u}}) {
    SCOPED_TRACE(c.table);
    g_Values = Values{};
    ASSERT_TRUE(Run(std::string("Colour = ") + c.table));
    EXPECT_EQ(g_Values.colour, c.argb);
  }
  g_Values = Values{};
  ASSERT_TRUE(Run("Colour = 255"));
  EXPECT_EQ(g_Values.colour, 0x12345678u) << "not a table: the default stays";
}

TEST_F(LayoutScriptTest, AlignmentsAreTheThreeWordsInAnyCase) {
  struct Case {
    const char* value;
    int32_t align;
  };
  // The 7 is the start value of Values: an unknown word, a number, a boolean or a table all leave
  // it in place.
  for (const Case& c : {Case{"'left'", 0}, Case{"'CENTER'", 1}, Case{"'Right'", 2}, Case{"'middle'", 7},
                        Case{"1", 7}, Case{"true", 7}, Case{"{'left'}", 7}}) {
    SCOPED_TRACE(c.value);
    g_Values = Values{};
    ASSERT_TRUE(Run(std::string("Align = ") + c.value));
    EXPECT_EQ(g_Values.align, c.align);
  }
}

TEST_F(LayoutScriptTest, NumbersListsSwitchesAndNamesTakeOnlyTheirForms) {
  // The list has four entries but the probe asks for three, so the last is ignored.
  ASSERT_TRUE(
      Run("Number = '2.5'\n"
          "List = {1, 'x', 3, 4}\n"
          "On = 1\n"
          "Name = 'far too long'\n"
          "Group = {Inside = 6, Nested = {Inside = 7}}\n"));
  EXPECT_EQ(g_Values.number, 2.5f) << "a string that converts counts as a number";
  EXPECT_EQ(g_Values.list[0], 1.0f);
  EXPECT_EQ(g_Values.list[1], -1.0f) << "an entry that is no number keeps its own default";
  EXPECT_EQ(g_Values.list[2], 3.0f);
  EXPECT_EQ(g_Values.on, 9) << "only a boolean is a switch";
  EXPECT_STREQ(g_Values.name, "far too");
  EXPECT_EQ(g_Values.inGroup, 6.0f);
  EXPECT_EQ(g_Values.inNested, 7.0f);

  g_Values = Values{};
  // The globals Inside and Nested are set on purpose: if a failed EnterGroup let the readings fall
  // through to the enclosing level, they would yield 5 and 8 instead of the defaults.
  ASSERT_TRUE(Run("On = false\nName = 42\nInside = 5\nGroup = 3\nNested = {Inside = 8}\n"));
  EXPECT_EQ(g_Values.on, 0);
  EXPECT_STREQ(g_Values.name, "42");
  EXPECT_EQ(g_Values.inGroup, -1.0f) << "a group that is no table keeps what is inside";
  EXPECT_EQ(g_Values.inNested, -1.0f) << "and so do the groups within it";
}

TEST_F(LayoutScriptTest, ARunTimeErrorKeepsWhatWasAssignedBefore) {
  // Run still returns true, and the values are read after the failure: Number was assigned before
  // the error, Align's line was never reached.
  ASSERT_TRUE(Run("Number = 4\nerror('broken')\nAlign = 'right'\n"));
  EXPECT_EQ(g_Values.number, 4.0f);
  EXPECT_EQ(g_Values.align, 7);
  EXPECT_TRUE(LogHas("stdstuff\\probe.lua: the script failed")) << log_;
  EXPECT_TRUE(LogHas("broken")) << log_;
}

TEST_F(LayoutScriptTest, ASyntaxErrorRunsNothing) {
  // The whole source is compiled before any of it runs, so the valid first line has no effect
  // either.
  ASSERT_TRUE(Run("Number = 4\nAlign = \n"));
  EXPECT_EQ(g_Values.number, -1.0f);
  EXPECT_TRUE(LogHas("does not compile")) << log_;
}

TEST_F(LayoutScriptTest, APrecompiledChunkIsRefusedAndAMissingScriptReadsNothing) {
  // The leading bytes are the signature of a Lua 5.1 binary chunk. The file exists, so Run returns
  // true, but the text after the signature is not run and the log gets a line. Only the absent
  // script below gives false.
  ASSERT_TRUE(Run("\x1bLua\x51 Number = 4"));
  EXPECT_EQ(g_Values.number, -1.0f);
  EXPECT_FALSE(log_.empty());
  EXPECT_FALSE(RunLayoutScript("stdstuff\\nothing.lua", ReadProbe));
}

// Only the base, table, string and math libraries are there.
TEST_F(LayoutScriptTest, TheStateHasTheFourLibrariesOnly) {
  // floor(2.7) is 2 and the repeated string has length 2, hence 4. In Lua 5.1 coroutine is opened
  // along with the base library, so it is expected to be present although it is not one of the
  // four names.
  ASSERT_TRUE(
      Run("Number = math.floor(2.7) + #string.rep('a', 2)\n"
          "List = {table.getn({1, 2, 3}), coroutine and 1 or 0, (io or os or debug) and 1 or 0}\n"));
  EXPECT_EQ(g_Values.number, 4.0f);
  EXPECT_EQ(g_Values.list[0], 3.0f);
  EXPECT_EQ(g_Values.list[1], 1.0f);
  EXPECT_EQ(g_Values.list[2], 0.0f);
}

// A script whose globals raise errors when they are looked up does not take
// the game down: the reading stops there, what was read stays.
TEST_F(LayoutScriptTest, ErrorsWhileReadingAreCaught) {
  // __index is consulted only for keys the table lacks. Number exists and is read normally; List
  // is the first missing key, so its lookup raises the error that ends the reading.
  ASSERT_TRUE(
      Run("Number = 3\n"
          "setmetatable(_G, {__index = function(t, k) error('no ' .. k) end})\n"));
  EXPECT_EQ(g_Values.number, 3.0f);
  EXPECT_EQ(g_Values.list[0], -1.0f);
  EXPECT_TRUE(LogHas("reading its values failed")) << log_;
  EXPECT_TRUE(LogHas("no List")) << log_;
}

// A layout script that never returns does not hang the start-up: it is
// stopped after its instruction budget (also from inside pcall, and in a
// metatable the reading calls) with a log line, and what it assigned before
// stays.
TEST_F(LayoutScriptTest, AScriptThatNeverReturnsIsStopped) {
  // Lowers the limit for this test and restores it in the destructor, which also runs when a
  // failed ASSERT returns early.
  struct Limit {
    int64_t saved = LayoutScriptInstructionLimit;
    Limit() { LayoutScriptInstructionLimit = 200000; }
    ~Limit() { LayoutScriptInstructionLimit = saved; }
  } limit;
  const char* stopped = "the script ran more than 200000 instructions without returning and was stopped";

  // An ordinary error would be swallowed by pcall and the script would go on to set Align. The 7
  // shows that the stop ends the whole script.
  ASSERT_TRUE(Run("Number = 5\npcall(function() while true do end end)\nAlign = 'right'\n"));
  EXPECT_EQ(g_Values.number, 5.0f);
  EXPECT_EQ(g_Values.align, 7);
  EXPECT_TRUE(LogHas(std::string("stdstuff\\probe.lua: the script failed: ") + stopped)) << log_;

  log_.clear();
  // This script itself finishes. The endless loop starts only when the reader looks up the missing
  // List, so the budget has to cover the reading as well, and the log names that stage.
  ASSERT_TRUE(Run("Number = 6\nsetmetatable(_G, {__index = function() while true do end end})\n"));
  EXPECT_EQ(g_Values.number, 6.0f);
  EXPECT_TRUE(LogHas(std::string("reading its values failed: ") + stopped)) << log_;

  // The event layout's own loader, as the renderer's start-up runs it.
  log_.clear();
  LoadEvent("while true do end\n");
  EXPECT_TRUE(LogHas(std::string("stdstuff\\event.lua: the script failed: ") + stopped)) << log_;
  EXPECT_EQ(EventLayout.DefaultHoldTime, 3.0f);
}

// Counts the readings over the test. Each one advances the time by 1,000,000 ns, which is 1 ms, so
// the outcome does not depend on the machine's speed.
int64_t g_ClockReads = 0;
int64_t ReadCountingNs() {
  return ++g_ClockReads * 1000000;
}

// A layout script whose compiling takes too long (a chain of "and" grows
// with its square) is stopped by the clock before anything runs: checked
// on a clock that moves on by a millisecond each time it is read.
TEST_F(LayoutScriptTest, CompilingIsStoppedWhenItsTimeIsUp) {
  // Installs the counting clock and a limit of 50 ms, which is used up after about 50 readings;
  // the destructor puts back the normal clock and the saved limit.
  struct Clock {
    int64_t saved = ScriptTimeLimitMs;
    Clock() {
      SetScriptBudgetClock(ReadCountingNs);
      ScriptTimeLimitMs = 50;
    }
    ~Clock() {
      SetScriptBudgetClock(nullptr);
      ScriptTimeLimitMs = saved;
    }
  } clock;
  testsupport::Watchdog watchdog(20.0, "compiling a 30000-term chain");
  std::string chain = "Number = 5\nOn = a";
  for (int i = 0; i < 30000; ++i) chain += " and a";
  ASSERT_TRUE(Run(chain));
  EXPECT_TRUE(
      LogHas("stdstuff\\probe.lua: the script does not compile: compiling took longer than 50 ms and was "
             "stopped"))
      << log_;
  // Number's assignment is the first statement, yet it never ran, because compiling did not
  // finish.
  EXPECT_EQ(g_Values.number, -1.0f);
  // With 1 ms per reading and a limit of 50 ms, far fewer than 200 readings show that compiling
  // ended soon after the limit, not at the end of the chain.
  EXPECT_LT(g_ClockReads, 200);
}

// A layout script's memory is capped: one that asks for more fails with
// "not enough memory", what it assigned before stays readable. An empty
// script is named in the log.
TEST_F(LayoutScriptTest, MemoryIsCappedAndAnEmptyScriptIsNamed) {
  // 8 << 20 is 8 MiB. The destructor restores the named default, not a saved value, so a limit
  // changed elsewhere would not survive this test.
  struct Cap {
    Cap() { ScriptMemoryLimit = size_t(8) << 20; }
    ~Cap() { ScriptMemoryLimit = kDefaultScriptMemoryLimit; }
  } cap;
  // Appending #t makes each string different. Lua 5.1 keeps one copy of equal strings, so without
  // it the table would hold references to a single string and memory would grow far more slowly.
  ASSERT_TRUE(Run("Number = 8\nlocal t = {}\nwhile true do t[#t + 1] = string.rep('x', 4096) .. #t end\n"));
  EXPECT_EQ(g_Values.number, 8.0f);
  EXPECT_TRUE(LogHas("stdstuff\\probe.lua: the script failed: not enough memory")) << log_;
  // Here one request of 2^30 bytes exceeds the cap at once, instead of many small ones adding up.
  ASSERT_TRUE(Run("Number = 9\nName = string.rep('n', 2^30)\n"));
  EXPECT_EQ(g_Values.number, 9.0f);
  EXPECT_STREQ(g_Values.name, "none");

  log_.clear();
  // An empty file counts as a script that was found, so this is true, unlike the missing script's
  // false.
  ASSERT_TRUE(Run(""));
  EXPECT_TRUE(LogHas("Layout script stdstuff\\probe.lua: the file is empty; the defaults stay")) << log_;
}

// ---- The event layout -----------------------------------------------------------

TEST_F(LayoutScriptTest, EventPositionSetsFollowTheirTable) {
  // Script index n fills set n - 1. The plain numbers at 1 and 2 are x and y of the first set;
  // tables at 3 and 4 give the later sets, and a nil coordinate in them is taken from the first
  // set. So [3] = {0.9, nil} becomes (0.9, 0.3).
  LoadEvent("ElementPosRel = {0.2, 0.3, [3] = {0.9, nil}, [4] = {nil, 0.1}}");
  const auto& p = EventLayout.ElementPosRel;
  EXPECT_EQ(p[0][0], 0.2f);
  EXPECT_EQ(p[0][1], 0.3f);
  EXPECT_EQ(p[1][0], 0.2f) << "the first set copied";
  EXPECT_EQ(p[2][0], 0.9f);
  EXPECT_EQ(p[2][1], 0.3f);
  EXPECT_EQ(p[3][0], 0.2f);
  EXPECT_EQ(p[3][1], 0.1f);

  EventLayout = EventLayoutRecord{};
  // An empty table is not the same as a missing one: it gives the sets (0.5, 0.25), whereas
  // without the key they are (0, 0).
  LoadEvent("ElementPosRel = {}");
  EXPECT_EQ(EventLayout.ElementPosRel[3][0], 0.5f);
  EXPECT_EQ(EventLayout.ElementPosRel[3][1], 0.25f);
  EventLayout = EventLayoutRecord{};
  LoadEvent("ReferenceRect = {0, 0, 10, 10}");
  EXPECT_EQ(EventLayout.ElementPosRel[1][1], 0.0f) << "missing: (0, 0)";
}

TEST_F(LayoutScriptTest, EventIconFramesAreTablesOrOneFrameOfNumbers) {
  // The 7 in third place stops the count at 2, even though another valid table follows it.
  LoadEvent("Icon = {IconCoords = {{0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, 7, {1, 1, 1, 1}}}");
  EXPECT_EQ(EventLayout.IconFrameCount, 2) << "the first entry that is no table ends the frames";
  EXPECT_EQ(EventLayout.IconCoords[1][0], 0.5f);
  EventLayout = EventLayoutRecord{};
  // When the entries are plain numbers, the four of them together form the single frame.
  LoadEvent("Icon = {IconCoords = {0.1, 0.2, 0.3, 0.4}}");
  EXPECT_EQ(EventLayout.IconFrameCount, 1);
  EXPECT_EQ(EventLayout.IconCoords[0][3], 0.4f);
  EventLayout = EventLayoutRecord{};
  LoadEvent("Icon = {}");
  EXPECT_EQ(EventLayout.IconFrameCount, 0);
}

TEST_F(LayoutScriptTest, EventDefaultsTakenFromOtherKeys) {
  LoadEvent(
      "ReferenceRect = {0, 0, 400, 100}\n"
      "ElementWidth = 200\n"
      "Background = {BgPosition = {1, 2, 3, 4}, BgBlendOutStart = 0.3, BgBlendOutTime = 0.2,\n"
      "              BgBlendInTime = 0.4}\n"
      "Icon = {IconBlendOutStart = 0.5}\n"
      "SingleText = {TextBlendInStart = 0.2, TextBlendInTime = 0.5}\n"
      "TitleAndValue = {UnitSize = 20, UnitColor = {0, 255, 0}, ValueSize2 = 35, ValueColor3 = {255, 0, 0},\n"
      "                 TextBlendOutPos = {9, 8}, UnitBlendInStart = 0.1, UnitBlendInTime = 0.9}\n"
      "Sounds = {SoundBlendOutStart = 0.7}\n");
  const EventLayoutRecord& l = EventLayout;
  // 200 x 100 / 400.
  EXPECT_EQ(l.ElementHeight, 50.0f) << "the reference rectangle's proportions";
  EXPECT_EQ(l.Background.BlendInPos[2], 3.0f) << "from BgPosition";
  EXPECT_EQ(l.Background.BlendOutPos[3], 4.0f);
  EXPECT_EQ(l.BlendOutStartNext, 0.5f) << "the larger of the background's and the icon's blend-out start";
  // UnitSize supplies the sizes that have no key of their own; ValueSize2 sets only the middle
  // one. The colours below follow UnitColor in the same way.
  EXPECT_EQ(l.ValueSize[0], 20.0f);
  EXPECT_EQ(l.ValueSize[1], 35.0f);
  EXPECT_EQ(l.ValueSize[2], 20.0f);
  EXPECT_EQ(l.ValueColor[0], 0xFF00FF00u);
  EXPECT_EQ(l.ValueColor[2], 0xFFFF0000u);
  EXPECT_EQ(l.ValueColorIn[1], 0xFF00FF00u);
  // The blend-out colour does not follow UnitColor: it is white with alpha 0.
  EXPECT_EQ(l.ValueColorOut[1], 0x00FFFFFFu);
  EXPECT_EQ(l.TextBlendOutObjPos[0], 9.0f);
  // The text's start plus its time, 0.2 + 0.5, which outlasts the background's 0.4. For the title
  // and value below, the unit ends last, at 0.1 + 0.9.
  EXPECT_FLOAT_EQ(l.BlendInLength[kEventSingleText], 0.7f);
  EXPECT_FLOAT_EQ(l.BlendInLength[kEventTitleAndValue], 1.0f);
  // The sound's start at 0.7 lies after the end of the background's blend-out, 0.3 + 0.2 = 0.5,
  // and so sets the length.
  EXPECT_FLOAT_EQ(l.BlendOutLength[kEventSingleText], 0.7f);

  EventLayout = EventLayoutRecord{};
  // The other direction: the width follows from the height, 30 x 400 / 100 = 120. A
  // BlendOutStartNext written in the script wins over the derived one.
  LoadEvent("ReferenceRect = {0, 0, 400, 100}\nElementHeight = 30\nBlendOutStartNext = 2");
  EXPECT_EQ(EventLayout.ElementWidth, 120.0f);
  EXPECT_EQ(EventLayout.BlendOutStartNext, 2.0f);
}

// The click interval interpolates over log(difference) between the two
// limits: limits that make no range fall back to the documented ones.
TEST_F(LayoutScriptTest, CountUpLimitsThatMakeNoRangeTakeTheDefaults) {
  // Zero and negative limits have no logarithm, and equal limits leave an interval of no width to
  // divide by. The last case gives only a minimum, 2000, which lies above the default maximum of
  // 1000. In each case both limits are replaced, not just the one at odds.
  for (const char* sounds : {"CountUpMinDiff = 0", "CountUpMinDiff = -3",
                             "CountUpMinDiff = 50, CountUpMaxDiff = 50", "CountUpMinDiff = 2000"}) {
    SCOPED_TRACE(sounds);
    EventLayout = EventLayoutRecord{};
    log_.clear();
    LoadEvent(std::string("ReferenceRect = {0, 0, 1, 1}\nSounds = {") + sounds + "}");
    EXPECT_EQ(EventLayout.CountUpMinDiff, 10.0f);
    EXPECT_EQ(EventLayout.CountUpMaxDiff, 1000.0f);
    EXPECT_TRUE(LogHas("stdstuff\\event.lua: CountUpMinDiff")) << log_;
    EXPECT_TRUE(LogHas("the defaults 10 and 1000 are used")) << log_;
  }
  EventLayout = EventLayoutRecord{};
  LoadEvent("ReferenceRect = {0, 0, 1, 1}\nSounds = {CountUpMinDiff = 5, CountUpMaxDiff = 50}");
  EXPECT_EQ(EventLayout.CountUpMinDiff, 5.0f);
  EXPECT_EQ(EventLayout.CountUpMaxDiff, 50.0f);
}

TEST_F(LayoutScriptTest, AReferenceRectangleWithoutAreaIsReported) {
  // Left and right are both 10, so the width is 0 and there are no proportions to derive a size
  // from.
  LoadEvent("ReferenceRect = {10, 0, 10, 50}");
  EXPECT_TRUE(LogHas("ReferenceRect (10, 0, 10, 50) has no area")) << log_;
}

TEST_F(LayoutScriptTest, WithoutTheScriptEveryEventValueKeepsItsDefault) {
  // A missing event script is normal and leaves no log line, and the derived lengths stay 0
  // because nothing is computed from the defaults.
  LoadEventLayout();
  EXPECT_EQ(EventLayout.DefaultHoldTime, 3.0f);
  EXPECT_EQ(EventLayout.ReferenceRect[2], 0.0f);
  EXPECT_EQ(EventLayout.BlendInLength[0], 0.0f);
  EXPECT_TRUE(log_.empty()) << log_;
}

// The set-up's sizes from combi.lua and map.lua: one size alone keeps the
// layout space's proportions.
TEST_F(LayoutScriptTest, GaugeAndMinimapSizes) {
  dir_.Write("stdstuff/tachos/combi.lc", "ElementWidth = 376\nSounds = {SoundBlendIn = 'a.wav'}");
  dir_.Write("stdstuff/map.lc", "ElementHeight = 200\nRenderMap = {MinZoom = 100}");
  LoadCombiLayout();
  LoadMapLayout();
  EXPECT_FLOAT_EQ(CombiLayout.ElementHeight, 65.0f);  // 130 x 376 / 752
  EXPECT_STREQ(CombiLayout.SoundBlendIn, "a.wav");
  EXPECT_FLOAT_EQ(MapLayout.ElementWidth, 242.77778f);
  // The script's 100 is multiplied by ten. MaxZoom below is not in the script, so its default
  // shows.
  EXPECT_EQ(MapLayout.MinZoom, 1000.0f) << "body units to world units";
  EXPECT_EQ(MapLayout.MaxZoom, 5000.0f);
}

// Numbers that are not finite or lie far outside what a layout holds keep
// their defaults, each with a line naming the script and the key.
TEST_F(LayoutScriptTest, NumbersOutOfRangeKeepTheirDefaults) {
  // The first three are NaN and the two infinities, 1e308 is finite in Lua but too large for a
  // float, and -2e6 is an ordinary number beyond the limit. List entries are judged one by one, so
  // the 2 between two rejected values is still taken.
  const char* bad[] = {"0/0", "1/0", "-1/0", "1e308", "-2e6"};
  for (const char* value : bad) {
    SCOPED_TRACE(value);
    g_Values = Values{};
    log_.clear();
    ASSERT_TRUE(Run(std::string("Number = ") + value + "\nList = {" + value + ", 2, " + value + "}\n"));
    EXPECT_EQ(g_Values.number, -1.0f);
    EXPECT_EQ(g_Values.list[0], -1.0f);
    EXPECT_EQ(g_Values.list[1], 2.0f);
    EXPECT_EQ(g_Values.list[2], -1.0f);
    EXPECT_TRUE(LogHas("Layout script stdstuff\\probe.lua: Number holds ")) << log_;
    EXPECT_TRUE(LogHas("Layout script stdstuff\\probe.lua: List holds ")) << log_;
  }
  // The limit itself is accepted.
  ASSERT_TRUE(Run("Number = -1e6\n"));
  EXPECT_EQ(g_Values.number, -1.0e6f);

  // The keys the game reads: the event position, the speed marker's speed and
  // text size.
  log_.clear();
  // A rejected coordinate does not discard its set: each x falls back to 0.5 while the y beside it
  // is taken from the script.
  LoadEvent("ElementPosRel = {0/0, 0.3, [3] = {1/0, 0.75}, [4] = {1e308, 0.6}}");
  EXPECT_EQ(EventLayout.ElementPosRel[0][0], 0.5f);
  EXPECT_EQ(EventLayout.ElementPosRel[0][1], 0.3f);
  EXPECT_EQ(EventLayout.ElementPosRel[2][0], 0.5f);
  EXPECT_EQ(EventLayout.ElementPosRel[2][1], 0.75f);
  EXPECT_EQ(EventLayout.ElementPosRel[3][0], 0.5f);
  EXPECT_EQ(EventLayout.ElementPosRel[3][1], 0.6f);
  EXPECT_TRUE(LogHas("stdstuff\\event.lua: ElementPosRel holds ")) << log_;
  dir_.Write("stdstuff/tachos/combi.lc", "ElementWidth = 376\n");
  LoadCombiLayout();
  // Copied after a load, so that values the loader derives are included and the comparison needs
  // no literals. The next load works on the same record.
  const CombiLayoutRecord defaults = CombiLayout;
  dir_.Write("stdstuff/tachos/combi.lc",
             "SpeedMarker = {MarkerSpeed = 0/0, TextSize = 1e308, ElementPosRel = {1/0, 0.5}}");
  LoadCombiLayout();
  EXPECT_EQ(CombiLayout.SpeedMarker.MarkerSpeed, defaults.SpeedMarker.MarkerSpeed);
  // The marker's text size defaults to that of Speed, so this is compared with the other key's
  // value, not with the stored copy.
  EXPECT_EQ(CombiLayout.SpeedMarker.TextSize, CombiLayout.Speed.TextSize);
  EXPECT_EQ(CombiLayout.SpeedMarker.ElementPosRel[0], defaults.SpeedMarker.ElementPosRel[0]);
  EXPECT_EQ(CombiLayout.SpeedMarker.ElementPosRel[1], 0.5f);
  EXPECT_TRUE(LogHas("combi.lua: MarkerSpeed holds ")) << log_;
  // The message shows the number as the script gave it; converted to a float first, it would have
  // printed as inf.
  EXPECT_TRUE(LogHas("combi.lua: TextSize holds 1e+308")) << log_;
  EXPECT_TRUE(LogHas("combi.lua: ElementPosRel holds inf")) << log_;
}

}  // namespace
