// The Engine library as mission scripts call it: random numbers, show counts,
// added trigger files, the data set's cells and the status cell, the movie
// capture switch and the scripts' dialogs.
#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <thread>

#include "audio/script_sound.h"

#include "frame/data/data_set.h"
#include "frame/random.h"
#include "frame/script_budget.h"
#include "frame/settings.h"
#include "gui/element.h"
#include "gui/gui_context.h"
#include "script_fixture.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/scenario_records.h"
#include "state/show_counts.h"
#include "writers/trg_writer.h"

namespace {

using script_fixture::ScriptTest;

class EngineLibraryTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    savedLink_.DataSet = EngineLink.DataSet;
    savedLink_.GuiContext = EngineLink.GuiContext;
    ResetShowCounts();
  }
  void TearDown() override {
    EngineLink.DataSet = savedLink_.DataSet;
    EngineLink.GuiContext = savedLink_.GuiContext;
    ResetShowCounts();
    MovieCapture = 0;
    ScriptMemoryLimit = kDefaultScriptMemoryLimit;
    std::snprintf(ScenarioName, sizeof ScenarioName, "nix");
    ScriptTest::TearDown();
  }
  EngineLinkRecord savedLink_;
};

// What Engine.Random draws from the state after `state`, computed apart.
float ExpectedUnit(uint32_t state) {
  state *= 52137u;
  return float((state >> 8) & 0xFFFFFFu) * std::bit_cast<float>(0x33800001u);
}

TEST_F(EngineLibraryTest, RandomUsesTheSharedGeneratorInSinglePrecision) {
  struct Case {
    const char* call;
    float low, high;  // the result is low + u x (high - low)
  };
  const Case cases[] = {
      {"Engine.Random()", 0, 1},
      {"Engine.Random(10)", 0, 10},
      {"Engine.Random(-4, 6)", -4, 6},
      {"Engine.Random('x', 2)", 0, 2},  // a non-number counts as 0
  };
  for (const Case& c : cases) {
    const uint32_t before = 0x12345678u;
    g_RandomState = before;
    ASSERT_EQ(Run(std::string("R = ") + c.call), "") << c.call;
    lua_getglobal(L(), "R");
    const float got = float(lua_tonumber(L(), -1));
    lua_pop(L(), 1);
    EXPECT_EQ(g_RandomState, before * 52137u) << c.call;
    EXPECT_EQ(got, c.low + ExpectedUnit(before) * (c.high - c.low)) << c.call;
  }
  // Three or more arguments: nil, and the generator stays where it was.
  g_RandomState = 99u;
  EXPECT_EQ(Eval("Engine.Random(1, 2, 3, 4)"), "nil");
  EXPECT_EQ(Eval("Engine.Random(1, 2, 3)"), "nil");
  EXPECT_EQ(g_RandomState, 99u);
  // The largest value stays below 1.
  g_RandomState = 0u;
  for (uint32_t s : {0xFFFFFFFFu, 0x80000001u}) {
    g_RandomState = s;
    EXPECT_LT(std::stof(Eval("Engine.Random()")), 1.0f);
  }
}

TEST_F(EngineLibraryTest, ShowCountsTakeAnIndexAndABoolean) {
  const std::string error = "group index between 0 and 255 and a bool expected!";
  struct Case {
    const char* call;
    bool fails;
  };
  const Case cases[] = {
      {"Engine.ShowGroup(255.9, true)", false},  // truncated to 255
      {"Engine.ShowGroup(256, true)", true},
      {"Engine.ShowGroup(-1, true)", true},
      {"Engine.ShowGroup(3, 1)", true},  // a number is no boolean
      {"Engine.ShowGroup('3', true)", true},
      {"Engine.ShowGroup(0/0, true)", true},
      {"Engine.ShowGroup(3)", true},
      {"Engine.ShowGroup(3, true, 1)", true},
      {"Engine.ShowMarker(300, false)", true},  // the same text for markers
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), c.fails ? error : "") << c.call;
  EXPECT_EQ(GroupShowCounts[255], 2);
  EXPECT_EQ(GroupShowCounts[3], 1);

  // Counts are not clamped: two hides need two shows.
  ASSERT_EQ(Run("Engine.ShowMarker(7, false) Engine.ShowMarker(7, false) Engine.ShowMarker(7, true)"), "");
  EXPECT_EQ(MarkerShowCounts[7], 0);
  EXPECT_EQ(GroupShowCounts[7], 1);
}

TEST_F(EngineLibraryTest, AddedTriggerFilesComeFromTheScenarioFolder) {
  std::snprintf(ScenarioName, sizeof ScenarioName, "Test");
  ScenarioVariant = 2;
  testsupport::TrgFile trg;
  trg.volumes = {testsupport::MakeBoxVolume("Ramp", 0, 0, 0, 10, 10, 10)};
  trg.linkCount = 4;
  trg.chunk = "Ramp.Loaded = 1";
  game_.Write("Scenarios/Test/V2/Extra.trg", testsupport::BuildTrg(trg));
  trg.volumes = {testsupport::MakeBoxVolume("Lift", 50, 0, 0, 10, 10, 10)};
  trg.chunk = "Lift.Loaded = 2";
  game_.Write("Scenarios/Test/V2/Other.bin", testsupport::BuildTrg(trg));

  struct Case {
    const char* call;
    const char* result;
  };
  const Case cases[] = {
      {"Engine.AddTrigger('Extra')", "true"},
      {"Engine.AddTrigger('Other.bin')", "true"},  // a dotted name is taken as it is
      {"Engine.AddTrigger('Missing')", "false"},
      {"Engine.AddTrigger('../V2/Extra')", "false"},
      {"Engine.AddTrigger('..')", "false"},
      {"Engine.AddTrigger('C:Extra')", "false"},
      {"Engine.AddTrigger(string.rep('x', 120))", "false"},  // longer than the path buffer
      {"Engine.AddTrigger()", "false"},
      {"Engine.AddTrigger('Extra', 1)", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.call), c.result) << c.call;
  EXPECT_EQ(g_ScriptWorld.RecordsUsed, 2);
  // Each file's chunk ran with its trigger's handle published.
  EXPECT_EQ(Eval("Ramp:Type() .. Ramp.Loaded"), "Trigger1");
  EXPECT_EQ(Eval("Lift:Type() .. Lift.Loaded"), "Trigger2");
  EXPECT_TRUE(LogHas("is not a plain file name")) << log_;
  EXPECT_TRUE(LogHas("is too long")) << log_;
}

class CellDataTest : public EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    Fill();
    EngineLink.DataSet = &data_;
  }
  // The status table and a row of values of each kind.
  void Fill() {
    KTB::CF_NDTabelle status, values;
    KTB::CF_NDRow row2;
    row2.Resize(2);
    row2.GetCell(1).SetString("LoadReadyRace");
    status.SetRow(2, row2);
    data_.AddTable(3, status);
    KTB::CF_NDRow row;
    row.Resize(5);
    row.GetCell(0).SetInt(42);
    row.GetCell(1).SetFloat(2.5f);
    row.GetCell(2).SetString("Hello [5:1:3]");
    row.GetCell(3).SetString("World");
    row.GetCell(4).SetString("x");
    values.SetRow(1, row);
    data_.AddTable(5, values);
  }
  const KTB::CF_NDCell& Cell(int table, int row, int column) { return data_.GetCellAt(table, row, column); }
  KTB::CF_NDDataSet data_;
};

TEST_F(CellDataTest, CellsReadByTheirKind) {
  struct Case {
    const char* call;
    const char* result;
  };
  const Case cases[] = {
      {"Engine.GetCellData(5, 1, 0)", "42"},
      {"Engine.GetCellData(5, 1, 1)", "2.5"},
      {"Engine.GetCellData(5, 1, 2)", "Hello [5:1:3]"},
      {"Engine.GetCellData(5, 1, 2, true)", "Hello World"},
      {"Engine.GetCellData(5.9, 1.2, 0)", "42"},  // truncated
      {"Engine.GetCellData(5, 1, 9)", "nil"},     // no such cell
      {"Engine.GetCellData(5, 7, 0)", "nil"},
      {"Engine.GetCellData('5', 1, 0)", "nil"},  // a string, even a numeric one
      {"Engine.GetCellData(5, 1)", "nil"},
      {"Engine.GetCellData(5, 1, 0, true, 1)", "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.call), c.result) << c.call;
  EngineLink.DataSet = nullptr;
  EXPECT_EQ(Eval("Engine.GetCellData(5, 1, 0)"), "nil");
}

TEST_F(CellDataTest, CellsWrittenKeepTheirKind) {
  ASSERT_EQ(Run("Engine.SetCellData(5, 1, 0, 2.7)"
                "Engine.SetCellData(5, 1, 1, '7.25')"
                "Engine.SetCellData(5, 1, 3, 12)"
                "Engine.SetCellData(5, 1, 4, {})"
                "Engine.SetCellData(5, 1, 9, 1)"
                "Engine.SetCellData('5', 1, 0, 1)"
                "Engine.SetCellData(5, 1, 0)"),
            "");
  EXPECT_TRUE(Cell(5, 1, 0).IsInt());
  EXPECT_EQ(Cell(5, 1, 0).ToInt(), 2);
  EXPECT_TRUE(Cell(5, 1, 1).IsFloat());
  EXPECT_EQ(Cell(5, 1, 1).ToFloat(), 7.25f);
  EXPECT_TRUE(Cell(5, 1, 3).IsText());
  EXPECT_STREQ(Cell(5, 1, 3).GetText(), "12");
  EXPECT_STREQ(Cell(5, 1, 4).GetText(), "");
  EXPECT_TRUE(Cell(5, 1, 9).IsNull()) << "a missing cell is never made";
  EXPECT_EQ(data_.GetTable(5).GetRow(1).GetCellCount(), 5);
}

// The texts the scripts write into the data set live outside their state
// and share the scripts' one memory limit with it: a cell's text is charged
// while the cell holds it (a longer one takes only the difference more, a
// shorter one gives the rest back), and a text past the limit is not
// written (told once). The state's own strings draw on the same room.
TEST_F(CellDataTest, TextsWrittenByScriptsShareTheScriptsMemoryLimit) {
  // Everything the calls need is made before the limit is set: they take
  // nothing more of the state.
  ASSERT_EQ(
      Run("A = string.rep('a', 40000) B = string.rep('b', 40000) C = string.rep('c', 60000)\n"
          "Cases = {\n"
          "  function() Engine.SetCellData(5, 1, 3, A) end,\n"
          "  function() Engine.SetCellData(5, 1, 4, B) end,\n"   // past the limit: not written
          "  function() Engine.SetCellData(5, 1, 3, '') end,\n"  // gives its room back
          "  function() Engine.SetCellData(5, 1, 4, B) end,\n"
          "  function() for i = 1, 1000 do Engine.SetCellData(5, 1, 3 + i % 2, C) Engine.Muckt(C) end end,\n"
          "}\n"
          "function Grow() Grown = string.rep('d', 20000) end\n"
          "function Shrink() Engine.SetCellData(5, 1, 4, 'x') end\n"),
      "");
  const auto call = [&](const char* name, int index = 0) {
    lua_getglobal(L(), name);
    if (index > 0) {
      lua_rawgeti(L(), -1, index);
      lua_remove(L(), -2);
    }
    std::string error;
    if (lua_pcall(L(), 0, 0, 0) != 0) {
      error = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "?";
      lua_pop(L(), 1);
    }
    return error;
  };
  ScriptMemoryLimit = ScriptMemoryHeld() + (64 << 10);
  struct Case {
    size_t length3, length4;  // of cells (5, 1, 3) and (5, 1, 4) after case i
    size_t charged;           // the bytes of the texts the scripts wrote that the cells hold
  };
  const Case cases[] = {
      {40000, 1, 40000}, {40000, 1, 40000}, {0, 1, 0}, {0, 40000, 40000}, {0, 60000, 60000},
  };
  int i = 0;
  for (const Case& c : cases) {
    ++i;
    ASSERT_EQ(call("Cases", i), "") << i;
    EXPECT_EQ(std::strlen(Cell(5, 1, 3).GetText()), c.length3) << i;
    EXPECT_EQ(std::strlen(Cell(5, 1, 4).GetText()), c.length4) << i;
    EXPECT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts), c.charged) << i;
  }
  EXPECT_STREQ(Cell(3, 2, 1).GetText(), "LoadReadyRace");
  EXPECT_EQ(
      LogCount("Scripts' memory: a text of 40000 bytes for the data set would take what the scripts hold"),
      1u)
      << log_;
  EXPECT_EQ(LogCount("for the data set would take"), 1u) << log_;
  // The texts leave the state no room for 20000 more bytes until a cell
  // gives its own back.
  EXPECT_NE(call("Grow").find("not enough memory"), std::string::npos);
  ASSERT_EQ(call("Shrink"), "");
  EXPECT_EQ(call("Grow"), "");

  // The data set read afresh (cleared and filled again, as the front end
  // loads it) holds none of the scripts' texts: their bytes go back and
  // its count starts anew.
  data_.Clear();
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts), 0u);
  Fill();
  ScriptMemoryLimit = ScriptMemoryHeld() + (64 << 10);  // the state now holds Grown as well
  ASSERT_EQ(call("Cases", 5), "");
  EXPECT_EQ(std::strlen(Cell(5, 1, 4).GetText()), 60000u);
}

TEST_F(CellDataTest, MucktWritesTheStatusCell) {
  struct Case {
    const char* call;
    const char* text;
  };
  const Case cases[] = {
      {"Engine.Muckt()", "Script"}, {"Engine.Muckt('Bonus')", "Bonus"},   {"Engine.Muckt(3)", "3"},
      {"Engine.Muckt({})", ""},     {"Engine.Muckt('a', 'b')", "Script"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_STREQ(Cell(3, 2, 1).GetText(), c.text) << c.call;
  }
  // Without the status row nothing is written (and nothing made).
  data_.GetTable(3).SetRow(2, KTB::CF_NDRow{});
  ASSERT_EQ(Run("Engine.Muckt('x')"), "");
  EXPECT_TRUE(Cell(3, 2, 1).IsNull());
}

TEST_F(EngineLibraryTest, RecordingSwitchesTheMovieCapture) {
  ASSERT_EQ(Run("Engine.StartRecording()"), "");
  EXPECT_EQ(MovieCapture, 1);
  ASSERT_EQ(Run("Engine.StopRecording(1, 2)"), "");
  EXPECT_EQ(MovieCapture, 0);
  EXPECT_EQ(Run("Engine.MsgOut('anything', 1, {})"), "");
}

TEST_F(EngineLibraryTest, CancelDialogsRemovesTheScriptsDialogsOnly) {
  constexpr int32_t kDialog = 1231611;
  QorGui::GuiContext context;
  auto* first = new QorGui::Element(nullptr, &context);
  auto* second = new QorGui::Element(nullptr, &context);
  auto* keep = new QorGui::Element(first, &context);
  keep->id = 7;
  for (QorGui::Element* parent : {first, second, keep}) (new QorGui::Element(parent, &context))->id = kDialog;
  // A dialog inside a dialog goes with its parent.
  (new QorGui::Element(second->lastChild, &context))->id = kDialog;
  EngineLink.GuiContext = &context;

  ASSERT_EQ(Run("Engine.CancelDialogs()"), "");
  EXPECT_EQ(first->FindById(kDialog, first), nullptr);
  EXPECT_EQ(first->FindById(7, first), keep);
  EXPECT_EQ(second->firstChild, nullptr);
  EngineLink.GuiContext = nullptr;
  EXPECT_EQ(Run("Engine.CancelDialogs()"), "") << "no front end, nothing to close";
}

// The budget's clock of the test below: it stands still on the test's
// thread, and on every other thread (the sound loaders) it moves on
// g_LoaderStepNs at each look, so every load seems to take that long.
std::thread::id g_ScriptThread;
std::atomic<int64_t> g_LoaderStepNs{0};
int64_t LoadersRunLong() {
  if (std::this_thread::get_id() == g_ScriptThread) return 0;
  thread_local int64_t now = 0;
  return now += g_LoaderStepNs.load();
}

// The speaker sounds that CancelDialogs drops were loaded for the script:
// their loaders' time is the call's own, so a call that drops slow loads is
// stopped at its bound as one running that long would be. The sounds go
// all the same.
TEST_F(EngineLibraryTest, CancelDialogsCountsTheDroppedLoadsAgainstTheBound) {
  struct Restore {
    int64_t limit = ScriptTimeLimitMs;
    bool sound = SoundEnable;
    ~Restore() {
      SetScriptBudgetClock(nullptr);
      ScriptTimeLimitMs = limit;
      SoundEnable = sound;
      DeleteSpeakerSounds();
    }
  } restore;
  game_.Write("speech.wav", std::string(4096, 'w'));
  SoundEnable = true;
  ScriptTimeLimitMs = 100;
  g_ScriptThread = std::this_thread::get_id();
  SetScriptBudgetClock(LoadersRunLong);
  const struct {
    int64_t loadMs;
    bool stopped;
  } cases[] = {
      {30, true},  // 16 loads of 30 ms: 480 ms
      {5, false},  // 16 of 5 ms: 80 ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loadMs);
    g_LoaderStepNs = c.loadMs * 1000000;
    ASSERT_EQ(Run("for i = 1, 16 do Engine.Sound.PlaySpeaker('speech.wav') end"), "");
    ASSERT_EQ(SpeakerSoundCount(), 16u);
    // Every load done, as after a few frames.
    for (size_t i = 0; i < SpeakerSoundCount(); ++i)
      while (SpeakerSoundAt(i)->loading.load()) std::this_thread::yield();
    lua_State* s = L();
    ASSERT_EQ(luaL_loadstring(s, "Engine.CancelDialogs() Ran = true"), 0);
    EXPECT_EQ(ScriptPCall(s, 0, 0, "test"), !c.stopped);
    EXPECT_EQ(LastScriptCallStopped(), c.stopped);
    EXPECT_EQ(LogHas("ran longer than 100 ms"), c.stopped);
    EXPECT_EQ(SpeakerSoundCount(), 0u);
    EXPECT_EQ(ScriptSoundCount, 0);
    log_.clear();
  }
}

}  // namespace
