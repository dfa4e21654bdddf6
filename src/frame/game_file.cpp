#include "frame/game_file.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "frame/debug_log.h"
#include "platform/fs.h"

// The files one load scope has opened: a name ('/' separators) to its bytes
// once it was opened a second time, or to the error of its open when it was
// missing.
struct GameFileKeep {
  struct Kept {
    std::unique_ptr<uint8_t[]> bytes;  // null while the file was opened once
    uint32_t size = 0;
    int error = 0;  // ENOENT or ENOTDIR: the file was missing
  };
  std::unordered_map<std::string, Kept> files;
  uint64_t total = 0;            // bytes kept
  std::atomic<int32_t> open{0};  // records showing kept bytes
};

namespace {

constexpr size_t kPathSize = 260;

// Enough records for the main thread and the loader thread to keep a couple
// of files open each; more open files get records of their own.
constexpr int kPoolSize = 8;

struct PoolSlot {
  GameFile record;
  std::atomic<bool> inUse{false};
};
PoolSlot g_Pool[kPoolSize];

std::atomic<GameFileReadObserver*> g_Observer{nullptr};

// Page-aligned, which suits the kernel's copy into it.
uint8_t* NewBuffer() {
  void* p = std::aligned_alloc(4096, kGameFileBufferSize);
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

GameFile* AcquireRecord() {
  for (PoolSlot& slot : g_Pool) {
    if (slot.inUse.load(std::memory_order_relaxed) || slot.inUse.exchange(true, std::memory_order_acquire))
      continue;
    GameFile* f = &slot.record;
    // The buffer is made on the slot's first use and kept for the process.
    if (!f->buffer) f->buffer = NewBuffer();
    f->pooled = true;
    return f;
  }
  auto* f = new GameFile;
  f->buffer = NewBuffer();
  f->pooled = false;
  return f;
}

void ResetRecord(GameFile* f) {
  f->handle.Close();
  if (f->ownBuffer) {
    f->buffer = f->ownBuffer;
    f->ownBuffer = nullptr;
    --f->keptBy->open;
    f->keptBy = nullptr;
  }
  f->size = f->left = f->unread = f->position = 0;
  f->bufferPosition = f->bufferFill = 0;
  f->ended = false;
}

void ReleaseRecord(GameFile* f) {
  ResetRecord(f);
  if (!f->pooled) {
    std::free(f->buffer);
    delete f;
    return;
  }
  for (PoolSlot& slot : g_Pool)
    if (&slot.record == f) slot.inUse.store(false, std::memory_order_release);
}

// The next disk request: what is left on the disk, raised to whole units,
// at most one buffer.
uint32_t RefillRequest(uint32_t unread) {
  uint64_t units = (uint64_t(unread) + kGameFileReadUnit - 1) / kGameFileReadUnit;
  uint64_t request = units * kGameFileReadUnit;
  return request > kGameFileBufferSize ? kGameFileBufferSize : uint32_t(request);
}

// One disk request of firstCount + secondCount bytes, the first ones into
// `first`, the rest into `second`; false when it failed or gave no bytes.
bool DiskRead(GameFile* f, uint8_t* first, uint32_t firstCount, uint8_t* second, uint32_t secondCount,
              uint32_t* got) {
  const uint32_t request = firstCount + secondCount;
  // Bytes past the size at the open are never handed out: they are not asked
  // of the disk, so a read that reaches the end takes one request, not a
  // second one that finds the end.
  if (request > f->unread && f->unread > 0) {
    firstCount = firstCount < f->unread ? firstCount : f->unread;
    secondCount = secondCount < f->unread - firstCount ? secondCount : f->unread - firstCount;
  }
  bool ok = secondCount ? f->handle.ReadSplit(first, firstCount, second, secondCount, got)
                        : f->handle.Read(first, firstCount, got);
  if (GameFileReadObserver* observer = g_Observer.load(std::memory_order_acquire))
    observer->OnDiskRead(request, *got);
  f->unread = *got > f->unread ? 0 : f->unread - *got;
  return ok && *got > 0;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Walks the parts of a relative path from the folder depth `*depth`: a name
// goes one down, ".." one up, "." and empty parts nowhere. False when the
// walk climbs above depth 0.
bool WalkParts(const char* p, int64_t* depth) {
  while (*p) {
    while (IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    const size_t length = size_t(p - start);
    if (length == 2 && start[0] == '.' && start[1] == '.') {
      if (--*depth < 0) return false;
    } else if (length > 1 || (length == 1 && start[0] != '.')) {
      ++*depth;
    }
  }
  return true;
}

// True when the open file `fd` lies in the game folder (the current one)
// where it really is, links followed: a link in the game tree (to a folder
// or to a file) may not lead out of it. A file whose place cannot be told
// counts as outside.
bool OpenedInsideGameFolder(int fd) {
  char procName[48];
  std::snprintf(procName, sizeof procName, "/proc/self/fd/%d", fd);
  char real[PATH_MAX + 1];
  const ssize_t n = ::readlink(procName, real, PATH_MAX);
  char folder[PATH_MAX + 1];
  if (n <= 0 || !::getcwd(folder, sizeof folder)) return false;
  real[n] = '\0';
  size_t length = std::strlen(folder);
  if (length > 0 && folder[length - 1] == '/') --length;  // the root itself
  return size_t(n) > length && std::strncmp(real, folder, length) == 0 && real[length] == '/';
}

// Where the names inside the game folder begin in `path`: 0 for a relative
// path, the length of the current folder for an absolute path under it
// ('\\' or '/' separators), npos for any other absolute path.
size_t GameFolderPartsOf(const char* path) {
  if (!IsSeparator(path[0])) return 0;
  char folder[PATH_MAX + 1];
  if (!::getcwd(folder, sizeof folder)) return std::string::npos;
  size_t length = std::strlen(folder);
  if (length > 0 && folder[length - 1] == '/') --length;  // the root itself
  for (size_t i = 0; i < length; ++i)
    if (path[i] != folder[i] && !(folder[i] == '/' && path[i] == '\\')) return std::string::npos;
  return path[length] == '\0' || IsSeparator(path[length]) ? length : std::string::npos;
}

// The first part of a game path after `from` characters that is a symbolic
// link (as the disk spells it), for the line that names it; the whole path
// when none is found.
std::string FirstLinkOf(const char* path, size_t from) {
  const std::string real = platform::ResolvePath(path);
  for (size_t end = real.find('/', from + 1);; end = real.find('/', end + 1)) {
    const std::string part = real.substr(0, end);
    struct stat st;
    if (part.size() > from && ::lstat(part.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return part;
    if (end == std::string::npos) return real;
  }
}

// The open of OpenGameFolderFile once the name passed IsGameTreeName.
platform::File OpenInGameFolder(const char* path, int64_t* sizeAtOpen, std::string* link) {
  platform::File file =
      platform::OpenFile(path, platform::FileAccess::kRead, platform::FileCreation::kOpenExisting,
                         platform::kFileFlagSequentialScan, sizeAtOpen);
  if (!file) return file;
  const size_t from = GameFolderPartsOf(path);
  if (from == std::string::npos || OpenedInsideGameFolder(file.fd())) return file;
  const std::string through = FirstLinkOf(path, from);
  DebugLog("%s leads outside the game folder through the link \"%s\"; not opened\n", path, through.c_str());
  if (link) *link = through;
  file.Close();
  errno = EACCES;
  return file;
}

// False, with a line, for a relative name that climbs above the game folder.
bool NameStaysInGameFolder(const char* path) {
  if (IsSeparator(path[0]) || IsGameTreeName("", path)) return true;
  DebugLog("%s leads outside the game folder; not opened\n", path);
  errno = EACCES;
  return false;
}

// The ".lc" name of a script path in a 260-character buffer.
bool MakeLcPath(const char* path, char (&lc)[kPathSize]) {
  if (!path) return false;
  size_t len = std::strlen(path);
  if (len >= kPathSize) {
    DebugLog("Script path too long: %.64s...\n", path);
    return false;
  }
  std::memcpy(lc, path, len + 1);
  if (!ReplaceExtension("lc", lc, sizeof lc)) {
    DebugLog("Script path too long: %s\n", path);
    return false;
  }
  return true;
}

}  // namespace

namespace {

thread_local GameFileKeep* t_Keep = nullptr;

std::string KeepKey(const char* path) {
  std::string key(path);
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  return key;
}

// Makes the record show the kept bytes.
void ShowKept(GameFile* f, GameFileKeep* keep, const GameFileKeep::Kept& kept) {
  f->ownBuffer = f->buffer;
  f->buffer = kept.bytes.get();
  f->keptBy = keep;
  ++keep->open;
  f->size = f->left = kept.size;
  f->unread = 0;
  f->bufferPosition = 0;
  f->bufferFill = int32_t(kept.size);
}

// Reads the whole open file into the keep when it fits; false leaves the
// record as it was, at the start of the file.
bool KeepWhole(GameFile* f, GameFileKeep* keep, std::string&& key, uint32_t size) {
  if (size > kGameFileKeepLimit || keep->total + size > kGameFileKeepTotal) return false;
  GameFileKeep::Kept kept;
  kept.bytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!kept.bytes) return false;
  uint32_t got = 0;
  const bool ok = size == 0 || f->handle.Read(kept.bytes.get(), size, &got);
  if (GameFileReadObserver* observer = g_Observer.load(std::memory_order_acquire); observer && size)
    observer->OnDiskRead(size, got);
  if (!ok || got != size) {
    // Changed since the open: read it as it is now, the usual way.
    f->handle.Seek(0, platform::SeekOrigin::kBegin);
    return false;
  }
  kept.size = size;
  f->handle.Close();
  keep->total += size;
  ShowKept(f, keep, keep->files.insert_or_assign(std::move(key), std::move(kept)).first->second);
  return true;
}

}  // namespace

GameFileLoadScope::GameFileLoadScope() {
  if (t_Keep) return;
  keep_ = new GameFileKeep;
  t_Keep = keep_;
}

GameFileLoadScope::~GameFileLoadScope() {
  if (!keep_) return;
  t_Keep = nullptr;
  // A file still open shows the kept bytes: they stay for the process rather
  // than go from under it.
  if (keep_->open > 0) {
    DebugLog("GameFile: %d file(s) still open at the end of a load\n", int(keep_->open));
    return;
  }
  delete keep_;
}

GameFile* OpenGameFile(const char* path) {
  if (!path) return nullptr;
  if (!NameStaysInGameFolder(path)) return nullptr;
  GameFileKeep* keep = t_Keep;
  std::string key;
  bool again = false;  // opened before in the scope
  if (keep) {
    key = KeepKey(path);
    if (auto it = keep->files.find(key); it != keep->files.end()) {
      if (it->second.error) {
        errno = it->second.error;
        return nullptr;
      }
      if (it->second.bytes) {
        GameFile* f = AcquireRecord();
        ResetRecord(f);
        ShowKept(f, keep, it->second);
        return f;
      }
      again = true;
    }
  }
  GameFile* f = AcquireRecord();
  ResetRecord(f);
  int64_t sizeAtOpen = 0;
  std::string link;
  f->handle = OpenInGameFolder(path, &sizeAtOpen, &link);
  if (!f->handle) {
    // A missing file is the loader's to report (many are optional); one that
    // is there and cannot be opened (a folder in its place, no permission)
    // is damage, said here once for every loader (a link out of the game
    // folder has had its line).
    const int error = errno;
    if (link.empty() && error != ENOENT && error != ENOTDIR)
      DebugLog("%s cannot be opened (%s)\n", platform::ResolvePath(path).c_str(), std::strerror(error));
    else if (keep && (error == ENOENT || error == ENOTDIR))
      keep->files[std::move(key)].error = error;
    ReleaseRecord(f);
    errno = error;
    return nullptr;
  }
  if (GameFileReadObserver* observer = g_Observer.load(std::memory_order_acquire)) observer->OnDiskOpen(path);
  int64_t size = sizeAtOpen;
  f->size = f->left = f->unread = uint32_t(size < 0 ? 0 : uint64_t(size));
  // Most files are opened once and read as always; one opened again is read
  // whole and kept.
  if (keep && !again)
    keep->files.try_emplace(std::move(key));
  else if (keep && size >= 0 && uint64_t(size) <= kGameFileKeepLimit)
    KeepWhole(f, keep, std::move(key), f->size);
  return f;
}

platform::File OpenGameFolderFile(const char* path, int64_t* sizeAtOpen, std::string* link) {
  if (link) link->clear();
  if (!path) {
    errno = ENOENT;
    return platform::File();
  }
  if (!NameStaysInGameFolder(path)) return platform::File();
  return OpenInGameFolder(path, sizeAtOpen, link);
}

std::string MissingGameFilePart(const char* path) {
  if (!path || !*path) return {};
  const bool absolute = path[0] == '/' || path[0] == '\\';
  std::string walked = absolute ? "/" : "";  // the parts found so far, as given
  // The folder a part is looked for in, as the player's system shows it.
  auto shownFolder = [&] {
    if (absolute) return platform::ResolvePath(walked);
    const std::string here = platform::GetCurrentDirectory();
    return walked.empty() ? here : here + "/" + platform::ResolvePath(walked);
  };
  for (const char* at = path; *at;) {
    const char* end = at;
    while (*end && *end != '\\' && *end != '/') ++end;
    const std::string part(at, end);
    at = *end ? end + 1 : end;
    if (part.empty() || part == ".") continue;
    const bool last = *at == '\0';
    const std::string next = walked.empty() ? part : walked + (walked.back() == '/' ? "" : "/") + part;
    if (last) {
      if (platform::FileExists(next)) return {};
      return "the file \"" + part + "\" is missing in \"" + shownFolder() + "\"";
    }
    if (!platform::DirectoryExists(next)) {
      if (platform::FileExists(next)) {
        const std::string real = platform::ResolvePath(next);
        return "\"" + real.substr(real.find_last_of('/') + 1) + "\" in \"" + shownFolder() +
               "\" is a file, not a folder";
      }
      return "the folder \"" + part + "\" is missing in \"" + shownFolder() + "\"";
    }
    walked = next;
  }
  return {};
}

bool ReadGameFolderFile(const char* path, std::string* bytes, std::string* link) {
  bytes->clear();
  int64_t size = 0;
  platform::File file = OpenGameFolderFile(path, &size, link);
  if (!file) return false;
  if (size > 0) bytes->reserve(size_t(size));
  char chunk[16384];
  for (;;) {
    uint32_t got = 0;
    if (!file.Read(chunk, sizeof chunk, &got)) return false;
    if (got == 0) return true;
    bytes->append(chunk, got);
  }
}

GameFile* OpenLcFile(const char* path) {
  char lc[kPathSize];
  if (!MakeLcPath(path, lc)) return nullptr;
  return OpenGameFile(lc);
}

uint32_t ReadGameFileFull(GameFile* file, void* destination, uint32_t count) {
  if (!file || !destination || (!file->handle.IsOpen() && !file->ownBuffer) || file->ended) return 0;
  if (count > file->left) count = file->left;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t delivered = 0;
  while (count > 0) {
    int32_t available = file->bufferFill - file->bufferPosition;
    if (available <= 0 && file->ownBuffer) {  // kept bytes are all there is
      file->ended = true;
      break;
    }
    if (available <= 0) {
      // Refill. The caller's piece comes straight from the disk read; only
      // what is left of the request goes to the buffer.
      uint32_t request = RefillRequest(file->unread);
      uint32_t direct = request < count ? request : count;
      uint32_t got = 0;
      bool ok = DiskRead(file, out, direct, file->buffer, request - direct, &got);
      uint32_t toCaller = got < direct ? got : direct;
      file->bufferPosition = 0;
      file->bufferFill = int32_t(got - toCaller);
      if (!ok) {
        file->ended = true;
        break;
      }
      out += toCaller;
      delivered += toCaller;
      count -= toCaller;
      continue;
    }
    uint32_t n = count < uint32_t(available) ? count : uint32_t(available);
    std::memcpy(out, file->buffer + file->bufferPosition, n);
    file->bufferPosition += int32_t(n);
    out += n;
    delivered += n;
    count -= n;
  }
  file->position += delivered;
  file->left -= delivered;
  return file->ended ? 0 : delivered;
}

void SkipGameFile(GameFile* file, uint32_t count) {
  uint8_t scratch[1024];
  while (count > 0) {
    uint32_t got = ReadGameFile(file, scratch, count < sizeof scratch ? count : uint32_t(sizeof scratch));
    if (got == 0) return;
    count -= got;
  }
}

void CloseGameFile(GameFile* file) {
  if (file) ReleaseRecord(file);
}

bool ReplaceExtension(const char* extension, char* path, size_t pathSize) {
  if (!extension || !path || pathSize == 0) return false;
  size_t len = strnlen(path, pathSize);
  if (len == pathSize) return false;  // not even terminated within its buffer
  if (len == 0) return true;
  size_t base = len;  // where the extension goes
  bool dot = false;
  for (size_t i = len; i-- > 0;) {
    char c = path[i];
    if (c == '.') {
      base = i + 1;
      dot = true;
      break;
    }
    if (c == '\\' || c == '/') break;
  }
  size_t extLen = std::strlen(extension);
  size_t need = base + (dot ? 0 : 1) + extLen + 1;
  if (need > pathSize) return false;
  if (!dot) path[base++] = '.';
  std::memcpy(path + base, extension, extLen + 1);
  return true;
}

bool IsGameTreeName(const char* base, const char* name) {
  if (!name || !*name || IsSeparator(name[0])) return false;
  for (const char* c = name; *c; ++c)
    if (*c == ':' || static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
  int64_t depth = 0;
  if (base && *base) {
    if (base[0] == '/') {
      // An absolute folder counts from the current folder when it lies in
      // it; otherwise it is the top itself.
      const std::string current = platform::GetCurrentDirectory();
      const size_t n = current.size();
      if (std::strncmp(base, current.c_str(), n) == 0 && (base[n] == '\0' || IsSeparator(base[n])) &&
          !WalkParts(base + n, &depth))
        return false;
    } else if (!WalkParts(base, &depth)) {
      return false;
    }
  }
  return WalkParts(name, &depth);
}

bool AcceptGameTreeName(const char* holder, const char* base, const char* name) {
  if (IsGameTreeName(base, name)) return true;
  DebugLog("%s: the file name \"%s\" leads outside the game folder; refused\n", holder ? holder : "(data)",
           name ? name : "");
  return false;
}

bool IsPrecompiledLuaChunk(const void* data, size_t size) {
  return size > 0 && static_cast<const uint8_t*>(data)[0] == 0x1B;
}

bool AcceptLuaChunk(const char* name, const void* data, size_t size) {
  if (!IsPrecompiledLuaChunk(data, size)) return true;
  DebugLog("Refused precompiled Lua chunk %s: only Lua source is loaded\n", name ? name : "(unnamed)");
  return false;
}

bool ReadLcChunk(const char* path, std::string* chunk) {
  chunk->clear();
  char lc[kPathSize];
  if (!MakeLcPath(path, lc)) return false;
  GameFile* f = OpenGameFile(lc);
  if (!f) return false;
  uint32_t size = f->size;
  chunk->resize(size);
  uint32_t got = size ? ReadGameFile(f, chunk->data(), size) : 0;
  CloseGameFile(f);
  if (got != size) {
    DebugLog("Could not read script %s\n", platform::ResolvePath(lc).c_str());
    chunk->clear();
    return false;
  }
  if (!AcceptLuaChunk(lc, chunk->data(), chunk->size())) {
    chunk->clear();
    return false;
  }
  return true;
}

void SetGameFileReadObserver(GameFileReadObserver* observer) {
  g_Observer.store(observer, std::memory_order_release);
}
