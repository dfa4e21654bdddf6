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

#include "../tests/script/binding_sample.h"
#include "frame/debug_log.h"
#include "script/lua_binding.h"
#include "script/script_world.h"
#include "state/scenario_records.h"

namespace {

using binding_sample::InnerClass;
using binding_sample::Sample;
using binding_sample::SampleClass;

struct Guarded {
  uint8_t before[64];
  Sample record;
  uint8_t after[64];
};

Guarded g_Memory;
lua_State* g_L = nullptr;

const char* const kTargets[] = {"r",      "ro",      "n",    "r.Nested", "r.Pairs", "r.Pairs[2]",
                                "r.Ints", "r.Bools", "blob", "ro.Pairs", "n.Nested"};
const char* const kKeys[] = {"'Name'",  "'Label'",   "'Flag'",     "'I8'",       "'U8'",   "'I16'",  "'U16'",
                             "'I32'",   "'U32'",     "'I64'",      "'U64'",      "'F'",    "'D'",    "'Ints'",
                             "'Bools'", "'Nested'",  "'Pairs'",    "'ReadOnly'", "'Poke'", "'Type'", "'a'",
                             "'b'",     "'Unknown'", "'__delete'", "0",          "1",      "2",      "3",
                             "4",       "-1",        "1.5",        "0/0",        "1e300",  "-1e300", "'1'",
                             "true",    "r"};
const char* const kValues[] = {
    "0",      "-1",  "255", "65536",    "2^31",       "2^32+5", "-2^63",    "2^64",  "1e300",
    "-1e300", "0.5", "0/0", "1/0",      "'x'",        "'12'",   "true",     "false", "nil",
    "{}",     "r",   "ro",  "r.Nested", "r.Pairs[1]", "blob",   "n.Nested", "print", "string.rep('a', 40)"};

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
      return "r.Poke(" + t + ")";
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
    if (!PushLuaObject(g_L, SampleClass, &g_Memory.record, h.writable)) __builtin_trap();
    static_cast<LuaObject*>(lua_touserdata(g_L, -1))->Extension = h.extension;
    lua_setglobal(g_L, h.name);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::memset(&g_Memory, 0xA5, sizeof g_Memory);
  void* inlineRecord = nullptr;
  if (!PushLuaObjectInline(g_L, InnerClass, &inlineRecord, int32_t(sizeof(binding_sample::Inner))))
    __builtin_trap();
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
