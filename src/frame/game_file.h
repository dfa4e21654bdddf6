#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/fs.h"

// The sequential file layer every game-data loader reads through: open a
// file, read it front to back in pieces of any size (possibly skipping
// forward), close it. The disk is read in large sequential blocks into a
// 32 KB buffer and the caller's pieces are served from memory, so loaders
// may read field by field.
//
// Every open file has its own record and buffer, so the main thread and the
// race loader thread may read at the same time, and a loader may keep two
// files open. Records and buffers come from a small pool that lives for the
// whole process (no allocation per file once it is warm). A record belongs
// to the caller from OpenGameFile until CloseGameFile; close every file with
// CloseGameFile (never close its handle alone).

struct GameFileKeep;

constexpr uint32_t kGameFileBufferSize = 32768;  // the read buffer
constexpr uint32_t kGameFileReadUnit = 2048;     // disk requests are whole units

struct GameFile {
  platform::File handle;       // the open file; closed when the record is free
  uint32_t size = 0;           // the file's size in bytes, fixed at open (low 32 bits)
  uint32_t left = 0;           // bytes not yet handed to the caller
  uint32_t unread = 0;         // bytes not yet read from the disk
  uint8_t* buffer = nullptr;   // the read buffer of kGameFileBufferSize bytes
  int32_t bufferPosition = 0;  // next byte of the buffer to hand out
  int32_t bufferFill = 0;      // bytes in the buffer from the last disk read
  bool ended = false;          // a disk read failed or gave no bytes: every later read gives 0
  uint32_t position = 0;       // bytes handed to the caller since the open
  bool pooled = false;         // the record belongs to the process-wide pool
  // A file kept by a GameFileLoadScope is served from memory: `buffer` shows
  // the kept bytes and the record's own buffer waits here (null otherwise).
  uint8_t* ownBuffer = nullptr;
  GameFileKeep* keptBy = nullptr;  // the keep the shown bytes belong to
};

// Opens a file (a path relative to the current folder, or absolute; any case,
// '\' separators) for sequential reading. Null when it cannot be opened, and
// (with a log line) when a relative path climbs above the current folder,
// the game folder (see IsGameTreeName), or a file named in the game folder
// lies outside it through a symbolic link (see OpenGameFolderFile).
GameFile* OpenGameFile(const char* path);

// Opens the file of the same name with the extension "lc" in place of the
// given one: the scripts "x.lua" are read from "x.lc". Null when it cannot be
// opened (or the name does not fit the 260-character path buffer).
GameFile* OpenLcFile(const char* path);

// Copies up to `count` bytes to `destination` and returns how many. 0 means
// the end of the file, a failed read or bad arguments; once a disk read has
// failed or come back empty, the call that saw it and every later one give 0.
// A request for more than is left gives exactly what is left.
inline uint32_t ReadGameFile(GameFile* file, void* destination, uint32_t count);

// Skips `count` bytes forward, stopping quietly at the end of the file.
void SkipGameFile(GameFile* file, uint32_t count);

// Closes the file and gives its record back. A null file is ignored.
void CloseGameFile(GameFile* file);

// Rewrites `path` in place to carry `extension` (without the dot): when the
// last name of the path has a '.', everything after it is replaced, otherwise
// '.' and the extension are appended. '\' and '/' both end a folder name, so
// a dot in a folder name never counts. An empty path stays empty. The result
// must fit `pathSize` characters with its terminator; when it does not, the
// path is left unchanged and the result is false.
bool ReplaceExtension(const char* extension, char* path, size_t pathSize);

// ---- Files kept for one load ----------------------------------------------------

// While a thread holds a GameFileLoadScope, a file it opens through
// OpenGameFile a second time is read whole and kept, and every later open of
// the same name (as written, either separator) in the scope is served from
// memory; a name that was missing stays missing without asking the disk
// again. Only the thread that made the scope is served from it. Nothing
// outlives the scope: the next scope reads every file anew, so a file
// changed between two loads is seen by the next one. Files over
// kGameFileKeepLimit bytes, and files once kGameFileKeepTotal bytes are
// kept, are read as before. A scope inside another one on the same thread
// adds nothing.
constexpr uint32_t kGameFileKeepLimit = 1u << 20;
constexpr uint64_t kGameFileKeepTotal = 64ull << 20;

class GameFileLoadScope {
 public:
  GameFileLoadScope();
  ~GameFileLoadScope();
  GameFileLoadScope(const GameFileLoadScope&) = delete;
  GameFileLoadScope& operator=(const GameFileLoadScope&) = delete;

 private:
  GameFileKeep* keep_ = nullptr;  // null for a scope inside another one
};

// ---- Names from data and scripts --------------------------------------------

// The game reads its data from the game folder (the current folder) only.
// A name that a data file or a script gives may lead nowhere else:
// IsGameTreeName is true when `name`, taken relative to the game folder
// `base` ("" for the game folder itself), stays inside the game folder: it
// is relative ('\' or '/' separators), has no drive (':') and no control
// character, and its ".." parts never climb above the game folder (climbing
// inside it is allowed). A `base` that is absolute counts from the current
// folder when it lies inside it; one outside it counts as the top itself.
bool IsGameTreeName(const char* base, const char* name);

// IsGameTreeName, with the debug-log line "<holder>: the file name "<name>"
// leads outside the game folder; refused" when it is false. `holder` names
// the file (or script) the name came from.
bool AcceptGameTreeName(const char* holder, const char* base, const char* name);

// ---- Game files read by other readers ----------------------------------------

// Opens a file for reading with the checks of OpenGameFile, for the readers
// that do not read through a GameFile (the GUI library, the data set, the
// settings files beside the program, music and videos). A relative name
// that climbs above the game folder is not opened, nor is a file named in
// the game folder (a relative name, or an absolute one under the current
// folder) that lies outside it where it really is, through a symbolic link:
// errno is then EACCES, the debug log has a line naming the path (and the
// link), and `link`, when given, gets the link ("" when the name itself
// climbs out). Names outside the game folder (the player's own music, the
// per-machine data folder) are opened as they are.
platform::File OpenGameFolderFile(const char* path, int64_t* sizeAtOpen = nullptr,
                                  std::string* link = nullptr);

// Where a game file that cannot be opened falls short, for a message a
// player can act on: the first part of `path` (relative to the current
// folder, or absolute; '\' or '/', any case) that is not there, with the
// folder it was looked for in as an absolute path in the disk's spelling:
// "the folder "Scenarios" is missing in "/games/ec"", "the file "Demo.lvl"
// is missing in "/games/ec/Scenarios/Demo/V1"", or ""Demo" in
// "/games/ec/Scenarios" is a file, not a folder". Empty when the whole path
// is there (a file that is there and still cannot be read is damaged, or
// refused with its own log line).
std::string MissingGameFilePart(const char* path);

// Reads a whole file through OpenGameFolderFile; false when it cannot be
// opened (errno tells why; `link` as there) or read.
bool ReadGameFolderFile(const char* path, std::string* bytes, std::string* link = nullptr);

// ---- Lua chunks ------------------------------------------------------------

// True when the bytes are a precompiled Lua chunk (they begin with ESC).
// Lua does not verify such chunks, so the game loads only source chunks.
bool IsPrecompiledLuaChunk(const void* data, size_t size);

// The check every script loader runs before it hands a chunk to Lua: false,
// with a line in the debug log naming `name`, for a precompiled chunk.
bool AcceptLuaChunk(const char* name, const void* data, size_t size);

// Reads the whole ".lc" file of a script path (see OpenLcFile) into `chunk`.
// False when the file cannot be opened or read completely, or holds a
// precompiled chunk (logged).
bool ReadLcChunk(const char* path, std::string* chunk);

// ---- Test hook ---------------------------------------------------------------

// Sees every disk read of the layer: the bytes requested and the bytes read,
// and the name of every file opened on the disk (not those served from a
// GameFileLoadScope).
class GameFileReadObserver {
 public:
  virtual ~GameFileReadObserver() = default;
  virtual void OnDiskRead(uint32_t requested, uint32_t got) = 0;
  virtual void OnDiskOpen(const char* /*path*/) {}
};
// Installs an observer (null removes it). Process-wide; for tests.
void SetGameFileReadObserver(GameFileReadObserver* observer);

// ---- Inline part of ReadGameFile -------------------------------------------------

// Pieces the buffer already holds are served inline, so loaders that read
// field by field pay no call; everything else goes through the full read.
uint32_t ReadGameFileFull(GameFile* file, void* destination, uint32_t count);

inline uint32_t ReadGameFile(GameFile* file, void* destination, uint32_t count) {
  if (file && destination && count > 0 && !file->ended && count <= file->left &&
      int64_t(count) <= int64_t(file->bufferFill) - file->bufferPosition) {
    std::memcpy(destination, file->buffer + file->bufferPosition, count);
    file->bufferPosition += int32_t(count);
    file->position += count;
    file->left -= count;
    return count;
  }
  return ReadGameFileFull(file, destination, count);
}
