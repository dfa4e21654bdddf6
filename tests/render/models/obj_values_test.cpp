// The ObjValues table from "stdstuff\ObjValues.lua" (read from its ".lc" file).
#include <gtest/gtest.h>

#include <string>

#include "frame/debug_log.h"
#include "render/obj_values.h"
#include "support/temp_dir.h"

namespace {

// The value table is global, so it is cleared before and after each test. The log capture holds a
// pointer to the fixture and must be removed in TearDown, before the fixture is destroyed.
class ObjValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearObjValues();
    DebugLogSetCapture([this](std::string_view l) { log_.append(l); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    ClearObjValues();
  }
  void Script(const std::string& text) { dir_.Write("stdstuff/ObjValues.lc", text); }

  testsupport::TempDir dir_;
  // Declared after dir_ because it needs its path. Members are destroyed in reverse order, so the
  // working directory is restored before the temporary directory goes.
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
  std::string log_;
};

TEST_F(ObjValuesTest, GlobalsOfTheScriptBecomeEntries) {
  Script(
      "Bank = 100\n"
      "Kiosk = 2.9\n"  // truncated
      "Bench = 0.5\n"  // below 1: no entry
      "Crate = '7'\n"  // a string convertible to a number
      "Sign = 'seven'\n"
      "Neg = -4\n"
      "Huge = 1e12\n"  // beyond 32 bits: no entry
      "Tbl = {}\n"
      "Lamp = math.floor(12.7) + _G.Bank\n"  // the math library and _G
      "_G[42] = 5\n"
      "AVeryLongObjectNameThatGoesOnAndOnBeyondTheLimitXYZ = 3\n");
  LoadObjValues();
  EXPECT_TRUE(ObjValuesLoaded());
  EXPECT_EQ(GetObjValue("Bank"), 100);
  EXPECT_EQ(GetObjValue("Kiosk"), 2);
  EXPECT_EQ(GetObjValue("Bench"), 0);
  EXPECT_EQ(GetObjValue("Crate"), 7);
  EXPECT_EQ(GetObjValue("Sign"), 0);
  EXPECT_EQ(GetObjValue("Neg"), 0);
  EXPECT_EQ(GetObjValue("Huge"), 0);
  EXPECT_EQ(GetObjValue("Tbl"), 0);
  // floor(12.7) is 12, plus the 100 of Bank.
  EXPECT_EQ(GetObjValue("Lamp"), 112);
  // The numeric key 42 is found under its text form.
  EXPECT_EQ(GetObjValue("42"), 5);
  // Names are cut to 47 characters, on both sides.
  EXPECT_EQ(GetObjValue("AVeryLongObjectNameThatGoesOnAndOnBeyondTheLimi"), 3);
  EXPECT_EQ(GetObjValue("AVeryLongObjectNameThatGoesOnAndOnBeyondTheLimitQQQ.mox"), 3);
}

TEST_F(ObjValuesTest, PathsAreLookedUpByTheirBaseName) {
  Script("Bank = 100\n_G['a.b.c'] = 6\n");
  EXPECT_FALSE(ObjValuesLoaded());
  EXPECT_EQ(GetObjValue("Scenarios\\City\\V1\\Objects\\BANK.mox"), 100);  // loads on first use
  EXPECT_TRUE(ObjValuesLoaded());
  EXPECT_EQ(GetObjValue("Objects/bank.MOX"), 100);
  // Only the last extension is removed, so the dots inside the name survive.
  EXPECT_EQ(GetObjValue("x\\a.b.c.mox"), 6);
  EXPECT_EQ(GetObjValue("a.b"), 0);
  EXPECT_EQ(GetObjValue(nullptr), 0);
}

TEST_F(ObjValuesTest, AScriptThatDoesNotCompileGivesNoEntries) {
  // The second line is a syntax error, so the chunk never runs and even the valid first line sets
  // nothing.
  Script("Bank = 100\n[\"a\"] = 1\n");
  EXPECT_EQ(GetObjValue("Bank"), 0);
  EXPECT_NE(log_.find("does not compile"), std::string::npos);
}

TEST_F(ObjValuesTest, CaseInsensitiveNamesKeepTheFirstEntry) {
  Script("Kiosk = 3\nKIOSK = 4\n");
  LoadObjValues();
  int32_t v = GetObjValue("kiosk");
  // Lua holds two separate globals here and walks its table in no defined order, so either value
  // may be kept.
  EXPECT_TRUE(v == 3 || v == 4);
  EXPECT_EQ(GetObjValue("KiOsK"), v);
}

TEST_F(ObjValuesTest, ScriptErrorsKeepWhatWasSetBefore) {
  Script("Bank = 100\nos.exit(1)\nKiosk = 5\n");  // only the math library exists
  LoadObjValues();
  EXPECT_EQ(GetObjValue("Bank"), 100);
  EXPECT_EQ(GetObjValue("Kiosk"), 0);
  EXPECT_NE(log_.find("the script failed"), std::string::npos);
  EXPECT_NE(log_.find("stdstuff\\ObjValues.lc:2:"), std::string::npos);  // the file read, and the line
}

TEST_F(ObjValuesTest, MissingOrPrecompiledScriptLeavesTheTableEmpty) {
  LoadObjValues();
  // A missing file still counts as loaded, with an empty table.
  EXPECT_TRUE(ObjValuesLoaded());
  EXPECT_EQ(GetObjValue("Bank"), 0);
  ClearObjValues();
  EXPECT_FALSE(ObjValuesLoaded());

  // The text starts with the signature of a compiled Lua chunk.
  Script(std::string("\x1bLua\x51") + std::string(20, '\0'));
  LoadObjValues();
  EXPECT_EQ(GetObjValue("Bank"), 0);
  EXPECT_FALSE(log_.empty());
}

TEST_F(ObjValuesTest, ClearEmptiesTheTable) {
  Script("Bank = 100\n");
  LoadObjValues();
  ClearObjValues();
  // Getting 7 and not 100 shows that the file is read again after a clear.
  Script("Bank = 7\n");
  EXPECT_EQ(GetObjValue("Bank"), 7);  // loaded again on first use
}

}  // namespace
