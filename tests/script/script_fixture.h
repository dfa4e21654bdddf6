#pragma once

// The mission script world in a temporary game tree: a level grid of 8 x 8
// cells (the trigger grid's default size), the debug log captured, helpers
// to run Lua in the mission state and to add trigger volumes.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <string>

#include "frame/debug_log.h"
#include "script/script_world.h"
#include "script/triggers.h"
#include "state/engine_frame.h"
#include "state/scenario_records.h"
#include "support/temp_dir.h"

namespace script_fixture {

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedGrid_ = QuadGrid;
    QuadGrid = QuadGridRecord{};
    QuadGrid.width = QuadGrid.height = 8;
    InitScriptWorld();
    FrameTime = 0.0f;
    savedLimit_ = ScriptInstructionLimit;
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    DestroyScriptWorld();
    DebugLogSetCapture(nullptr);
    ScriptInstructionLimit = savedLimit_;
    QuadGrid = savedGrid_;
    FrameTime = 0.0f;
  }

  // The mission state (made with the grid when missing).
  lua_State* L() {
    if (!g_ScriptWorld.State) {
      EXPECT_TRUE(g_ScriptWorld.Reserve(0, 0));
    }
    return g_ScriptWorld.State;
  }

  // Runs `code` in the mission state; "" when it ran, else its error.
  std::string Run(const std::string& code) {
    lua_State* s = L();
    if (luaL_loadbuffer(s, code.data(), code.size(), "test") != 0 || lua_pcall(s, 0, 0, 0) != 0) {
      std::string message = lua_tostring(s, -1) ? lua_tostring(s, -1) : "(no message)";
      lua_pop(s, 1);
      return message;
    }
    return "";
  }
  // tostring of the value of `expression` (or "error: <message>").
  std::string Eval(const std::string& expression) {
    const std::string error = Run("__result = tostring(" + expression + ")");
    if (!error.empty()) return "error: " + error;
    lua_getglobal(L(), "__result");
    std::string value = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "";
    lua_pop(L(), 1);
    return value;
  }
  // The message of the error that `code` raises, without the chunk's place.
  std::string ErrorOf(const std::string& code) {
    std::string message = Run(code);
    const std::string place = "[string \"test\"]:1: ";
    if (message.compare(0, place.size(), place) == 0) message.erase(0, place.size());
    return message;
  }

  // Adds an axis-aligned box volume; its record index.
  int32_t AddBox(const char* name, float x, float z, float half = 10.0f,
                 uint32_t flags = kTriggerActive | 0x3F000000u, float halfY = 50.0f) {
    const float centre[3] = {x, 0.0f, z};
    const float axes[9] = {half, 0, 0, 0, halfY, 0, 0, 0, half};
    L();
    return g_ScriptWorld.AddTrigger(centre, axes, flags, name);
  }

  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }
  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
  }

  testsupport::TempDir game_;
  testsupport::ScopedCurrentDir inGame_{game_.path()};
  std::string log_;

 private:
  QuadGridRecord savedGrid_{};
  int64_t savedLimit_ = 0;
};

}  // namespace script_fixture
