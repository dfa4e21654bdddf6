#include "frame/winmain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/settings.h"
#include "frame/user_data_folder.h"
#include "platform/fs.h"
#include "platform/process.h"

using namespace platform;

KeyboardMessagesRecord KeyboardMessages;
bool g_RestartGame = true;
std::atomic<bool> g_QuitGame{false};
std::atomic<int> g_ExitStatus{0};
bool g_Windowed = true;
Window* g_hMainWnd = nullptr;

bool FindRunningInstance() {
  // The whole path: a cut one would put the lock somewhere else.
  const std::string& folder = UserDataFolderPath();
  switch (AcquireInstanceLock(folder, kInstanceLockName)) {
    case InstanceLock::Acquired:
      return false;
    case InstanceLock::HeldElsewhere: {
      // The debug log is not open yet (the settings say whether there is
      // one): the hand-over goes to stderr too.
      const bool raised = SignalRunningInstance(folder, kInstanceLockName);
      const char* text = raised
                             ? "Ember Chase is already running: handed over to the running instance\n"
                             : "Ember Chase is already running: handed over to the running instance, which "
                               "could not be asked to show its window\n";
      DebugLog("%s", text);
      std::fprintf(stderr, "%s", text);
      return true;
    }
    case InstanceLock::Failed: {
      // Without a lock file there is no way to tell; run, but say so: a
      // second start would not find this one. (The debug log may not be open
      // yet, and may be in the same folder.) When the data folder cannot be
      // used, that is the reason (said in full once the settings are read).
      const int error = errno;
      const std::string why =
          UserDataFolderProblem().empty() ? std::strerror(error) : "the data folder cannot be used";
      DebugLog("Instance lock in \"%s\" not available (%s)\n", folder.c_str(), why.c_str());
      std::fprintf(stderr,
                   "Ember Chase: the instance lock in \"%s\" cannot be made (%s); a second start of the game "
                   "will not find this one\n",
                   folder.c_str(), why.c_str());
      return false;
    }
  }
  return false;
}

bool CheckGameTree(std::string* problem) {
  const std::string here = GetCurrentDirectory();
  constexpr const char* kDataSet = "FrontEnd2\\FrontEnd.ds";
  constexpr const char* kDataSetShown = "FrontEnd2/FrontEnd.ds";  // as the player's system writes it
  std::string link;
  int64_t size = 0;
  platform::File f = OpenGameFolderFile(kDataSet, &size, &link);
  if (!f) {
    const int error = errno;
    *problem = std::string("\"") + kDataSetShown + "\" " +
               (!link.empty() ? "leads outside the game folder through the link \"" + link + "\""
                : error == ENOENT || error == ENOTDIR
                    ? std::string("is missing")
                    : "is unreadable (" + std::string(std::strerror(error)) + ")") +
               " in \"" + here + "\"";
    return false;
  }
  uint8_t first[4];
  uint32_t got = 0;
  const bool read = size >= int64_t(sizeof first) && f.Read(first, sizeof first, &got) && got == sizeof first;
  f.Close();
  if (!read) {
    *problem = std::string("\"") + kDataSetShown + "\" is empty or unreadable in \"" + here + "\"";
    return false;
  }
  if (!DirectoryExists("stdstuff")) {
    *problem = "the folder \"stdstuff\" is missing in \"" + here + "\"";
    return false;
  }
  return true;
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
