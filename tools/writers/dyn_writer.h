#pragma once

// Writer of the added-object files ("Dyn\<name>.dyn"): a header, the type
// names and the placements, and a trailer that the game skips. Counts and
// the header words can be overridden to make damaged files.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct DynPlacement {
  uint16_t name = 0;  // index into the type names
  std::array<float, 3> position{};
  std::array<float, 4> orientation{0, 0, 0, 1};  // x, y, z, w
  float scale = 1;
};

struct DynFile {
  uint32_t magic = 0x444F424A;  // "JBOD"
  uint32_t version = 0x10000;
  std::vector<std::string> typeNames;  // 32 bytes each
  std::vector<DynPlacement> placements;
  uint32_t trailerA = 0, trailerB = 0;  // A + 8 x B bytes follow when both are above 0
  std::optional<uint32_t> nameCount, placementCount;
};

std::string BuildDyn(const DynFile& file);

}  // namespace testsupport
