/*
 * Turns the career's current case into a race setup. The case's progress picks a mission, whose
 * script runs in a cleared script world after the shared dialogue script; the setup is then reset
 * to defaults, overlaid with the script's StartParams table and put into range. That order
 * matters: a key the script leaves out keeps its default, and the clamps and grid placement see
 * the final values. A car carried over from the previous race is decided on before the reset and
 * written last, so the script cannot replace it.
 */
#include "script/mission_loader.h"

#include <lua.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "hud/hud_startup.h"
#include "platform/fs.h"
#include "script/career_class.h"
#include "script/lua_binding.h"
#include "script/script_events.h"
#include "script/script_world.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_setup.h"

namespace {

constexpr int kScriptNameRow = 82;
// Longest script name of the missions table the loader takes.
constexpr size_t kMaxScriptName = 63;
constexpr int kColourRow = 80;
constexpr int kCarColourColumnRow = 2;

int32_t CellInt(const KTB::CF_NDDataSet* ds, int table, int row, int column) {
  return ds ? ds->GetCellAt(table, row, column).ToInt() : 0;
}

// Truncation toward zero into the int32 range (0 for what is no number).
int32_t Truncated(lua_Number v) {
  // The bounds lie one past the int32 ends because the cast drops the fraction: 2147483647.9 still
  // gives 2147483647. NaN fails both comparisons, and a value out of range gives 0, not the
  // nearest end.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return int32_t(v);
}

// A script name of the data set that names a file in "Missions" and no
// other folder.
bool AcceptableScriptName(const char* name) {
  const size_t n = std::strlen(name);
  // An empty name passes here, so the caller tests for it first. Single dots are allowed: "a.b"
  // passes, "a..b" does not.
  if (n > kMaxScriptName || std::strpbrk(name, "\\/:") || std::strstr(name, "..")) return false;
  return true;
}

// The script file of the mission column `mission`.
std::string MissionScriptPath(const KTB::CF_NDDataSet* ds, int32_t mission) {
  const char* name = "";
  if (ds) {
    const KTB::CF_NDCell& cell = ds->GetCellAt(kMissionsTable, kScriptNameRow, mission);
    if (cell.IsText() && !cell.IsNull()) name = cell.GetText();
  }
  // The longest accepted name needs 9 + 63 + 4 characters and the terminator, 77 bytes.
  char path[128];
  if (*name && AcceptableScriptName(name)) {
    std::snprintf(path, sizeof path, "Missions\\%s.lua", name);
  } else {
    if (*name)
      DebugLog("LoadMission: the script name of mission %d is refused; running its numbered script\n",
               mission);
    // The number is padded to two digits: mission 7 runs m07.lua, mission 123 runs m123.lua.
    std::snprintf(path, sizeof path, "Missions\\m%02i.lua", mission);
  }
  return path;
}

// Raw reads of the keys of the table at `table` (no metamethod runs outside
// a protected call).
struct TableReader {
  lua_State* L;
  // Must be an absolute stack index: Push puts the key on the stack before the raw get, so -1
  // would then name the key instead of the table.
  int table;

  // Pushes t[key]; the caller pops it.
  void Push(const char* key) const {
    lua_pushstring(L, key);
    lua_rawget(L, table);
  }
  bool Number(const char* key, lua_Number* out) const {
    Push(key);
    // Also true for a string that reads as a number, so "3" counts as 3. On failure `out` is left
    // alone, which is how defaults survive a missing key.
    const bool ok = lua_isnumber(L, -1) != 0;
    if (ok) *out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return ok;
  }
  void Int(const char* key, int32_t* out) const {
    lua_Number v;
    if (Number(key, &v)) *out = Truncated(v);
  }
  void Float(const char* key, float* out, float factor = 1.0f) const {
    lua_Number v;
    if (Number(key, &v)) *out = float(v) * factor;
  }
  void Bool(const char* key, uint8_t* out) const {
    Push(key);
    // Only a real boolean is taken; lua_toboolean alone would turn the number 0 into true and a
    // missing key into false.
    if (lua_type(L, -1) == LUA_TBOOLEAN) *out = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
  }
  // A string or number as text.
  bool Text(const char* key, std::string* out) const {
    Push(key);
    const int t = lua_type(L, -1);
    const bool ok = t == LUA_TSTRING || t == LUA_TNUMBER;
    if (ok) {
      size_t n = 0;
      // Converts a number in place, but only the copy on the stack, not the table's own value. The
      // text must be copied out before the pop, since Lua may free it afterwards.
      const char* s = lua_tolstring(L, -1, &n);
      out->assign(s, n);
    }
    lua_pop(L, 1);
    return ok;
  }
};

// Goal names of the start parameters' Goals table.
struct GoalName {
  const char* name;
  int goal;
};
// Two spellings share the way point goal; ReadGoals goes through the rows in order, so
// "ObjectiveWaypoint" wins when a script sets both.
constexpr GoalName kGoalNames[] = {
    {"MinPlacement", kGoalMinPlacement},
    {"MaxCarDamage", kGoalMaxCarDamage},
    {"RaceTimeTotal", kGoalRaceTimeTotal},
    {"MinOppHitCount", kGoalMinOppHitCount},
    {"NumOppKills", kGoalNumOppKills},
    {"MaxOppDamage", kGoalMaxOppDamage},
    {"MinRampJumps", kGoalMinRampJumps},
    {"MinTankBooms", kGoalMinTankBooms},
    {"MaxDamageCaused", kGoalMaxDamageCaused},
    {"ObjectiveStop", kGoalObjectiveStop},
    {"ObjectiveDestroy", kGoalObjectiveDestroy},
    {"ObjectiveObserve", kGoalObjectiveObserve},
    {"ObjectiveFollow", kGoalObjectiveFollow},
    {"ObjectiveContact", kGoalObjectiveContact},
    {"ObjectiveHitCount", kGoalObjectiveHitCount},
    {"ObjectiveWayPoint", kGoalObjectiveWayPoint},
    {"ObjectiveWaypoint", kGoalObjectiveWayPoint},
    {"ObjectiveEscape", kGoalObjectiveEscape},
};

// Step 8: the race setup as a mission without start parameters leaves it.
void SetMissionDefaults(RaceSetup& s) {
  s.Scenario.clear();
  s.TrackNumber = 1;
  s.RaceMode = 1;
  s.CarCount = 1;
  s.PlayerSlot = 0;
  s.Laps = 1;
  s.OppStrength = 100;
  s.Nitro = 1.0f;
  s.Traffic = 100;
  s.Arcade = 50;
  s.FlyingStart = 0;
  s.FlyingFinish = 1;
  s.LeadMeter = 0;
  s.LeadPos = 0;
  s.JumpZonePos = 0;
  s.WaypointObj = 5;
  s.ContactSize = 1.2f;
  s.StopTime = 0.0f;
  for (int i = 0; i < kSetupCarSlots; ++i) {
    RaceSetupCarSlot& c = s.Cars[i];
    c.Driver = i + 1;
    c.Car = 1;
    c.Colour = 0;
    c.Model = 0;
    c.StartPos = i + 1;
    c.Waypoint = -1;
    c.Mode = 0;
  }
  for (int g = 0; g < kSetupGoalCount; ++g) {
    // The separate flag tells a goal set to 0 from one that was not set.
    s.GoalValues[g] = 0;
    s.GoalSet[g] = 0;
  }
  s.Mission = 1;
}

// Keys missing from the entry keep what the slot already holds, except colour and grid position,
// which are first set to "not requested".
void ReadCarEntry(const TableReader& e, RaceSetupCarSlot& slot) {
  e.Text("Name", &slot.Name);
  e.Int("Driver", &slot.Driver);
  e.Int("Car", &slot.Car);
  // A colour still negative after the read is looked up from the car in PostProcess.
  slot.Colour = -1;
  e.Int("Color", &slot.Colour);
  e.Int("Model", &slot.Model);
  // 0 asks PlaceGrid for a free position.
  slot.StartPos = 0;
  e.Int("StartPos", &slot.StartPos);
  e.Int("Waypoint", &slot.Waypoint);
  e.Push("Mode");
  if (lua_type(e.L, -1) == LUA_TSTRING) {
    const char* mode = lua_tostring(e.L, -1);
    // Any other text gives 0, even a numeric string such as "2", because the string test comes
    // before the number test.
    slot.Mode = strcasecmp(mode, "invisible") == 0 ? 1 : strcasecmp(mode, "idle") == 0 ? 2 : 0;
  } else if (lua_isnumber(e.L, -1)) {
    slot.Mode = Truncated(lua_tonumber(e.L, -1));
  }
  lua_pop(e.L, 1);
}

// Step 9, `Cars`: entries from key 0 while they are tables, at most 8.
void ReadCars(lua_State* L, const TableReader& params, RaceSetup& s) {
  params.Push("Cars");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  const int cars = lua_gettop(L);
  lua_rawgeti(L, cars, 0);
  const bool fromZero = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!fromZero) {
    // A list written from key 1 (the script language's own way) would leave
    // the race without a player's car.
    lua_rawgeti(L, cars, 1);
    const bool fromOne = lua_istable(L, -1);
    lua_pop(L, 1);
    DebugLog("LoadMission: StartParams.Cars has no entry at key 0%s; the race keeps one default car\n",
             fromOne ? " (its list starts at key 1)" : "");
    lua_pop(L, 1);
    return;
  }
  // Reset only now, so that the early returns above keep the default of one car.
  s.CarCount = 0;
  // The first gap ends the list: entries at keys 0, 1 and 3 give two cars.
  for (int k = 0; k < kSetupCarSlots; ++k) {
    lua_rawgeti(L, cars, k);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    ReadCarEntry(TableReader{L, lua_gettop(L)}, s.Cars[k]);
    lua_pop(L, 1);
    ++s.CarCount;
  }
  lua_pop(L, 1);
}

void ReadGoals(lua_State* L, const TableReader& params, RaceSetup& s) {
  params.Push("Goals");
  if (lua_istable(L, -1)) {
    const TableReader goals{L, lua_gettop(L)};
    for (const GoalName& g : kGoalNames) {
      lua_Number v;
      if (!goals.Number(g.name, &v)) continue;
      s.GoalValues[g.goal] = Truncated(v);
      s.GoalSet[g.goal] = 1;
    }
  }
  lua_pop(L, 1);
}

// Step 9: the global StartParams, when it is a table.
bool ReadStartParams(lua_State* L, RaceSetup& s) {
  RawGetGlobal(L, "StartParams");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  const TableReader p{L, lua_gettop(L)};
  p.Text("Scenario", &s.Scenario);
  p.Int("Track", &s.TrackNumber);
  p.Push("RaceMode");
  // A numeric string such as "3" goes to the number branch; a name that yields no positive mode
  // leaves the default.
  if (lua_type(L, -1) == LUA_TSTRING && !lua_isnumber(L, -1)) {
    const char* name = lua_tostring(L, -1);
    const int32_t mode = RaceModeFromText(name);
    if (mode > 0) s.RaceMode = mode;
  } else if (lua_isnumber(L, -1)) {
    s.RaceMode = Truncated(lua_tonumber(L, -1));
  }
  lua_pop(L, 1);
  p.Int("Laps", &s.Laps);
  // The drivers, shuffled, for every slot.
  s.ShuffleDrivers();
  for (int i = 0; i < kSetupCarSlots; ++i) {
    // Fewer drivers than slots repeat in turn: with three, slots 0 to 4 take drivers 0, 1, 2, 0, 1
    // of the shuffled list. With none, each slot gets driver 1.
    s.Cars[i].Driver = s.DriverCount > 0 ? s.DriverIds[i % s.DriverCount] : 1;
    s.SetDriverName(i);
    s.SetDriverColor(i);
  }
  // Read after the shuffle, so a driver or name given in the script replaces the drawn one.
  ReadCars(L, p, s);
  p.Int("PlayerSlot", &s.PlayerSlot);
  ReadGoals(L, p, s);
  // A boolean means full or none, a number is a percentage: 50 gives 0.5.
  p.Push("Nitro");
  if (lua_type(L, -1) == LUA_TBOOLEAN)
    s.Nitro = lua_toboolean(L, -1) ? 1.0f : 0.0f;
  else if (lua_isnumber(L, -1))
    s.Nitro = float(lua_tonumber(L, -1)) * 0.01f;
  lua_pop(L, 1);
  p.Int("Traffic", &s.Traffic);
  p.Int("Arcade", &s.Arcade);
  p.Int("OppStrength", &s.OppStrength);
  p.Bool("FlyingStart", &s.FlyingStart);
  p.Bool("FlyingFinish", &s.FlyingFinish);
  p.Int("LeadMeter", &s.LeadMeter);
  p.Int("LeadPos", &s.LeadPos);
  p.Int("JumpZonePos", &s.JumpZonePos);
  p.Int("WaypointObj", &s.WaypointObj);
  // Scripts give this in hundredths: 120 becomes 1.2, the default.
  p.Float("ContactSize", &s.ContactSize, 0.01f);
  p.Float("StopTime", &s.StopTime);
  lua_pop(L, 1);
  return true;
}

// Step 10 c: the requested grid positions made unique (a taken one moves
// back), the unrequested ones filled in, then renumbered 1..count.
void PlaceGrid(RaceSetup& s) {
  // Requests are placed first, in car order, so that they have priority over cars without one. For
  // example, requests 3, 3, 0, 9 take places 3, 4, 1, 8, and closing the gaps gives the final
  // positions 2, 3, 1, 4.
  const int n = std::clamp(s.CarCount, 0, kSetupCarSlots);
  // Sixteen entries leave room for the worst case: eight cars all asking for 8 take places 8 to
  // 15.
  bool taken[16] = {};
  int32_t place[kSetupCarSlots] = {};
  for (int i = 0; i < n; ++i) {
    const int32_t p = s.Cars[i].StartPos;
    if (p < 1) continue;
    int32_t q = std::min(p, 8);
    while (taken[q]) ++q;
    taken[q] = true;
    place[i] = q;
  }
  // The cursor need not go back, since each place behind it is already taken.
  int32_t cursor = 1;
  for (int i = 0; i < n; ++i) {
    if (s.Cars[i].StartPos >= 1) continue;
    while (taken[cursor]) ++cursor;
    taken[cursor] = true;
    place[i] = cursor;
  }
  int32_t renumbered[16] = {};
  int32_t next = 1;
  for (int q = 1; q < 16; ++q)
    if (taken[q]) renumbered[q] = next++;
  for (int i = 0; i < n; ++i) s.Cars[i].StartPos = renumbered[place[i]];
}

void PostProcess(const KTB::CF_NDDataSet* ds, RaceSetup& s) {
  s.Laps = std::max(s.Laps, 1);
  const int n = std::clamp(s.CarCount, 0, kSetupCarSlots);
  for (int i = 0; i < n; ++i) {
    RaceSetupCarSlot& c = s.Cars[i];
    if (c.Colour >= 0) continue;
    // Two look-ups: the car's cell in the cars table gives the column to read in the colours
    // table.
    const int32_t v = CellInt(ds, kCarsTable, kCarColourColumnRow, c.Car);
    c.Colour = CellInt(ds, kColoursTable, kColourRow, v);
  }
  PlaceGrid(s);
  // Checked after the cars are read, since the valid range depends on their number.
  if (s.PlayerSlot < 0 || s.PlayerSlot >= s.CarCount) s.PlayerSlot = 0;
  s.Nitro = std::clamp(s.Nitro, 0.0f, 1.0f);
  // std::clamp lets NaN through; this comparison is false for NaN and turns it into 0.
  if (!(s.Nitro >= 0.0f)) s.Nitro = 0.0f;
  s.Traffic = std::clamp(s.Traffic, 0, 100);
  s.Arcade = std::clamp(s.Arcade, 0, 100);
  s.OppStrength = std::clamp(s.OppStrength, 0, 100);
}

}  // namespace

void LoadMissionScript(MissionsCasesData& career, bool keep) {
  // 1.
  CaseRecord* r = career.Current();
  if (!r || r->MissionCount < 1) {
    // Nothing to run: the race setup stays, the map selection still goes.
    DebugLog("LoadMission: the current case has no mission\n");
    career.SelectedMapPoint = -1;
    career.NextLocation = -1;
    return;
  }
  // Progress may equal the mission count: 3 of 3 gives index 2, so the last mission runs again.
  const int32_t progress = std::clamp(r->Progress, 0, r->MissionCount - 1);
  career.Mission = r->Missions[size_t(progress)].Column;
  career.Case = r->Id;
  career.Difficulty = std::clamp(r->Difficulty, 0, 2);
  if (g_HudHooks.frontEndLanguage && g_HudHooks.frontEndLanguage() >= 0)
    career.Language = g_HudHooks.frontEndLanguage();
  career.NumCollectables = CurrentProfile ? CountFoundCollectables(*CurrentProfile) : 0;
  // Saved because the steps below change StartCarIndex for the time of the load; the last line
  // puts it back.
  const int32_t startCar = career.StartCarIndex;
  // The test for a carried car needs the race mode and scenario of the previous setup, so it must
  // come before SetMissionDefaults overwrites both.
  RaceSetup* setup = CurrentRaceSetup;
  // 2.
  if (keep && setup && setup->RaceMode == 20 &&
      strcasecmp(setup->Scenario.c_str(), setup->CarriedScenario) == 0)
    career.StartCarIndex = r->Car = setup->CarriedCar[0];
  else
    keep = false;
  // 3.
  r->Started = 1;
  if (r->Car >= 1) career.StartCarIndex = r->Car;
  // 4. to 7.
  const std::string path = MissionScriptPath(career.DataSet, career.Mission);
  {
    // The script file that is read (its ".lc" name), as the disk has it.
    char lc[260];
    // This copy serves the log line only; the script is run by its ".lua" path.
    std::snprintf(lc, sizeof lc, "%s", path.c_str());
    ReplaceExtension("lc", lc, sizeof lc);
    DebugLog("LoadMission: case %d, mission %d: %s\n", career.Case, career.Mission,
             platform::ResolvePath(lc).c_str());
  }
  g_ScriptWorld.Clear(false, false);
  g_ScriptWorld.Reserve(0, 0);
  if (lua_State* L = g_ScriptWorld.State) {
    // The handle is read-only for scripts. RawSetGlobal pops it, and a failed push leaves nothing
    // to pop, so the stack stays level either way.
    if (PushLuaObject(L, MissionsCasesDataClass, &career, false)) RawSetGlobal(L, "MissionData");
  }
  RunMissionScript("Missions\\DialogFunctions.lua");
  RunMissionScript(path.c_str());
  if (setup) {
    // 8. to 10.
    SetMissionDefaults(*setup);
    if (lua_State* L = g_ScriptWorld.State) {
      const int top = lua_gettop(L);
      // Without a StartParams table the setup runs on defaults and MissionId keeps its earlier
      // value.
      if (ReadStartParams(L, *setup)) setup->MissionId = career.Mission;
      lua_settop(L, top);
    }
    PostProcess(career.DataSet, *setup);
  }
  // 11.
  career.SelectedMapPoint = -1;
  career.NextLocation = -1;
  // 12.
  if (setup) {
    if (keep) {
      // Done after PostProcess, so the carried colour replaces the one resolved there and
      // PlayerSlot is already final.
      RaceSetupCarSlot& slot = setup->Cars[std::clamp(setup->PlayerSlot, 0, kSetupCarSlots - 1)];
      slot.Car = setup->CarriedCar[0];
      slot.Colour = setup->CarriedCar[1];
      slot.Model = setup->CarriedCar[2];
    }
    setup->ContinueFreeRoam = keep ? 1 : 0;
  }
  // 13.
  if (r->Car < 1 && setup) r->Car = setup->Cars[std::clamp(setup->PlayerSlot, 0, kSetupCarSlots - 1)].Car;
  career.StartCarIndex = startCar;
}
