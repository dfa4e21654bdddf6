#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Little-endian byte buffer for building binary fixtures. Format writers of
// the game's files (data set, textures, models, collision, …) build on it.
class ByteWriter {
 public:
  ByteWriter& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteWriter& U16(uint16_t v) { return Raw(&v, 2); }
  ByteWriter& U32(uint32_t v) { return Raw(&v, 4); }
  ByteWriter& I32(int32_t v) { return Raw(&v, 4); }
  ByteWriter& U64(uint64_t v) { return Raw(&v, 8); }
  ByteWriter& F32(float v) { return Raw(&v, 4); }
  ByteWriter& F64(double v) { return Raw(&v, 8); }
  // The characters of `s` without a terminator.
  ByteWriter& Chars(std::string_view s) { return Raw(s.data(), s.size()); }
  // `s` padded with zero bytes (or cut) to exactly `width` bytes.
  ByteWriter& FixedString(std::string_view s, size_t width) {
    size_t n = s.size() < width ? s.size() : width;
    Raw(s.data(), n);
    return Zeros(width - n);
  }
  ByteWriter& Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  ByteWriter& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  ByteWriter& Append(const ByteWriter& other) { return Raw(other.bytes_.data(), other.bytes_.size()); }

  // Overwrites a 32-bit field written earlier (for sizes known only later).
  void PatchU32(size_t offset, uint32_t v) { std::memcpy(bytes_.data() + offset, &v, 4); }

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }
  // The first `n` bytes, for truncated-file fixtures.
  std::string Prefix(size_t n) const {
    return std::string(bytes_.begin(), bytes_.begin() + std::min(n, bytes_.size()));
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace testsupport
