#pragma once

// The demo game tree, written once per test process by the demo-data tool of
// this build (empty when the tool is missing or fails), and removed when the
// process ends.

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

extern char** environ;

namespace model_fixture {

inline const std::filesystem::path& DemoTree() {
  namespace fs = std::filesystem;
  static testsupport::TempDir dir;
  static testsupport::TempDir* root = nullptr;
  static fs::path game;
  if (!root) {
    root = &dir;
    fs::path tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "demodata";
    if (!fs::exists(tool)) return game;
    std::string a0 = tool.string(), a1 = (*root / "game").string(), a2 = (*root / "data").string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0, 0);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (status == 0) game = *root / "game";
  }
  return game;
}

}  // namespace model_fixture
