// Feeds arbitrary bytes to the script path: the ".lc" file is read whole,
// a precompiled chunk is refused before Lua sees it, and whatever is left is
// compiled (not run) by Lua's parser.
#include <lauxlib.h>
#include <lua.h>

#include <cstdint>
#include <string>

#include "frame/game_file.h"
#include "fuzz_support.h"

namespace {
lua_State* g_Lua = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  g_Lua = luaL_newstate();
  if (!g_Lua) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("stdstuff/s.lc", data, size)) return 0;
  std::string chunk;
  if (!ReadLcChunk("stdstuff\\s.lua", &chunk)) return 0;
  if (!chunk.empty() && chunk[0] == 0x1B) __builtin_trap();  // a precompiled chunk got through
  luaL_loadbuffer(g_Lua, chunk.data(), chunk.size(), "stdstuff\\s.lua");
  lua_settop(g_Lua, 0);
  return 0;
}
