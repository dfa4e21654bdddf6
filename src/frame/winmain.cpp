#include "frame/winmain.h"

#include "frame/debug_log.h"
#include "frame/settings.h"
#include "frame/user_data_folder.h"
#include "platform/process.h"

using namespace platform;

KeyboardMessagesRecord KeyboardMessages;
bool g_RestartGame = true;
std::atomic<bool> g_QuitGame{false};
bool g_Windowed = true;
Window* g_hMainWnd = nullptr;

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

bool PumpOneMessage() {
  Msg msg;
  if (!PeekMessage(&msg)) return false;
  GetMessage(&msg);
  TranslateMessage(msg);
  DispatchMessage(msg);
  return true;
}
