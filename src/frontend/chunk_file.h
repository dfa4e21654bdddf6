#pragma once

#include <cstdint>
#include <string>

#include "platform/fs.h"

// The chunk files of the save folder (profiles and "Global.opt"). All words
// are 32-bit little-endian:
//
//   header   "GVAS", version 0x00010000, 0, 0
//   chunks   size of the whole chunk (this word and the name included; at
//            least 36, a multiple of 4), the name zero-padded to 32 bytes
//            (at most 31 characters), then size - 36 bytes of words
//
// Chunks follow one another to the end of the file. Readers take the names
// without regard to case and skip chunks they do not know.

constexpr uint32_t kChunkFileVersion = 0x00010000;
constexpr int kChunkNameSize = 32;
constexpr uint32_t kChunkHeaderSize = 4 + kChunkNameSize;

// Writes a chunk file. The file is built in memory and only Close writes it,
// through the platform's atomic writer: a crash or a full disk leaves the old
// file as it was, never a half-written one.
class ChunkFile {
 public:
  ChunkFile() = default;
  ~ChunkFile() { Close(); }
  ChunkFile(const ChunkFile&) = delete;
  ChunkFile& operator=(const ChunkFile&) = delete;

  // Starts the file that replaces `path` and puts the header down.
  bool Create(const char* path);
  // Ends an open chunk and starts the next one. A name longer than 31
  // characters is refused (false) after the size word has been written.
  bool BeginChunk(const char* name);
  // Writes the open chunk's size into its first word.
  void EndChunk();
  void WriteInt(int32_t value);
  void WriteInt64(int64_t value);
  void WriteFloat(float value);
  // Ends an open chunk and writes the file. False when it could not be
  // written (the reason goes to the debug log; the old file is untouched) or
  // when nothing was created. Closing a closed file does nothing.
  bool Close();
  bool IsOpen() const { return open_; }

 private:
  void Put32(uint32_t value);

  std::string path_;
  std::string bytes_;
  size_t chunkStart_ = 0;  // 0: no chunk open
  bool open_ = false;
};

// Reads a chunk file front to back. A file without the header is not read at
// all (and named in the debug log with what is wrong); a damaged chunk (a size below 36, not a multiple of 4 or running past
// the end of the file, a short name) closes the reader, so reading ends
// there and whatever was read before stays.
class ChunkReader {
 public:
  // Opens for reading; true when the 16 header bytes are there and begin
  // with "GVAS" (the version is kept, not checked). A missing file gives
  // false quietly; one that is there but cannot be opened, is too short or
  // has no such header gives false with a debug-log line, and Damaged().
  bool Open(const char* path);
  // The last Open found the file but could not read it as a chunk file.
  bool Damaged() const { return damaged_; }
  // The next chunk's name (zero-terminated), or null at the end or after a
  // damaged chunk.
  const char* NextChunk();
  // The next word of the chunk: false (and 0) when fewer than 4 (8) payload
  // bytes are left or the read came short (which closes the reader).
  bool ReadInt(int32_t* value);
  bool ReadInt64(int64_t* value);
  bool ReadFloat(float* value);
  // The reader is open and at least one more word is left in the chunk.
  bool MoreWords() const { return file_.IsOpen() && payloadLeft_ >= 4; }
  bool IsOpen() const { return file_.IsOpen(); }
  void Close() { file_.Close(); }

  uint32_t version = 0;

 private:
  bool ReadBytes(void* out, uint32_t count);
  // The next `count` bytes of the chunk; the chunk's count drops by them even
  // when fewer are left.
  bool ReadPayload(uint8_t* out, uint32_t count);

  platform::File file_;
  std::string path_;
  int64_t nextChunk_ = 0;  // 0: no more chunks
  int64_t payloadLeft_ = 0;
  int64_t fileSize_ = 0;
  char name_[kChunkNameSize] = {};
  bool damaged_ = false;
};
