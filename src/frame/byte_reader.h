#pragma once

// Little-endian fields of a block of bytes in memory: a file's header, one of
// its records, a whole file read in. Every read is checked against the block,
// so no offset or count taken from a file can read past its end.
//
// Two ways to read, which may be mixed:
// - at a byte offset from the start of the block (U16(at), F32(at), Copy,
//   Floats, Sub): a field that does not lie wholly inside the block reads as
//   zero (Copy and Floats zero what they would have written and give false);
//   these reads never change the reader;
// - in order from a read position (ReadU32(v), ReadBytes, Skip, ...): a read
//   that does not fit fails the reader, reads nothing, and every later read
//   fails too. The first failure is kept with its offset for the log.
//
// The game's files are little-endian, like every machine the game runs on:
// fields are copied as they lie.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "file fields are read as they lie");

class ByteReader {
 public:
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}
  template <size_t N>
  explicit ByteReader(const uint8_t (&block)[N]) : ByteReader(block, N) {}

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // True when the `n` bytes from `at` lie inside the block.
  bool Holds(size_t at, size_t n) const { return at <= size_ && n <= size_ - at; }

  // ---- Fields at an offset ----

  template <class T>
  T Get(size_t at) const {
    static_assert(std::is_arithmetic_v<T>);
    T v{};
    if (Holds(at, sizeof(T))) std::memcpy(&v, data_ + at, sizeof(T));
    return v;
  }
  uint8_t U8(size_t at) const { return Get<uint8_t>(at); }
  uint16_t U16(size_t at) const { return Get<uint16_t>(at); }
  int16_t S16(size_t at) const { return Get<int16_t>(at); }
  uint32_t U32(size_t at) const { return Get<uint32_t>(at); }
  int32_t S32(size_t at) const { return Get<int32_t>(at); }
  float F32(size_t at) const { return Get<float>(at); }
  // Copies the `n` bytes from `at`; false, with `out` zeroed, when they do
  // not lie inside the block.
  bool Copy(void* out, size_t at, size_t n) const;
  // `n` floats from `at`, as Copy.
  bool Floats(float* out, size_t at, size_t n) const;
  // The `n` bytes from `at` as a block of their own; cut to what this block
  // holds (empty when `at` lies past its end).
  ByteReader Sub(size_t at, size_t n) const;

  // ---- Reads in order ----

  bool Failed() const { return failed_; }
  // Fails the reader; the first reason given stays.
  void Fail(const char* reason);
  const char* FailReason() const { return fail_reason_; }
  size_t FailOffset() const { return fail_offset_; }

  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  // The bytes at the read position (Remaining() of them).
  const uint8_t* Current() const { return data_ + pos_; }

  bool ReadBytes(void* dst, size_t n) {
    if (failed_ || n > Remaining()) return Ended();
    if (n) std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool ReadU8(uint8_t& v) { return ReadField(v); }
  bool ReadU32(uint32_t& v) { return ReadField(v); }
  bool ReadI32(int32_t& v) { return ReadField(v); }
  bool ReadFloats(float* v, size_t n) { return n <= Remaining() / 4 ? ReadBytes(v, n * 4) : Ended(); }
  // Moves the read position forward or back; fails when it would leave the
  // block.
  bool Skip(size_t n) {
    if (failed_ || n > Remaining()) return Ended();
    pos_ += n;
    return true;
  }
  bool SeekBack(size_t n);

 private:
  template <class T>
  bool ReadField(T& v) {
    if (failed_ || Remaining() < sizeof(T)) return Ended();
    v = Get<T>(pos_);
    pos_ += sizeof(T);
    return true;
  }
  // Fails the reader for a read past the end (unless it failed before);
  // returns false.
  bool Ended() {
    Fail("unexpected end of data");
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
  const char* fail_reason_ = nullptr;
  size_t fail_offset_ = 0;
};
