#pragma once

// Helpers shared by the scenario file readers (not for other users).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/debug_log.h"
#include "frame/game_file.h"

namespace scenario_io {

// Little-endian fields of a record in memory.
inline uint16_t U16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline int16_t S16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline int32_t S32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline float F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Floats(float* out, const uint8_t* p, int n) {
  std::memcpy(out, p, size_t(n) * 4);
}

// Copies a fixed-size name field of the file into a buffer of `size`
// characters: at most size - 1 characters and a terminator, stopping at the
// field's own terminator.
inline void CopyName(char* out, size_t size, const uint8_t* field, size_t fieldSize) {
  size_t n = 0;
  const size_t limit = fieldSize < size - 1 ? fieldSize : size - 1;
  while (n < limit && field[n]) {
    out[n] = char(field[n]);
    ++n;
  }
  std::memset(out + n, 0, size - n);
}

// True when the file still holds `bytes` bytes (64-bit, so products of
// corrupt counts cannot wrap).
inline bool Holds(const GameFile* f, uint64_t bytes) {
  return bytes <= f->left;
}

// Reads exactly `bytes` bytes; false when the file delivers fewer.
inline bool ReadExact(GameFile* f, void* out, uint64_t bytes) {
  if (bytes == 0) return true;
  if (!Holds(f, bytes)) return false;
  return ReadGameFile(f, out, uint32_t(bytes)) == uint32_t(bytes);
}

// Reads `count` records of `size` bytes in large pieces and hands each to
// fn(index, record). False when the file does not hold them all.
template <class Fn>
bool ReadRecords(GameFile* f, uint32_t count, uint32_t size, Fn&& fn) {
  if (!Holds(f, uint64_t(count) * size)) return false;
  constexpr uint32_t kPiece = 16 * 1024;
  uint8_t piece[kPiece];
  const uint32_t perPiece = kPiece / size;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = count - done < perPiece ? count - done : perPiece;
    if (!ReadExact(f, piece, uint64_t(n) * size)) return false;
    for (uint32_t i = 0; i < n; ++i) fn(done + i, piece + size_t(i) * size);
    done += n;
  }
  return true;
}

// An array of `count` T without throwing; null when memory runs out (and for
// count 0, which callers treat as "nothing to allocate").
template <class T>
T* NewArray(uint64_t count) {
  if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
  return new (std::nothrow) T[size_t(count)];
}

// snprintf into a fixed buffer; false (with a line in the debug log) when the
// text does not fit, which leaves it cut.
template <size_t N, class... Args>
bool FormatPath(char (&out)[N], const char* format, Args... args) {
  const int n = std::snprintf(out, N, format, args...);
  if (n >= 0 && size_t(n) < N) return true;
  DebugLog("Scenario path \"%s...\" is too long\n", out);
  return false;
}

// Counts one kind of repair in a file: the first case goes to the debug log
// with its details, the total when the file is done.
class Mend {
 public:
  Mend(const char* file, const char* what) : file_(file), what_(what) {}
  ~Mend();
  Mend(const Mend&) = delete;
  Mend& operator=(const Mend&) = delete;
  // Counts a case; the first one is logged as "<file>: <details>".
  void Note(const char* format, ...) EC_PRINTF_FORMAT(2, 3);
  int32_t count() const { return count_; }

 private:
  const char* file_;
  const char* what_;
  int32_t count_ = 0;
};

}  // namespace scenario_io
