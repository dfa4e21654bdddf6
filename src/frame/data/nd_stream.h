#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace KTB {

// Read-only byte stream over a block of memory, the input of the data-set
// readers. Every read is checked against the bytes left: a read that does not
// fit fails the stream, reads nothing and every later read fails too. The
// first failure is kept with its offset for the log.
class CF_NDStream {
 public:
  CF_NDStream(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  bool Failed() const { return failed_; }
  // Fails the stream; the first reason given stays.
  void Fail(const char* reason);
  const char* FailReason() const { return fail_reason_; }
  size_t FailOffset() const { return fail_offset_; }

  size_t Position() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - pos_; }
  // The bytes at the read position (Remaining() of them).
  const uint8_t* Current() const { return data_ + pos_; }

  bool ReadBytes(void* dst, size_t n) {
    if (failed_ || n > Remaining()) return Ended();
    if (n) std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool ReadU8(uint8_t& v) {
    if (failed_ || Remaining() < 1) return Ended();
    v = data_[pos_++];
    return true;
  }
  bool ReadU32(uint32_t& v) {
    if (failed_ || Remaining() < 4) return Ended();
    const uint8_t* b = data_ + pos_;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    pos_ += 4;
    return true;
  }
  bool ReadI32(int32_t& v) {
    uint32_t u;
    if (!ReadU32(u)) return false;
    v = int32_t(u);
    return true;
  }
  // Moves the read position forward or back; fails when it would leave the
  // data.
  bool Skip(size_t n) {
    if (failed_ || n > Remaining()) return Ended();
    pos_ += n;
    return true;
  }
  bool SeekBack(size_t n);

 private:
  // Fails the stream for a read past the end (unless it failed before);
  // returns false.
  bool Ended();

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
  const char* fail_reason_ = nullptr;
  size_t fail_offset_ = 0;
};

}  // namespace KTB
