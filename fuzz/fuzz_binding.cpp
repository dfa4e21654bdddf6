// Drives the binding's __index and __newindex with Lua generated from the
// input: reads, writes, method calls and misuses of a bound record with a
// field of every type code, arrays, nested records and an inline record.
// Every statement runs in its own pcall, so one script tries many of them;
// script errors are expected, while the bytes around the record must stay
// untouched and nothing may read or write outside it.
#include <lauxlib.h>
#include <lua.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/debug_log.h"
#include "script/lua_binding.h"
#include "script/script_world.h"
#include "state/scenario_records.h"

namespace {

struct Pair {
  int16_t x;
  float y;
  uint8_t z;
};

struct Record {
  char Text[12];
  char Code[4];
  uint8_t On;
  int8_t A;
  uint8_t B;
  int16_t C;
  uint16_t D;
  int32_t E;
  uint32_t F;
  int64_t G;
  uint64_t H;
  float I;
  double J;
  uint16_t Shorts[5];
  double Doubles[2];
  uint8_t Flags[3];
  Pair One;
  Pair Many[3];
};

struct Guarded {
  uint8_t before[64];
  Record record;
  uint8_t after[64];
};

int Touch(lua_State* L);

BindingRecord PairClass[] = {
    {"Pair", int32_t(sizeof(Pair)), kBindHeader, nullptr, nullptr, 0, 0},
    {"x", int32_t(offsetof(Pair, x)), kBindInt16, nullptr, nullptr, 0, 1},
    {"y", int32_t(offsetof(Pair, y)), kBindFloat, nullptr, nullptr, 0, 1},
    {"z", int32_t(offsetof(Pair, z)), kBindBool, nullptr, nullptr, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

#define MEMBER(name, type, count, writable) \
  { #name, int32_t(offsetof(Record, name)), type, nullptr, nullptr, count, writable }

BindingRecord RecordClass[] = {
    {"Record", int32_t(sizeof(Record)), kBindHeader, nullptr, nullptr, 0, 0},
    MEMBER(Text, kBindChars, 12, 1),
    MEMBER(Code, kBindChars, 4, 0),
    MEMBER(On, kBindBool, 0, 1),
    MEMBER(A, kBindInt8, 0, 1),
    MEMBER(B, kBindUInt8, 0, 1),
    MEMBER(C, kBindInt16, 0, 1),
    MEMBER(D, kBindUInt16, 0, 0),
    MEMBER(E, kBindInt32, 0, 1),
    MEMBER(F, kBindUInt32, 0, 1),
    MEMBER(G, kBindInt64, 0, 1),
    MEMBER(H, kBindUInt64, 0, 1),
    MEMBER(I, kBindFloat, 0, 1),
    MEMBER(J, kBindDouble, 0, 1),
    MEMBER(Shorts, kBindUInt16, 5, 1),
    MEMBER(Doubles, kBindDouble, 2, 1),
    MEMBER(Flags, kBindBool, 3, 0),
    {"One", int32_t(offsetof(Record, One)), kBindRecord, nullptr, PairClass, 0, 1},
    {"Many", int32_t(offsetof(Record, Many)), kBindRecord, nullptr, PairClass, 3, 1},
    {"Touch", 0, kBindMethod, Touch, nullptr, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

int Touch(lua_State* L) {
  auto* o = CheckBoundRecord(L, 1, RecordClass);
  static_cast<Record*>(o->Record)->E += 1;
  return 0;
}

Guarded g_Memory;
lua_State* g_L = nullptr;

const char* const kTargets[] = {"r",        "ro",        "n",       "r.One", "r.Many",  "r.Many[2]",
                                "r.Shorts", "r.Doubles", "r.Flags", "blob",  "ro.Many", "n.One"};
const char* const kKeys[] = {
    "'Text'", "'Code'", "'On'", "'A'",       "'B'",        "'C'",     "'D'",    "'E'",    "'F'",     "'G'",
    "'H'",    "'I'",    "'J'",  "'Shorts'",  "'Doubles'",  "'Flags'", "'One'",  "'Many'", "'Touch'", "'Type'",
    "'x'",    "'y'",    "'z'",  "'Unknown'", "'__delete'", "0",       "1",      "2",      "3",       "4",
    "5",      "6",      "-1",   "1.5",       "0/0",        "1e300",   "-1e300", "'1'",    "true",    "r"};
const char* const kValues[] = {
    "0",      "-1",  "255", "65536", "2^31",      "2^32+5", "-2^63", "2^64",  "1e300",
    "-1e300", "0.5", "0/0", "1/0",   "'x'",       "'12'",   "true",  "false", "nil",
    "{}",     "r",   "ro",  "r.One", "r.Many[3]", "blob",   "n.One", "print", "string.rep('a', 40)"};

template <size_t N>
const char* Pick(const char* const (&list)[N], uint8_t byte) {
  return list[byte % N];
}

// One statement from three bytes.
std::string Statement(uint8_t op, uint8_t a, uint8_t b) {
  const std::string t = Pick(kTargets, a), k = Pick(kKeys, b), v = Pick(kValues, uint8_t(a ^ b));
  switch (op % 9) {
    case 0:
      return "local _ = " + t + "[" + k + "]";
    case 1:
      return t + "[" + k + "] = " + v;
    case 2:
      return "local _ = tostring(" + t + "[" + k + "])";
    case 3:
      return "local _ = r.Type(" + t + ")";
    case 4:
      return "r.Touch(" + t + ")";
    case 5:
      return "local m = getmetatable(" + t + ") if type(m) == 'table' then m.__index(" + v + ", " + k +
             ") end";
    case 6:
      return "local m = getmetatable(" + t + ") if type(m) == 'table' then m.__newindex(" + v + ", " + k +
             ", " + v + ") end";
    case 7:
      return "for i = 0, 4 do local _ = " + t + "[i] end";
    default:
      return "collectgarbage('step')";
  }
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLogSetCapture([](std::string_view line) {
    volatile size_t sink = line.size();
    (void)sink;
  });
  QuadGrid.width = QuadGrid.height = 8;
  InitScriptWorld();
  ScriptInstructionLimit = 1000000;
  if (!g_ScriptWorld.Reserve(0, 0)) __builtin_trap();
  g_L = g_ScriptWorld.State;
  const struct {
    const char* name;
    bool writable;
    int32_t extension;
  } handles[] = {{"r", true, kExtensionAllowed}, {"ro", false, kExtensionAllowed}, {"n", true, kNoExtension}};
  for (const auto& h : handles) {
    if (!PushLuaObject(g_L, RecordClass, &g_Memory.record, h.writable)) __builtin_trap();
    static_cast<LuaObject*>(lua_touserdata(g_L, -1))->Extension = h.extension;
    lua_setglobal(g_L, h.name);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::memset(&g_Memory, 0xA5, sizeof g_Memory);
  void* inlineRecord = nullptr;
  if (!PushLuaObjectInline(g_L, PairClass, &inlineRecord, int32_t(sizeof(Pair)))) __builtin_trap();
  lua_setglobal(g_L, "blob");

  std::string script;
  for (size_t i = 0; i + 2 < size && i < 3 * 300; i += 3)
    script += "pcall(function() " + Statement(data[i], data[i + 1], data[i + 2]) + " end)\n";
  if (luaL_loadbuffer(g_L, script.data(), script.size(), "fuzz") == 0) ScriptPCall(g_L, 0, 0, "fuzz");
  lua_settop(g_L, 0);

  for (uint8_t byte : g_Memory.before) Check(byte == 0xA5);
  for (uint8_t byte : g_Memory.after) Check(byte == 0xA5);
  return 0;
}
