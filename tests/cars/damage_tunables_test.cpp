// The wear and damage table "damage": values read by key, the defaults for
// what is missing, and a damaged file named in the debug log.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cars/damage_tunables.h"
#include "frame/debug_log.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"
#include "support/writers/car_writer.h"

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

}  // namespace
