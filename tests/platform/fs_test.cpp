/*
 * Checks the file layer that accepts Windows-style paths, with backslashes and names in any case,
 * on a file system that tells cases apart. Most tests build a small real tree in a temporary
 * folder, make it the current one, call the layer with differently spelled paths and look at the
 * result through the standard library, which bypasses the layer. Lookups use cached folder
 * listings that outlive a single call, so the fixture flushes them first, and tests about caching
 * age their folders because a freshly changed one is not trusted. The rest covers open files,
 * searches, atomic writes and the removal of leftover temporary files.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace {

namespace stdfs = std::filesystem;
using testsupport::ScopedCurrentDir;
using testsupport::TempDir;

// Moves a folder's modification time into the past, so that a listing taken
// afterwards is trusted until the folder changes.
void AgeFolder(const stdfs::path& dir) {
  // Call this after the last write into the folder, since adding or removing an entry sets its
  // time to now again.
  stdfs::last_write_time(dir, stdfs::file_time_type::clock::now() - std::chrono::hours(1));
}

std::string ReadAll(std::string_view path) {
  std::string bytes;
  // A function that returns a value cannot use the ASSERT macros, so a failed read is recorded
  // here and the test goes on with whatever was read.
  EXPECT_TRUE(platform::ReadWholeFile(path, &bytes)) << path;
  return bytes;
}

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache does not belong to a test, so listings left by an earlier one are dropped before
    // the new tree is built.
    platform::FlushPathCache();
    dir_.Write("Data/Textures/Car.TGA", "car");
    dir_.Write("Data/Sub Dir/Notes.txt", "notes");
    dir_.Write("SavedGame/Heron42v6.sav", "save");
  }
  TempDir dir_;
};

TEST_F(FsTest, ResolvesBackslashesAndAnyCase) {
  ScopedCurrentDir cwd(dir_.path());
  struct Case {
    const char* game;
    const char* real;
  } cases[] = {
      {"Data\\Textures\\Car.TGA", "Data/Textures/Car.TGA"},
      {"data\\textures\\car.tga", "Data/Textures/Car.TGA"},
      {"DATA/TEXTURES/CAR.TGA", "Data/Textures/Car.TGA"},
      {"data\\sub dir\\NOTES.TXT", "Data/Sub Dir/Notes.txt"},
      {".\\data\\\\textures\\car.tga", "./Data/Textures/Car.TGA"},
      // Missing components keep the caller's spelling inside the real folders.
      {"data\\textures\\New.tga", "Data/Textures/New.tga"},
      {"data\\NewDir\\x.bin", "Data/NewDir/x.bin"},
      {"savedgame\\", "SavedGame/"},
  };
  // Components that exist take the spelling on disk, double separators become one, and a leading
  // dot or a trailing separator is kept. A path comes back even when nothing exists at its end, so
  // that a new file can be created there.
  for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.game), c.real) << c.game;

  std::string absolute = dir_.str() + "\\DATA\\textures\\CAR.tga";
  EXPECT_EQ(platform::ResolvePath(absolute), dir_.str() + "/Data/Textures/Car.TGA");
  EXPECT_EQ(ReadAll(absolute), "car");
  EXPECT_EQ(ReadAll("data\\TEXTURES\\car.tga"), "car");
}

TEST_F(FsTest, ExactSpellingWinsOverOtherCase) {
  // Both names are valid matches when case is ignored. The folder is asked for in the wrong case
  // as well, so the layer has to search, and must still prefer the exact name inside it.
  dir_.Write("Twin/readme", "lower");
  dir_.Write("Twin/README", "upper");
  ScopedCurrentDir cwd(dir_.path());
  EXPECT_EQ(ReadAll("twin\\README"), "upper");
  EXPECT_EQ(ReadAll("twin\\readme"), "lower");
}

TEST_F(FsTest, CreatingInAFolderOfOtherCaseReusesIt) {
  ScopedCurrentDir cwd(dir_.path());
  platform::File f = platform::OpenFile("savedgame\\Global.opt", platform::FileAccess::kWrite,
                                        platform::FileCreation::kCreateAlways);
  ASSERT_TRUE(f);
  f.Close();
  EXPECT_TRUE(stdfs::exists(dir_ / "SavedGame/Global.opt"));
  // A second folder in the caller's spelling would split the saves between two places.
  EXPECT_FALSE(stdfs::exists(dir_ / "savedgame"));

  // Creating a file that exists in another case opens the existing one.
  f = platform::OpenFile("SAVEDGAME\\heron42V6.SAV", platform::FileAccess::kWrite,
                         platform::FileCreation::kCreateAlways);
  ASSERT_TRUE(f);
  f.Close();
  // Create-always empties the file it opens, so the lost contents show that the existing save was
  // the one opened.
  EXPECT_EQ(dir_.Read("SavedGame/Heron42v6.sav"), "");
  EXPECT_FALSE(stdfs::exists(dir_ / "SavedGame/heron42V6.SAV"));

  EXPECT_TRUE(platform::CreateDirectory("data\\TEXTURES"));
  EXPECT_FALSE(stdfs::exists(dir_ / "Data/TEXTURES"));
}

TEST_F(FsTest, FileCreatedBehindTheCacheIsFound) {
  ScopedCurrentDir cwd(dir_.path());
  // Without this the listing of Data would be too young to be trusted, and the next lookup would
  // read it again anyway. Once aged, it is the write below, which renews the folder's time, that
  // makes the cached listing out of date.
  AgeFolder(dir_ / "Data");
  EXPECT_FALSE(platform::FileExists("data\\late.txt"));  // caches the listing of Data
  dir_.Write("Data/Late.TXT", "late");                   // behind the layer's back
  EXPECT_EQ(ReadAll("data\\LATE.txt"), "late");
}

TEST_F(FsTest, FileRenamedBehindTheCacheIsFound) {
  ScopedCurrentDir cwd(dir_.path());
  AgeFolder(dir_ / "Data/Textures");
  EXPECT_EQ(ReadAll("data\\textures\\CAR.TGA"), "car");  // cached as Car.TGA
  auto folderTime = stdfs::last_write_time(dir_ / "Data/Textures");
  stdfs::rename(dir_ / "Data/Textures/Car.TGA", dir_ / "Data/Textures/car.tga");
  stdfs::last_write_time(dir_ / "Data/Textures", folderTime);  // the folder looks unchanged
  // The cached listing still offers Car.TGA, which is gone, and the folder's time gives no hint of
  // it. The read succeeds only if a cached name that fails to open makes the layer list the folder
  // again.
  EXPECT_EQ(ReadAll("data\\textures\\CAR.TGA"), "car");
}

TEST_F(FsTest, ListingsAreCachedWhileTheFolderIsUnchanged) {
  ScopedCurrentDir cwd(dir_.path());
  // Every folder on the way must be old, the game folder included, because a single young one
  // would be listed again on each lookup. The order does not matter: setting a folder's time
  // leaves its parent's alone.
  AgeFolder(dir_ / "Data/Textures");
  AgeFolder(dir_ / "Data");
  AgeFolder(dir_.path());
  EXPECT_EQ(ReadAll("DATA\\TEXTURES\\CAR.TGA"), "car");
  // Taken after the first read has filled the cache. The five hits and five misses that follow
  // must all be answered from it, so a missing file costs no new listing either.
  uint64_t reads = platform::PathCacheListingReads();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ReadAll("DATA\\TEXTURES\\CAR.TGA"), "car");
    EXPECT_FALSE(platform::FileExists("DATA\\TEXTURES\\missing.tga"));
  }
  EXPECT_EQ(platform::PathCacheListingReads(), reads);
}

// A name missing as written in a folder spelled as it is: only that folder's
// listing is asked, so folders above it that changed a moment ago (and are
// not trusted) are not listed again on every miss.
TEST_F(FsTest, AMissInAFolderSpelledAsItIsListsOnlyThatFolder) {
  ScopedCurrentDir cwd(dir_.path());
  AgeFolder(dir_ / "Data/Textures");  // the game folder and Data stay young
  EXPECT_FALSE(platform::FileExists("Data/Textures/missing.tga"));
  EXPECT_EQ(ReadAll("Data/Textures/CAR.TGA"), "car");
  const uint64_t reads = platform::PathCacheListingReads();
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(platform::FileExists("Data/Textures/missing.tga"));
    // Only the last name differs from the disk here. The folder part matches once the backslashes
    // are turned, so it can be used without searching the folders above.
    EXPECT_EQ(ReadAll("Data\\Textures\\car.tga"), "car");
  }
  EXPECT_EQ(platform::PathCacheListingReads(), reads);
}

// A cached spelling of the last name that is gone (renamed behind the
// layer's back, the folder's time put back) is looked up once more.
TEST_F(FsTest, AGoneSpellingInAFolderSpelledAsItIsIsLookedUpAgain) {
  struct Case {
    const char* asked;
    const char* renamedTo;
  } cases[] = {
      {"Data/Textures/CAR.TGA", "car.tga"},  // cached as another spelling
      {"Data/Textures/Car.TGA", "car.TGA"},  // cached as the asked spelling
  };
  ScopedCurrentDir cwd(dir_.path());
  for (const Case& c : cases) {
    platform::FlushPathCache();
    dir_.Write("Data/Textures/Car.TGA", "car");
    // The first case leaves car.tga behind, which would answer the second case's request too. Only
    // the file about to be renamed may remain.
    for (const auto& e : stdfs::directory_iterator(dir_ / "Data/Textures"))
      if (e.path().filename() != "Car.TGA") stdfs::remove(e.path());
    AgeFolder(dir_ / "Data/Textures");
    EXPECT_FALSE(platform::FileExists("Data/Textures/x.tga"));  // lists the folder
    // The time is read after ageing and before the rename, then put back, so the cached listing
    // looks current although it names a file that is gone.
    const auto folderTime = stdfs::last_write_time(dir_ / "Data/Textures");
    stdfs::rename(dir_ / "Data/Textures/Car.TGA", dir_ / "Data/Textures" / c.renamedTo);
    stdfs::last_write_time(dir_ / "Data/Textures", folderTime);
    EXPECT_EQ(ReadAll(c.asked), "car") << c.asked;
  }
}

TEST_F(FsTest, OwnChangesAreSeenAtOnce) {
  ScopedCurrentDir cwd(dir_.path());
  // This lookup fills the cache. Each change below goes through the layer itself, and the lookup
  // right after it must see the new state: deleted, written again, then moved.
  EXPECT_EQ(ReadAll("SAVEDGAME\\HERON42V6.SAV"), "save");
  EXPECT_TRUE(platform::DeleteFile("savedgame\\heron42v6.sav"));
  EXPECT_FALSE(platform::FileExists("SAVEDGAME\\HERON42V6.SAV"));
  EXPECT_TRUE(platform::WriteFileAtomically("savedgame\\Heron42v6.sav", "again"));
  EXPECT_EQ(ReadAll("SAVEDGAME\\HERON42V6.SAV"), "again");
  EXPECT_TRUE(platform::MoveFileReplace("savedgame\\heron42v6.sav", "savedgame\\Moved.sav"));
  EXPECT_EQ(ReadAll("SAVEDGAME\\MOVED.SAV"), "again");
  EXPECT_FALSE(platform::FileExists("SavedGame\\Heron42v6.sav"));
}

TEST_F(FsTest, ReadWriteSeekSizeAndEndOfFile) {
  ScopedCurrentDir cwd(dir_.path());
  using platform::FileAccess;
  using platform::FileCreation;
  // Three refusals: a missing file, a folder, and create-new for a name that already exists in
  // another case.
  EXPECT_FALSE(platform::OpenFile("data\\nothing.bin", FileAccess::kRead, FileCreation::kOpenExisting));
  EXPECT_FALSE(platform::OpenFile("data\\textures", FileAccess::kRead, FileCreation::kOpenExisting));
  EXPECT_FALSE(platform::OpenFile("data\\textures\\car.tga", FileAccess::kWrite, FileCreation::kCreateNew));

  platform::File f = platform::OpenFile("data\\new.bin", FileAccess::kReadWrite, FileCreation::kCreateNew);
  ASSERT_TRUE(f);
  uint32_t done = 0;
  EXPECT_TRUE(f.Write("0123456789", 10, &done));
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(f.Size(), 10);
  EXPECT_EQ(f.Seek(4, platform::SeekOrigin::kBegin), 4);
  // The file is cut at the current position, so the 10 bytes become the 4 in front of it, 0123.
  EXPECT_TRUE(f.SetEndOfFile());
  EXPECT_EQ(f.Size(), 4);
  EXPECT_EQ(f.Seek(-2, platform::SeekOrigin::kEnd), 2);
  // Five back from position 2 would be -3. The seek reports -1 and leaves the position where it
  // was, as the next line shows.
  EXPECT_EQ(f.Seek(-5, platform::SeekOrigin::kCurrent), -1);
  EXPECT_EQ(f.Tell(), 2);
  char buf[8] = {};
  // Eight bytes are asked for and two are left. A short read counts as success, and so does the
  // next one at the very end with 0 bytes, so callers must tell the end of the file by the count
  // and not by the result.
  EXPECT_TRUE(f.Read(buf, sizeof buf, &done));
  EXPECT_EQ(std::string(buf, done), "23");
  EXPECT_TRUE(f.Read(buf, sizeof buf, &done));
  EXPECT_EQ(done, 0u);
  // One read split over two places.
  char first[3] = {}, second[8] = {};
  EXPECT_EQ(f.Seek(0, platform::SeekOrigin::kBegin), 0);
  // The first buffer is filled before the second gets anything: 3 bytes, then the 1 that remains.
  // The count covers both.
  EXPECT_TRUE(f.ReadSplit(first, 3, second, sizeof second, &done));
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::string(first, 3), "012");
  EXPECT_EQ(std::string(second, 1), "3");
  platform::FileTime t;
  EXPECT_TRUE(f.GetLastWriteTime(&t));
  EXPECT_GT(t.ns, 0);
  f.Close();
  EXPECT_FALSE(f.Read(buf, 1, &done));

  // Open-always keeps the contents; truncate-existing empties them.
  f = platform::OpenFile("DATA\\NEW.BIN", FileAccess::kReadWrite, FileCreation::kOpenAlways);
  ASSERT_TRUE(f);
  EXPECT_EQ(f.Size(), 4);
  f = platform::OpenFile("DATA\\NEW.BIN", FileAccess::kWrite, FileCreation::kTruncateExisting);
  ASSERT_TRUE(f);
  EXPECT_EQ(f.Size(), 0);
}

TEST_F(FsTest, AttributesTimesAndFolders) {
  ScopedCurrentDir cwd(dir_.path());
  EXPECT_EQ(platform::GetFileAttributes("data\\missing"), platform::kInvalidFileAttributes);
  EXPECT_EQ(platform::GetFileAttributes("DATA"), platform::kFileAttributeDirectory);
  EXPECT_EQ(platform::GetFileAttributes("data\\textures\\car.tga"), platform::kFileAttributeNormal);
  EXPECT_TRUE(platform::DirectoryExists("data\\SUB DIR"));
  EXPECT_FALSE(platform::DirectoryExists("data\\sub dir\\notes.txt"));

  // The two files were written moments apart and might carry equal times, so one is moved back two
  // hours to make the order certain.
  stdfs::last_write_time(dir_ / "Data/Textures/Car.TGA",
                         stdfs::file_time_type::clock::now() - std::chrono::hours(2));
  platform::FileTime older, newer;
  ASSERT_TRUE(platform::GetFileLastWriteTime("data\\textures\\car.tga", &older));
  ASSERT_TRUE(platform::GetFileLastWriteTime("data\\sub dir\\notes.txt", &newer));
  EXPECT_EQ(platform::CompareFileTime(older, newer), -1);
  EXPECT_EQ(platform::CompareFileTime(newer, older), 1);
  EXPECT_EQ(platform::CompareFileTime(older, older), 0);

  EXPECT_TRUE(platform::CreateDirectory("DATA"));  // existing folder: fine
  // CreateDirectory makes one level and fails when the parent is missing, while CreateDirectories
  // makes the whole chain, here inside the existing Data.
  EXPECT_FALSE(platform::CreateDirectory("nowhere\\deeper"));
  EXPECT_TRUE(platform::CreateDirectories("data\\a\\b\\c"));
  EXPECT_TRUE(stdfs::is_directory(dir_ / "Data/a/b/c"));
  EXPECT_FALSE(platform::DeleteFile("data\\a"));  // folders are not files
  EXPECT_FALSE(platform::DeleteFile("data\\missing"));
}

TEST_F(FsTest, FindFilesMatchesLikeFindFirstFile) {
  dir_.Write("SavedGame/Other.SAV", "x");
  dir_.Write("SavedGame/notes.txt", "x");
  dir_.Write("SavedGame/noext", "x");
  stdfs::create_directories(dir_ / "SavedGame/Sub");
  ScopedCurrentDir cwd(dir_.path());

  auto names = [](const std::vector<platform::FindData>& found) {
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.name);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(platform::FindFiles("savedgame\\*.sav")), (V{"Heron42v6.sav", "Other.SAV"}));
  // Results are sorted without regard to case. In plain byte order Other.SAV and Sub would come
  // before noext.
  EXPECT_EQ(names(platform::FindFiles("SAVEDGAME\\*")),
            (V{"Heron42v6.sav", "noext", "notes.txt", "Other.SAV", "Sub"}));
  // As on Windows, this pattern also takes names without a dot, so all five entries match, noext
  // and Sub among them.
  EXPECT_EQ(names(platform::FindFiles("SavedGame\\*.*")).size(), 5u);
  // A question mark stands for exactly one character. After the 6 comes the dot at once, so
  // nothing is left for it, while one in place of the 6 matches.
  EXPECT_EQ(names(platform::FindFiles("SavedGame\\heron42v6?.sav")), V{});
  EXPECT_EQ(names(platform::FindFiles("SavedGame\\heron42v?.sav")), V{"Heron42v6.sav"});
  EXPECT_TRUE(platform::FindFiles("NoSuchFolder\\*").empty());
  EXPECT_EQ(names(platform::FindFiles(dir_.str() + "\\savedgame\\*.TXT")), V{"notes.txt"});

  auto found = platform::FindFiles("savedgame\\*");
  // The indexes rely on the sorted order above: Sub is last, and the first entry is the save with
  // its 4 bytes. There are no entries for the folder itself or its parent.
  EXPECT_TRUE(found[4].IsDirectory());
  EXPECT_FALSE(found[0].IsDirectory());
  EXPECT_EQ(found[0].size, 4u);
}

// The pattern must cover the whole name, case is ignored, and a star may stand for nothing at all,
// as in Heron42v6*.sav against Heron42v6.sav.
TEST(FindPatternTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything", true},
      {"*.*", "noext", true},
      {"*.sav", "A.SAV", true},
      {"*.sav", "a.save", false},
      {"*.sav", "sav", false},
      {"Heron42v6*.sav", "Heron42v6.sav", true},
      {"Heron42v6*.sav", "HERON42V6414243.SAV", true},
      {"?.txt", "ab.txt", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"exact", "EXACT", true},
      {"exact", "exactly", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::MatchesFindPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FsTest, AtomicWriteReplacesAndKeepsPermissions) {
  ScopedCurrentDir cwd(dir_.path());
  // The mode differs from the 0644 that a new file gets under the common umask 022, so the check
  // below can tell that it was carried over to the replacement.
  stdfs::permissions(dir_ / "Data/Sub Dir/Notes.txt", stdfs::perms(0640));
  ASSERT_TRUE(platform::WriteFileAtomically("data\\sub dir\\notes.TXT", "fresh"));
  EXPECT_EQ(dir_.Read("Data/Sub Dir/Notes.txt"), "fresh");
  EXPECT_EQ(stdfs::status(dir_ / "Data/Sub Dir/Notes.txt").permissions(), stdfs::perms(0640));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(dir_ / "Data/Sub Dir")) ++entries;
  // A single entry also shows that the write went to Notes.txt and made no second file named
  // notes.TXT.
  EXPECT_EQ(entries, 1);  // no temporary file left behind
  EXPECT_FALSE(platform::WriteFileAtomically("nowhere\\x.txt", "x"));
  EXPECT_FALSE(platform::WriteFileAtomically("data", "x"));
}

// A replacement that cannot be written whole (the disk fills up, the folder
// is read-only) fails and leaves the old file as it was, with no temporary
// file beside it; so does a settings write through it.
TEST(AtomicWriteFaults, TheOldFileStaysWhole) {
  // Twice the 4096 bytes allowed further down, so the write breaks off part way instead of failing
  // at its start.
  const std::string fresh(8192, 'n');
  struct Writer {
    const char* name;
    std::function<bool(const std::string& path)> write;
  } writers[] = {
      {"whole file", [&](const std::string& path) { return platform::WriteFileAtomically(path, fresh); }},
      {"settings key",
       [&](const std::string& path) {
         return platform::WritePrivateProfileString("Section", "Key", fresh.c_str(), path.c_str());
       }},
  };
  enum Fault { kFullDisk, kReadOnlyFolder };
  for (const Writer& w : writers) {
    for (Fault fault : {kFullDisk, kReadOnlyFolder}) {
      SCOPED_TRACE(std::string(w.name) + (fault == kFullDisk ? ", full disk" : ", read-only folder"));
      TempDir dir;
      const std::string old = "[Section]\r\nKey=old\r\n";
      dir.Write("Saves/Config.ini", old);
      const std::string path = (dir / "Saves/Config.ini").string();
      bool failed = false;
      if (fault == kFullDisk) {
        // The limit ends with this block, before the checks run and the next round writes its own
        // files.
        testsupport::ScopedFileSizeLimit full(4096);
        failed = !w.write(path);
      } else {
        // Only the folder is closed for writing, the file in it is not. Overwriting the file in
        // place would still work, while a write that puts a new file beside it and renames it has
        // to fail.
        stdfs::permissions(dir / "Saves", stdfs::perms(0555));
        // Permission bits do not stop root, so the attempt goes through RunAsPlainOwner for tests
        // run by root.
        failed = testsupport::RunAsPlainOwner(dir.path(), [&] { return !w.write(path); });
      }
      EXPECT_TRUE(failed);
      EXPECT_EQ(dir.Read("Saves/Config.ini"), old);
      int entries = 0;
      for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(dir / "Saves")) ++entries;
      EXPECT_EQ(entries, 1);
    }
  }
}

TEST_F(FsTest, CurrentDirectoryBoundedCopy) {
  ScopedCurrentDir cwd(dir_.path());
  // Asked from the system rather than taken from the fixture, because the temporary folder's path
  // may lead through a symbolic link.
  std::string real = stdfs::current_path().string();
  EXPECT_EQ(platform::GetCurrentDirectory(), real);
  char buf[4096];
  // When the copy fits, the result is its length without the closing zero. When it does not, the
  // result is the size needed with that zero, and the buffer becomes an empty string instead of a
  // cut path.
  EXPECT_EQ(platform::GetCurrentDirectory(sizeof buf, buf), real.size());
  EXPECT_EQ(std::string(buf), real);
  char tiny[4] = "xyz";
  EXPECT_EQ(platform::GetCurrentDirectory(sizeof tiny, tiny), real.size() + 1);
  EXPECT_EQ(tiny[0], '\0');
}

TEST_F(FsTest, ConcurrentResolutionFromTwoThreads) {
  for (int i = 0; i < 50; ++i) dir_.Write("Many/File" + std::to_string(i) + ".dat", std::to_string(i));
  std::string base = dir_.str();
  // One thread reads the even files and the other the odd ones, each with its own counter, so the
  // file layer is all they share. Paths are absolute, so the current directory plays no part.
  auto worker = [&](int offset, int* ok) {
    for (int round = 0; round < 20; ++round)
      for (int i = offset; i < 50; i += 2) {
        std::string bytes;
        if (platform::ReadWholeFile(base + "\\MANY\\file" + std::to_string(i) + ".DAT", &bytes) &&
            bytes == std::to_string(i))
          ++*ok;
        // In rounds 0, 5, 10 and 15 the cache is flushed after every file, which can hit the other
        // thread in the middle of a lookup.
        if (round % 5 == 0) platform::FlushPathCache();
      }
  };
  int a = 0, b = 0;
  std::thread t1(worker, 0, &a), t2(worker, 1, &b);
  t1.join();
  t2.join();
  // Each thread reads 25 files in 20 rounds. A single failed or mixed-up read brings the sum below
  // 1000.
  EXPECT_EQ(a + b, 50 * 20);
}

}  // namespace

// Only regular files open: a FIFO in a file's place fails at once (it would
// block a reader until a writer came), a folder fails too.
TEST_F(FsTest, OnlyRegularFilesOpen) {
  ScopedCurrentDir cwd(dir_.path());
  ASSERT_EQ(::mkfifo((dir_ / "Data/Pipe.bin").c_str(), 0600), 0);
  for (platform::FileAccess access : {platform::FileAccess::kRead, platform::FileAccess::kReadWrite}) {
    // Cleared first so that an old value cannot pass for the expected one. The system itself would
    // let a FIFO be opened for reading without blocking, so ENXIO for both kinds of access has to
    // come from the layer's own check of the file type.
    errno = 0;
    EXPECT_FALSE(platform::OpenFile("data\\pipe.bin", access, platform::FileCreation::kOpenExisting));
    EXPECT_EQ(errno, ENXIO);
  }
  std::string bytes;
  EXPECT_FALSE(platform::ReadWholeFile("Data/Pipe.bin", &bytes));
  errno = 0;
  EXPECT_FALSE(
      platform::OpenFile("Data", platform::FileAccess::kRead, platform::FileCreation::kOpenExisting));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(ReadAll("SAVEDGAME\\heron42v6.sav"), "save");  // a regular file reads as before
}

// The temporary files of saves whose process was killed go at start; those
// of live processes (this one included), deeper folders and other names stay.
TEST_F(FsTest, StaleWriteTempsOfGoneProcessesAreRemoved) {
  const pid_t child = ::fork();
  // The child leaves through _exit so that it runs none of the test program's exit handlers and
  // does not flush its copied output buffers.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Waiting is needed, not just tidy: until it is reaped, an ended child still holds its process
  // number and looks alive to a probe.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // gone now
  const std::string gone = std::to_string(child), self = std::to_string(::getpid()),
                    parent = std::to_string(::getppid());
  // The names that qualify are a file name, the marker, the number of the process, an underscore
  // and a closing number.
  const std::vector<std::string> stale = {
      "Config.ini.~tmp" + gone + "_0", "SavedGame/Heron42v6.sav.~tmp" + gone + "_17",
      "a/b/c/d/Deep.ini.~tmp" + gone + "_2",  // four folders down
  };
  // Beyond the live processes, each name misses the pattern in one point: one folder too deep, no
  // underscore, no number after it, a letter after the marker, no name in front, or more text at
  // the end.
  const std::vector<std::string> kept = {
      "Config.ini.~tmp" + self + "_1",    // a save of this process in flight
      "Config.ini.~tmp" + parent + "_1",  // of a process that runs
      "a/b/c/d/e/Deeper.ini.~tmp" + gone + "_2",
      "Notes.~tmp" + gone,
      "Notes.~tmp" + gone + "_",
      "Notes.~tmpx" + gone + "_1",
      ".~tmp" + gone + "_1",
      "Notes.~tmp" + gone + "_1.txt",
  };
  for (const std::string& f : stale) dir_.Write(f, "half");
  for (const std::string& f : kept) dir_.Write(f, "keep");
  // The name fits the pattern, but this is a folder, and only files may be removed.
  stdfs::create_directories(dir_ / ("Folder.~tmp" + gone + "_3"));
  // The result is the number of files removed, 3 here. A start folder that does not exist gives 0.
  EXPECT_EQ(platform::RemoveStaleWriteTemps(dir_.str()), int(stale.size()));
  for (const std::string& f : stale) EXPECT_FALSE(stdfs::exists(dir_ / f)) << f;
  for (const std::string& f : kept) EXPECT_TRUE(stdfs::exists(dir_ / f)) << f;
  EXPECT_TRUE(stdfs::is_directory(dir_ / ("Folder.~tmp" + gone + "_3")));
  EXPECT_EQ(platform::RemoveStaleWriteTemps((dir_ / "missing").string()), 0);
}
