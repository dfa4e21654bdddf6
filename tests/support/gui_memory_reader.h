#pragma once

// The GUI's file reader over bytes in memory, for tests and the fuzz
// targets of the GUI's loaders.

#include <algorithm>
#include <cstring>
#include <string>

#include "gui/resource.h"

namespace testsupport {

class MemoryFileReader : public QorGui::IFileReader {
 public:
  explicit MemoryFileReader(std::string bytes) : bytes_(std::move(bytes)), open_(true) {}
  bool Open(const char*) override { return open_ = false; }
  bool IsOpen() const override { return open_; }
  uint32_t Read(void* buffer, uint32_t count) override {
    // As the file reader: nothing into no buffer.
    if (!open_ || !buffer || count == 0) return 0;
    const size_t n = std::min<size_t>(count, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return uint32_t(n);
  }
  void Skip(uint64_t count) override { at_ += size_t(std::min<uint64_t>(count, bytes_.size() - at_)); }
  void Close() override { open_ = false; }
  uint64_t Remaining() const override { return open_ ? bytes_.size() - at_ : 0; }

 private:
  std::string bytes_;
  size_t at_ = 0;
  bool open_;
};

}  // namespace testsupport
