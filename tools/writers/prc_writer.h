#pragma once

// Writer of scenario lighting files (".prc"): 36-byte records without header
// or count, each a 32-byte name (zero-padded) and a 4-byte little-endian
// float or integer value.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PrcRecord {
  std::string name;  // cut to 32 bytes; exactly 32 leaves no terminator
  uint32_t bits = 0;
};

PrcRecord PrcFloat(const std::string& name, float value);
PrcRecord PrcInt(const std::string& name, int32_t value);

std::string BuildPrc(const std::vector<PrcRecord>& records);
bool WritePrc(const std::string& path, const std::vector<PrcRecord>& records);
// Writes bytes as they are (for cut or damaged files); folders on the way are made.
bool WritePrcBytes(const std::string& path, const std::string& bytes);

}  // namespace testsupport
