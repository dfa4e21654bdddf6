/*
 * Provokes file trouble for code that must cope with it: writes stopped by a size limit, refused
 * permissions and damaged contents. The size limit holds for the whole process while its object
 * lives. The permission run happens in a forked child, so the caller keeps its own user and gets
 * back just a yes or no.
 */
#include "support/file_faults.h"

#include <errno.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace testsupport {

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // By default this signal kills the process; ignored, a write past the limit fails with EFBIG
  // instead. It is set before the limit and restored after it.
  sigaction(SIGXFSZ, &ignore, &oldAction_);
  getrlimit(RLIMIT_FSIZE, &old_);
  struct rlimit limit = old_;
  // Lowers the soft limit alone, since an unprivileged process could not raise a lowered hard
  // limit again.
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
      // The user id goes last, because giving up root also gives up the right to change the
      // groups.
      if (!ok || ec || setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    }
    // Leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent.
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Gives the owner back the rights fn may have removed, each folder before the walk enters it, so
  // the tree can be deleted.
  std::error_code ec;
  fs::permissions(tree, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(tree, ec); !ec && it != fs::end(it); it.increment(ec))
    fs::permissions(
        it->path(),
        it->is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
        fs::perm_options::add, ec);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* FileDamageName(FileDamage damage) {
  constexpr const char* kNames[] = {"cut", "flipped", "empty", "a folder"};
  return kNames[int(damage)];
}

void WriteDamaged(const std::filesystem::path& path, const std::string& bytes, FileDamage damage) {
  namespace fs = std::filesystem;
  fs::remove_all(path);
  fs::create_directories(path.parent_path());
  if (damage == FileDamage::kFolder) {
    fs::create_directory(path);
    return;
  }
  // A cut keeps half the bytes plus one: 10 leave 6, while one or two stay whole.
  std::string out = damage == FileDamage::kEmpty ? "" : bytes.substr(0, bytes.size() / 2 + 1);
  if (damage == FileDamage::kFlipped) {
    out = bytes;
    for (char& c : out) c = char(~c);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

}  // namespace testsupport
