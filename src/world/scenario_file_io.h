#pragma once

// Helpers shared by the scenario file readers (not for other users).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"

namespace scenario_io {

// Copies a fixed-size name field of the file into a buffer of `size`
// characters: at most size - 1 characters and a terminator, stopping at the
// field's own terminator.
inline void CopyName(char* out, size_t size, const ByteReader& field) {
  size_t n = 0;
  const size_t limit = field.Size() < size - 1 ? field.Size() : size - 1;
  while (n < limit && field.Data()[n]) {
    out[n] = char(field.Data()[n]);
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
// fn(index, record), the record as a ByteReader of `size` bytes. False when
// the file does not hold them all.
template <class Fn>
bool ReadRecords(GameFile* f, uint32_t count, uint32_t size, Fn&& fn) {
  if (!Holds(f, uint64_t(count) * size)) return false;
  constexpr uint32_t kPiece = 16 * 1024;
  uint8_t piece[kPiece];
  const uint32_t perPiece = kPiece / size;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = count - done < perPiece ? count - done : perPiece;
    if (!ReadExact(f, piece, uint64_t(n) * size)) return false;
    for (uint32_t i = 0; i < n; ++i) fn(done + i, ByteReader(piece + size_t(i) * size, size));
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

// The farthest a scenario's positions and sizes reach from its origin: a
// float of a scenario file beyond it (or one that is no number) belongs to
// no scenario; it comes from a damaged file.
constexpr float kScenarioReach = 1.0e6f;

// Names the floats of one file that lie beyond kScenarioReach or are no
// numbers: the first one with its place, the total when the file is done.
// The values are taken as the file gives them.
class FarValues {
 public:
  explicit FarValues(const char* file) : mend_(file, "values beyond any scenario") {}
  // Checks v[0 .. count); `field` says where they are ("the start camera").
  void Check(const float* v, size_t count, const char* field);
  int32_t count() const { return mend_.count(); }

 private:
  Mend mend_;
};

}  // namespace scenario_io
