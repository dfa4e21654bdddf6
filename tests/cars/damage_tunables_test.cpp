// The wear and damage table "damage": values read by key, the defaults for
// what is missing, and a damaged file named in the debug log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cars/damage_tunables.h"
#include "frame/debug_log.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"
#include "writers/car_writer.h"

namespace {

class DamageTunablesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    DamageTunables = DamageTunablesRecord{};
  }
  std::string Load() {
    std::string log;
    DebugLogSetCapture([&](std::string_view l) { log.append(l); });
    LoadDamageTunables();
    DebugLogSetCapture(nullptr);
    return log;
  }

  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd{dir.path()};
};

TEST_F(DamageTunablesTest, ReadsEveryKeyAndNamesWhatIsMissing) {
  dir.Write("damage", testsupport::BuildDamageFile({{"DAM_TEMP_COOL", 0.5f}, {"DAM_TIRE_DIST", 150}}));
  const std::string log = Load();
  EXPECT_FLOAT_EQ(DamageTunables.TempCool, 0.5f);
  EXPECT_FLOAT_EQ(DamageTunables.TireDist, 150.0f);
  EXPECT_FLOAT_EQ(DamageTunables.TireDistFactor, 0.1f / 150.0f);
  EXPECT_FLOAT_EQ(DamageTunables.TempHeat, DamageTunablesRecord{}.TempHeat);
  EXPECT_NE(log.find("damage: 24 of its 26 values missing (the first DAM_TEMP_HEAT)"), std::string::npos)
      << log;
}

// Damaged four ways (cut one byte past the middle, every byte flipped,
// emptied, a folder in its place): whatever is not read keeps its default,
// and the log names the file.
TEST_F(DamageTunablesTest, DamagedFileKeepsTheDefaultsAndIsNamedInTheLog) {
  std::vector<std::pair<std::string, float>> values;
  for (const char* key : {"DAM_TEMP_COOL", "DAM_TEMP_HEAT", "DAM_TEMP_GEAR", "DAM_TEMP_NITRO"})
    values.emplace_back(key, 2.0f);
  const std::string bytes = testsupport::BuildDamageFile(values);
  for (testsupport::FileDamage d : testsupport::kFileDamages) {
    SCOPED_TRACE(testsupport::FileDamageName(d));
    testsupport::WriteDamaged(dir.path() / "damage", bytes, d);
    const std::string log = Load();
    EXPECT_NE(log.find("damage"), std::string::npos) << log;
    EXPECT_FLOAT_EQ(DamageTunables.TempNitro, DamageTunablesRecord{}.TempNitro);
    EXPECT_FLOAT_EQ(DamageTunables.TireDist, 300.0f);
  }
}

TEST_F(DamageTunablesTest, EveryKeyIsReadQuotedOrNotAndNothingGivesTheDefaults) {
  const char* keys[] = {"DAM_TEMP_COOL",    "DAM_TEMP_HEAT",   "DAM_TEMP_GEAR",    "DAM_TEMP_NITRO",
                        "DAM_TEMP_MIN",     "DAM_TEMP_MAX",    "DAM_TEMP_MOTOR",   "DAM_TIRE_DRIFT",
                        "DAM_TIRE_2WHEEL",  "DAM_TIRE_DIST",   "DAM_TIRE_TEMP",    "DAM_TIRE_GRIP",
                        "DAM_TIRE_SCHLUPF", "DAM_BRAKE_TEMP",  "DAM_SHOCK_FACTOR", "DAM_SHOCK_OFFROAD",
                        "DAM_CRASH_HULL",   "DAM_CRASH_BRAKE", "DAM_CRASH_CHASS",  "DAM_CRASH_MOTOR",
                        "DAM_CRASH_GEAR",   "DAM_CRASH_ANIM",  "DAM_GEAR_SCHALT",  "DAM_HULL_STREAM",
                        "DAM_BRAKE_HEAT",   "DAM_BRAKE_COOL"};
  static_assert(sizeof keys / sizeof keys[0] == 26);
  static_assert(sizeof(DamageTunablesRecord) == 27 * sizeof(float));
  // Comments, blank lines and quoted keys among them; value i + 1 each.
  std::string text = "; the damage tunables\r\n\r\n";
  for (int i = 0; i < 26; ++i)
    text += (i % 2 ? std::string("\"") + keys[i] + "\"" : std::string(keys[i])) + "\t" +
            std::to_string(i + 1) + "\r\n";
  dir.Write("damage", text);
  Load();
  float values[27];
  std::memcpy(values, &DamageTunables, sizeof values);
  for (int i = 0; i < 26; ++i) EXPECT_FLOAT_EQ(values[i], float(i + 1)) << keys[i];
  EXPECT_FLOAT_EQ(DamageTunables.TireDistFactor, 0.1f / 10.0f);
  // A missing file, and a file of comments only, give the defaults.
  for (const char* content : {static_cast<const char*>(nullptr), "// nothing here\n# nor here\n"}) {
    std::filesystem::remove(dir.path() / "damage");
    if (content) dir.Write("damage", content);
    Load();
    const DamageTunablesRecord defaults{};
    EXPECT_EQ(std::memcmp(&DamageTunables, &defaults, sizeof values), 0);
  }
}

// A value that is no number, too large for a float or outside the range the
// wear model works with keeps its default, with a line; the drive never sees
// infinity (which once made the damage "-nan %").
TEST_F(DamageTunablesTest, ValuesOutsideTheirRangeKeepTheDefaults) {
  dir.Write("damage",
            "DAM_TEMP_COOL 1e45\r\nDAM_TEMP_HEAT nan\r\nDAM_TEMP_GEAR -5\r\nDAM_TEMP_MIN -300\r\n"
            "DAM_TEMP_MAX 2.5e2\r\nDAM_CRASH_HULL 1e4\r\nDAM_CRASH_GEAR 10001\r\nDAM_TIRE_DIST 2e7\r\n");
  const std::string log = Load();
  const DamageTunablesRecord defaults{};
  EXPECT_EQ(DamageTunables.TempCool, defaults.TempCool);
  EXPECT_EQ(DamageTunables.TempHeat, defaults.TempHeat);
  EXPECT_EQ(DamageTunables.TempGear, defaults.TempGear);
  EXPECT_EQ(DamageTunables.TempMin, defaults.TempMin);
  EXPECT_EQ(DamageTunables.CrashGear, defaults.CrashGear);
  EXPECT_EQ(DamageTunables.TireDist, defaults.TireDist);
  EXPECT_EQ(DamageTunables.TempMax, 250.0f);  // exponents are read
  EXPECT_EQ(DamageTunables.CrashHull, 1e4f);  // the top of the range
  for (const char* line : {"damage: the number \"1e45\" is too large", "damage: \"nan\" is not a number",
                           "DAM_TEMP_GEAR -5 lies outside 0 .. 10000; the default 5 stays",
                           "DAM_TEMP_MIN -300 lies outside -273 .. 10000",
                           "DAM_CRASH_GEAR 10001 lies outside", "DAM_TIRE_DIST 2e+07 lies outside"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  float values[27];
  std::memcpy(values, &DamageTunables, sizeof values);
  for (float v : values) EXPECT_TRUE(std::isfinite(v));
}

// The tyre distance divides: over its range (1e-7 .. 1e7) it is read and
// its factor 0.1 / distance kept; below it, down to the smallest floats and
// 0, the default 300 stays, so the factor stays a number the wear can be
// multiplied by.
TEST_F(DamageTunablesTest, TheTyreDistanceKeepsItsFactorANumber) {
  struct Case {
    const char* value;
    float dist;
  };
  for (const Case& c : {Case{"1e-7", 1e-7f}, Case{"1e7", 1e7f}, Case{"150", 150.0f}, Case{"9e-8", 300.0f},
                        Case{"3.9e-30", 300.0f}, Case{"1e-45", 300.0f}, Case{"0", 300.0f}}) {
    SCOPED_TRACE(c.value);
    dir.Write("damage", std::string("DAM_TIRE_DIST ") + c.value + "\r\n");
    const std::string log = Load();
    EXPECT_EQ(DamageTunables.TireDist, c.dist) << log;
    EXPECT_EQ(DamageTunables.TireDistFactor, 0.1f / c.dist);
    EXPECT_TRUE(std::isfinite(DamageTunables.TireDistFactor));
    EXPECT_LE(DamageTunables.TireDistFactor, 1e6f);
    if (c.dist == 300.0f) {
      EXPECT_NE(log.find("DAM_TIRE_DIST"), std::string::npos) << log;
    }
  }
}

}  // namespace
