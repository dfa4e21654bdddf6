#pragma once

// Writer of grass files ("<name>.ro<n>"): a 32-byte header, the texture
// names, the types (six floats in 32 bytes), the cells (first instance and
// count) and the 18-byte instances. Every count of the header can be
// overridden and the file cut, so broken files are made on purpose.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct GrassTypeRecord {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  float width = 0, height = 0;
};

struct GrassCellRecord {
  int32_t first = 0, count = 0;
};

struct GrassInstanceRecord {
  float position[3] = {};
  uint8_t type = 0;
  uint8_t size = 0;
  uint16_t lit = 0, ambient = 0;  // 5 bits each of blue, green, red; bit 15 shadow
};

struct GrassFile {
  uint32_t version = 0x10002;
  std::vector<std::string> textureNames;  // 32-byte fields
  std::vector<GrassTypeRecord> types;
  uint32_t width = 0, height = 0;  // the grid in 256-unit cells
  std::vector<GrassCellRecord> cells;
  std::vector<GrassInstanceRecord> instances;
  int32_t budget = 0;
  std::optional<uint32_t> textureCountOverride, typeCountOverride, cellCountOverride, instanceCountOverride;
};

std::string BuildGrass(const GrassFile& file);

// The lower corner of cell (column, row) of a width x height grid.
float GrassCellX(uint32_t width, uint32_t column);
float GrassCellZ(uint32_t height, uint32_t row);

// A small valid file: `textures` textures named "Gras<i>", two types (tufts
// 24 wide and 32 high, and 16 by 20), a width x height grid whose cells each
// hold `perCell` instances spread inside the cell, green colours with a
// sprinkling of shadow bits.
GrassFile MakeGrassFile(uint32_t width, uint32_t height, int textures = 2, int perCell = 4);

}  // namespace testsupport
