#pragma once

#include <cstdint>

#include "platform/window.h"

// The top of the game: the process, its window procedure and the run
// function. The records they share with the rest of the game (the quit and
// restart flags, the main window, the keyboard messages) are in
// frame/winmain.h.

// The process: installs the hooks, the single-instance test, the restart
// loop, window, run function. The command line is not interpreted. Returns
// the process's exit status: 0, or 1 when the game could not start (no
// configuration utility, or one that failed; no window; no renderer), after
// a message box says why.
int WinMain();

// The window procedure of the main window class.
intptr_t MainWndProc(platform::Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

// One run of the game between window creation and window destruction;
// false when the renderer could not be started (nothing else was).
bool RunGame();

// A scenario whose race starts right after start-up (empty: none), set from
// the command line until the front end's menus start races.
extern char LaunchRaceScenario[64];
