#include "support/file_faults.h"

#include <errno.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &oldAction_);
  getrlimit(RLIMIT_FSIZE, &old_);
  struct rlimit limit = old_;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &old_);
  sigaction(SIGXFSZ, &oldAction_, nullptr);
}

bool RunAsPlainOwner(const std::filesystem::path& tree, const std::function<bool()>& fn) {
  namespace fs = std::filesystem;
  constexpr uid_t kNobody = 65534;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (geteuid() == 0) {
      std::error_code ec;
      bool ok = lchown(tree.c_str(), kNobody, kNobody) == 0;
      for (auto it = fs::recursive_directory_iterator(tree, ec); ok && !ec && it != fs::end(it);
           it.increment(ec))
        ok = lchown(it->path().c_str(), kNobody, kNobody) == 0;
      if (!ok || ec || setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    }
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::error_code ec;
  fs::permissions(tree, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(tree, ec); !ec && it != fs::end(it); it.increment(ec))
    fs::permissions(
        it->path(),
        it->is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
        fs::perm_options::add, ec);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
