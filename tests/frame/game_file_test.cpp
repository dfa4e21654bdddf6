#include "frame/game_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frame/debug_log.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ScopedCurrentDir;
using testsupport::TempDir;

// Records the layer's disk requests while it lives.
class DiskReads : public GameFileReadObserver {
 public:
  DiskReads() { SetGameFileReadObserver(this); }
  ~DiskReads() override { SetGameFileReadObserver(nullptr); }
  void OnDiskRead(uint32_t requested, uint32_t) override { requests.push_back(requested); }
  std::vector<uint32_t> requests;
};

std::string Pattern(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 17 + (i >> 9)) & 0xFF);
  return s;
}

std::string ReadAllInPieces(GameFile* f, uint32_t piece) {
  std::string out;
  std::vector<char> buf(piece);
  while (uint32_t got = ReadGameFile(f, buf.data(), piece)) out.append(buf.data(), got);
  return out;
}

class GameFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(GameFileTest, DiskRequestsAreWholeUnitsOfAtMostOneBuffer) {
  const std::string bytes = Pattern(100000);
  dir_.Write("Data/Big.bin", bytes);
  for (uint32_t piece : {4u, 1000u, 32768u, 100000u, 200000u}) {
    DiskReads reads;
    GameFile* f = OpenGameFile("data\\BIG.BIN");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 100000u);
    EXPECT_EQ(ReadAllInPieces(f, piece), bytes) << piece;
    EXPECT_EQ(f->position, 100000u);
    EXPECT_EQ(f->left, 0u);
    CloseGameFile(f);
    // The last request asks for 2048 although only 1696 bytes remain.
    EXPECT_EQ(reads.requests, (std::vector<uint32_t>{32768, 32768, 32768, 2048})) << piece;
  }
}

TEST_F(GameFileTest, RequestTable) {
  struct Case {
    size_t size;
    std::vector<uint32_t> requests;
  } cases[] = {
      {1, {2048}},      {2048, {2048}},         {2049, {4096}},          {30 * 1024, {30720}},
      {32768, {32768}}, {32769, {32768, 2048}}, {65536, {32768, 32768}},
  };
  for (const Case& c : cases) {
    dir_.Write("f.bin", Pattern(c.size));
    DiskReads reads;
    GameFile* f = OpenGameFile("f.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAllInPieces(f, 4096).size(), c.size);
    CloseGameFile(f);
    EXPECT_EQ(reads.requests, c.requests) << c.size;
  }
}

TEST_F(GameFileTest, EmptyFileAndOverLongRequests) {
  dir_.Write("empty", "");
  dir_.Write("short", "abcdef");
  GameFile* f = OpenGameFile("empty");
  ASSERT_NE(f, nullptr);
  char buf[16];
  EXPECT_EQ(f->size, 0u);
  EXPECT_EQ(ReadGameFile(f, buf, 4), 0u);
  CloseGameFile(f);

  f = OpenGameFile("short");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadGameFile(f, buf, 2), 2u);
  EXPECT_EQ(ReadGameFile(f, buf, sizeof buf), 4u);  // exactly the rest
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_FALSE(f->ended);  // asking for the rest never ends the file
  EXPECT_EQ(ReadGameFile(f, buf, sizeof buf), 0u);
  CloseGameFile(f);
}

TEST_F(GameFileTest, BadArgumentsAndMissingFiles) {
  dir_.Write("x", "x");
  char buf[4];
  EXPECT_EQ(OpenGameFile("missing.bin"), nullptr);
  EXPECT_EQ(OpenGameFile(nullptr), nullptr);
  EXPECT_EQ(OpenGameFile("."), nullptr);  // folders are no files
  EXPECT_EQ(ReadGameFile(nullptr, buf, 4), 0u);
  GameFile* f = OpenGameFile("x");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadGameFile(f, nullptr, 4), 0u);
  CloseGameFile(f);
  CloseGameFile(nullptr);
  SkipGameFile(nullptr, 10);
}

// A game file that is there and cannot be opened is named by the path it
// has, relative to the game folder the game runs in: '/' and the disk's
// spelling, so that it can be pasted into a shell there.
TEST_F(GameFileTest, AFileThatCannotBeOpenedIsNamedByThePathItHas) {
  std::filesystem::create_directories(dir_.path() / "sounds" / "horn.WAV");  // a folder in its place
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  EXPECT_EQ(OpenGameFile("Sounds\\Horn.wav"), nullptr);
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(log.rfind("sounds/horn.WAV cannot be opened (", 0), 0u) << log;
  EXPECT_TRUE(std::filesystem::exists("sounds/horn.WAV"));
}

TEST_F(GameFileTest, SkipForwardAndPastTheEnd) {
  const std::string bytes = Pattern(70000);
  dir_.Write("s.bin", bytes);
  GameFile* f = OpenGameFile("s.bin");
  ASSERT_NE(f, nullptr);
  SkipGameFile(f, 40000);
  char buf[8];
  ASSERT_EQ(ReadGameFile(f, buf, 8), 8u);
  EXPECT_EQ(std::string(buf, 8), bytes.substr(40000, 8));
  SkipGameFile(f, 1000000);
  EXPECT_EQ(f->position, 70000u);
  EXPECT_EQ(ReadGameFile(f, buf, 8), 0u);
  CloseGameFile(f);
}

TEST_F(GameFileTest, AFileThatShrinksEndsTheReading) {
  dir_.Write("shrink.bin", Pattern(50000));
  GameFile* f = OpenGameFile("shrink.bin");
  ASSERT_NE(f, nullptr);
  std::filesystem::resize_file(dir_ / "shrink.bin", 40000);
  std::vector<char> buf(50000);
  // The call that meets the early end gives 0 although it copied bytes.
  EXPECT_EQ(ReadGameFile(f, buf.data(), 50000), 0u);
  EXPECT_TRUE(f->ended);
  EXPECT_EQ(ReadGameFile(f, buf.data(), 1), 0u);
  CloseGameFile(f);
}

TEST_F(GameFileTest, TwoFilesOpenAtOnceKeepTheirOwnState) {
  const std::string a = Pattern(90000, 1), b = Pattern(50000, 2);
  dir_.Write("a.bin", a);
  dir_.Write("b.bin", b);
  GameFile* fa = OpenGameFile("a.bin");
  GameFile* fb = OpenGameFile("b.bin");
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  ASSERT_NE(fa, fb);
  std::string ra, rb;
  char buf[777];
  for (;;) {
    uint32_t ga = ReadGameFile(fa, buf, sizeof buf);
    ra.append(buf, ga);
    uint32_t gb = ReadGameFile(fb, buf, sizeof buf - 100);
    rb.append(buf, gb);
    if (!ga && !gb) break;
  }
  EXPECT_EQ(ra, a);
  EXPECT_EQ(rb, b);
  CloseGameFile(fa);
  CloseGameFile(fb);
}

TEST_F(GameFileTest, ManyOpenFilesBeyondThePool) {
  std::vector<GameFile*> files;
  for (int i = 0; i < 20; ++i) {
    dir_.Write("m" + std::to_string(i), Pattern(3000 + i, i));
    files.push_back(OpenGameFile(("m" + std::to_string(i)).c_str()));
    ASSERT_NE(files.back(), nullptr);
  }
  for (int i = 19; i >= 0; --i) {
    EXPECT_EQ(ReadAllInPieces(files[i], 100), Pattern(3000 + i, i));
    CloseGameFile(files[i]);
  }
}

TEST_F(GameFileTest, MainAndLoaderThreadsReadAtTheSameTime) {
  const std::string a = Pattern(300000, 3), b = Pattern(200000, 4);
  dir_.Write("main.bin", a);
  dir_.Write("loader.bin", b);
  auto reader = [](const char* path, const std::string* expected, bool* ok) {
    *ok = true;
    for (int round = 0; round < 10; ++round) {
      GameFile* f = OpenGameFile(path);
      if (!f) {
        *ok = false;
        return;
      }
      *ok = *ok && ReadAllInPieces(f, 4 + round * 97) == *expected;
      CloseGameFile(f);
    }
  };
  std::string mainPath = dir_.str() + "/main.bin", loaderPath = dir_.str() + "/loader.bin";
  bool okMain = false, okLoader = false;
  std::thread loader(reader, loaderPath.c_str(), &b, &okLoader);
  reader(mainPath.c_str(), &a, &okMain);
  loader.join();
  EXPECT_TRUE(okMain);
  EXPECT_TRUE(okLoader);
}

std::string ReadWhole(const char* path) {
  GameFile* f = OpenGameFile(path);
  if (!f) return "(none)";
  std::string bytes = ReadAllInPieces(f, 1000);
  CloseGameFile(f);
  return bytes;
}

TEST_F(GameFileTest, ALoadScopeKeepsTheFilesItOpensAgain) {
  const std::string a = Pattern(70000, 5), big = Pattern(kGameFileKeepLimit + 1, 6);
  dir_.Write("Cars/a.bin", a);
  dir_.Write("big.bin", big);
  {
    GameFileLoadScope scope;
    GameFileLoadScope inner;  // adds nothing
    DiskReads reads;
    EXPECT_EQ(ReadWhole("Cars/a.bin"), a);  // the first open reads as always
    EXPECT_EQ(reads.requests.size(), 3u);
    reads.requests.clear();
    EXPECT_EQ(ReadWhole("Cars\\a.bin"), a);
    EXPECT_EQ(reads.requests, (std::vector<uint32_t>{70000}));  // the second reads it whole
    // Gone from the disk, the name (either separator) still gives the bytes
    // read before, without a disk read; two opens keep their own places.
    std::filesystem::remove(dir_ / "Cars/a.bin");
    GameFile* f1 = OpenGameFile("Cars\\a.bin");
    GameFile* f2 = OpenGameFile("Cars/a.bin");
    ASSERT_NE(f1, nullptr);
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(f1->size, 70000u);
    SkipGameFile(f1, 69990);
    char tail[20];
    EXPECT_EQ(ReadGameFile(f1, tail, 20), 10u);
    EXPECT_EQ(std::string(tail, 10), a.substr(69990));
    EXPECT_EQ(ReadGameFile(f1, tail, 1), 0u);
    EXPECT_EQ(ReadAllInPieces(f2, 777), a);
    CloseGameFile(f1);
    CloseGameFile(f2);
    EXPECT_EQ(reads.requests.size(), 1u);
    // A name that was missing stays missing for the scope.
    EXPECT_EQ(ReadWhole("late.bin"), "(none)");
    dir_.Write("late.bin", "now");
    EXPECT_EQ(ReadWhole("late.bin"), "(none)");
    // A file over the limit is read in pieces as always.
    EXPECT_EQ(ReadWhole("big.bin"), big);
    reads.requests.clear();
    EXPECT_EQ(ReadWhole("big.bin"), big);
    EXPECT_GT(reads.requests.size(), 1u);
    EXPECT_EQ(reads.requests[0], kGameFileBufferSize);
    // Another thread reads the disk as it is.
    std::string other;
    std::thread([&] { other = ReadWhole("late.bin"); }).join();
    EXPECT_EQ(other, "now");
  }
  // The next load sees the files as they are now.
  dir_.Write("Cars/a.bin", "changed");
  GameFileLoadScope next;
  EXPECT_EQ(ReadWhole("Cars/a.bin"), "changed");
  EXPECT_EQ(ReadWhole("late.bin"), "now");
}

TEST(ReplaceExtensionTest, Table) {
  struct Case {
    const char* ext;
    const char* path;
    const char* expected;
  } cases[] = {
      {"lc", "x.lua", "x.lc"},
      {"lc", "stdstuff\\map.lua", "stdstuff\\map.lc"},
      {"lc", "x", "x.lc"},
      {"lc", "my.folder\\x", "my.folder\\x.lc"},
      {"lc", "/home/me/.local/share\\Quellwerk\\x", "/home/me/.local/share\\Quellwerk\\x.lc"},
      {"lc", "/home/me/.local/x", "/home/me/.local/x.lc"},
      {"lc", "x.", "x.lc"},
      {"lc", "x.a.b", "x.a.lc"},
      {"BMP", "\\ScrShot_010203_040506.TGA", "\\ScrShot_010203_040506.BMP"},
      {"lc", "", ""},
  };
  for (const Case& c : cases) {
    char buf[260];
    std::strcpy(buf, c.path);
    EXPECT_TRUE(ReplaceExtension(c.ext, buf, sizeof buf)) << c.path;
    EXPECT_STREQ(buf, c.expected) << c.path;
  }
}

TEST(ReplaceExtensionTest, NeverWritesPastTheBuffer) {
  char buf[8] = "abc.lua";  // 7 characters and the terminator
  EXPECT_TRUE(ReplaceExtension("lc", buf, sizeof buf));
  EXPECT_STREQ(buf, "abc.lc");

  char guarded[12];
  std::memset(guarded, '#', sizeof guarded);
  std::strcpy(guarded, "abcdef");  // needs 10 bytes as "abcdef.lc"
  EXPECT_FALSE(ReplaceExtension("lc", guarded, 9));
  EXPECT_STREQ(guarded, "abcdef");
  EXPECT_EQ(guarded[9], '#');
  EXPECT_TRUE(ReplaceExtension("lc", guarded, 10));
  EXPECT_STREQ(guarded, "abcdef.lc");
  EXPECT_EQ(guarded[10], '#');

  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(ReplaceExtension("lc", unterminated, sizeof unterminated));
}

TEST_F(GameFileTest, LcFilesAndChunks) {
  dir_.Write("StdStuff/Map.lc", "return 1");
  dir_.Write("StdStuff/Binary.lc", std::string("\x1bLua\x51\x00", 6));
  dir_.Write("StdStuff/Empty.lc", "");
  GameFile* f = OpenLcFile("stdstuff\\map.lua");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, 8u);
  CloseGameFile(f);
  EXPECT_EQ(OpenLcFile("stdstuff\\map.lc.missing"), nullptr);
  EXPECT_EQ(OpenLcFile(std::string(300, 'a').c_str()), nullptr);

  std::string chunk;
  EXPECT_TRUE(ReadLcChunk("stdstuff\\MAP.lua", &chunk));
  EXPECT_EQ(chunk, "return 1");
  EXPECT_TRUE(ReadLcChunk("stdstuff\\empty.lua", &chunk));
  EXPECT_EQ(chunk, "");
  EXPECT_FALSE(ReadLcChunk("stdstuff\\nothing.lua", &chunk));

  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log += line; });
  EXPECT_FALSE(ReadLcChunk("stdstuff\\binary.lua", &chunk));
  DebugLogSetCapture(nullptr);
  EXPECT_TRUE(chunk.empty());
  EXPECT_NE(log.find("Refused precompiled Lua chunk stdstuff\\binary.lc"), std::string::npos) << log;
  EXPECT_TRUE(IsPrecompiledLuaChunk("\x1b", 1));
  EXPECT_FALSE(IsPrecompiledLuaChunk("-- \x1b", 4));
  EXPECT_FALSE(IsPrecompiledLuaChunk("", 0));
}

}  // namespace

// ---- Names from data and scripts ------------------------------------------------

TEST(GameTreeNameTest, NamesStayInsideTheGameFolder) {
  const struct {
    const char* base;
    const char* name;
    bool inside;
  } cases[] = {
      {"", "Textures\\Wood.tga", true},
      {"", "a/b/../../c.txt", true},
      {"", "./x", true},
      {"Scenarios\\Demo\\Textures", "..\\..\\..\\stdstuff\\x.tga", true},  // climbs, but stays inside
      {"Scenarios\\Demo\\Textures", "..\\..\\..\\..\\outside\\evil.tga", false},
      {"", "..\\x", false},
      {"", "a\\..\\..\\x", false},
      {"", "..", false},
      {"", "/etc/passwd", false},
      {"", "\\root", false},
      {"", "C:\\Windows\\win.ini", false},
      {"", "name\twith tab", false},
      {"", "", false},
      {nullptr, "plain.txt", true},
      {"a/..", "..", false},  // the base itself may not climb
      {"../b", "x", false},
      {"", "...\\x", true},  // three dots are a name on this system
      {"", "a..b/c", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsGameTreeName(c.base, c.name), c.inside) << (c.base ? c.base : "(null)") << " + " << c.name;
  EXPECT_FALSE(IsGameTreeName("", nullptr));
}

// An absolute folder inside the current folder counts from there; one
// outside it is the top itself.
// What of a game path is missing, and the folder it was looked for in
// (absolute, in the disk's spelling), for the messages of files that
// cannot be opened: the first part that is not there, whatever the case
// and separators of the path; nothing for a path that is there.
TEST_F(GameFileTest, TheMissingPartOfAPathIsNamedWithItsFolder) {
  dir_.Write("Scenarios/Demo/V1/Demo.lvl", "x");
  dir_.Write("stdstuff", "a file where a folder belongs");
  const std::string here = platform::GetCurrentDirectory();
  struct Case {
    std::string path;
    std::string missing;
  };
  const Case cases[] = {
      {"Scenarios\\Demo\\V1\\Demo.lvl", ""},
      {"scenarios/DEMO/v1/demo.LVL", ""},
      {"./Scenarios/Demo/V1/Demo.lvl", ""},
      {"Scenarios\\Demo\\V1\\Demo.geo",
       "the file \"Demo.geo\" is missing in \"" + here + "/Scenarios/Demo/V1\""},
      {"Scenarios\\Demo\\V2\\Demo.lvl", "the folder \"V2\" is missing in \"" + here + "/Scenarios/Demo\""},
      {"scenarios\\demo\\V2\\Demo.lvl", "the folder \"V2\" is missing in \"" + here + "/Scenarios/Demo\""},
      {"Missions\\Case1\\m1.lc", "the folder \"Missions\" is missing in \"" + here + "\""},
      {"Demo.lvl", "the file \"Demo.lvl\" is missing in \"" + here + "\""},
      {"STDSTUFF\\x.tga", "\"stdstuff\" in \"" + here + "\" is a file, not a folder"},
      {here + "/Scenarios/Nowhere/V1/Nowhere.lvl",
       "the folder \"Nowhere\" is missing in \"" + here + "/Scenarios\""},
      {here + "/Scenarios/Demo/V1/Demo.lvl", ""},
      {"/no_such_folder_of_the_game/x", "the folder \"no_such_folder_of_the_game\" is missing in \"/\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MissingGameFilePart(c.path.c_str()), c.missing) << c.path;
  EXPECT_EQ(MissingGameFilePart(nullptr), "");
}

TEST_F(GameFileTest, AbsoluteFoldersCountFromTheCurrentFolder) {
  const std::string textures = dir_.str() + "/Scenarios/Demo/Textures";
  EXPECT_TRUE(IsGameTreeName(textures.c_str(), "../../../stdstuff/x.tga"));
  EXPECT_FALSE(IsGameTreeName(textures.c_str(), "../../../../x.tga"));
  TempDir elsewhere;
  EXPECT_TRUE(IsGameTreeName(elsewhere.str().c_str(), "a/../b"));
  EXPECT_FALSE(IsGameTreeName(elsewhere.str().c_str(), "../b"));
}

// The file layer never opens a relative path above the game folder, whoever
// built it; the refusal and the holder of a refused name are logged.
TEST_F(GameFileTest, PathsAboveTheGameFolderAreNotOpened) {
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  TempDir outside;
  outside.Write("evil.txt", "outside");
  const std::string up = "..\\" + outside.path().filename().string() + "\\evil.txt";
  EXPECT_EQ(OpenGameFile(up.c_str()), nullptr);
  EXPECT_NE(log.find(up + " leads outside the game folder; not opened"), std::string::npos) << log;
  // An absolute path is the caller's own (the data folder, a tool's output).
  GameFile* f = OpenGameFile((outside.str() + "/evil.txt").c_str());
  EXPECT_NE(f, nullptr);
  CloseGameFile(f);

  // Three levels up leave the texture folder for the game folder, the fourth
  // leaves the game folder.
  const std::string climbing = "..\\..\\..\\" + up;
  EXPECT_FALSE(
      AcceptGameTreeName("Scenarios\\Demo\\Models\\a.mtl", "Scenarios\\Demo\\Textures", climbing.c_str()));
  EXPECT_NE(log.find("Scenarios\\Demo\\Models\\a.mtl: the file name \"" + climbing +
                     "\" leads outside the game folder; refused"),
            std::string::npos)
      << log;
  DebugLogSetCapture(nullptr);
}

// A symbolic link in the game tree, to a folder or to a file outside it, is
// not followed out: the open fails (EACCES) with a line naming the path and
// the link. Links that stay inside the game folder are read as before, also
// when the game folder itself is reached through a link.
TEST_F(GameFileTest, LinksOutOfTheGameFolderAreNotFollowed) {
  namespace fs = std::filesystem;
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  TempDir outside;
  outside.Write("Secret/evil.txt", "outside");
  dir_.Write("Data/inside.txt", "inside");
  fs::create_directories(dir_.path() / "Cars");
  fs::create_directory_symlink(outside.path() / "Secret", dir_.path() / "Cars" / "Out");
  fs::create_symlink(outside.path() / "Secret" / "evil.txt", dir_.path() / "Data" / "evil.txt");
  fs::create_symlink(dir_.path() / "Data" / "inside.txt", dir_.path() / "Data" / "alias.txt");
  fs::create_directory_symlink("Data", dir_.path() / "Same");
  // An absolute name under the game folder (as the files beside the program
  // are named) is held to the same rule.
  const std::string here = platform::GetCurrentDirectory();
  const struct {
    std::string name;
    std::string link;  // the part named in the line
  } refused[] = {
      {"cars\\OUT\\evil.txt", "Cars/Out"},
      {"Data\\evil.txt", "Data/evil.txt"},
      {"Same/evil.txt", "Same"},
      {here + "\\cars\\OUT\\evil.txt", here + "/Cars/Out"},
      {here + "/Data/evil.txt", here + "/Data/evil.txt"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    errno = 0;
    EXPECT_EQ(OpenGameFile(r.name.c_str()), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_NE(
        log.find(r.name + " leads outside the game folder through the link \"" + r.link + "\"; not opened"),
        std::string::npos)
        << log;
  }
  for (const std::string& name :
       {std::string("Data/alias.txt"), std::string("Same\\inside.txt"), here + "\\Data\\alias.txt"}) {
    GameFile* f = OpenGameFile(name.c_str());
    ASSERT_NE(f, nullptr) << name;
    char text[8] = {};
    EXPECT_EQ(ReadGameFile(f, text, 6), 6u);
    EXPECT_STREQ(text, "inside");
    CloseGameFile(f);
  }
  // A file named outside the game folder is none of its business.
  GameFile* own = OpenGameFile((outside.path() / "Secret" / "evil.txt").c_str());
  EXPECT_NE(own, nullptr);
  CloseGameFile(own);
  // The game folder reached through a link of its own.
  TempDir above;
  fs::create_directory_symlink(dir_.path(), above.path() / "Game");
  {
    ScopedCurrentDir through(above.path() / "Game");
    GameFile* f = OpenGameFile("Data\\inside.txt");
    EXPECT_NE(f, nullptr);
    CloseGameFile(f);
    EXPECT_EQ(OpenGameFile("Data\\evil.txt"), nullptr);
  }
  DebugLogSetCapture(nullptr);
}
