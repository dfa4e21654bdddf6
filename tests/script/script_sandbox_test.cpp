// What a hostile mission script can reach: files of the game folder only (by
// loadfile, dofile and the script sounds), regular files only, and memory up
// to the cap of its state.
#include <sys/stat.h>

#include <string>

#include "frame/script_budget.h"
#include "script_fixture.h"

namespace {

using script_fixture::ScriptTest;

class ScriptSandboxTest : public ScriptTest {
 protected:
  void TearDown() override {
    ScriptTest::TearDown();
    ScriptMemoryLimit = kDefaultScriptMemoryLimit;
  }
  // A Lua string literal of `s`.
  static std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  }
};

// Every name that leaves the game folder is a script error raised before
// anything is opened: a script beside the game folder never runs and a file
// outside never shows its contents in a message.
TEST_F(ScriptSandboxTest, NamesOutsideTheGameFolderAreScriptErrors) {
  testsupport::TempDir outside;
  outside.Write("secret.lua", "Escaped = true\n");
  const std::string beside = "../" + outside.path().filename().string() + "/secret.lua";
  game_.Write("Missions/inside.lua", "Inside = 1\n");
  const std::string names[] = {
      outside.str() + "/secret.lua",        // absolute
      beside,                               // up and into the folder beside
      "Missions\\..\\..\\" + outside.path().filename().string() + "\\secret.lua",
      "/etc/passwd",
      "..",
      "C:\\Windows\\win.ini",               // a drive
      "Missions/inside.lua\n",              // a control character
  };
  const char* calls[] = {"loadfile(%s)", "dofile(%s)", "Engine.Sound.Load(%s)", "Engine.Sound.PlaySpeaker(%s)"};
  for (const std::string& name : names) {
    for (const char* call : calls) {
      std::string code = call;
      code.replace(code.find("%s"), 2, Quoted(name));
      SCOPED_TRACE(code);
      const std::string error = ErrorOf(code);
      EXPECT_NE(error.find("is not a file of the game folder"), std::string::npos) << error;
      EXPECT_EQ(error.find("root"), std::string::npos) << error;
    }
  }
  EXPECT_EQ(Eval("Escaped"), "nil");
  EXPECT_FALSE(LogHas("Escaped"));
  // Names that climb inside the game folder stay valid.
  EXPECT_EQ(Eval("dofile('Missions/../Missions/./inside.lua') or Inside"), "1");
  EXPECT_EQ(Eval("type(loadfile('missions\\\\..\\\\MISSIONS\\\\inside.lua'))"), "function");
}

// A FIFO (or any file that is not a regular one) named by a script is refused
// at once: opening it for reading would block the game until a writer came.
TEST_F(ScriptSandboxTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkfifo((game_.path() / "pipe.lua").c_str(), 0600), 0);
  EXPECT_EQ(Eval("select(2, loadfile('pipe.lua'))"), "cannot open pipe.lua");
  EXPECT_NE(ErrorOf("dofile('Pipe.lua')").find("cannot open"), std::string::npos);
  EXPECT_TRUE(LogHas("pipe.lua cannot be opened")) << log_;
  EXPECT_NE(ErrorOf("dofile('.')").find("cannot open"), std::string::npos);  // a folder
}

// The state's allocations stop at the cap: the script gets "not enough
// memory" (the engine's call logs it), and the state stays usable after.
TEST_F(ScriptSandboxTest, MemoryIsCappedAndTheStateStaysUsable) {
  ScriptMemoryLimit = size_t(8) << 20;
  lua_State* s = L();
  const struct {
    const char* what;
    const char* code;
  } hogs[] = {
      {"one huge string", "local s = string.rep('x', 2^30)"},
      {"a string doubled without end", "local s = 'x' while true do s = s .. s end"},
      {"an endless table", "local t = {} while true do t[#t + 1] = {} end"},
      {"caught by pcall", "Caught = not pcall(string.rep, 'x', 2^28)"},
  };
  for (const auto& hog : hogs) {
    SCOPED_TRACE(hog.what);
    const std::string error = Run(hog.code);
    if (error.empty())
      EXPECT_EQ(Eval("Caught"), "true");
    else
      EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
    lua_gc(s, LUA_GCCOLLECT, 0);
    EXPECT_LE(ScriptMemoryUsed(s), ScriptMemoryLimit);
    EXPECT_EQ(Eval("#string.rep('ab', 1000)"), "2000");
  }

  // Through the engine's call, which logs the error and frees the garbage.
  game_.Write("Missions/hog.lc", "Kept = {}\nlocal t = {}\nwhile true do t[#t + 1] = {} end\n");
  EXPECT_FALSE(RunMissionScript("Missions\\hog.lua"));
  EXPECT_TRUE(LogHas("Script error in Missions\\hog.lua: not enough memory")) << log_;
  EXPECT_LT(ScriptMemoryUsed(s), ScriptMemoryLimit / 2);
  EXPECT_EQ(Eval("type(Kept)"), "table");
}

}  // namespace
