#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform {
namespace {

// ---- Helpers on names --------------------------------------------------------

char FoldChar(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}

std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldChar(c);
  return out;
}

std::string ToSlashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string CurrentFolder() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf)) return buf;
  std::string big(size_t(PATH_MAX) * 4, '\0');
  if (::getcwd(big.data(), big.size())) return big.c_str();
  return ".";
}

// The absolute form of a resolved path, used as a key of the listing cache.
std::string AbsoluteKey(const std::string& resolved) {
  std::string key = (!resolved.empty() && resolved[0] == '/') ? resolved : Join(CurrentFolder(), resolved);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

std::string ParentKey(const std::string& resolved) {
  std::string key = AbsoluteKey(resolved);
  size_t slash = key.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return key.substr(0, slash);
}

// Makes the folder's entries (a rename into it) durable. A file system that
// cannot flush folders (EINVAL) has nothing more to do.
bool SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

bool IsMissingError(int e) {
  return e == ENOENT || e == ENOTDIR;
}

FileTime ToFileTime(const struct timespec& ts) {
  return FileTime{int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec};
}

uint32_t AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return kFileAttributeDirectory;
  if ((st.st_mode & S_IWUSR) == 0) return kFileAttributeReadOnly;
  return kFileAttributeNormal;
}

// ---- Folder listing cache ----------------------------------------------------

// A folder changed this recently may change again within the same tick of
// the file-system clock without its time moving; such a listing is re-read
// on every miss instead of being trusted.
constexpr int64_t kRacyWindowNs = 2'000'000'000;

struct Listing {
  // Folded name -> the real names that fold to it (usually one), sorted.
  std::unordered_map<std::string, std::vector<std::string>> byFolded;
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtimeNs = 0;
  bool trusted = false;
};

constexpr size_t kMaxListings = 4096;

std::mutex g_CacheMutex;
std::unordered_map<std::string, Listing> g_Listings;
std::atomic<uint64_t> g_ListingReads{0};

int64_t NowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Reads a folder into a listing; false when it is no readable folder.
bool ReadListing(const std::string& key, Listing* out) {
  struct stat st;
  if (::stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  int64_t now = NowNs();
  DIR* dir = ::opendir(key.c_str());
  if (!dir) return false;
  Listing listing;
  while (struct dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    listing.byFolded[Fold(name)].emplace_back(name);
  }
  ::closedir(dir);
  for (auto& [folded, names] : listing.byFolded) std::sort(names.begin(), names.end());
  listing.dev = st.st_dev;
  listing.ino = st.st_ino;
  listing.mtimeNs = ToFileTime(st.st_mtim).ns;
  listing.trusted = listing.mtimeNs + kRacyWindowNs < now;
  g_ListingReads.fetch_add(1, std::memory_order_relaxed);
  *out = std::move(listing);
  return true;
}

// True when the folder still looks as it did when it was listed. `known` is
// the folder's stat taken a moment ago by the caller, or null.
bool ListingCurrent(const std::string& key, const Listing& listing, const struct stat* known) {
  if (!listing.trusted) return false;
  struct stat st;
  if (!known) {
    if (::stat(key.c_str(), &st) != 0) return false;
    known = &st;
  }
  return known->st_dev == listing.dev && known->st_ino == listing.ino &&
         ToFileTime(known->st_mtim).ns == listing.mtimeNs;
}

// Caller holds g_CacheMutex. The listing of `key`, read when missing and, with
// `validate`, re-read when the folder changed. Null when it is no folder.
Listing* GetListing(const std::string& key, bool validate, const struct stat* known = nullptr) {
  auto it = g_Listings.find(key);
  if (it != g_Listings.end() && (!validate || ListingCurrent(key, it->second, known))) return &it->second;
  Listing fresh;
  if (!ReadListing(key, &fresh)) {
    if (it != g_Listings.end()) g_Listings.erase(it);
    return nullptr;
  }
  if (it != g_Listings.end()) {
    it->second = std::move(fresh);
    return &it->second;
  }
  if (g_Listings.size() >= kMaxListings) g_Listings.clear();
  return &g_Listings.emplace(key, std::move(fresh)).first->second;
}

const std::string* FindInListing(const Listing& listing, std::string_view name) {
  auto it = listing.byFolded.find(Fold(name));
  if (it == listing.byFolded.end()) return nullptr;
  for (const std::string& real : it->second)
    if (real == name) return &real;
  return &it->second.front();
}

// The real spelling of `name` in folder `key`, or nothing. `known`: as for
// ListingCurrent.
std::optional<std::string> LookUp(const std::string& key, std::string_view name, bool validate,
                                  const struct stat* known = nullptr) {
  std::lock_guard<std::mutex> lock(g_CacheMutex);
  Listing* listing = GetListing(key, validate);
  if (!listing) return std::nullopt;
  if (const std::string* real = FindInListing(*listing, name)) {
    if (!validate) return *real;
    // The folder looks unchanged, but make sure the entry is still there.
    struct stat st;
    if (::lstat(Join(key, *real).c_str(), &st) == 0) return *real;
    g_Listings.erase(key);
    listing = GetListing(key, false);
    if (!listing) return std::nullopt;
    if (const std::string* again = FindInListing(*listing, name)) return *again;
    return std::nullopt;
  }
  if (validate) return std::nullopt;
  // A miss: the folder may have gained the entry since it was listed.
  listing = GetListing(key, true, known);
  if (!listing) return std::nullopt;
  if (const std::string* real = FindInListing(*listing, name)) return *real;
  return std::nullopt;
}

void ForgetListing(const std::string& key) {
  std::lock_guard<std::mutex> lock(g_CacheMutex);
  g_Listings.erase(key);
}

// Resolves a path whose separators are already '/'. With `validate` every
// listing on the way is checked against its folder first.
std::string Resolve(const std::string& path, bool validate) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::string out = absolute ? "/" : "";
  std::string key = absolute ? "/" : CurrentFolder();
  bool missing = false;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    std::string real(part);
    if (!missing && part != "." && part != "..") {
      if (auto found = LookUp(key, part, validate))
        real = std::move(*found);
      else
        missing = true;
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += real;
    key = Join(key, real);
  }
  if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

// The folder part of a path whose every component is a plain name (none
// empty, "." or ".."), and its last name; false for any other path.
bool SplitPlainPath(const std::string& path, std::string_view* folder, std::string_view* name) {
  const size_t start = !path.empty() && path[0] == '/' ? 1 : 0;
  if (start == path.size()) return false;
  for (size_t pos = start; pos <= path.size();) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + pos, end - pos);
    if (part.empty() || part == "." || part == "..") return false;
    pos = end + 1;
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *folder = {};
    *name = path;
  } else {
    *folder = std::string_view(path.data(), slash == 0 ? 1 : slash);
    *name = std::string_view(path).substr(slash + 1);
  }
  return true;
}

// A name missing as written whose folder exists as written: only the last
// name can differ in case, so only that folder's listing is asked (re-read
// when the folder changed), not every folder on the way. Nothing when the
// path is not of that form; else whether `attempt` succeeded, with errno
// the first failure's (`err`) when nothing else was tried.
template <class Attempt>
std::optional<bool> InFolderAsWritten(const std::string& norm, Attempt& attempt, int err) {
  std::string_view folder, name;
  if (!SplitPlainPath(norm, &folder, &name)) return std::nullopt;
  struct stat st;
  const std::string folderPath(folder.empty() ? std::string_view(".") : folder);
  if (::stat(folderPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  const std::string key = folder.empty() ? CurrentFolder() : AbsoluteKey(folderPath);
  auto inFolder = [&](const std::string& real) { return folder.empty() ? real : Join(folderPath, real); };
  // The folder's stat just taken tells whether its listing is current.
  const std::optional<std::string> real = LookUp(key, name, false, &st);
  if (!real) {
    errno = err;
    return false;
  }
  if (*real != name) {
    if (attempt(inFolder(*real))) return true;
    err = errno;
    if (!IsMissingError(err)) return false;
  }
  // The listed spelling is gone: once more against a fresh listing.
  ForgetListing(key);
  const std::optional<std::string> again = LookUp(key, name, false);
  if (again && *again != name && *again != *real) return attempt(inFolder(*again));
  errno = err;
  return false;
}

enum class Mode {
  kExisting,  // the path names something that should exist
  kCreate,    // the last component may be created
};

// Runs `op` (real path -> success, errno on failure) on the path: for an
// existing path first as written, then (when its folder exists as written)
// by the listing of that folder alone, else resolved through the cache, then
// resolved against fresh listings; for a path to create, resolved against
// checked listings. `*used` gets the real path of the last attempt.
template <class Op>
bool OnPath(std::string_view path, Mode mode, Op&& op, std::string* used = nullptr) {
  std::string norm = ToSlashes(path);
  if (norm.empty()) {
    errno = ENOENT;
    return false;
  }
  auto attempt = [&](const std::string& real) {
    if (used) *used = real;
    return op(real);
  };
  if (mode == Mode::kCreate) return attempt(Resolve(norm, true));

  if (attempt(norm)) return true;
  int err = errno;
  if (!IsMissingError(err)) return false;
  if (std::optional<bool> done = InFolderAsWritten(norm, attempt, err)) return *done;
  std::string cached = Resolve(norm, false);
  if (cached != norm) {
    if (attempt(cached)) return true;
    err = errno;
    if (!IsMissingError(err)) return false;
  }
  std::string fresh = Resolve(norm, true);
  if (fresh == cached) {
    errno = err;
    return false;
  }
  return attempt(fresh);
}

bool StatPath(std::string_view path, struct stat* st) {
  return OnPath(path, Mode::kExisting, [&](const std::string& p) { return ::stat(p.c_str(), st) == 0; });
}

}  // namespace

// ---- Paths ----------------------------------------------------------------------

std::string ResolvePath(std::string_view path) {
  std::string norm = ToSlashes(path);
  struct stat st;
  if (!norm.empty() && ::lstat(norm.c_str(), &st) == 0) return norm;
  return Resolve(norm, false);
}

void FlushPathCache() {
  std::lock_guard<std::mutex> lock(g_CacheMutex);
  g_Listings.clear();
}

uint64_t PathCacheListingReads() {
  return g_ListingReads.load(std::memory_order_relaxed);
}

// ---- Times and attributes ----------------------------------------------------------

int CompareFileTime(const FileTime& a, const FileTime& b) {
  return a.ns < b.ns ? -1 : (a.ns > b.ns ? 1 : 0);
}

uint32_t GetFileAttributes(std::string_view path) {
  struct stat st;
  if (!StatPath(path, &st)) return kInvalidFileAttributes;
  return AttributesOf(st);
}

bool FileExists(std::string_view path) {
  return GetFileAttributes(path) != kInvalidFileAttributes;
}

bool DirectoryExists(std::string_view path) {
  uint32_t attributes = GetFileAttributes(path);
  return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory) != 0;
}

std::atomic<int64_t> g_RecentChangeSpan{-1};

bool FileStamp::ChangedRecently() const {
  const int64_t span = g_RecentChangeSpan.load(std::memory_order_relaxed);
  return std::max(modifiedNs, changedNs) + (span < 0 ? kRacyWindowNs : span) >= NowNs();
}

void SetRecentChangeSpan(int64_t ns) {
  g_RecentChangeSpan.store(ns, std::memory_order_relaxed);
}

bool GetFileStamp(std::string_view path, FileStamp* stamp) {
  struct stat st;
  if (!StatPath(path, &st)) return false;
  stamp->device = uint64_t(st.st_dev);
  stamp->inode = uint64_t(st.st_ino);
  stamp->size = int64_t(st.st_size);
  stamp->modifiedNs = ToFileTime(st.st_mtim).ns;
  stamp->changedNs = ToFileTime(st.st_ctim).ns;
  return true;
}

bool GetFileLastWriteTime(std::string_view path, FileTime* time) {
  struct stat st;
  if (!StatPath(path, &st)) return false;
  *time = ToFileTime(st.st_mtim);
  return true;
}

// ---- File ----------------------------------------------------------------------------

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::Read(void* destination, uint32_t count, uint32_t* done) {
  uint32_t total = 0;
  bool ok = fd_ >= 0;
  auto* out = static_cast<char*>(destination);
  while (ok && total < count) {
    ssize_t n = ::read(fd_, out + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      total += uint32_t(n);
    }
  }
  if (done) *done = total;
  return ok;
}

bool File::ReadSplit(void* first, uint32_t firstCount, void* second, uint32_t secondCount, uint32_t* done) {
  const uint32_t count = firstCount + secondCount;
  uint32_t total = 0;
  bool ok = fd_ >= 0;
  while (ok && total < count) {
    struct iovec iov[2];
    int parts = 0;
    if (total < firstCount) iov[parts++] = {static_cast<char*>(first) + total, firstCount - total};
    uint32_t intoSecond = total > firstCount ? total - firstCount : 0;
    iov[parts++] = {static_cast<char*>(second) + intoSecond, secondCount - intoSecond};
    ssize_t n = ::readv(fd_, iov, parts);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      total += uint32_t(n);
    }
  }
  if (done) *done = total;
  return ok;
}

bool File::Write(const void* source, uint32_t count, uint32_t* done) {
  uint32_t total = 0;
  bool ok = fd_ >= 0;
  const auto* in = static_cast<const char*>(source);
  while (ok && total < count) {
    ssize_t n = ::write(fd_, in + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (n == 0) {
      ok = false;
    } else {
      total += uint32_t(n);
    }
  }
  if (done) *done = total;
  return ok;
}

int64_t File::Seek(int64_t offset, SeekOrigin origin) {
  if (fd_ < 0) return -1;
  int whence =
      origin == SeekOrigin::kBegin ? SEEK_SET : (origin == SeekOrigin::kCurrent ? SEEK_CUR : SEEK_END);
  off_t pos = ::lseek(fd_, off_t(offset), whence);
  return pos < 0 ? -1 : int64_t(pos);
}

int64_t File::Tell() const {
  if (fd_ < 0) return -1;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? -1 : int64_t(pos);
}

int64_t File::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool File::SetEndOfFile() {
  int64_t pos = Tell();
  return pos >= 0 && ::ftruncate(fd_, off_t(pos)) == 0;
}

bool File::GetLastWriteTime(FileTime* time) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  *time = ToFileTime(st.st_mtim);
  return true;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

std::mutex g_FaultMutex;
std::string g_FaultFolder;  // resolved, without a trailing '/'; empty: none
int g_FaultError = 0;

// True (errno set) when the write fault covers the resolved path `target`.
bool WriteRefused(const std::string& target) {
  std::lock_guard<std::mutex> lock(g_FaultMutex);
  const std::string& f = g_FaultFolder;
  if (f.empty() || target.size() <= f.size() + 1 || target.compare(0, f.size(), f) != 0 ||
      target[f.size()] != '/' || target.find('/', f.size() + 1) != std::string::npos)
    return false;
  errno = g_FaultError;
  return true;
}

}  // namespace

void SetWriteFault(std::string_view folder, int error) {
  std::string resolved = folder.empty() ? std::string() : Resolve(ToSlashes(folder), false);
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  std::lock_guard<std::mutex> lock(g_FaultMutex);
  g_FaultFolder = resolved;
  g_FaultError = error;
}

namespace {
constexpr off_t kSequentialHintBytes = 128 * 1024;
}  // namespace

File OpenFile(std::string_view path, FileAccess access, FileCreation creation, uint32_t flags,
              int64_t* sizeAtOpen) {
  if (access != FileAccess::kRead && WriteRefused(Resolve(ToSlashes(path), false))) return File();
  int oflags = O_CLOEXEC;
  switch (access) {
    case FileAccess::kRead:
      oflags |= O_RDONLY;
      break;
    case FileAccess::kWrite:
      oflags |= O_WRONLY;
      break;
    case FileAccess::kReadWrite:
      oflags |= O_RDWR;
      break;
  }
  Mode mode = Mode::kCreate;
  switch (creation) {
    case FileCreation::kOpenExisting:
      mode = Mode::kExisting;
      break;
    case FileCreation::kTruncateExisting:
      oflags |= O_TRUNC;
      mode = Mode::kExisting;
      break;
    case FileCreation::kCreateAlways:
      oflags |= O_CREAT | O_TRUNC;
      break;
    case FileCreation::kCreateNew:
      oflags |= O_CREAT | O_EXCL;
      break;
    case FileCreation::kOpenAlways:
      oflags |= O_CREAT;
      break;
  }
  int fd = -1;
  struct stat st;
  std::string real;
  bool ok = OnPath(
      path, mode,
      [&](const std::string& p) {
        // Regular files only: opened without waiting, so a FIFO or a device
        // in a file's place is refused at once instead of blocking the game.
        // The flag stays on: reads and writes of a regular file ignore it.
        fd = ::open(p.c_str(), oflags | O_NONBLOCK, 0666);
        if (fd < 0) return false;
        const bool stated = ::fstat(fd, &st) == 0;
        if (!stated || !S_ISREG(st.st_mode)) {
          ::close(fd);
          fd = -1;
          errno = stated && S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
          return false;
        }
        return true;
      },
      &real);
  if (!ok) return File();
  if (sizeAtOpen) *sizeAtOpen = int64_t(st.st_size);
  if (mode == Mode::kCreate) ForgetListing(ParentKey(real));
  // A file within the kernel's first read-ahead window is read ahead whole
  // anyway; only longer ones gain from the hint.
  if ((flags & kFileFlagSequentialScan) && st.st_size > kSequentialHintBytes)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return File(fd);
}

// ---- Whole files -----------------------------------------------------------------------

bool ReadWholeFile(std::string_view path, std::string* bytes) {
  File file = OpenFile(path, FileAccess::kRead, FileCreation::kOpenExisting, kFileFlagSequentialScan);
  if (!file) return false;
  bytes->clear();
  int64_t size = file.Size();
  if (size > 0) bytes->reserve(size_t(size));
  char chunk[65536];
  for (;;) {
    uint32_t got = 0;
    if (!file.Read(chunk, sizeof chunk, &got)) return false;
    if (got == 0) break;
    bytes->append(chunk, got);
  }
  return true;
}

bool WriteFileAtomically(std::string_view path, std::string_view bytes) {
  std::string target = Resolve(ToSlashes(path), true);
  if (target.empty() || target.back() == '/') {
    errno = EISDIR;
    return false;
  }
  struct stat old;
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (WriteRefused(target)) return false;

  static std::atomic<uint32_t> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = target + ".~tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  if (existed) ::fchmod(fd, old.st_mode & 07777);

  bool ok = true;
  size_t written = 0;
  while (ok && written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno != EINTR) ok = false;
    } else {
      written += size_t(n);
    }
  }
  // The bytes reach the disk before the name does, and the new name before
  // the call reports success: after a power cut the folder holds the old
  // file or the new one, each whole.
  if (ok && ::fsync(fd) != 0) ok = false;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = saved;
  }
  ForgetListing(ParentKey(target));
  if (ok && !SyncFolder(ParentKey(target))) ok = false;
  return ok;
}

namespace {

// The process id of a name "<name>.~tmp<pid>_<n>", or 0 when the name has
// another form.
pid_t WriteTempOwner(std::string_view name) {
  const size_t mark = name.rfind(".~tmp");
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view rest = name.substr(mark + 5);
  const size_t underscore = rest.find('_');
  if (underscore == 0 || underscore == std::string_view::npos || underscore + 1 == rest.size()) return 0;
  int64_t pid = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (i == underscore) continue;
    if (c < '0' || c > '9') return 0;
    if (i < underscore) {
      pid = pid * 10 + (c - '0');
      if (pid > INT32_MAX) return 0;
    }
  }
  return pid_t(pid);
}

bool ProcessGone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

int RemoveStaleTempsIn(const std::string& folder, int depth) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  std::vector<std::string> below;
  const int dfd = ::dirfd(dir);
  while (struct dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth > 0) below.emplace_back(name);
      continue;
    }
    const pid_t owner = S_ISREG(st.st_mode) ? WriteTempOwner(name) : 0;
    if (owner > 0 && owner != ::getpid() && ProcessGone(owner) && ::unlinkat(dfd, e->d_name, 0) == 0)
      ++removed;
  }
  ::closedir(dir);
  if (removed) ForgetListing(AbsoluteKey(folder));
  for (const std::string& name : below) removed += RemoveStaleTempsIn(Join(folder, name), depth - 1);
  return removed;
}

}  // namespace

int RemoveStaleWriteTemps(std::string_view folder, int depth) {
  std::string real;
  if (!OnPath(
          folder, Mode::kExisting, [&](const std::string& p) { return ::access(p.c_str(), F_OK) == 0; },
          &real))
    return 0;
  return RemoveStaleTempsIn(real, depth);
}

// ---- Folders and names -------------------------------------------------------------------

bool DeleteFile(std::string_view path) {
  std::string real;
  bool ok = OnPath(
      path, Mode::kExisting,
      [&](const std::string& p) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) {
          errno = EISDIR;
          return false;
        }
        return ::unlink(p.c_str()) == 0;
      },
      &real);
  if (ok) ForgetListing(ParentKey(real));
  return ok;
}

bool CanWriteIn(std::string_view folder) {
  const std::string real = Resolve(ToSlashes(folder), false);
  if (WriteRefused(real + "/x")) return false;
  return ::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) == 0;
}

bool CreateDirectory(std::string_view path) {
  std::string real;
  bool ok = OnPath(
      path, Mode::kCreate,
      [&](const std::string& p) {
        struct stat st;
        if (WriteRefused(p)) {
          const int refused = errno;
          if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
          errno = refused;
          return false;
        }
        if (::mkdir(p.c_str(), 0777) == 0) return true;
        int err = errno;
        if (err == EEXIST && ::stat(p.c_str(), &st) == 0) {
          if (S_ISDIR(st.st_mode)) return true;
          err = ENOTDIR;  // a file in the folder's place: say so, not that "it exists"
        }
        errno = err;
        return false;
      },
      &real);
  if (ok) ForgetListing(ParentKey(real));
  return ok;
}

bool CreateDirectories(std::string_view path) {
  std::string norm = ToSlashes(path);
  while (norm.size() > 1 && norm.back() == '/') norm.pop_back();
  if (norm.empty()) return false;
  if (DirectoryExists(norm)) return true;
  size_t pos = norm[0] == '/' ? 1 : 0;
  for (;;) {
    size_t slash = norm.find('/', pos);
    std::string prefix = norm.substr(0, slash);
    if (!prefix.empty() && prefix != "/" && !CreateDirectory(prefix)) return false;
    if (slash == std::string::npos) return true;
    pos = slash + 1;
  }
}

bool MoveFileReplace(std::string_view from, std::string_view to) {
  std::string source;
  struct stat st;
  if (!OnPath(
          from, Mode::kExisting, [&](const std::string& p) { return ::lstat(p.c_str(), &st) == 0; }, &source))
    return false;
  std::string target = Resolve(ToSlashes(to), true);
  bool ok = ::rename(source.c_str(), target.c_str()) == 0;
  int saved = errno;
  ForgetListing(ParentKey(source));
  ForgetListing(ParentKey(target));
  errno = saved;
  return ok;
}

bool MatchesFindPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || FoldChar(pattern[p]) == FoldChar(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<FindData> FindFiles(std::string_view pattern) {
  std::vector<FindData> found;
  std::string norm = ToSlashes(pattern);
  size_t slash = norm.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : norm.substr(0, slash));
  std::string mask = slash == std::string::npos ? norm : norm.substr(slash + 1);
  if (mask.empty()) return found;

  DIR* dir = nullptr;
  std::string real;
  OnPath(
      folder, Mode::kExisting,
      [&](const std::string& p) {
        dir = ::opendir(p.c_str());
        return dir != nullptr;
      },
      &real);
  if (!dir) return found;
  int dfd = ::dirfd(dir);
  while (struct dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (name == "." || name == ".." || !MatchesFindPattern(mask, name)) continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, 0) != 0) continue;
    FindData data;
    data.name = std::string(name);
    data.attributes = AttributesOf(st);
    data.size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    data.lastWriteTime = ToFileTime(st.st_mtim);
    found.push_back(std::move(data));
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), [](const FindData& a, const FindData& b) {
    size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
      char ca = UpperChar(a.name[i]), cb = UpperChar(b.name[i]);
      if (ca != cb) return (unsigned char)ca < (unsigned char)cb;
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
  });
  return found;
}

std::string GetCurrentDirectory() {
  return CurrentFolder();
}

uint32_t GetCurrentDirectory(uint32_t size, char* buffer) {
  std::string dir = CurrentFolder();
  if (dir.size() + 1 > size) {
    if (buffer && size > 0) buffer[0] = '\0';
    return uint32_t(dir.size() + 1);
  }
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return uint32_t(dir.size());
}

}  // namespace platform
