#pragma once

#include <cstddef>
#include <cstdint>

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

  bool ReadBytes(void* dst, size_t n);
  bool ReadU8(uint8_t& v);
  bool ReadU32(uint32_t& v);
  bool ReadI32(int32_t& v);
  // Moves the read position forward or back; fails when it would leave the
  // data.
  bool Skip(size_t n);
  bool SeekBack(size_t n);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
  const char* fail_reason_ = nullptr;
  size_t fail_offset_ = 0;
};

}  // namespace KTB
