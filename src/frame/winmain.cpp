#include "frame/winmain.h"

#include "frame/debug_log.h"
#include "frame/settings.h"
#include "frame/user_data_folder.h"
#include "frontend/fe_interface.h"
#include "platform/process.h"
#include "race/race_state.h"

using namespace platform;

KeyboardMessagesRecord KeyboardMessages;
bool g_RestartGame = true;
std::atomic<bool> g_QuitGame{false};
bool g_Windowed = true;
Window* g_hMainWnd = nullptr;

namespace {

bool g_ClassRegistered = false;
// Last pointer position seen by the window procedure (client co-ordinates).
Point g_MousePos;

// Ends a pass early: the window goes and the instance lock is given back.
int EndProcess() {
  if (g_hMainWnd) DestroyWindow(g_hMainWnd);
  g_hMainWnd = nullptr;
  ReleaseInstanceLock();
  return 0;
}

}  // namespace

bool FindRunningInstance() {
  // The whole path: a cut one would put the lock somewhere else.
  const std::string& folder = UserDataFolderPath();
  switch (AcquireInstanceLock(folder, kInstanceLockName)) {
    case InstanceLock::Acquired:
      return false;
    case InstanceLock::HeldElsewhere:
      if (!SignalRunningInstance(folder, kInstanceLockName))
        DebugLog("The running instance could not be asked to show its window\n");
      return true;
    case InstanceLock::Failed:
      // Without a lock file there is no way to tell; run.
      DebugLog("Instance lock in \"%s\" not available\n", folder.c_str());
      return false;
  }
  return false;
}

bool RunSetupTool() {
  ProcessHandle process;
  if (!StartHelperProgram("EC_Setup.exe", &process)) return false;
  WaitForInputIdle(process);
  CloseProcessHandle(&process);
  return true;
}

MainWindowRect ComputeMainWindowRect() {
  int32_t clientWidth = g_Windowed ? WinXres : Xres;
  int32_t clientHeight = g_Windowed ? WinYres : Yres;
  Rect rect{0, 0, clientWidth, clientHeight};
  bool centred = g_Windowed && DoCenterWindow;
  if (centred) {
    // In 64 bits: the sizes come from the settings file and may be anything.
    rect.left = int32_t((int64_t(GetScreenWidth()) - clientWidth) / 2);
    rect.top = int32_t((int64_t(GetScreenHeight()) - clientHeight) / 2);
    rect.right = int32_t(int64_t(rect.left) + clientWidth);
    rect.bottom = int32_t(int64_t(rect.top) + clientHeight);
  }
  AdjustWindowRectEx(&rect, WS_POPUP | WS_CAPTION, false, WS_EX_CLIENTEDGE);
  MainWindowRect out;
  out.x = centred ? rect.left : 0;
  out.y = centred ? rect.top : 0;
  out.width = rect.right - rect.left;
  out.height = rect.bottom - rect.top;
  return out;
}

intptr_t MainWndProc(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_PAINT:
      BeginPaint(hwnd);
      FillClientBlack(hwnd);
      EndPaint(hwnd);
      return 0;
    case WM_CLOSE:
      g_QuitGame = true;
      return 0;
    case WM_KEYDOWN:
      KeyboardMessages.LastKeyCode = int32_t(int8_t(uint8_t(wParam & 0xFF)));
      KeyboardMessages.KeyEvent = true;
      return 0;
    case WM_KEYUP:
      KeyboardMessages.KeyReleased = true;
      return 0;
    case WM_CHAR: {
      char c = char(uint8_t(wParam & 0xFF));
      // The ring keeps the first 32 characters between two GUI steps.
      if (g_FEInterface && g_FEInterface->controller) g_FEInterface->controller->PushTypedChar(c);
      KeyboardMessages.LastChar = c;
      KeyboardMessages.KeyEvent = true;
      return 0;
    }
    case WM_SYSCOMMAND:
      if (wParam == SC_KEYMENU) return 0;
      if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 1;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_MOUSEMOVE: {
      Point pos{MouseX(lParam), MouseY(lParam)};
      if (FreeCameraActive && !MouseCursorMode) {
        // The free camera takes the mouse: keep the pointer where it was.
        if (pos.x != g_MousePos.x || pos.y != g_MousePos.y) {
          Point screen = g_MousePos;
          ClientToScreen(hwnd, &screen);
          SetCursorPos(screen.x, screen.y);
        }
      } else {
        g_MousePos = pos;
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool PumpOneMessage() {
  Msg msg;
  if (!PeekMessage(&msg)) return false;
  GetMessage(&msg);
  TranslateMessage(msg);
  DispatchMessage(msg);
  return true;
}

int WinMain() {
  InstallCloseSignalHandlers();
  if (FindRunningInstance()) {
    DebugLog("Another instance is running\n");
    return 0;
  }
  // Nothing stands in for COM or the timer period: the clock already counts
  // whole milliseconds.

  while (g_RestartGame) {
    g_RestartGame = false;
    g_QuitGame = false;

    if (!ReadConfigIni()) {
      if (!RunSetupTool())
        MessageBox(nullptr, "Could not find configuration utility!", "Error", MB_ICONWARNING);
      return EndProcess();
    }

    if (!g_ClassRegistered) {
      WindowClass wc;
      wc.style = CS_HREDRAW | CS_VREDRAW;
      wc.proc = MainWndProc;
      wc.iconResource = 101;
      wc.arrowCursor = g_Windowed;
      wc.className = kMainWindowClass;
      RegisterClass(wc);
      g_ClassRegistered = true;
    } else if (g_hMainWnd) {
      ShowWindow(g_hMainWnd, SW_SHOWMINIMIZED);
      ShowWindow(g_hMainWnd, SW_SHOWNORMAL);
      DestroyWindow(g_hMainWnd);
      g_hMainWnd = nullptr;
    }

    MainWindowRect rect = ComputeMainWindowRect();
    g_hMainWnd = CreateWindowEx(WS_EX_CLIENTEDGE, kMainWindowClass, kMainWindowTitle,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, rect.x, rect.y, rect.width, rect.height);
    if (!g_hMainWnd) {
      MessageBox(nullptr, "Could not initialize application!", "Error", MB_ICONWARNING);
      return EndProcess();
    }
    DebugLog("Window: %dx%d at %d,%d (%s)\n", rect.width, rect.height, rect.x, rect.y,
             g_Windowed ? "windowed" : "full screen");

    ShowWindow(g_hMainWnd, g_Windowed ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);
    SetForegroundWindow(g_hMainWnd);
    BringWindowToTop(g_hMainWnd);
    SetActiveWindow(g_hMainWnd);
    SetFocus(g_hMainWnd);

    Msg msg;
    while (PeekMessage(&msg)) {
      GetMessage(&msg);
      TranslateMessage(msg);
      DispatchMessage(msg);
    }

    RunGame();
  }

  EndProcess();
  ShutdownWindowSystem();
  DebugLog("WinMain: end\n");
  return 0;
}
