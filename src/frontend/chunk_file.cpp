/*
 * Writes and reads a binary file of named chunks: a 16-byte header, then chunks made of a size
 * word, a fixed-width name and a payload, with numbers stored low byte first. The writer collects
 * everything in memory and puts it on disk only in Close. The reader works on the open file:
 * NextChunk moves to a chunk and sets how much payload the Read calls may take from it.
 */
#include "frontend/chunk_file.h"

#include <cerrno>
#include <cstring>

#include "frame/debug_log.h"

namespace {

constexpr char kMagic[4] = {'G', 'V', 'A', 'S'};

uint32_t Le32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

// ---- ChunkFile ---------------------------------------------------------------

void ChunkFile::Put32(uint32_t value) {
  const char b[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
  bytes_.append(b, 4);
}

bool ChunkFile::Create(const char* path) {
  // A file still open is written out under its old path, so this must come before path_ changes.
  Close();
  path_ = path ? path : "";
  bytes_.clear();
  // 0 can stand for "no open chunk" because the header fills the first 16 bytes and no chunk
  // starts there.
  chunkStart_ = 0;
  bytes_.append(kMagic, 4);
  Put32(kChunkFileVersion);
  Put32(0);
  Put32(0);
  open_ = true;
  return true;
}

bool ChunkFile::BeginChunk(const char* name) {
  if (!open_) return false;
  EndChunk();
  chunkStart_ = bytes_.size();
  // Holds the place of the size, which EndChunk fills in once the payload is known.
  Put32(0);
  const size_t length = name ? std::strlen(name) : 0;
  if (length >= size_t(kChunkNameSize)) return false;
  char padded[kChunkNameSize] = {};
  if (length) std::memcpy(padded, name, length);
  bytes_.append(padded, kChunkNameSize);
  return true;
}

void ChunkFile::EndChunk() {
  if (!open_ || chunkStart_ == 0) return;
  // The size counts from its own word: a chunk with two ints has 4 + kChunkNameSize + 8 bytes.
  const uint32_t size = uint32_t(bytes_.size() - chunkStart_);
  for (int i = 0; i < 4; ++i) bytes_[chunkStart_ + size_t(i)] = char(size >> (8 * i));
  chunkStart_ = 0;
}

void ChunkFile::WriteInt(int32_t value) {
  if (open_) Put32(uint32_t(value));
}

void ChunkFile::WriteInt64(int64_t value) {
  // Low half first, the order in which ReadInt64 puts the halves together.
  WriteInt(int32_t(uint32_t(uint64_t(value))));
  WriteInt(int32_t(uint32_t(uint64_t(value) >> 32)));
}

void ChunkFile::WriteFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  WriteInt(int32_t(bits));
}

bool ChunkFile::Close() {
  if (!open_) return false;
  // Must run before open_ is cleared, since EndChunk does nothing on a closed file and the last
  // size would stay 0.
  EndChunk();
  open_ = false;
  const bool written = platform::WriteFileAtomically(path_, bytes_);
  if (!written)
    DebugLog("ChunkFile: \"%s\" not written (%s); the file there stays as it was\n", path_.c_str(),
             std::strerror(errno));
  bytes_.clear();
  return written;
}

// ---- ChunkReader ---------------------------------------------------------------

bool ChunkReader::Open(const char* path) {
  Close();
  nextChunk_ = payloadLeft_ = fileSize_ = 0;
  damaged_ = false;
  path_ = path ? path : "";
  file_ = platform::OpenFile(path_, platform::FileAccess::kRead, platform::FileCreation::kOpenExisting);
  if (!file_.IsOpen()) {
    const int error = errno;
    // A missing file is an ordinary case: false, but neither logged nor marked as damaged.
    if (error == ENOENT || error == ENOTDIR) return false;
    DebugLog("ChunkReader: %s cannot be opened (%s)\n", path_.c_str(), std::strerror(error));
    damaged_ = true;
    return false;
  }
  uint8_t header[16];
  uint32_t done = 0;
  const char* why = nullptr;
  if (!file_.Read(header, sizeof header, &done))
    why = "cannot be read";
  else if (done != sizeof header)
    why = "is shorter than its 16-byte header";
  else if (std::memcmp(header, kMagic, 4) != 0)
    why = "has a damaged header (it is no chunk file)";
  if (why) {
    DebugLog("ChunkReader: %s %s; not read\n", path_.c_str(), why);
    damaged_ = true;
    Close();
    return false;
  }
  version = Le32(header + 4);
  fileSize_ = file_.Size();
  nextChunk_ = fileSize_ > 16 ? 16 : 0;  // a file of the header alone has no chunks
  return true;
}

bool ChunkReader::ReadBytes(void* out, uint32_t count) {
  uint32_t done = 0;
  if (!file_.Read(out, count, &done) || done != count) {
    Close();
    return false;
  }
  return true;
}

const char* ChunkReader::NextChunk() {
  if (!file_.IsOpen() || nextChunk_ == 0) return nullptr;
  payloadLeft_ = 0;
  uint8_t word[4];
  // Seeking to the recorded offset skips whatever payload of the previous chunk was left unread.
  if (file_.Seek(nextChunk_, platform::SeekOrigin::kBegin) != nextChunk_ || !ReadBytes(word, 4))
    return nullptr;
  const uint32_t size = Le32(word);
  const int64_t start = nextChunk_;
  nextChunk_ += size;
  // The size comes from the file, so it is checked before use; a size of 0, for example, would
  // leave the offset where it was and give the same chunk again and again.
  if (size < kChunkHeaderSize || size % 4 != 0 || nextChunk_ > fileSize_) {
    DebugLog("ChunkReader: %s: damaged chunk of %u bytes at offset %lld; reading ends there\n", path_.c_str(),
             size, static_cast<long long>(start));
    Close();
    return nullptr;
  }
  // 0 marks the end: in a 116-byte file, a chunk of 100 bytes at offset 16 is the last one.
  if (nextChunk_ == fileSize_) nextChunk_ = 0;
  if (!ReadBytes(name_, kChunkNameSize)) return nullptr;
  // Ends the name even when the file's name field has no zero byte.
  name_[kChunkNameSize - 1] = '\0';
  payloadLeft_ = int64_t(size) - kChunkHeaderSize;
  return name_;
}

bool ChunkReader::ReadPayload(uint8_t* out, uint32_t count) {
  const bool enough = file_.IsOpen() && payloadLeft_ >= count;
  // Reduced even when the read is refused: with 4 bytes left, ReadInt64 fails and leaves -4, so a
  // following ReadInt fails too instead of taking a word that belongs to another value.
  payloadLeft_ -= count;
  return enough && ReadBytes(out, count);
}

bool ChunkReader::ReadInt(int32_t* value) {
  uint8_t b[4];
  const bool read = ReadPayload(b, 4);
  *value = read ? int32_t(Le32(b)) : 0;
  return read;
}

bool ChunkReader::ReadInt64(int64_t* value) {
  uint8_t b[8];
  const bool read = ReadPayload(b, 8);
  *value = read ? int64_t(uint64_t(Le32(b)) | uint64_t(Le32(b + 4)) << 32) : 0;
  return read;
}

bool ChunkReader::ReadFloat(float* value) {
  // A failed ReadInt stores 0, whose bits are 0.0f.
  int32_t bits = 0;
  const bool read = ReadInt(&bits);
  std::memcpy(value, &bits, 4);
  return read;
}
