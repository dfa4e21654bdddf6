// The process: the single-instance test, the restart loop around the main
// window and the run function, and the window procedure of the main window.
#include "game/winmain.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "cars/car_record.h"
#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "frame/settings.h"
#include "frame/user_data_folder.h"
#include "frame/winmain.h"
#include "frontend/fe_interface.h"
#include "game/hooks.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "race/stunt_camera.h"
#include "race/view_layout.h"
#include "render/renderer.h"
#include "script/script_world.h"
#include "state/race_state.h"

using namespace platform;

namespace {

bool g_ClassRegistered = false;
// Last pointer position seen by the window procedure (client co-ordinates).
Point g_MousePos;

// Ends a pass early: the window goes and the instance lock is given back.
// A start that failed ends the process with status 1 (it showed why).
int EndProcess(int status) {
  if (g_hMainWnd) DestroyWindow(g_hMainWnd);
  g_hMainWnd = nullptr;
  ReleaseInstanceLock();
  return status;
}

}  // namespace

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

int WinMain() {
  InstallGameHooks();
  InitCarArray();
  InitTrailerArray();
  InitScriptWorld();
  InstallCloseSignalHandlers();
  if (FindRunningInstance()) return 0;
  // Started outside its game tree the game could show nothing: it says what
  // is missing and ends.
  std::string problem;
  if (!CheckGameTree(&problem)) {
    const std::string text = "Could not find the game data: " + problem +
                             ". Start Ember Chase in the folder it is installed in (for the demo: "
                             "build/demo/game, which scripts/demo makes).";
    MessageBox(nullptr, text.c_str(), "Error", MB_ICONWARNING);
    return EndProcess(1);
  }
  // Nothing stands in for COM or the timer period: the clock already counts
  // whole milliseconds.

  int status = 0;
  bool firstPass = true;
  while (g_RestartGame) {
    g_RestartGame = false;
    g_QuitGame = false;

    if (!ReadConfigIni()) {
      // Why, and what happens now, said once (the settings reader has put
      // the reason in the debug log).
      std::fprintf(
          stderr,
          "Ember Chase: %s: the game starts the configuration utility EC_Setup, which writes it with "
          "the defaults for this graphics adapter, and ends.\n",
          ConfigIniTrouble().c_str());
      int setupStatus = 0;
      if (!RunSetupTool(&setupStatus)) {
        // The box's text names neither the file nor the folder: the log and
        // stderr say which file was looked for where.
        const std::string tool = HelperProgramPath("EC_Setup.exe");
        char detail[1200];
        std::snprintf(detail, sizeof detail,
                      "Ember Chase: the configuration utility \"%s\" is missing or cannot be run; the game "
                      "looks for it in the current folder \"%s\"\n",
                      tool.c_str(), GetCurrentDirectory().c_str());
        DebugLog("%s", detail);
        std::fprintf(stderr, "%s", detail);
        ReportUserDataFolderProblem();
        MessageBox(nullptr, "Could not find configuration utility!", "Error", MB_ICONWARNING);
        return EndProcess(1);
      }
      if (setupStatus != 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The configuration utility could not write the settings (exit status %d).",
                      setupStatus);
        // The likely reason, when the data folder cannot be used.
        std::string box = text;
        if (!UserDataFolderProblem().empty()) {
          std::string problem = UserDataFolderProblem();
          problem[0] = char(std::toupper(static_cast<unsigned char>(problem[0])));
          box += " " + problem;
        }
        MessageBox(nullptr, box.c_str(), "Error", MB_ICONWARNING);
        return EndProcess(1);
      }
      return EndProcess(0);
    }
    // Saves that a killed process left half-written stay in their temporary
    // files; the real files are whole, the temporary ones only take room.
    if (firstPass) {
      firstPass = false;
      // The game runs: if it cannot keep what it writes, the player hears it
      // now, not from a box when a profile is saved. (When the settings
      // cannot be made, the box above says it.)
      ReportUserDataFolderProblem();
      if (const int removed = RemoveStaleWriteTemps(UserDataFolderPath()))
        DebugLog("WinMain: %d temporary file(s) of interrupted saves removed\n", removed);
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
      return EndProcess(1);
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

    if (!RunGame()) {
      char text[256];
      std::snprintf(text, sizeof text, "Could not start the renderer: %s.", RendererStartFailure());
      MessageBox(g_hMainWnd, text, "Error", MB_ICONWARNING);
      status = 1;
      break;
    }
  }

  FreeViewRecords();
  FreeTrailerArray();
  FreeCarArray();
  FreeStuntCameraKeys();
  FreeStuntCameraBuildKeys();
  EndProcess(0);
  ShutdownWindowSystem();
  DebugLog("WinMain: end\n");
  return status != 0 ? status : g_ExitStatus.load();
}
