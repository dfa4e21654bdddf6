#pragma once

// Writer of road-side sprite files ("<name>.ro<n>"): a 32-byte header, the
// texture names, the sprite types, the cell records and the 18-byte sprites.
// Every header field can be overridden and the file cut, so broken files are
// made on purpose.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RoadSideSpriteRecord {
  float position[3] = {};
  uint8_t type = 0;
  uint8_t size = 0;
  uint16_t value1 = 0, value2 = 0;
};

struct RoadSideFile {
  uint32_t version = 0x10002;
  std::vector<std::string> textureNames;       // 32-byte fields
  std::vector<std::array<uint8_t, 32>> types;  // written as they stand
  uint32_t value12 = 0, value16 = 0;           // kept for the drawing
  std::vector<std::array<uint8_t, 8>> cells;   // written as they stand
  std::vector<RoadSideSpriteRecord> sprites;
  int32_t budget = 0;
  std::optional<uint32_t> textureCountOverride, typeCountOverride, cellCountOverride, spriteCountOverride;
};

std::string BuildRoadSide(const RoadSideFile& file);

// A small valid file: `textures` textures named "Gras<i>", two sprite types,
// one cell record per 256-unit cell of a width x height cell grid and
// `sprites` sprites spread over the grid.
RoadSideFile MakeRoadSideFile(uint32_t width, uint32_t height, int textures = 2, int sprites = 64);

}  // namespace testsupport
