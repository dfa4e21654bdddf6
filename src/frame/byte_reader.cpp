/*
 * Out-of-line parts of the bounds-checked reader: the offset reads leave its position alone, while
 * Fail and SeekBack change what later in-order reads do.
 */
#include "frame/byte_reader.h"

bool ByteReader::Copy(void* out, size_t at, size_t n) const {
  if (!Holds(at, n)) {
    if (n) std::memset(out, 0, n);
    return false;
  }
  if (n) std::memcpy(out, data_ + at, n);
  return true;
}

bool ByteReader::Floats(float* out, size_t at, size_t n) const {
  // Comparing with size_ / 4 keeps n * 4 below from wrapping round to a small count that Holds
  // would accept.
  if (n > size_ / 4) {
    for (size_t i = 0; i < n; ++i) out[i] = 0;
    return false;
  }
  return Copy(out, at, n * 4);
}

ByteReader ByteReader::Sub(size_t at, size_t n) const {
  if (at > size_) return ByteReader(nullptr, 0);
  return ByteReader(data_ + at, n < size_ - at ? n : size_ - at);
}

void ByteReader::Fail(const char* reason) {
  if (failed_) return;
  failed_ = true;
  fail_reason_ = reason;
  fail_offset_ = pos_;
}

bool ByteReader::SeekBack(size_t n) {
  if (failed_) return false;
  if (n > pos_) {
    Fail("seek before the start");
    return false;
  }
  pos_ -= n;
  return true;
}
