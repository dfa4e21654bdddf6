#pragma once

// Faults of the file system for the tests of the writers and loaders: a disk
// that fills up, folders and files the game may not write or read.

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// Files this process writes cannot grow beyond `bytes` while the object
// lives: a write past it fails with EFBIG, as a full disk fails with ENOSPC.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  struct rlimit old_ {};
  struct sigaction oldAction_ {};
};

// Runs `fn` in a child process as the owner of every entry under `tree`
// without any privilege, and gives back its result (false when the child
// failed). So the permission bits the test gave decide what `fn` may read
// and write even when the tests run as root, who reads and writes anything:
// a root test process hands the tree to an unprivileged user and becomes it
// in the child. Afterwards the owner may read and write every entry again
// (so the tree can be removed). `fn` runs in the child: it reports through
// its result, not through test assertions.
bool RunAsPlainOwner(const std::filesystem::path& tree, const std::function<bool()>& fn);

// The four ways the damaged-file tables break a file: cut one byte past its
// middle (never on a record boundary of an even-sized record), every byte
// flipped, emptied, a folder in its place.
enum class FileDamage { kCut, kFlipped, kEmpty, kFolder };
constexpr FileDamage kFileDamages[] = {FileDamage::kCut, FileDamage::kFlipped, FileDamage::kEmpty,
                                       FileDamage::kFolder};
const char* FileDamageName(FileDamage damage);
// Replaces whatever is at `path` by `bytes` damaged that way (folders on the
// way are made).
void WriteDamaged(const std::filesystem::path& path, const std::string& bytes, FileDamage damage);

}  // namespace testsupport
