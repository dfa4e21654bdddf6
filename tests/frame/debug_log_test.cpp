#include <gtest/gtest.h>

#include <string>

#include "frame/debug_log.h"
#include "support/temp_dir.h"

TEST(DebugLog, WritesNothingWithoutSinkAndFormatsLongLines) {
  DebugLog("dropped %d\n", 1);  // no sink: no effect, no crash

  std::string seen;
  DebugLogSetCapture([&](std::string_view l) { seen.append(l); });
  std::string longer(2000, 'x');
  DebugLog("a=%d %s|\n", 5, longer.c_str());
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(seen, "a=5 " + longer + "|\n");
}

TEST(DebugLog, FileSinkAppends) {
  testsupport::TempDir dir;
  std::string path = (dir / "emberchase.log").string();
  ASSERT_TRUE(DebugLogOpenFile(path));
  DebugLog("PlayerName: %s\n", "Ann");
  DebugLogClose();
  DebugLog("after close\n");
  EXPECT_EQ(dir.Read("emberchase.log"), "PlayerName: Ann\n");
}

// A log that cannot be written (a full disk: /dev/full fails every write)
// says so once on stderr, and the capture still sees every line.
TEST(DebugLog, AFullDiskIsReportedOnce) {
  std::string seen;
  DebugLogSetCapture([&](std::string_view l) { seen.append(l); });
  ASSERT_TRUE(DebugLogOpenFile("/dev/full"));
  testing::internal::CaptureStderr();
  DebugLog("first\n");
  DebugLog("second\n");
  const std::string err = testing::internal::GetCapturedStderr();
  DebugLogClose();
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(seen, "first\nsecond\n");
  const std::string told = "the debug log \"/dev/full\" cannot be written";
  const size_t at = err.find(told);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(told, at + 1), std::string::npos) << err;
}

// The file never outgrows its limit, whatever a script or a fault makes the
// game log; the capture still sees every line.
class DebugLogBoundTest : public testing::Test {
 protected:
  void SetUp() override { DebugLogFileLimit = 64 << 10; }
  void TearDown() override {
    DebugLogClose();
    DebugLogSetCapture(nullptr);
    DebugLogFileLimit = kDefaultDebugLogFileLimit;
  }
  std::string Path() const { return (dir_ / "emberchase.log").string(); }
  testsupport::TempDir dir_;
};

TEST_F(DebugLogBoundTest, TheFileStopsAtItsLimitWithOneLastLine) {
  size_t captured = 0;
  DebugLogSetCapture([&](std::string_view) { ++captured; });
  ASSERT_TRUE(DebugLogOpenFile(Path()));
  for (int i = 0; i < 100000; ++i) DebugLog("Script timer %d: called 1000 times in one step\n", i);
  DebugLogClose();
  EXPECT_EQ(captured, 100000u);
  const std::string file = dir_.Read("emberchase.log");
  EXPECT_LE(file.size(), DebugLogFileLimit);
  EXPECT_GT(file.size(), DebugLogFileLimit - 200);
  const std::string last = "--- The debug log has reached its limit; later lines are left out\n";
  ASSERT_GE(file.size(), last.size());
  EXPECT_EQ(file.substr(file.size() - last.size()), last);
  EXPECT_EQ(file.find(last), file.size() - last.size());
}

TEST_F(DebugLogBoundTest, RepeatedLinesAreCountedAndLongLinesCut) {
  ASSERT_TRUE(DebugLogOpenFile(Path()));
  for (int i = 0; i < 1000; ++i) DebugLog("same %d\n", 1);
  DebugLog("other\n");
  DebugLog("same 1\n");
  DebugLog("same 1\n");
  DebugLog("%s\n", std::string(10000, 'x').c_str());
  DebugLogClose();
  EXPECT_EQ(dir_.Read("emberchase.log"),
            "same 1\n--- the line above was written 1000 times in all\n"
            "other\n"
            "same 1\n--- the line above was written 2 times in all\n" +
                std::string(kDebugLogLineLimit, 'x') + " [... 5905 more characters]\n");
}

TEST_F(DebugLogBoundTest, AFileFilledByEarlierRunsStartsAnew) {
  struct Case {
    size_t earlier;  // bytes the file holds before the run
    bool kept;
  };
  for (const Case c : {Case{100, true}, Case{64 << 10, false}, Case{1 << 20, false}}) {
    dir_.Write("emberchase.log", std::string(c.earlier - 1, 'o') + "\n");
    ASSERT_TRUE(DebugLogOpenFile(Path()));
    DebugLog("this run\n");
    DebugLogClose();
    const std::string file = dir_.Read("emberchase.log");
    EXPECT_EQ(file.size(), (c.kept ? c.earlier : 0) + 9) << c.earlier;
    EXPECT_EQ(file.substr(file.size() - 9), "this run\n") << c.earlier;
  }
}
