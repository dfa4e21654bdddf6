// A hostile mission in the demo race: its script makes the game hold all it
// can through every path a script has (its state, script sounds, texts in
// the data set, the HUD's texts, stunt-camera keys), as the race loads and
// again from a timer while the race runs. All of it together stays within
// the scripts' one memory limit, the process grows by no more than that,
// and the unload gives back all but the data set's texts.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/mixer.h"
#include "audio/script_sound.h"
#include "frame/script_budget.h"
#include "frame/settings.h"
#include "game/frame_order.h"
#include "hud/event_text.h"
#include "platform/sound.h"
#include "race/stunt_camera.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "state/engine_frame.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

// The mission's script as the mission loader runs it into the front end's
// fresh state. Each Fill takes its share of a path; the state takes what is
// left. Refusals come back as nil, unchanged cells, texts not shown and
// "not enough memory".
const char kHostileMission[] = R"lua(
Hoard = {sounds = {}, strings = {}, cameras = {}}
local cells = {}
for t = 0, 20 do
  for r = 0, 64 do
    for c = 0, 4 do
      if #cells < 8 and type(Engine.GetCellData(t, r, c)) == 'string' then cells[#cells + 1] = {t, r, c} end
    end
  end
end
Cells = #cells
function FillSounds(n)
  for i = 1, n do
    local s = Engine.Sound.Load('stdstuff\\Sounds\\event_success.wav')
    if not s then return end
    Hoard.sounds[#Hoard.sounds + 1] = s
  end
end
function FillTexts(text)
  for _, c in ipairs(cells) do Engine.SetCellData(c[1], c[2], c[3], text) end
  Engine.Muckt(text)
end
function FillHud(n)
  for i = 1, n do Engine.TextOut('hostile', 1e30) end
end
function Keys(n)
  local keys = {}
  for i = 1, n do keys[i] = {time = i, pos = {x = i, y = 100, z = 0}} end
  return keys
end
function FillKeys(keys)
  local camera = Engine.StuntCamera.Create(keys)
  if camera then
    Hoard.cameras[#Hoard.cameras + 1] = camera
    camera:Play()
  end
end
function FillState()
  StateFull = not pcall(function()
    while true do Hoard.strings[#Hoard.strings + 1] = string.rep('s', 2^16) .. #Hoard.strings end
  end)
end
-- What each tick fills with is made first: once the account is full, the
-- state cannot make it any more.
Ticks = 0
local function Tick()
  Ticks = Ticks + 1
  Hoard.strings = {}
  collectgarbage()
  local text, keys = string.rep('u', Ticks * 2^19), Keys(4000)
  FillHud(5000)
  FillKeys(keys)
  FillSounds(Ticks * 100)
  FillTexts(text)
  FillKeys(keys)
  FillState()
  return Ticks < 2
end
function OnLoadingDone()
  FillSounds(100)
  FillTexts(string.rep('t', 2^18))
  Engine.CreateTimer(Tick, 0.5)
end
)lua";

size_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

class ScriptMemoryE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  void SetUp() override {
    DemoDrivingTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    platform::sound::UseManualSoundDevice(&device_);
    OutputRate = 48000;
    SoundEnable = true;
    ASSERT_TRUE(InitSound());
  }
  void TearDown() override {
    DemoDrivingTest::TearDown();
    ShutdownSound();
    platform::sound::UseManualSoundDevice(nullptr);
    ScriptMemoryLimit = kDefaultScriptMemoryLimit;
  }
  // The mission's script run as the mission loader runs one: in the front
  // end's fresh state, under the scripts' budget.
  bool RunHostileMission() {
    MakeFreshMissionState();
    lua_State* L = g_ScriptWorld.State;
    if (!L || LoadScriptChunk(L, kHostileMission, sizeof kHostileMission - 1, "Missions\\hostile.lua") != 0)
      return false;
    return ScriptPCall(L, 0, 0, "Missions\\hostile.lua");
  }
  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
  }
  static size_t SumOfHolders() {
    size_t sum = 0;
    for (int h = 0; h < kScriptHoldings; ++h) sum += ScriptMemoryHeldBy(ScriptHolding(h));
    return sum;
  }
  static int Global(const char* name) {
    lua_getglobal(g_ScriptWorld.State, name);
    lua_State* L = g_ScriptWorld.State;
    const int v = lua_isboolean(L, -1) ? lua_toboolean(L, -1) : int(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return v;
  }

  platform::sound::ManualSoundDevice device_;
};

TEST_F(ScriptMemoryE2ETest, AllAHostileMissionMakesTheGameHoldStaysWithinOneLimit) {
  const size_t before = ScriptMemoryHeld();
  ScriptMemoryLimit = before + (size_t(16) << 20);
  SetRace({1, 2});
  ASSERT_TRUE(RunHostileMission()) << log_;
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_GT(Global("Cells"), 0) << "the demo data set has text cells";
  const size_t resident = ResidentBytes();
  EXPECT_GT(ScriptMemoryHeldBy(kHeldBySounds), 100u * 17000) << "the load's sounds";
  EXPECT_GT(ScriptMemoryHeldBy(kHeldByDataTexts), size_t(1) << 19) << "the load's texts";

  // Both ticks of the timer, in the race.
  for (int s = 0; s < 40; ++s) DriveStep(0.05f);
  ASSERT_EQ(Global("Ticks"), 2) << log_;
  EXPECT_EQ(Global("StateFull"), 1);
  const size_t held = ScriptMemoryHeld();
  EXPECT_LE(held, ScriptMemoryLimit);
  EXPECT_EQ(SumOfHolders(), held);
  // The state took what was left (some of it garbage collected since).
  EXPECT_GT(held - before, size_t(12) << 20);
  for (int h = 0; h < kScriptHoldings; ++h)
    EXPECT_GT(ScriptMemoryHeldBy(ScriptHolding(h)), 0u) << "holder " << h;
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByState), ScriptMemoryUsed(g_ScriptWorld.State));
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldBySounds), ScriptSoundBytes());
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByHudTexts), size_t(kMaxWaitingEvents) * sizeof(HUDElement_Event));
  // The process grew by the limit and a little more, not by a limit per path.
  // (The address sanitizer keeps freed blocks back from reuse and pads every
  // block, so there the resident size says nothing of this.)
#if defined(__SANITIZE_ADDRESS__)
  (void)resident;
#else
  const size_t grown = ResidentBytes() - resident;
  EXPECT_LT(grown, size_t(24) << 20) << grown;
#endif
  // Every path that was refused said so once, naming its holder.
  for (const char* what : {"more bytes for the script state would take", "the sound \"stdstuff\\Sounds",
                           "for the data set would take", "a stunt camera of"}) {
    EXPECT_TRUE(LogHas(what)) << what << "\n" << log_;
    EXPECT_EQ(LogCount(what), 1u) << what;
  }
  EXPECT_EQ(LogCount("Scripts' memory: "), 4u) << log_;

  // The unload closes the state: all it made goes back, but the texts the
  // data set still holds.
  const size_t texts = ScriptMemoryHeldBy(kHeldByDataTexts);
  WaitForLoader();
  RaceUnloaded = false;
  UnloadRace(0);
  EXPECT_EQ(g_ScriptWorld.State, nullptr);
  EXPECT_EQ(ScriptMemoryHeld(), before + texts);
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts), texts);
  EXPECT_EQ(StuntCamTrack.Keys, nullptr) << "the script's keys went with its state";
  EXPECT_EQ(StuntCamActive, 0);
}

// The account filled by one holder after the other, each time from inside a
// timer of the race: the holder takes what it can until it is refused, then
// the state takes the last bytes there are (its allocations refused too).
// With the account full to the byte the race runs on: the engine's own work
// between the scripts' calls (the handler it pushes for each call, the
// step's collection, its references into the state) still gets its bytes.
// The next tick lets go of the holder's share and goes on to the next one.
const char kHolderByHolder[] = R"lua(
Beats, Phase, Hold = 0, 0, {}
local cells = {}
for t = 0, 20 do
  for r = 0, 64 do
    for c = 0, 4 do
      if #cells < 32 and type(Engine.GetCellData(t, r, c)) == 'string' then cells[#cells + 1] = {t, r, c} end
    end
  end
end
Cells = #cells
local function Slots(n)
  local list = {n = 0}
  for i = 1, n do list[i] = false end
  return list
end
local function Fill(list, size)
  while true do
    local n = list.n + 1
    list[n] = string.rep('s', size) .. n
    list.n = n
  end
end
-- The state's last bytes: strings of 64 KB down to one byte until even
-- those are refused, the garbage collected between the sizes (nothing here
-- allocates outside the protected calls).
local function TopUp()
  local list = Hold.state
  for b = 16, 0, -1 do
    pcall(collectgarbage)
    pcall(Fill, list, 2 ^ b)
  end
end
local function Keys(n)
  local keys = {}
  for i = 1, n do keys[i] = {time = i, pos = {x = i, y = 100, z = 0}} end
  return keys
end
local function Texts(text)
  for _, c in ipairs(cells) do Engine.SetCellData(c[1], c[2], c[3], text) end
end
-- What each holder takes before the state tops the account up; the HUD's
-- few texts are only asked for once it is full.
local fills = {
  function() end,
  function()
    for i = 1, 64 do
      local s = Engine.Sound.Load('stdstuff/Pfeile.PTX')
      if not s then break end
      Hold.sounds[i] = s
    end
  end,
  function() Texts(string.rep('t', 2 ^ 17)) end,
  function() end,
  function()
    for i = 1, 64 do
      local camera = Engine.StuntCamera.Create(Hold.keys)
      if not camera then break end
      Hold.cameras[i] = camera
      camera:Play()
    end
  end,
}
function Tick()
  -- Let go of the last holder's share.
  Texts('')
  Hold = nil
  collectgarbage()
  Phase = Phase + 1
  if Phase > #fills then return false end
  Hold = {state = Slots(256), sounds = {}, cameras = {}, keys = Keys(1500)}
  fills[Phase]()
  TopUp()
  if Phase == 4 then Engine.TextOut('refused', 1) end
  return true
end
function OnLoadingDone()
  Engine.CreateTimer(function() Beats = Beats + 1 return true end, 0.1)
  Engine.CreateTimer(Tick, 1)
end
)lua";

TEST_F(ScriptMemoryE2ETest, TheRaceRunsOnWithTheAccountFullToTheByteThroughEachHolderInTurn) {
  const size_t before = ScriptMemoryHeld();
  ScriptMemoryLimit = before + (size_t(3) << 20);
  SetRace({1, 2});
  MakeFreshMissionState();
  lua_State* L = g_ScriptWorld.State;
  ASSERT_EQ(LoadScriptChunk(L, kHolderByHolder, sizeof kHolderByHolder - 1, "Missions\\holders.lua"), 0);
  ASSERT_TRUE(ScriptPCall(L, 0, 0, "Missions\\holders.lua")) << log_;
  ASSERT_TRUE(LoadRace()) << log_;
  ASSERT_GT(Global("Cells"), 0) << "the demo data set has text cells";

  // Each holder's second of the race: the tick at its start fills the
  // account, and the race runs on with it full.
  const struct {
    ScriptHolding holder;
    size_t least;  // what the holder took
    const char* refusal;
  } phases[] = {
      {kHeldByState, size_t(2) << 20, "more bytes for the script state"},
      {kHeldBySounds, size_t(1) << 20, "the sound \"stdstuff/Pfeile.PTX\""},
      {kHeldByDataTexts, size_t(1) << 20, "for the data set would take"},
      {kHeldByHudTexts, 0, "the HUD text \"refused\""},
      {kHeldByCameraKeys, size_t(128) << 10, "a stunt camera of"},
  };
  for (int phase = 1; phase <= 5; ++phase) {
    SCOPED_TRACE(phase);
    const auto& p = phases[phase - 1];
    DriveUntil(
        2.0f, [&] { return Global("Phase") == phase; }, 0.05f);
    ASSERT_EQ(Global("Phase"), phase) << log_;
    EXPECT_TRUE(LogHas(p.refusal)) << log_;
    EXPECT_GE(ScriptMemoryHeldBy(p.holder), p.least);
    EXPECT_LT(ScriptMemoryRoom(), size_t(256)) << "the state took the last bytes";
    const int beats = Global("Beats");
    for (int s = 0; s < 10; ++s) DriveStep(0.05f);
    EXPECT_GE(Global("Beats"), beats + 4) << "the mission's other timer still runs";
    EXPECT_LE(ScriptMemoryHeld(), ScriptMemoryLimit + (size_t(4) << 10))
        << "the engine's own work went past it";
    EXPECT_EQ(SumOfHolders(), ScriptMemoryHeld());
  }
  // The last tick lets go of everything; the mission is cleared.
  DriveUntil(
      2.0f, [&] { return Global("Phase") == 6; }, 0.05f);
  EXPECT_EQ(Global("Phase"), 6);
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldBySounds), 0u);
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts), 0u);
  WaitForLoader();
  RaceUnloaded = false;
  UnloadRace(0);
  EXPECT_EQ(g_ScriptWorld.State, nullptr);
  EXPECT_EQ(ScriptMemoryHeld(), before);
}

// A mission that writes a long status text (Engine.Muckt) and a text of
// its own into another cell, in race after race, each ended by race
// control (the checkpoint race's time runs out), which writes "QuitRace"
// into the status cell. Each text is charged while a cell holds it: at
// every race's end the account's data-set texts are what the data set's
// cells hold of the missions' texts, the status text's bytes given back.
const char kStatusTexts[] = R"lua(
for t = 0, 20 do
  for r = 0, 64 do
    for c = 0, 4 do
      if not Kept and not (t == 3 and r == 2 and c == 1) and type(Engine.GetCellData(t, r, c)) == 'string' then
        Kept = {t, r, c}
      end
    end
  end
end
function OnLoadingDone()
  Engine.CreateTimer(function()
    Engine.Muckt(string.rep('m', 4 * 2^20))
    Engine.SetCellData(Kept[1], Kept[2], Kept[3], string.rep('k', 1000 * Race))
    Written = true
  end, 0.5)
end
)lua";

TEST_F(ScriptMemoryE2ETest, RaceControlsStatusWordGivesBackTheChargeOfTheMissionsStatusText) {
  ASSERT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts), 0u);
  const auto charged = [] {
    size_t sum = 0;
    for (const auto& [id, table] : EngineLink.DataSet->GetTables())
      for (const auto& [rowId, row] : table.GetRows())
        for (int c = 0; c < row.GetCellCount(); ++c) sum += row.GetCell(c).GetChargedBytes();
    return sum;
  };
  const auto posted = [](const char* name) {
    for (const FE_Notification& n : EngineLink.Notifications)
      if (n.Name == name) return true;
    return false;
  };
  const KTB::CF_NDCell& status = EngineLink.DataSet->GetCellAt(3, 2, 1);
  ASSERT_FALSE(status.IsNull());
  for (int race = 1; race <= 3; ++race) {
    SCOPED_TRACE(race);
    MakeFreshMissionState();
    lua_State* L = g_ScriptWorld.State;
    ASSERT_NE(L, nullptr);
    lua_pushinteger(L, race);
    lua_setglobal(L, "Race");
    ASSERT_EQ(LoadScriptChunk(L, kStatusTexts, sizeof kStatusTexts - 1, "Missions\\status.lua"), 0);
    ASSERT_TRUE(ScriptPCall(L, 0, 0, "Missions\\status.lua")) << log_;
    SetRace({1});
    RaceInfo.TrackNumber = 1;
    RaceInfo.RaceMode = 4;
    RaceInfo.TotalLaps = 1;
    RaceInfo.Checkpoints[0].Time = 3.0f;
    ASSERT_TRUE(LoadRace()) << log_;
    ASSERT_TRUE(RunToStart());
    ASSERT_TRUE(DriveUntil(5.0f, [] { return Global("Written") == 1; })) << log_;
    lua_getglobal(L, "Kept");
    int at[3];
    for (int i = 0; i < 3; ++i) {
      lua_rawgeti(L, -1, i + 1);
      at[i] = int(lua_tointeger(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    const KTB::CF_NDCell& kept = EngineLink.DataSet->GetCellAt(at[0], at[1], at[2]);
    ASSERT_EQ(std::strlen(kept.GetText()), size_t(1000 * race));
    ASSERT_EQ(std::strlen(status.GetText()), size_t(4) << 20);
    EXPECT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts), (size_t(4) << 20) + 1000 * race);

    ASSERT_TRUE(DriveUntil(60.0f, [&] { return posted("QuitRace"); })) << "the race never ended";
    EXPECT_STREQ(status.GetText(), "QuitRace");
    EXPECT_EQ(status.GetChargedBytes(), 0u);
    EXPECT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts), std::strlen(kept.GetText()));
    EXPECT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts), charged());

    WaitForLoader();
    RaceUnloaded = false;
    UnloadRace(0);
    testsupport::ResetRaceRecords();
    EngineLink.Notifications.clear();
    EngineLink.Paused = 0;
  }
  // The texts the data set still holds stay charged after the races.
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByDataTexts), 3000u);
}

}  // namespace
