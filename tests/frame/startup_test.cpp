#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "frontend/fe_interface.h"
#include "game/winmain.h"
#include "platform/fs.h"
#include "platform/gfx/adapter.h"
#include "platform/paths.h"
#include "platform/sys.h"
#include "render/renderer.h"
#include "state/race_state.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "writers/dataset_writer.h"

namespace {

using namespace platform;
using testsupport::ScopedCurrentDir;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// ---- Player name and plate ----

TEST(PlayerName, PlateRules) {
  struct Case {
    const char* name;
    const char* plate;
  };
  const Case cases[] = {
      {"johnny_smith", "JOHNNY?SMIT"},  // underscore lies above 'Z'; cut to 11
      {"Zz[9!", "ZZ?9!"},
      {"a b", "A?B"},
      {"\xE4rger", "?RGER"},  // bytes from 0x80 up compare below '!'
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char plate[64];
    MakePlateName(c.name, plate, sizeof plate);
    EXPECT_STREQ(plate, c.plate);
  }
}

TEST(PlayerName, UserThenComputerThenDefault) {
  SystemInfo info;
  info.userName = "averyverylongname";
  info.computerName = "host";
  OverrideSystemInfo(&info);
  char name[64];
  GetPlayerName(name, sizeof name);
  EXPECT_STREQ(name, "averyverylo");
  info.userName.reset();
  OverrideSystemInfo(&info);
  GetPlayerName(name, sizeof name);
  EXPECT_STREQ(name, "host");
  info.computerName.reset();
  OverrideSystemInfo(&info);
  GetPlayerName(name, sizeof name);
  EXPECT_STREQ(name, "MyName");
  OverrideSystemInfo(nullptr);
}

// ---- Window procedure ----

class WndProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallScriptedWindowSystem(&system_);
    system_.closeWhenEmpty = false;
    WindowClass wc;
    wc.proc = MainWndProc;
    wc.className = kMainWindowClass;
    RegisterClass(wc);
    hwnd_ = CreateWindowEx(WS_EX_CLIENTEDGE, kMainWindowClass, kMainWindowTitle, WS_POPUP, 100, 50, 800, 600);
    ASSERT_NE(hwnd_, nullptr);
    KeyboardMessages = KeyboardMessagesRecord{};
    g_QuitGame = false;
  }
  void TearDown() override {
    delete g_FEInterface;
    g_FEInterface = nullptr;
    ResetRaceState();
    g_QuitGame = false;
    InstallScriptedWindowSystem(nullptr);
  }
  ScriptedWindowSystem system_;
  Window* hwnd_ = nullptr;
};

TEST_F(WndProcTest, TypedCharactersKeepTheFirst32) {
  g_FEInterface = new FE_Interface;
  for (int i = 0; i < 40; ++i) SendMessage(hwnd_, WM_CHAR, uintptr_t('A' + i), 1);
  const QorGui::Controller_PC& c = *g_FEInterface->controller;
  EXPECT_EQ(c.waitingCount, 32);
  EXPECT_EQ(c.writeIndex, 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(c.typedChars[i], char('A' + i));
  EXPECT_EQ(KeyboardMessages.LastChar, char('A' + 39));
  EXPECT_TRUE(KeyboardMessages.KeyEvent);
}

TEST_F(WndProcTest, CharWithoutFrontEndStillRecorded) {
  EXPECT_EQ(SendMessage(hwnd_, WM_CHAR, 0x1E9, 1), 0);  // low byte only
  EXPECT_EQ(KeyboardMessages.LastChar, char(0xE9));
  EXPECT_TRUE(KeyboardMessages.KeyEvent);
}

TEST_F(WndProcTest, KeysCloseAndSystemCommands) {
  SendMessage(hwnd_, WM_KEYDOWN, 0xBA, 0);
  EXPECT_EQ(KeyboardMessages.LastKeyCode, -70);  // 0xBA sign-extended
  EXPECT_TRUE(KeyboardMessages.KeyEvent);
  SendMessage(hwnd_, WM_KEYDOWN, 0x141, 0);
  EXPECT_EQ(KeyboardMessages.LastKeyCode, 0x41);
  EXPECT_FALSE(KeyboardMessages.KeyReleased);
  SendMessage(hwnd_, WM_KEYUP, 0x41, 0);
  EXPECT_TRUE(KeyboardMessages.KeyReleased);

  int destroyed = GetWindowStats().windowsDestroyed;
  EXPECT_EQ(SendMessage(hwnd_, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(g_QuitGame.load());
  EXPECT_EQ(GetWindowStats().windowsDestroyed, destroyed);

  EXPECT_EQ(SendMessage(hwnd_, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
  EXPECT_EQ(SendMessage(hwnd_, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
  EXPECT_EQ(SendMessage(hwnd_, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 1);
  EXPECT_EQ(SendMessage(hwnd_, WM_SYSCOMMAND, SC_KEYMENU | 1, 0), 0);  // not exactly: default handling
}

TEST_F(WndProcTest, AltReleaseOpensNoMenuAndPumpFeedsTheRecord) {
  system_.PushKey(true, SDLK_F10, SDL_SCANCODE_F10);
  system_.PushKey(false, SDLK_F10, SDL_SCANCODE_F10);
  system_.PushKey(true, SDLK_q, SDL_SCANCODE_Q);
  system_.PushText("q");
  int handled = 0;
  while (PumpOneMessage()) ++handled;
  EXPECT_EQ(handled, 4);
  EXPECT_EQ(KeyboardMessages.LastKeyCode, 'Q');  // F10 is a system key
  EXPECT_EQ(KeyboardMessages.LastChar, 'q');
  EXPECT_FALSE(KeyboardMessages.KeyReleased);
  EXPECT_FALSE(PumpOneMessage());
}

TEST_F(WndProcTest, FreeCameraPinsThePointer) {
  SendMessage(hwnd_, WM_MOUSEMOVE, 0, MakeMouseLParam(30, 40));
  FreeCameraActive = true;
  SendMessage(hwnd_, WM_MOUSEMOVE, 0, MakeMouseLParam(35, 44));
  SendMessage(hwnd_, WM_MOUSEMOVE, 0, MakeMouseLParam(30, 40));  // back at the pin: nothing
  ASSERT_EQ(system_.cursorMoves.size(), 1u);
  EXPECT_EQ(system_.cursorMoves[0].x, 130);
  EXPECT_EQ(system_.cursorMoves[0].y, 90);
  MouseCursorMode = true;  // cursor shown: the pointer moves freely again
  SendMessage(hwnd_, WM_MOUSEMOVE, 0, MakeMouseLParam(1, 2));
  MouseCursorMode = false;
  SendMessage(hwnd_, WM_MOUSEMOVE, 0, MakeMouseLParam(3, 4));
  ASSERT_EQ(system_.cursorMoves.size(), 2u);
  EXPECT_EQ(system_.cursorMoves[1].x, 101);
  EXPECT_EQ(system_.cursorMoves[1].y, 52);
}

// ---- Window rectangle ----

TEST(MainWindowRectTest, CentringAndFullScreen) {
  ScriptedWindowSystem system;
  InstallScriptedWindowSystem(&system);
  system.screenWidth = 1920;
  system.screenHeight = 1080;
  g_Windowed = true;
  WinXres = 1280;
  WinYres = 720;
  DoCenterWindow = true;
  MainWindowRect r = ComputeMainWindowRect();
  EXPECT_EQ(r.x, 320);
  EXPECT_EQ(r.y, 180);
  EXPECT_EQ(r.width, 1280);
  EXPECT_EQ(r.height, 720);

  system.screenWidth = 1024;  // larger than the screen: truncated toward zero
  system.screenHeight = 600;
  WinYres = 960;
  r = ComputeMainWindowRect();
  EXPECT_EQ(r.x, -128);
  EXPECT_EQ(r.y, -180);

  // Sizes from a hand-edited file: the centring never overflows.
  WinXres = INT32_MIN;
  WinYres = INT32_MIN;
  r = ComputeMainWindowRect();
  EXPECT_EQ(r.x, 1073742336);  // (1024 + 2^31) / 2
  EXPECT_EQ(r.y, 1073742124);  // (600 + 2^31) / 2
  EXPECT_EQ(r.width, INT32_MIN);
  EXPECT_EQ(r.height, INT32_MIN);
  WinXres = INT32_MAX;
  WinYres = 960;
  r = ComputeMainWindowRect();
  EXPECT_EQ(r.x, -1073741311);  // (1024 - (2^31 - 1)) / 2
  EXPECT_EQ(r.width, INT32_MAX);

  DoCenterWindow = false;
  r = ComputeMainWindowRect();
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);

  g_Windowed = false;
  DoCenterWindow = true;
  Xres = 1600;
  Yres = 900;
  r = ComputeMainWindowRect();
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.width, 1600);
  EXPECT_EQ(r.height, 900);
  g_Windowed = true;
  ResetSettingsToProgramStart();
  InstallScriptedWindowSystem(nullptr);
}

// ---- The whole process under the scripted window system ----

struct CallLog {
  std::vector<std::string> calls;
  std::function<void(const std::string&)> onCall;
};

void Record(const char* entry, void* user) {
  auto* log = static_cast<CallLog*>(user);
  log->calls.emplace_back(entry);
  if (log->onCall) log->onCall(entry);
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter_.VendorId = 0x1002;
    adapter_.DeviceId = 0x67df;
    gfx::OverrideAdapterIdentity(&adapter_);
    SetDirect3DFactory(gfx::CreateNullDirect3D);  // no display: the null device
    ForgetUserDataFolder();
    ResetSettingsToProgramStart();
    InstallScriptedWindowSystem(&system_);
    SetSubsystemCallRecorder(Record, &log_);
    g_RestartGame = true;
    g_QuitGame = false;
    RaceUnloaded = true;
    WriteConfig("FullScreen=0\nWinXres=800\n");
    // The least game tree the game starts in.
    game_.Write("FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(testsupport::DsFile{}).str());
    std::filesystem::create_directories(game_ / "stdstuff");
  }
  void TearDown() override {
    SetSubsystemCallRecorder(nullptr, nullptr);
    InstallScriptedWindowSystem(nullptr);
    gfx::OverrideAdapterIdentity(nullptr);
    SetDirect3DFactory(nullptr);
    ForgetUserDataFolder();
    ResetSettingsToProgramStart();
    g_RestartGame = true;
    g_QuitGame = false;
    RaceUnloaded = true;
    g_Windowed = true;
  }

  std::string DataFolder() const { return GameDataFolderIn(home_.str()); }
  void WriteConfig(const std::string& lines, const char* deviceId = "0x100267df") {
    std::string rel = DataFolder().substr(home_.str().size() + 1) + "/Config.ini";
    home_.Write(rel, std::string("[Resolution]\nDeviceID=") + deviceId + "\n" + lines);
  }
  // Calls without the process-wide once-only ObjValues load (whether it
  // shows depends on which test ran first).
  std::vector<std::string> CallsWithoutObjValuesLoad() const {
    std::vector<std::string> out;
    for (const auto& c : log_.calls)
      if (c != "LoadObjValues") out.push_back(c);
    return out;
  }

  TempDir home_;
  TempDir game_;
  ScopedEnv env_{"EMBERCHASE_DATA_HOME", home_.str().c_str()};
  ScopedCurrentDir cwd_{game_.path()};
  gfx::AdapterIdentity adapter_;
  ScriptedWindowSystem system_;
  CallLog log_;
};

TEST_F(ProcessTest, StartUpAndShutdownOrder) {
  RaceUnloaded = false;  // a race still loaded when the main loop ends
  int created = GetWindowStats().windowsCreated;
  EXPECT_EQ(WinMain(), 0);
  EXPECT_EQ(GetWindowStats().windowsCreated, created + 1);
  EXPECT_TRUE(RaceUnloaded);
  EXPECT_EQ(g_FEInterface, nullptr);
  EXPECT_EQ(g_hMainWnd, nullptr);

  const std::vector<std::string> expected = {
      "QueryVideoMemory",
      "InitRenderer",
      "LoadCombiLayout",
      "LoadMapLayout",
      "LoadInfoTopLayout",
      "LoadInfoBtmLayout",
      "LoadDistInfoLayout",
      "LoadEventLayout",
      "InitSound",
      "InitInput",
      "LoadEngineFonts",
      "CreateCombiSounds",
      "CreateInfoBtmSounds",
      "CreateEventSounds",
      "CreateAllHUDDeviceObjects",
      "ApplyObjViewDists",
      "FE_Interface::FE_Interface",
      "LoadMapButtonsTexture",
      "FE_Interface::Run",
      // The menu music: stopped without a successor, then started (its
      // observer starts the first track from the stream's stop).
      "MusicStream::Stop",
      "MusicStream::Stop",
      "UnloadRace",
      "ReleaseAllHUDDeviceObjects",
      "FreeEngineFonts",
      "DestroyCombiSounds",
      "DestroyInfoBtmSounds",
      "DestroyEventSounds",
      "ReleaseInput",
      "MusicStream::Stop",
      "FE_Interface::~FE_Interface",
      "ClearObjValues",
      "ClearObjViewDists",
      "ShutdownSound",
      "ReleaseRenderer",
  };
  EXPECT_EQ(CallsWithoutObjValuesLoad(), expected);
  // When this run loaded ObjValues, it did so right after the view distances.
  for (size_t i = 1; i < log_.calls.size(); ++i) {
    if (log_.calls[i] == "LoadObjValues") {
      EXPECT_EQ(log_.calls[i - 1], "ApplyObjViewDists");
    }
  }
}

TEST_F(ProcessTest, RestartRecreatesTheWindowWithoutRegisteringTwice) {
  std::vector<Rect> windowRects;
  std::vector<int> registrations;
  int runs = 0;
  log_.onCall = [&](const std::string& entry) {
    if (entry != "FE_Interface::Run") return;
    windowRects.push_back(GetClientScreenRect(g_hMainWnd));
    registrations.push_back(GetWindowStats().classesRegistered);
    if (++runs == 1) {
      // What the graphics setup does: new settings, then restart and quit.
      WriteConfig("FullScreen=0\nWinXres=1024\nDoCenterWindow=0\n");
      g_RestartGame = true;
      g_QuitGame = true;
    }
  };
  int created = GetWindowStats().windowsCreated;
  int destroyed = GetWindowStats().windowsDestroyed;
  EXPECT_EQ(WinMain(), 0);
  ASSERT_EQ(runs, 2);
  EXPECT_EQ(GetWindowStats().windowsCreated, created + 2);
  EXPECT_EQ(GetWindowStats().windowsDestroyed, destroyed + 2);
  EXPECT_EQ(registrations[0], registrations[1]);
  EXPECT_EQ(windowRects[0].right - windowRects[0].left, 800);
  EXPECT_EQ(windowRects[0].bottom - windowRects[0].top, 600);
  EXPECT_EQ(windowRects[1].left, 0);
  EXPECT_EQ(windowRects[1].right, 1024);
  EXPECT_EQ(windowRects[1].bottom, 768);
  int objValueLoads = 0;
  for (const auto& c : log_.calls) objValueLoads += c == "LoadObjValues";
  EXPECT_LE(objValueLoads, 1);
  EXPECT_EQ(std::count(log_.calls.begin(), log_.calls.end(), "InitRenderer"), 2);
  EXPECT_EQ(std::count(log_.calls.begin(), log_.calls.end(), "ReleaseRenderer"), 2);
}

TEST_F(ProcessTest, SecondInstanceEndsWithoutAWindow) {
  // The "running instance": holds the lock and listens on the raise channel.
  std::string folder = DataFolder();
  std::filesystem::create_directories(folder);
  int lock = open((folder + "/emberchase.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  std::string fifo = folder + "/emberchase.raise";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int listener = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(listener, 0);

  int created = GetWindowStats().windowsCreated;
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("already running: handed over to the running instance\n"), std::string::npos) << err;
  EXPECT_EQ(GetWindowStats().windowsCreated, created);
  EXPECT_TRUE(log_.calls.empty());  // not even the settings were read
  char byte = 0;
  EXPECT_EQ(read(listener, &byte, 1), 1);  // asked to raise its window
  close(listener);
  close(lock);
}

TEST_F(ProcessTest, SecondInstanceIsFoundInADeepDataFolder) {
  // A data folder deeper than the fixed path buffers.
  std::string rel;
  while (rel.size() < 300) rel += "a_rather_long_folder_name/";
  std::string common = home_.str() + "/" + rel;
  std::filesystem::create_directories(common);
  ScopedEnv deep("EMBERCHASE_DATA_HOME", common.c_str());
  ForgetUserDataFolder();
  std::string folder = GameDataFolderIn(common);
  std::filesystem::create_directories(folder);
  int lock = open((folder + "/emberchase.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);

  int created = GetWindowStats().windowsCreated;
  EXPECT_EQ(WinMain(), 0);
  EXPECT_EQ(GetWindowStats().windowsCreated, created);
  EXPECT_TRUE(log_.calls.empty());
  close(lock);
  ForgetUserDataFolder();
}

// Started outside its game tree (or in one whose data cannot be read) the
// game opens no window: a box (stderr without a display) says what is
// missing where, and the process fails.
TEST_F(ProcessTest, OutsideAGameTreeTheStartFailsSayingWhatIsMissing) {
  struct Case {
    const char* name;
    void (*spoil)(testsupport::TempDir& game);
    const char* said;
  };
  const Case cases[] = {
      {"no data set", [](testsupport::TempDir& g) { std::filesystem::remove_all(g / "FrontEnd2"); },
       "\"FrontEnd2/FrontEnd.ds\" is missing in \""},
      {"an empty data set", [](testsupport::TempDir& g) { g.Write("FrontEnd2/FrontEnd.ds", ""); },
       "\"FrontEnd2/FrontEnd.ds\" is empty or unreadable"},
      {"a folder in its place",
       [](testsupport::TempDir& g) {
         std::filesystem::remove(g / "FrontEnd2" / "FrontEnd.ds");
         std::filesystem::create_directories(g / "FrontEnd2" / "FrontEnd.ds");
       },
       "\"FrontEnd2/FrontEnd.ds\" is"},
      {"no common folder", [](testsupport::TempDir& g) { std::filesystem::remove_all(g / "stdstuff"); },
       "the folder \"stdstuff\" is missing"},
      {"the data set's folder a link out of the game folder",
       [](testsupport::TempDir& g) {
         static testsupport::TempDir outside;
         outside.Write("FrontEnd.ds", testsupport::WriteDataSet(testsupport::DsFile{}).str());
         std::filesystem::remove_all(g / "FrontEnd2");
         std::filesystem::create_directory_symlink(outside.path(), g / "FrontEnd2");
       },
       "\"FrontEnd2/FrontEnd.ds\" leads outside the game folder through the link \"FrontEnd2\" in \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil(game_);
    system_.messageBoxes.clear();
    g_RestartGame = true;
    const int created = GetWindowStats().windowsCreated;
    EXPECT_EQ(WinMain(), 1);
    EXPECT_EQ(GetWindowStats().windowsCreated, created);
    ASSERT_EQ(system_.messageBoxes.size(), 1u);
    const std::string& box = system_.messageBoxes[0];
    EXPECT_EQ(box.rfind("Error|Could not find the game data: ", 0), 0u) << box;
    EXPECT_NE(box.find(c.said), std::string::npos) << box;
    // Where to start it, the demo's game tree too.
    EXPECT_NE(box.find(". Start Ember Chase in the folder it is installed in (for the demo: build/demo/game, "
                       "which scripts/demo makes)."),
              std::string::npos)
        << box;
    EXPECT_TRUE(log_.calls.empty()) << "nothing was started";
    // The tree whole again.
    std::filesystem::remove_all(game_ / "FrontEnd2");
    game_.Write("FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(testsupport::DsFile{}).str());
    std::filesystem::create_directories(game_ / "stdstuff");
  }
  // The instance lock is given back: the game starts once the tree is there.
  g_RestartGame = true;
  EXPECT_EQ(WinMain(), 0);
}

TEST_F(ProcessTest, OtherAdapterStartsTheSetupTool) {
  WriteConfig("FullScreen=0\n", "0x10de1b80");
  int created = GetWindowStats().windowsCreated;
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(system_.messageBoxes.size(), 1u);
  EXPECT_EQ(system_.messageBoxes[0], "Error|Could not find configuration utility!");
  EXPECT_EQ(GetWindowStats().windowsCreated, created);
  // The box names neither the file nor the folder; stderr names both.
  const std::string here = std::filesystem::canonical(game_.path()).string();
  EXPECT_NE(said.find("\"" + here + "/EC_Setup\""), std::string::npos) << said;
  EXPECT_NE(said.find("the current folder \"" + here + "\""), std::string::npos) << said;
  EXPECT_NE(said.find("\"" + DataFolder() + "/Config.ini\" was made for another graphics adapter"),
            std::string::npos)
      << said;

  // With the utility beside the game: it runs to its end and no box shows.
  game_.Write("EC_Setup", "#!/bin/sh\necho written > settings_written\nexit 0\n");
  chmod((game_ / "EC_Setup").c_str(), 0700);
  g_RestartGame = true;
  EXPECT_EQ(WinMain(), 0);
  EXPECT_EQ(system_.messageBoxes.size(), 1u);
  EXPECT_EQ(game_.Read("settings_written"), "written\n");
  EXPECT_EQ(GetWindowStats().windowsCreated, created);

  // A utility that cannot write the settings (a read-only data folder): the
  // game says so and fails.
  game_.Write("EC_Setup", "#!/bin/sh\nexit 1\n");
  g_RestartGame = true;
  EXPECT_EQ(WinMain(), 1);
  ASSERT_EQ(system_.messageBoxes.size(), 2u);
  EXPECT_EQ(system_.messageBoxes[1],
            "Error|The configuration utility could not write the settings (exit status 1).");
  EXPECT_EQ(GetWindowStats().windowsCreated, created);
}

// Settings the game cannot use are said once, with what happens then: the
// configuration utility writes them and the game ends. Before, a start
// without "Config.ini" said first that every setting in it kept its default,
// as if the game went on.
TEST_F(ProcessTest, WhyTheSettingsAreMadeIsSaidOnceWithWhatHappens) {
  game_.Write("EC_Setup", "#!/bin/sh\nexit 0\n");
  chmod((game_ / "EC_Setup").c_str(), 0700);
  const std::string config = DataFolder() + "/Config.ini";
  const struct {
    const char* what;
    const char* text;  // null: no file
    std::string why;
  } cases[] = {
      {"no file", nullptr, "\"" + config + "\" not found"},
      {"another adapter", "[Resolution]\nDeviceID=0x10de1b80\n",
       "\"" + config +
           "\" was made for another graphics adapter (its DeviceID is \"0x10de1b80\", this one's "
           "0x100267df, "},
      {"no adapter", "[Resolution]\nXres=1024 ; wide\n", "\"" + config + "\" names no graphics adapter"},
      // The file's own bytes with their control bytes shown escaped.
      {"a terminal's escape codes", "[Resolution]\nDeviceID=\x1b]0;owned\x07\x1b[2J\n",
       "\"" + config +
           "\" was made for another graphics adapter (its DeviceID is \"\\x1b]0;owned\\x07\\x1b[2J\", this "
           "one's "
           "0x100267df, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(config);
    if (c.text) home_.Write(config.substr(home_.str().size() + 1), c.text);
    ResetSettingsToProgramStart();
    g_RestartGame = true;
    int created = GetWindowStats().windowsCreated;
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetWindowStats().windowsCreated, created);
    EXPECT_TRUE(system_.messageBoxes.empty());
    // One line, and the only one the game says.
    EXPECT_EQ(err.find("Ember Chase: " + c.why), 0u) << err;
    EXPECT_NE(
        err.find(": the game starts the configuration utility EC_Setup, which writes it with the defaults "
                 "for this graphics adapter, and ends.\n"),
        std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(
        std::count_if(err.begin(), err.end(), [](char ch) { return ch >= 0 && ch < 0x20 && ch != '\n'; }), 0)
        << err;
  }
}

// A data folder the game cannot use is said with the reason and what to
// do: on stderr as the game starts to run, or in the box when the settings
// cannot be made for it. Before, the game fell back on the current folder
// without a word, named "No such file or directory" where the cause was a
// permission, and ran on a read-only folder until a box said that the
// profile could not be saved.
TEST_F(ProcessTest, ADataFolderThatCannotBeUsedIsSaidWithWhatToDo) {
  const std::string here = platform::GetCurrentDirectory();
  home_.Write("file", "x");
  const std::string below = home_.str() + "/file/below";
  const struct Case {
    const char* what;
    const char* dataHome;  // null: the temporary one
    std::string faultIn;   // a folder this user may not write
    int error;
    bool configFound;               // the game runs
    std::vector<std::string> said;  // at the start, in the box when it does not run
  } cases[] = {
      {"no data folder, the current folder read-only",
       below.c_str(),
       here,
       EACCES,
       false,
       {"no data folder could be made: \"" + below +
        "\" cannot be made (Not a directory); EMBERCHASE_DATA_HOME names it. The settings, profiles and "
        "screenshots go to the current folder \"" +
        here +
        "\" instead, which this user may not write to (Permission denied), so none of them can be kept. "
        "Set EMBERCHASE_DATA_HOME to a folder you may write to (the game keeps its files in "
        "\"Quellwerk/EmberChase\" below it)."}},
      {"the data home read-only",
       nullptr,
       home_.str(),
       EACCES,
       false,
       {"the data folder \"" + DataFolder() + "\" cannot be made: making \"" + home_.str() +
        "/Quellwerk\" failed (Permission denied). No setting, profile or screenshot can be kept, and the "
        "settings "
        "cannot be made. Set EMBERCHASE_DATA_HOME to a folder you may write to (the game keeps its files in "
        "\"Quellwerk/EmberChase\" below it)."}},
      {"a read-only data folder with its settings",
       nullptr,
       DataFolder(),
       EROFS,
       true,
       {"this user may not write to the data folder \"" + DataFolder() +
        "\" (Read-only file system): no setting, profile or screenshot of this run will be kept. Make it "
        "writable, or set EMBERCHASE_DATA_HOME to a folder you may write to (the game keeps its files in "
        "\"Quellwerk/EmberChase\" below it)."}},
  };
  game_.Write("EC_Setup", "#!/bin/sh\nexit 1\n");  // what the utility does there: it cannot write
  chmod((game_ / "EC_Setup").c_str(), 0700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home_ / "Quellwerk");
    if (c.configFound) WriteConfig("FullScreen=0\nWinXres=800\n");
    ScopedEnv dataHome("EMBERCHASE_DATA_HOME", c.dataHome ? c.dataHome : home_.str().c_str());
    ForgetUserDataFolder();
    platform::SetWriteFault(c.faultIn, c.error);
    system_.messageBoxes.clear();
    g_RestartGame = true;
    testing::internal::CaptureStderr();
    const int status = WinMain();
    const std::string err = testing::internal::GetCapturedStderr();
    platform::SetWriteFault("", 0);
    EXPECT_EQ(status, c.configFound ? 0 : 1);
    for (const std::string& s : c.said) {
      if (c.configFound) {
        EXPECT_NE(err.find("Ember Chase: " + s + "\n"), std::string::npos) << err;
        EXPECT_TRUE(system_.messageBoxes.empty());
      } else {
        ASSERT_EQ(system_.messageBoxes.size(), 1u);
        std::string capital = s;
        capital[0] = char(std::toupper(static_cast<unsigned char>(capital[0])));
        EXPECT_EQ(system_.messageBoxes[0],
                  "Error|The configuration utility could not write the settings (exit status 1). " + capital);
      }
    }
    EXPECT_EQ(err.find("No such file or directory"), std::string::npos) << err;
  }
  ForgetUserDataFolder();
}

TEST_F(ProcessTest, WindowFailureShowsTheBox) {
  system_.failWindowCreation = true;
  EXPECT_EQ(WinMain(), 1);
  ASSERT_EQ(system_.messageBoxes.size(), 1u);
  EXPECT_EQ(system_.messageBoxes[0], "Error|Could not initialize application!");
  EXPECT_EQ(std::count(log_.calls.begin(), log_.calls.end(), "InitRenderer"), 0);
}

// A renderer that cannot start (here a required shader that does not build)
// ends the process with a box that says why and status 1; nothing after the
// renderer was started.
TEST_F(ProcessTest, RendererFailureShowsTheBoxAndFails) {
  SetDirect3DFactory([] {
    gfx::Direct3D* d3d = gfx::CreateNullDirect3D();
    d3d->null_adapter()->failingShaders.insert("vs_05.glsl");
    return d3d;
  });
  EXPECT_EQ(WinMain(), 1);
  ASSERT_EQ(system_.messageBoxes.size(), 1u);
  EXPECT_EQ(system_.messageBoxes[0],
            "Error|Could not start the renderer: the shader \"vs_05.glsl\" could not be made.");
  EXPECT_EQ(std::count(log_.calls.begin(), log_.calls.end(), "InitSound"), 0);
  EXPECT_EQ(g_hMainWnd, nullptr);
}

// A data folder where the single-instance lock cannot be made: the game
// runs, and says on stderr that a second start would not find it.
TEST_F(ProcessTest, AnInstanceLockThatCannotBeMadeIsReported) {
  const std::string folder = DataFolder();
  std::filesystem::create_directories(folder + "/emberchase.lock");  // a folder in its place
  testing::internal::CaptureStderr();
  EXPECT_FALSE(FindRunningInstance());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the instance lock in \"" + folder + "\" cannot be made"), std::string::npos) << err;
}

TEST_F(ProcessTest, LogLinesOfARun) {
  SystemInfo info;
  info.userName = "player_one_long";
  info.memory.totalPhys = 8ull << 30;
  info.memory.availPhys = 6ull << 30;
  OverrideSystemInfo(&info);
  std::string lines;
  DebugLogSetCapture([&](std::string_view l) { lines.append(l); });
  WinMain();
  DebugLogSetCapture(nullptr);
  OverrideSystemInfo(nullptr);
  EXPECT_NE(lines.find("PlayerName: player_one_\n"), std::string::npos);
  EXPECT_NE(lines.find("PlateName: PLAYER?ONE?\n"), std::string::npos);
  EXPECT_NE(lines.find("Total memory: 8192.00 Mb\nFree memory: 6144.00 Mb\n"), std::string::npos);
  EXPECT_NE(lines.find("Used memory: 2048.00 Mb\n"), std::string::npos);
  EXPECT_NE(lines.find("--- Memory: Used 2048.00 Mb Free 6144.00 Mb Last 0.00 Mb\n"), std::string::npos);
}

TEST_F(ProcessTest, FullScreenHidesAndShowsTheCursor) {
  WriteConfig("FullScreen=1\nXres=1024\nYres=768\n");
  std::vector<int> cursorDuringRun;
  log_.onCall = [&](const std::string& entry) {
    if (entry == "FE_Interface::Run") cursorDuringRun.push_back(system_.cursorCount);
  };
  WinMain();
  ASSERT_EQ(cursorDuringRun.size(), 1u);
  EXPECT_EQ(cursorDuringRun[0], -1);
  EXPECT_EQ(system_.cursorCount, 0);
}

// The main loop waits for the window system between idle frames instead of
// spinning: count the waits on a manual clock.
class QuitAfterSleeps : public Clock {
 public:
  uint32_t Milliseconds() override { return ms_; }
  int64_t PerfCounter() override { return int64_t(ms_) * 1000; }
  int64_t PerfFrequency() override { return 1000000; }
  void Sleep(uint32_t ms) override {
    ms_ += ms;
    if (++sleeps_ == 5) g_QuitGame = true;
  }
  uint32_t ms_ = 0;
  int sleeps_ = 0;
};

TEST(FrontEndLoop, IdleFramesWaitInsteadOfSpinning) {
  ScriptedWindowSystem system;
  system.closeWhenEmpty = false;
  InstallScriptedWindowSystem(&system);
  QuitAfterSleeps clock;
  Clock* previous = &GetClock();
  SetClock(&clock);
  g_QuitGame = false;
  FE_Interface fe;
  fe.Run();
  SetClock(previous);
  EXPECT_EQ(clock.sleeps_, 5);
  EXPECT_EQ(clock.ms_, 80u);
  g_QuitGame = false;
  InstallScriptedWindowSystem(nullptr);
}

}  // namespace
