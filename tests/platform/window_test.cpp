/*
 * Drives the window layer from scripted SDL input and checks the Win32-style messages that come
 * out. Tests push events into a scripted system, pull them off the queue as Msg records with
 * Drain, and compare message and parameters. Handing those records to DispatchMessage is a
 * separate step, which sends them through RecordingProc into g_Seen. The remaining tests use real
 * signals, lock files and child processes, several of them without the window fixture.
 */
#include "platform/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;

std::vector<Msg> g_Seen;

intptr_t RecordingProc(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  g_Seen.push_back(Msg{hwnd, message, wParam, lParam});
  // Ends the menu request here, so default processing sees every message except this one.
  if (message == WM_SYSCOMMAND) return 0;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class ScriptedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallScriptedWindowSystem(&system_);
    // With this set, an empty queue yields a WM_CLOSE, which would add a message to every count
    // taken from Drain.
    system_.closeWhenEmpty = false;
    WindowClass wc;
    wc.proc = RecordingProc;
    wc.className = "WindowTestClass";
    RegisterClass(wc);  // false after the first test: the class stays registered
    hwnd_ = CreateWindowEx(0, "WindowTestClass", "Test", WS_POPUP, 10, 20, 640, 480);
    ASSERT_NE(hwnd_, nullptr);
    // Cleared after the window exists, so that messages sent during its creation do not count.
    g_Seen.clear();
  }
  // The installed pointer refers to a member of this fixture and must be dropped before the
  // fixture is destroyed.
  void TearDown() override { InstallScriptedWindowSystem(nullptr); }

  // Every message the queue yields now.
  std::vector<Msg> Drain(bool translate = false) {
    std::vector<Msg> out;
    Msg m;
    while (PeekMessage(&m)) {
      GetMessage(&m);
      // Translation runs before the next peek, so a character it adds is drained by this same
      // loop, directly after its key message.
      if (translate) TranslateMessage(m);
      out.push_back(m);
    }
    return out;
  }

  ScriptedWindowSystem system_;
  Window* hwnd_ = nullptr;
};

TEST_F(ScriptedWindowTest, KeysBecomeVirtualKeyMessages) {
  struct Case {
    int sym;
    int scancode;
    uint16_t mod;
    bool down;
    uint32_t message;
    uintptr_t vk;
  };
  // Letters and digits use their upper-case ASCII code as virtual key. F10, and a key pressed with
  // Alt held, arrive as WM_SYSKEYDOWN instead of WM_KEYDOWN.
  const Case cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 0, true, WM_KEYDOWN, 'A'},
      {SDLK_7, SDL_SCANCODE_7, 0, true, WM_KEYDOWN, '7'},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, true, WM_KEYDOWN, VK_RETURN},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, false, WM_KEYUP, VK_LEFT},
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, true, WM_KEYDOWN, 0xBA},
      {SDLK_F10, SDL_SCANCODE_F10, 0, true, WM_SYSKEYDOWN, VK_F10},
      {SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, true, WM_SYSKEYDOWN, VK_MENU},
      {SDLK_x, SDL_SCANCODE_X, KMOD_LALT, true, WM_SYSKEYDOWN, 'X'},
      {SDLK_KP_4, SDL_SCANCODE_KP_4, 0, true, WM_KEYDOWN, 0x64},
  };
  for (const Case& c : cases) system_.PushKey(c.down, c.sym, c.scancode, c.mod);
  std::vector<Msg> got = Drain();
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].hwnd, hwnd_);
    EXPECT_EQ(got[i].message, cases[i].message);
    EXPECT_EQ(got[i].wParam, cases[i].vk);
    // Bit 31 of lParam is set for a release. The cast to 32 bits keeps the sign extension of a
    // wider lParam out of the shift.
    EXPECT_EQ((uint32_t(got[i].lParam) >> 31) != 0, !cases[i].down);
  }
}

TEST_F(ScriptedWindowTest, TextInputBecomesEightBitChars) {
  // Nine UTF-8 bytes become four messages, one per character, in Windows-1252: e acute is 0xE9,
  // the euro sign 0x80, and a character without a code there becomes '?'.
  system_.PushText("a\xC3\xA9\xE2\x82\xAC\xE6\xBC\xA2");  // a, e acute, euro sign, a CJK character
  std::vector<Msg> got = Drain();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].wParam, uintptr_t('a'));
  EXPECT_EQ(got[1].wParam, 0xE9u);
  EXPECT_EQ(got[2].wParam, 0x80u);
  EXPECT_EQ(got[3].wParam, uintptr_t('?'));
  for (const Msg& m : got) EXPECT_EQ(m.message, WM_CHAR);
}

TEST_F(ScriptedWindowTest, TranslateAddsControlCharacters) {
  system_.PushKey(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  system_.PushKey(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  system_.PushKey(true, SDLK_b, SDL_SCANCODE_B);
  std::vector<Msg> got = Drain(true);
  std::vector<std::pair<uint32_t, uintptr_t>> seq;
  for (const Msg& m : got) seq.emplace_back(m.message, m.wParam);
  // B gets no WM_CHAR from translation, because printable characters come from text input events;
  // adding one here too would type each letter twice.
  std::vector<std::pair<uint32_t, uintptr_t>> want = {
      {WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}, {WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}, {WM_KEYDOWN, 'B'}};
  EXPECT_EQ(seq, want);
}

TEST_F(ScriptedWindowTest, QuitAndWindowCloseBecomeWmClose) {
  system_.PushQuit();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  system_.PushEvent(e);
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  system_.PushEvent(e);
  std::vector<Msg> got = Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, WM_CLOSE);
  EXPECT_EQ(got[1].message, WM_CLOSE);
  EXPECT_EQ(got[2].message, WM_PAINT);
}

TEST_F(ScriptedWindowTest, MouseMotionCarriesSignedPosition) {
  system_.PushMouseMotion(-5, 300);
  std::vector<Msg> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
  // As a 16-bit half of lParam, -5 is 0xFFFB; read without its sign it would come back as 65531.
  EXPECT_EQ(MouseX(got[0].lParam), -5);
  EXPECT_EQ(MouseY(got[0].lParam), 300);
}

TEST_F(ScriptedWindowTest, ReleasingAltAsksForTheWindowMenu) {
  system_.PushKey(false, SDLK_LALT, SDL_SCANCODE_LALT);
  // Only one key was pushed and the queue is already drained, so the second recorded message comes
  // from default processing of the Alt release, which calls the window procedure again.
  for (const Msg& m : Drain()) DispatchMessage(m);
  ASSERT_EQ(g_Seen.size(), 2u);
  EXPECT_EQ(g_Seen[0].message, WM_SYSKEYUP);
  EXPECT_EQ(g_Seen[1].message, WM_SYSCOMMAND);
  EXPECT_EQ(g_Seen[1].wParam, SC_KEYMENU);
}

TEST_F(ScriptedWindowTest, EmptyQueueClosesOnceWhenAsked) {
  system_.closeWhenEmpty = true;
  std::vector<Msg> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_CLOSE);
  // The close is given once per emptying; if it were repeated, the loop in Drain would never end.
  EXPECT_TRUE(Drain().empty());
}

TEST_F(ScriptedWindowTest, CloseSignalBecomesWmClose) {
  InstallCloseSignalHandlers();
  // raise returns after the handler has run, so the flag can be checked at once. Draining then
  // turns it into the message and clears it.
  raise(SIGTERM);
  EXPECT_TRUE(CloseSignalPending());
  std::vector<Msg> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_CLOSE);
  EXPECT_FALSE(CloseSignalPending());
}

// The first close signal is a request; a second one (of either kind) ends
// the process at once by that signal, whatever the game is doing. In a
// process of its own: the handlers count the signals of the whole process.
TEST(CloseSignals, TheSecondEndsTheProcessAtOnce) {
  // This style runs the test binary afresh for the child, so a signal raised by an earlier test is
  // not already counted there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // KilledBySignal rejects a normal exit, so both codes mean failure: 2 if the first signal was
  // not noted, 3 if the process outlived the second.
  EXPECT_EXIT(
      {
        InstallCloseSignalHandlers();
        raise(SIGTERM);
        if (!CloseSignalPending()) std::_Exit(2);
        raise(SIGINT);
        std::_Exit(3);  // not reached
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EXIT(
      {
        InstallCloseSignalHandlers();
        raise(SIGINT);
        raise(SIGINT);
        std::_Exit(3);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(ScriptedWindowTest, CursorAndScreen) {
  system_.screenWidth = 1600;
  system_.screenHeight = 900;
  EXPECT_EQ(GetScreenWidth(), 1600);
  EXPECT_EQ(GetScreenHeight(), 900);
  Point p{5, 6};
  // The window was created at (10, 20) as a popup without a frame, so client (5, 6) is screen (15,
  // 26).
  ASSERT_TRUE(ClientToScreen(hwnd_, &p));
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 26);
  ASSERT_TRUE(ScreenToClient(hwnd_, &p));
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
  // ShowCursor returns a display counter: hiding takes it from 0 to -1, and showing brings it back
  // to 0.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(true), 0);
  MessageBox(hwnd_, "text", "caption", MB_ICONWARNING);
  ASSERT_EQ(system_.messageBoxes.size(), 1u);
  EXPECT_EQ(system_.messageBoxes[0], "caption|text");
}

TEST_F(ScriptedWindowTest, LockHolderIsAskedToRaise) {
  testsupport::TempDir dir;
  ASSERT_EQ(AcquireInstanceLock(dir.str(), "game"), InstanceLock::Acquired);
  // The counter may already hold earlier requests, so only the difference is checked.
  int before = GetWindowStats().raiseRequests;
  EXPECT_TRUE(SignalRunningInstance(dir.str(), "game"));
  // This process is both lock holder and caller; the request is taken up when the holder pumps its
  // queue.
  Drain();
  EXPECT_EQ(GetWindowStats().raiseRequests, before + 1);
  ReleaseInstanceLock();
  // Nobody listens any more.
  EXPECT_FALSE(SignalRunningInstance(dir.str(), "game"));
}

TEST(InstanceLock, HeldByAnotherOpenFileIsReported) {
  testsupport::TempDir dir;
  int fd = open((dir / "game.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // flock belongs to the open file description, so a second open of the same file conflicts even
  // within one process. Closing this descriptor releases the lock.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(AcquireInstanceLock(dir.str(), "game"), InstanceLock::HeldElsewhere);
  close(fd);
  EXPECT_EQ(AcquireInstanceLock(dir.str(), "game"), InstanceLock::Acquired);
  ReleaseInstanceLock();
}

TEST(InstanceLock, RaiseChannelIgnoresAPlantedFile) {
  testsupport::TempDir dir;
  dir.Write("game.raise", "not a fifo");
  ASSERT_EQ(AcquireInstanceLock(dir.str(), "game"), InstanceLock::Acquired);
  // An ordinary file in the channel's place does not prevent locking, but signalling must fail and
  // leave its contents unwritten.
  EXPECT_FALSE(SignalRunningInstance(dir.str(), "game"));
  EXPECT_EQ(dir.Read("game.raise"), "not a fifo");
  ReleaseInstanceLock();
}

TEST(HelperProgram, MapsTheDesktopNameIntoTheCurrentFolder) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  // The expected path comes from the current folder, not from dir, since the system may report it
  // with symbolic links resolved.
  EXPECT_EQ(HelperProgramPath("EC_Setup.exe"), std::filesystem::current_path().string() + "/EC_Setup");

  ProcessHandle missing;
  EXPECT_FALSE(StartHelperProgram("EC_Setup.exe", &missing));

  dir.Write("EC_Setup", "#!/bin/sh\nexit 3\n");
  // The script needs its execute bit before it can be started; its exit code 3 must come back
  // through WaitForProcessExit.
  chmod((dir / "EC_Setup").c_str(), 0700);
  ProcessHandle process;
  ASSERT_TRUE(StartHelperProgram("EC_Setup.exe", &process));
  WaitForInputIdle(process);
  EXPECT_EQ(WaitForProcessExit(&process), 3);
}

}  // namespace
