#pragma once

#include <atomic>
#include <cstdint>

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
extern bool g_Windowed;

// Handles at most one queued window message; true when it handled one.
bool PumpOneMessage();
