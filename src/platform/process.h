#pragma once

#include <sys/types.h>
#include <string>

// Starting a helper program that is installed beside the game (the
// configuration utility). The program name is fixed by the caller; a
// desktop-style name ending in ".exe" maps to the executable of the same
// base name in the current folder.
namespace platform {

struct ProcessHandle {
  pid_t pid = -1;
  bool valid() const { return pid > 0; }
};

// The path the name maps to: "<current folder>/<name without .exe>".
std::string HelperProgramPath(const std::string& name);

// Starts the program with no arguments and none of our open files (every
// descriptor the game opens is close-on-exec). False when it could not be
// started (missing, not executable).
bool StartHelperProgram(const std::string& name, ProcessHandle* handle);

// Waits until the started program is ready for input. A program here has no
// message queue to watch, so there is nothing to wait for.
void WaitForInputIdle(const ProcessHandle& handle);

// Lets the program run on by itself.
void CloseProcessHandle(ProcessHandle* handle);

// Waits for the program to end and returns its exit status (-1 on error).
// Used by the tools and tests that run the helper to completion.
int WaitForProcessExit(ProcessHandle* handle);

}  // namespace platform
