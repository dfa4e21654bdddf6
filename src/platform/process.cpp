/*
 * Maps a helper's name to a path in the current folder, spawns it and optionally waits for it. The
 * pid in the handle ties the calls together: a successful start fills it, and both closing and
 * waiting reset it to -1.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <climits>

extern char** environ;

namespace platform {

std::string HelperProgramPath(const std::string& name) {
  std::string base = name;
  // The size test keeps a bare ".exe" whole; "Setup.EXE" becomes "Setup".
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".exe") == 0)
    base.resize(base.size() - 4);
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return "./" + base;
  std::string path = cwd;
  if (path.empty() || path.back() != '/') path += '/';
  return path + base;
}

bool StartHelperProgram(const std::string& name, ProcessHandle* handle) {
  std::string path = HelperProgramPath(name);
  if (access(path.c_str(), X_OK) != 0) return false;
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  if (handle) handle->pid = pid;
  return true;
}

void WaitForInputIdle(const ProcessHandle&) {}

void CloseProcessHandle(ProcessHandle* handle) {
  if (handle) handle->pid = -1;
}

int WaitForProcessExit(ProcessHandle* handle) {
  if (!handle || !handle->valid()) return -1;
  int status = 0;
  pid_t r;
  do {
    // A signal can interrupt the wait with EINTR, which is no result.
    r = waitpid(handle->pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  handle->pid = -1;
  if (r < 0) return -1;
  // A child killed by a signal has no exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
