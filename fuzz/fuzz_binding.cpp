// Drives the binding's __index and __newindex with Lua generated from the
// input: reads, writes, method calls and misuses of a bound record with a
// field of every type code, arrays, nested records and an inline record, and
// of the race's globals (RaceInfos, Cars, TrafficCars, Trains, Helis,
// PlayerStats)
// with the Engine library: every method called with arguments of every
// kind, objects of the other classes among them. Every statement runs in its
// own pcall, so one script tries many of them; script errors are expected,
// while the bytes around the record must stay untouched, nothing may read or
// write outside a record, and the fields the binding shows read only must
// keep their values.
#include <lauxlib.h>
#include <lua.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../tests/script/binding_sample.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "script/lua_binding.h"
#include "script/race_info_class.h"
#include "script/script_world.h"
#include "state/car_record.h"
#include "state/engine_link.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "traffic/helis.h"
#include "traffic/trains.h"

namespace {

using binding_sample::InnerClass;
using binding_sample::Sample;
using binding_sample::SampleClass;

// Guard bytes sit directly on both sides of the record, so a write that runs up to 64 bytes past
// either end lands in memory the harness can inspect instead of in some unrelated global.
struct Guarded {
  uint8_t before[64];
  Sample record;
  uint8_t after[64];
};

// The handles r, ro and n are all pushed once with this record's address and used for every input,
// so it has static storage and is refilled in place rather than recreated.
Guarded g_Memory;
// Borrowed from g_ScriptWorld and fetched once at start-up, so the state has to live on across the
// Clear that ends each input.
lua_State* g_L = nullptr;

// The race the globals show: three cars, two traffic cars, two trains (two
// coupled wagons and one alone), two helicopters, a profile and a data set
// with a status cell.
TrafficCar g_Traffic[2];
// CurrentProfile and EngineLink.DataSet point at these two for the whole run, hence globals rather
// than locals of the initializer.
Profile g_Profile;
KTB::CF_NDDataSet g_Data;

// The fields scripts may only read, as the race set them.
struct ReadOnlyValues {
  uint8_t mission;
  int32_t missionId, totalLaps, lead, maxDamage, maxCaused, ramps;
  // One entry for each of the three cars SetUpRace marks present. Raising CarCount there means
  // growing these arrays and the loops in ReadOnly and Same.
  int32_t lap[3], position[3];
};

ReadOnlyValues ReadOnly() {
  // The initializers go by position, so they must follow the member order of ReadOnlyValues. Two
  // int32_t swapped here would still compile. The two empty braces zero lap and position until the
  // loop fills them.
  ReadOnlyValues v{RaceInfo.Mission,
                   RaceInfo.MissionID,
                   RaceInfo.TotalLaps,
                   RaceInfo.GoalValue[kGoalMinPlacement],
                   RaceInfo.GoalValue[kGoalMaxCarDamage],
                   RaceInfo.GoalValue[kGoalMaxDamageCaused],
                   RaceInfo.NumRamps,
                   {},
                   {}};
  for (int i = 0; i < 3; ++i) {
    v.lap[i] = CarArray[i].Race.Lap;
    v.position[i] = CarArray[i].Race.Position;
  }
  return v;
}

bool Same(const ReadOnlyValues& a, const ReadOnlyValues& b) {
  // Compared member by member because padding follows the one-byte mission, and a memcmp would
  // also compare those unspecified bytes.
  bool same = a.mission == b.mission && a.missionId == b.missionId && a.totalLaps == b.totalLaps &&
              a.lead == b.lead && a.maxDamage == b.maxDamage && a.maxCaused == b.maxCaused &&
              a.ramps == b.ramps;
  for (int i = 0; i < 3; ++i) same = same && a.lap[i] == b.lap[i] && a.position[i] == b.position[i];
  return same;
}

// Runs once before the globals are registered and again before every input, so lap, position, goal
// and train-link values from one script do not become the baseline of the next.
void SetUpRace() {
  ResetRaceInfo();
  RaceInfo.Mission = 1;
  RaceInfo.MissionID = 7;
  RaceInfo.TotalLaps = 3;
  RaceInfo.GoalValue[kGoalMinPlacement] = 2;
  RaceInfo.NumRamps = 4;
  CarCount = 3;
  PlayerCarIndex = 0;
  for (int32_t i = 0; i < kCarSlots; ++i) {
    AutoStruct& car = CarArray[i];
    car.SlotIndex = i;
    car.Present = i < CarCount;
    car.Race.Lap = i + 1;
    // Laps and positions differ from car to car, so a value landing in the wrong slot shows: slots
    // 0, 1 and 2 get laps 1, 2, 3 and positions 3, 2, 1. Slot 0 is the player and has no flags,
    // the others carry CF_Computer.
    car.Race.Position = 3 - i;
    car.Flags = i ? uint32_t(CF_Computer) : 0u;
  }
  for (int32_t i = 0; i < 2; ++i) g_Traffic[i].OwnIndex = i;
  TrainWagonCount = 3;
  for (int32_t i = 0; i < 3; ++i) {
    TrainBody& w = TrainWagonArray[i];
    // Wagon 0 leads and links forward to wagon 1, wagon 1 points back to 0 as both first and
    // previous, and wagon 2 is its own first wagon with no neighbours. The links must agree in
    // both directions for code that walks a train.
    w.FirstWagon = i == 1 ? &TrainWagonArray[0] : &w;
    w.PrevWagon = i == 1 ? &TrainWagonArray[0] : nullptr;
    w.NextWagon = i == 0 ? &TrainWagonArray[1] : nullptr;
  }
}

const char* const kTargets[] = {"r",      "ro",      "n",    "r.Nested", "r.Pairs", "r.Pairs[2]",
                                "r.Ints", "r.Bools", "blob", "ro.Pairs", "n.Nested"};
// Entries are Lua source text, so the inner quotes make a string key while the bare ones give
// numbers, NaN (0/0), a boolean and the record itself. The string '1' next to the number 1 tells
// the two key types apart.
const char* const kKeys[] = {"'Name'",  "'Label'",   "'Flag'",     "'I8'",       "'U8'",   "'I16'",  "'U16'",
                             "'I32'",   "'U32'",     "'I64'",      "'U64'",      "'F'",    "'D'",    "'Ints'",
                             "'Bools'", "'Nested'",  "'Pairs'",    "'ReadOnly'", "'Poke'", "'Type'", "'a'",
                             "'b'",     "'Unknown'", "'__delete'", "0",          "1",      "2",      "3",
                             "4",       "-1",        "1.5",        "0/0",        "1e300",  "-1e300", "'1'",
                             "true",    "r"};
// Mostly limits of the integer and float fields, then values of the wrong type and objects of
// other classes, so one list serves as assigned value, argument and false receiver.
const char* const kValues[] = {"0",
                               "-1",
                               "255",
                               "65536",
                               "2^31",
                               "2^32+5",
                               "-2^63",
                               "2^64",
                               "1e300",
                               "-1e300",
                               "0.5",
                               "0/0",
                               "1/0",
                               "'x'",
                               "'12'",
                               "true",
                               "false",
                               "nil",
                               "{}",
                               "r",
                               "ro",
                               "r.Nested",
                               "r.Pairs[1]",
                               "blob",
                               "n.Nested",
                               "print",
                               "string.rep('a', 40)",
                               "RaceInfos",
                               "Cars[0]",
                               "Cars[2]",
                               "TrafficCars[1]",
                               "Helis[0]",
                               "Trains[0]",
                               "Trains[1]",
                               "'Hunt'",
                               "'MaxSpeed'",
                               "'Idle'",
                               "'Cruising'",
                               "'Waypoint'",
                               "'Visibility'",
                               "'Failure'",
                               "2.5",
                               "-0.5",
                               "3"};
// Objects of the race's classes, and the methods and library functions to
// call on them.
const char* const kRaceTargets[] = {
    "RaceInfos", "Cars[0]",  "Cars[1]",   "Cars[2]",   "Cars[3]",   "TrafficCars[0]", "TrafficCars[1]",
    "Helis[0]",  "Helis[1]", "Trains[0]", "Trains[1]", "Trains[2]", "PlayerStats",    "r"};
// Chosen by b while the target is chosen by a, so any name here can meet any race object,
// whichever class it was meant for.
const char* const kMethods[] = {"Index",
                                "IsPlayer",
                                "Name",
                                "SetBack",
                                "SetKiModule",
                                "SetSpeedMarker",
                                "SetSiren",
                                "Explode",
                                "BelowIndex",
                                "SetDirt",
                                "Repair",
                                "GetDistanceTo",
                                "SetCountdown",
                                "SetEngineExit",
                                "SetObjective",
                                "SetObjectiveTemp",
                                "SetObjectiveResult",
                                "SetOppMaxSpeed",
                                "FinishRace",
                                "WaypointsNum",
                                "StartTraffic",
                                "SetStopTime",
                                "SetPlayerControlEnabled",
                                "SetDestroyDamageFactor",
                                "ShowMirror",
                                "Type",
                                "SetRedHerringFlag",
                                "GetRedHerringFlag",
                                "SetSpeed",
                                "SetVisible"};
const char* const kEngine[] = {
    "MsgOut",      "TextOut",      "Random",        "ShowGroup",      "ShowMarker",    "GetCellData",
    "SetCellData", "Muckt",        "CancelDialogs", "StartRecording", "StopRecording", "AddTrigger",
    "AddObjects",  "ClearObjects", "CreateTimer",   "KillTimer",      "SetOnCancel",   "ClearOnCancel"};

template <size_t N>
const char* Pick(const char* const (&list)[N], uint8_t byte) {
  // The remainder keeps every byte in range, but it also ties a byte's meaning to the list's
  // length: adding an entry changes which statements saved inputs produce.
  return list[byte % N];
}

// One statement from three bytes.
std::string Statement(uint8_t op, uint8_t a, uint8_t b) {
  // Mixing a and b for the value lets it vary while target and key stay put. With op 1 and b = 7,
  // a = 0 gives r['I32'] = 2^64, and a = 11, again target r, gives r['I32'] = 1/0.
  const std::string t = Pick(kTargets, a), k = Pick(kKeys, b), v = Pick(kValues, uint8_t(a ^ b));
  switch (op % 12) {
    case 0:
      return "local _ = " + t + "[" + k + "]";
    case 1:
      return t + "[" + k + "] = " + v;
    case 2:
      return "local _ = tostring(" + t + "[" + k + "])";
    case 3:
      // The method is taken from r but handed another object as its receiver, which a colon call
      // on that object would not do.
      return "local _ = r.Type(" + t + ")";
    case 4:
      return "r.Poke(" + t + ")";
    case 5:
      // Calls the metamethod by hand, so its first argument can be a number, nil or an object of
      // another class, which plain indexing would not pass. The type test skips targets without a
      // metatable table.
      return "local m = getmetatable(" + t + ") if type(m) == 'table' then m.__index(" + v + ", " + k +
             ") end";
    case 6:
      return "local m = getmetatable(" + t + ") if type(m) == 'table' then m.__newindex(" + v + ", " + k +
             ", " + v + ") end";
    case 7:
      return "for i = 0, 4 do local _ = " + t + "[i] end";
    case 8:
    case 9: {
      // A method of a race object with up to three arguments, by dot or colon.
      const std::string target = Pick(kRaceTargets, a), method = Pick(kMethods, b);
      // The casts wrap the sums to a byte before the pick: a = 200 and b = 100 make 300, which
      // wraps to 44 and picks entry 0 of the 44 values.
      const std::string v2 = Pick(kValues, uint8_t(a + b)), v3 = Pick(kValues, uint8_t(a * 7 + b));
      // The colon passes the target itself as receiver. In the dot form below, v takes that place,
      // so the method meets a receiver of arbitrary type.
      if (op % 12 == 8) return "local _ = " + target + ":" + method + "(" + v + ", " + v2 + ")";
      return "local _ = " + target + "." + method + "(" + v + ", " + v2 + ", " + v3 + ")";
    }
    case 10: {
      // A function of the Engine library with up to four arguments.
      const std::string f = Pick(kEngine, a), v2 = Pick(kValues, uint8_t(a + b)),
                        v3 = Pick(kValues, uint8_t(b * 3)), v4 = Pick(kValues, uint8_t(a * 5 + 1));
      // From none to four arguments, so missing ones are tried too: a = 2 and b = 7 give
      // Engine.Random(2^32+5, -1e300).
      const int args = b % 5;
      std::string call = "local _ = Engine." + f + "(";
      const std::string list[4] = {v, v2, v3, v4};
      for (int i = 0; i < args; ++i) call += (i ? ", " : "") + list[i];
      return call + ")";
    }
    default:
      // Reached for remainder 11. It moves the collector on between statements, so objects dropped
      // earlier in the script can be freed while later ones run.
      return "collectgarbage('step')";
  }
}

void Check(bool ok) {
  // A trap stops the process in every build type, where an assert would vanish under NDEBUG, and
  // the fuzzer records the input as a crash.
  if (!ok) __builtin_trap();
}

}  // namespace

// Called once before the first input. The script world comes first because it supplies the Lua
// state, and the race records are filled before their globals are registered.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLogSetCapture([](std::string_view line) {
    // The volatile sink keeps the compiler from dropping the read of the line's length.
    volatile size_t sink = line.size();
    (void)sink;
  });
  QuadGrid.width = QuadGrid.height = 8;
  InitScriptWorld();
  ScriptInstructionLimit = 1000000;
  if (!g_ScriptWorld.Reserve(0, 0)) __builtin_trap();
  g_L = g_ScriptWorld.State;
  InitCarArray();
  TrafficCarArray = g_Traffic;
  TrafficCarCount = 2;
  HeliCount = 2;
  CurrentProfile = &g_Profile;
  KTB::CF_NDTabelle status;
  KTB::CF_NDRow row;
  // Three cells are needed for index 2 to exist; the text ends up in table 3, row 2, cell 2.
  row.Resize(3);
  row.GetCell(2).SetString("x");
  status.SetRow(2, row);
  g_Data.AddTable(3, status);
  EngineLink.DataSet = &g_Data;
  SetUpRace();
  RegisterRaceGlobals();
  const struct {
    const char* name;
    bool writable;
    int32_t extension;
  } handles[] = {{"r", true, kExtensionAllowed}, {"ro", false, kExtensionAllowed}, {"n", true, kNoExtension}};
  for (const auto& h : handles) {
    if (!PushLuaObject(g_L, SampleClass, &g_Memory.record, h.writable)) __builtin_trap();
    // The new userdata is still on top of the stack here; lua_setglobal then pops it, so the
    // extension has to be set first.
    static_cast<LuaObject*>(lua_touserdata(g_L, -1))->Extension = h.extension;
    lua_setglobal(g_L, h.name);
  }
  return 0;
}

// Each input is one cycle: reset the record and race, snapshot the read-only fields, run the
// generated script, check, then clean up. The Lua state and its other globals carry over from
// input to input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Covers the record as well as the guards, so a 32-bit field starts as 0xA5A5A5A5 rather than
  // zero.
  std::memset(&g_Memory, 0xA5, sizeof g_Memory);
  SetUpRace();
  const ReadOnlyValues before = ReadOnly();
  void* inlineRecord = nullptr;
  // Made anew for each input, as its storage belongs to Lua. Replacing the global leaves the
  // previous blob to the collector once nothing else refers to it.
  if (!PushLuaObjectInline(g_L, InnerClass, &inlineRecord, int32_t(sizeof(binding_sample::Inner))))
    __builtin_trap();
  lua_setglobal(g_L, "blob");

  std::string script;
  // Writing i + 2 < size avoids the unsigned wrap that size - 2 would give on tiny inputs.
  // Leftover bytes are ignored, so 8 bytes make two statements, and the script stops at 300. The
  // function around each statement also gives its locals their own scope; 300 in a single chunk
  // would pass Lua's limit of 200.
  for (size_t i = 0; i + 2 < size && i < 3 * 300; i += 3)
    script += "pcall(function() " + Statement(data[i], data[i + 1], data[i + 2]) + " end)\n";
  if (luaL_loadbuffer(g_L, script.data(), script.size(), "fuzz") == 0) ScriptPCall(g_L, 0, 0, "fuzz");
  // Drops a load error or anything else left behind, so the stack does not grow from one input to
  // the next.
  lua_settop(g_L, 0);

  for (uint8_t byte : g_Memory.before) Check(byte == 0xA5);
  for (uint8_t byte : g_Memory.after) Check(byte == 0xA5);
  // Compared before the clean-up below, so a difference comes from the script and not from Clear.
  Check(Same(before, ReadOnly()));
  // What the calls left behind: timers, triggers, event texts.
  g_ScriptWorld.Clear(true, false);
  Views[0].ViewHud.DeleteElements();
  return 0;
}
