#include "frame/winmain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    case InstanceLock::Failed: {
      // Without a lock file there is no way to tell; run, but say so: a
      // second start would not find this one. (The debug log may not be open
      // yet, and may be in the same folder.)
      const int error = errno;
      DebugLog("Instance lock in \"%s\" not available (%s)\n", folder.c_str(), std::strerror(error));
      std::fprintf(stderr,
                   "Ember Chase: the instance lock in \"%s\" cannot be made (%s); a second start of the game "
                   "will not find this one\n",
                   folder.c_str(), std::strerror(error));
      return false;
    }
  }
  return false;
}

bool RunSetupTool(int* status) {
  ProcessHandle process;
  if (!StartHelperProgram("EC_Setup.exe", &process)) return false;
  // The utility writes the settings and ends: wait for it, so that a failure
  // is known (and shown) before the game ends.
  const int exitStatus = WaitForProcessExit(&process);
  if (status) *status = exitStatus;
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
