#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window.h"

// Process-wide state of start-up, the main window and the run function.

// What the window procedure saw of the keyboard since the last input poll.
// The poll clears it at its start and fills it while it pumps messages.
struct KeyboardMessagesRecord {
  char LastChar = 0;         // WM_CHAR: low byte of the character code
  bool KeyEvent = false;     // WM_KEYDOWN and WM_CHAR
  bool KeyReleased = false;  // WM_KEYUP
  int32_t LastKeyCode = 0;   // WM_KEYDOWN: low byte of the virtual-key code, sign-extended
};
extern KeyboardMessagesRecord KeyboardMessages;

extern bool g_RestartGame;
// Set by a close request, the front end's quit paths and a device error; read
// by every waiting loop. Also set from the signal path, hence atomic.
extern std::atomic<bool> g_QuitGame;
// The status the process ends with after an orderly quit: 0, or 1 when what
// the command line asked for (a race, the menu walk) failed; the failure is
// said on stderr where it is set.
extern std::atomic<int> g_ExitStatus;
extern bool g_Windowed;

// The one main window (null before the first window and after the last).
extern platform::Window* g_hMainWnd;

// Identity of the main window and of the running instance.
constexpr const char* kMainWindowClass = "KLDQorWndClass_H42";
constexpr const char* kMainWindowTitle = "Ember Chase";
// Base name of the single-instance lock in the data folder.
constexpr const char* kInstanceLockName = "emberchase";

// The single-instance test: true when another instance holds the lock; that
// instance is asked to restore and raise its window. A lock that cannot be
// made (a read-only data folder) lets the game run and is reported on stderr.
bool FindRunningInstance();

// The game tree the game is started in (the current folder): its front-end
// data set "FrontEnd2\FrontEnd.ds" must be there and readable, and the
// common folder "stdstuff" there. False when not, with `problem` naming what
// is missing or unreadable and where (for the start-up's message).
bool CheckGameTree(std::string* problem);

// Starts the configuration utility "EC_Setup.exe" of the current folder and
// waits until it has written the settings and ended; true when it was
// started, and then *status (when given) is its exit status (0: written).
bool RunSetupTool(int* status = nullptr);

// Handles at most one queued window message; true when it handled one.
bool PumpOneMessage();

// Where the main window goes and how big it is, from the settings.
struct MainWindowRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
MainWindowRect ComputeMainWindowRect();

// The per-machine data folder, without a trailing separator (bounded copy
// into the caller's buffer). Built and created on first use; callers append
// "\\Config.ini" and the like.
void GetUserDataFolder(size_t size, char* buffer);
// Forgets the folder so the next use builds it again (tests that change the
// environment between runs).
void ForgetUserDataFolder();

// The player name of the debug log (user name, else computer name, else
// "MyName"; at most 11 characters) and its number-plate form (upper case,
// characters outside '!'..'Z' replaced by '?'). Buffers of 64 or more.
void GetPlayerName(char* name, size_t size);
void MakePlateName(const char* name, char* plate, size_t size);

// The memory lines of the debug log. LastAvailableMemory is the available
// physical memory (bytes) at the last line; the scenario loader reads it too.
void LogMemoryStatus();
void LogMemoryDelta();
extern uint64_t LastAvailableMemory;
