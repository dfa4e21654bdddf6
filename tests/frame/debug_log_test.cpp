#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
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

// A log that cannot be written (a disk that takes no more: the file size
// limit of the process fails every write past the log's present end, while
// the captured stderr, a shorter file, still takes its line) says so once
// on stderr, and the capture still sees every line.
TEST(DebugLog, AFullDiskIsReportedOnce) {
  testsupport::TempDir dir;
  const std::string path = (dir / "emberchase.log").string();
  constexpr size_t kEarlier = 4000;
  dir.Write("emberchase.log", std::string(kEarlier - 1, 'o') + "\n");
  std::string seen;
  DebugLogSetCapture([&](std::string_view l) { seen.append(l); });
  ASSERT_TRUE(DebugLogOpenFile(path));
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const sighandler_t oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit none = old;
  none.rlim_cur = kEarlier;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  testing::internal::CaptureStderr();
  DebugLog("first\n");
  DebugLog("second\n");
  const std::string err = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  DebugLogClose();
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(seen, "first\nsecond\n");
  const std::string told = "the debug log \"" + path + "\" cannot be written";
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

// A file that earlier runs left with less than a run's room to its limit
// starts anew; one with that room or more is appended to, and the run then
// has the whole room for its lines (before, a file 4 KB short of its limit
// kept about 4 KB of the next run and then its limit line).
TEST_F(DebugLogBoundTest, AFileFilledByEarlierRunsStartsAnew) {
  const size_t limit = DebugLogFileLimit, room = DebugLogRunRoom();
  ASSERT_EQ(room, limit / 4);
  struct Case {
    size_t earlier;  // bytes the file holds before the run
    bool kept;
  };
  const Case cases[] = {
      {100, true},
      {limit - room, true},       // exactly the room left
      {limit - room + 1, false},  // a byte less
      {limit - 4097, false},      // the file the fault was seen with
      {limit, false},
      {1 << 20, false},
  };
  // The run writes just short of its room: all of it must be in the file.
  const std::string line(99, 'r');
  const size_t lines = (room - 200) / (line.size() + 1);
  for (const Case c : cases) {
    SCOPED_TRACE(c.earlier);
    dir_.Write("emberchase.log", std::string(c.earlier - 1, 'o') + "\n");
    ASSERT_TRUE(DebugLogOpenFile(Path()));
    for (size_t i = 0; i < lines; ++i) DebugLog("%s%c\n", line.c_str(), char('a' + i % 2));
    DebugLogClose();
    const std::string file = dir_.Read("emberchase.log");
    const size_t written = lines * (line.size() + 2);
    EXPECT_EQ(file.size(), (c.kept ? c.earlier : 0) + written);
    EXPECT_EQ(file.find("limit"), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - line.size() - 2), line + char('a' + (lines - 1) % 2) + "\n");
  }
}

// The log is never written through a link: a symbolic link in its place
// (out of the data folder or inside it, to a file or to nothing yet) or a
// second name of another file is refused with the reason, and what it leads
// to stays untouched, however full the log would be (a full log would start
// anew, emptying the file). Before, a 40-second race emptied a 17 MB file
// outside the data folder and wrote its log there.
TEST_F(DebugLogBoundTest, ALinkInTheLogsPlaceIsRefusedAndWhatItLeadsToIsUntouched) {
  namespace fs = std::filesystem;
  testsupport::TempDir outside;
  const std::string precious(DebugLogFileLimit + 1000, 'p');  // would start anew
  struct Case {
    const char* what;
    std::function<void(const fs::path& log)> make;
    const char* problem;  // in the reason
    fs::path untouched;   // the file that must keep `precious`
    fs::path notMade;     // a file that must not come to be
  };
  const fs::path outsideFile = outside / "precious.bin";
  const fs::path insideFile = dir_ / "other.txt";
  const Case cases[] = {
      {"a link out of the data folder",
       [&](const fs::path& log) { fs::create_symlink(outsideFile, log); },
       "it is a symbolic link to \"",
       outsideFile,
       {}},
      {"a relative link out",
       [&](const fs::path& log) { fs::create_symlink(fs::relative(outsideFile, dir_.path()), log); },
       ", outside the data folder; the debug log follows no link",
       outsideFile,
       {}},
      {"a link to a file not there yet, outside",
       [&](const fs::path& log) { fs::create_symlink(outside / "new.log", log); },
       ", outside the data folder; the debug log follows no link", outsideFile, outside / "new.log"},
      {"a link inside the data folder",
       [&](const fs::path& log) { fs::create_symlink(insideFile, log); },
       "it is a symbolic link to \"",
       insideFile,
       {}},
      {"a hard link",
       [&](const fs::path& log) { fs::create_hard_link(insideFile, log); },
       "it is one of 2 names of one file (a hard link)",
       insideFile,
       {}},
      {"a folder", [&](const fs::path& log) { fs::create_directory(log); }, "", outsideFile, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path log = Path();
    fs::remove_all(log);
    outside.Write("precious.bin", precious);
    dir_.Write("other.txt", precious);
    c.make(log);
    std::string problem;
    EXPECT_FALSE(DebugLogOpenFile(log.string(), &problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    DebugLog("a line of this run\n");
    DebugLogClose();
    std::error_code ec;
    EXPECT_EQ(fs::file_size(c.untouched, ec), precious.size());
    EXPECT_EQ(outside.Read("precious.bin"), precious);
    EXPECT_EQ(dir_.Read("other.txt"), precious);
    if (!c.notMade.empty()) {
      EXPECT_FALSE(fs::exists(c.notMade));
    }
  }
  // Links outside say so; the one inside does not.
  fs::remove_all(Path());
  fs::create_symlink(insideFile, Path());
  std::string problem;
  EXPECT_FALSE(DebugLogOpenFile(Path(), &problem));
  EXPECT_EQ(problem,
            "it is a symbolic link to \"" + insideFile.string() + "\"; the debug log follows no link");
}
