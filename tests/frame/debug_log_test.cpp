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
