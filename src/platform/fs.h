#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Files and folders for a game whose data was made on Windows.
//
// Game paths separate their components with '\' (or '/') and may spell any
// component in any letter case. Every function here resolves a path before
// it touches the disk: '\' becomes '/', and each component that does not
// exist as written is matched case-insensitively (ASCII letters) against the
// entries of its folder. A component that matches nothing keeps the caller's
// spelling, so a new file is created with the name the game asked for, inside
// the existing folders whatever their case ("savedgame\x.sav" lands in an
// existing "SavedGame"). Relative paths are relative to the current folder at
// the time of the call; absolute paths work the same way.
//
// Folder listings are cached per folder. A listing is re-read when a lookup
// misses in it and the folder changed since it was taken, when an operation
// through a cached name fails because the name is gone, and whenever this
// program itself creates, deletes or renames something in the folder. So a
// stale listing costs at most a second attempt; it never makes an existing
// file unreadable. Safe to call from any thread.

namespace platform {

// ---- Paths -----------------------------------------------------------------

// The real path of a game path (see above). Components that do not exist keep
// their spelling; a relative path stays relative.
std::string ResolvePath(std::string_view path);

// Forgets every cached folder listing.
void FlushPathCache();

// Folder listings read from the disk so far (tests watch the cache with it).
uint64_t PathCacheListingReads();

// ---- File times and attributes ----------------------------------------------

// Last-write time of a file: nanoseconds since 1970-01-01 UTC.
struct FileTime {
  int64_t ns = 0;
};

// CompareFileTime: -1 when a is earlier than b, 0 when equal, 1 when later.
int CompareFileTime(const FileTime& a, const FileTime& b);

// GetFileAttributesA: the attribute bits of a file or folder, or
// kInvalidFileAttributes when it does not exist (or cannot be examined).
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;
uint32_t GetFileAttributes(std::string_view path);

// True when a file or folder of that name exists.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);

// Last-write time of a file or folder; false when it does not exist.
bool GetFileLastWriteTime(std::string_view path, FileTime* time);

// What tells one state of a file from another: equal stamps mean the same
// file with the same contents, unless it was changed within the file
// system's time resolution (see ChangedRecently).
struct FileStamp {
  uint64_t device = 0, inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0, changedNs = 0;  // last write, last change of contents or attributes
  bool operator==(const FileStamp&) const = default;
  // True when the file changed so recently (2 s) that a change within the
  // same tick of its clock would leave the stamp as it is.
  bool ChangedRecently() const;
};
// The stamp of a file or folder; false when it does not exist.
bool GetFileStamp(std::string_view path, FileStamp* stamp);
// Tests: the span that counts as recent for ChangedRecently, in nanoseconds
// (2 s unless set; a negative value restores that).
void SetRecentChangeSpan(int64_t ns);

// ---- Open files ---------------------------------------------------------------

enum class FileAccess : uint8_t { kRead = 1, kWrite = 2, kReadWrite = 3 };

// The creation dispositions of CreateFileA.
enum class FileCreation : uint8_t {
  kOpenExisting,      // fail when missing
  kCreateAlways,      // create, or truncate an existing file
  kCreateNew,         // create; fail when it exists
  kOpenAlways,        // open, or create when missing
  kTruncateExisting,  // open and truncate; fail when missing
};

// CreateFileA's FILE_FLAG_SEQUENTIAL_SCAN: the file is read front to back.
constexpr uint32_t kFileFlagSequentialScan = 1;

enum class SeekOrigin : uint8_t { kBegin, kCurrent, kEnd };

// An open file (the handle of CreateFileA). Move-only; closes itself.
// Only regular files can be opened: a folder fails with EISDIR, anything
// else (a FIFO, a device, a socket) with ENXIO, without waiting for it.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  explicit operator bool() const { return IsOpen(); }

  // ReadFile: reads until `count` bytes arrived or the file ends; *done gets
  // the bytes read (0 at the end of the file). False on a read error.
  bool Read(void* destination, uint32_t count, uint32_t* done);
  // One read into two places: the first `firstCount` bytes go to `first`,
  // the rest (up to `secondCount`) to `second`. Same rules as Read; *done
  // counts the bytes of both.
  bool ReadSplit(void* first, uint32_t firstCount, void* second, uint32_t secondCount, uint32_t* done);
  // WriteFile: writes all `count` bytes; *done gets the bytes written. False
  // when not all could be written.
  bool Write(const void* source, uint32_t count, uint32_t* done);
  // SetFilePointer: the new position, or -1 (position unchanged) on failure.
  int64_t Seek(int64_t offset, SeekOrigin origin);
  // The position of the next read or write; -1 when closed.
  int64_t Tell() const;
  // GetFileSize: the size in bytes, or -1 when closed.
  int64_t Size() const;
  // SetEndOfFile: the file ends at the current position.
  bool SetEndOfFile();
  bool GetLastWriteTime(FileTime* time) const;
  // CloseHandle. Closing a closed file does nothing.
  void Close();

  int fd() const { return fd_; }

 private:
  friend File OpenFile(std::string_view, FileAccess, FileCreation, uint32_t, int64_t*);
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// CreateFileA. A closed File on failure (errno tells why). `sizeAtOpen`, when
// given, gets the file's size as the open found it (after any truncation).
File OpenFile(std::string_view path, FileAccess access, FileCreation creation, uint32_t flags = 0,
              int64_t* sizeAtOpen = nullptr);

// ---- Whole files ---------------------------------------------------------------

// Reads a whole file into `bytes`; false when it cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::string* bytes);

// Replaces (or creates) a file with `bytes` so that no reader ever sees a
// half-written file: the bytes go to a temporary file in the same folder,
// are flushed to the disk, and the file then takes the old one's place; the
// folder is flushed too, so after a power cut the old file or the new one is
// there, whole. An existing file keeps its permissions. False (errno tells
// why; the old file untouched, no temporary file left) when any step fails.
bool WriteFileAtomically(std::string_view path, std::string_view bytes);

// A process killed in the middle of WriteFileAtomically leaves its temporary
// file ("<name>.~tmp<pid>_<n>") behind. Removes such files of processes that
// are gone from `folder` and the folders below it, down to `depth` levels;
// those of this process and of processes still running stay, and so does
// every other name. Gives the number removed.
int RemoveStaleWriteTemps(std::string_view folder, int depth = 4);

// Tests: while set, every file that OpenFile would open for writing, every
// WriteFileAtomically and every new folder directly inside `folder` fails
// with `error` (errno), as a folder the process may not write fails; nothing
// on the disk changes. So a read-only folder is the same for every user,
// root included. An empty folder clears it.
void SetWriteFault(std::string_view folder, int error);

// ---- Folders and names ---------------------------------------------------------

// True when this process may make and change files in `folder`; false
// (errno tells why: EACCES, EROFS, ENOENT, ...) when it may not. Heeds
// SetWriteFault.
bool CanWriteIn(std::string_view folder);

// DeleteFileA: removes a file (not a folder).
bool DeleteFile(std::string_view path);

// CreateDirectoryA, made kinder: true when the folder exists afterwards,
// whether it was made now or was there already (callers treat an existing
// folder as success anyway). The parent folder must exist.
bool CreateDirectory(std::string_view path);

// Creates the folder and every missing folder above it; true when it exists
// afterwards.
bool CreateDirectories(std::string_view path);

// MoveFileExA with MOVEFILE_REPLACE_EXISTING: renames, replacing the target.
bool MoveFileReplace(std::string_view from, std::string_view to);

// One entry found by FindFiles (WIN32_FIND_DATAA).
struct FindData {
  std::string name;  // the name on disk, without the folder
  uint32_t attributes = 0;
  uint64_t size = 0;
  FileTime lastWriteTime;
  bool IsDirectory() const { return (attributes & kFileAttributeDirectory) != 0; }
};

// FindFirstFileA/FindNextFileA: the entries of a folder whose names match the
// pattern's last component ("SavedGame\*.sav", "Music\*"): '*' matches any
// run of characters, '?' one character, letters without regard to case, and
// "*.*" also matches names without a dot. "." and ".." are never listed.
// Entries come in the order of their upper-case names, as NTFS lists them.
// A missing folder gives an empty list.
std::vector<FindData> FindFiles(std::string_view pattern);

// True when `name` matches a FindFiles pattern component.
bool MatchesFindPattern(std::string_view pattern, std::string_view name);

// GetCurrentDirectoryA: the current folder (no trailing separator).
std::string GetCurrentDirectory();
// Bounded form: copies the folder into `buffer` and returns its length; when
// it does not fit, returns the size needed (with the terminator) and leaves an
// empty string.
uint32_t GetCurrentDirectory(uint32_t size, char* buffer);

}  // namespace platform
