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
