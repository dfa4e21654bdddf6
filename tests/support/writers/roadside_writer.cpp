/*
 * Turns a RoadSideFile into the bytes of a road-side sprite file and generates a sample to start
 * from. MakeRoadSideFile fills the lists by fixed formulas, so equal arguments give equal files; a
 * test can then change fields before BuildRoadSide writes them out unchecked.
 */
#include "support/writers/roadside_writer.h"

#include "support/byte_writer.h"

namespace testsupport {

std::string BuildRoadSide(const RoadSideFile& f) {
  ByteWriter w;
  w.U32(f.version);
  // An override changes only the number in the header; the list itself is still written in full.
  w.U32(f.textureCountOverride.value_or(uint32_t(f.textureNames.size())));
  w.U32(f.typeCountOverride.value_or(uint32_t(f.types.size())));
  w.U32(f.value12).U32(f.value16);
  w.U32(f.cellCountOverride.value_or(uint32_t(f.cells.size())));
  w.U32(f.spriteCountOverride.value_or(uint32_t(f.sprites.size())));
  w.I32(f.budget);
  for (const std::string& name : f.textureNames) w.FixedString(name, 32);
  for (const auto& type : f.types) w.Raw(type.data(), type.size());
  for (const auto& cell : f.cells) w.Raw(cell.data(), cell.size());
  for (const RoadSideSpriteRecord& s : f.sprites) {
    w.F32(s.position[0]).F32(s.position[1]).F32(s.position[2]);
    w.U8(s.type).U8(s.size).U16(s.value1).U16(s.value2);
  }
  return w.str();
}

RoadSideFile MakeRoadSideFile(uint32_t width, uint32_t height, int textures, int sprites) {
  RoadSideFile f;
  for (int i = 0; i < textures; ++i) f.textureNames.push_back("Gras" + std::to_string(i + 1) + ".tga");
  for (uint8_t t = 0; t < 2; ++t) {
    std::array<uint8_t, 32> type{};
    // The modulo needs at least one texture; with just one, both types use texture 0.
    type[0] = uint8_t(t % textures);  // the texture it draws with
    type[4] = uint8_t(16 + 8 * t);    // a size
    f.types.push_back(type);
  }
  f.value12 = width * 4;
  f.value16 = height * 4;
  // One record per 256-unit cell: first sprite (u32), count (u16), spare.
  const uint32_t cells = width * 4 * height * 4;
  const float extentX = float(width) * 1024.0f, extentZ = float(height) * 1024.0f;
  for (int i = 0; i < sprites; ++i) {
    RoadSideSpriteRecord s;
    // Remainders scatter the sprites over a grid centred on the origin: at width 1, sprite 1 gets
    // x = -512 + 1024 * 37 / 101, about -137.
    s.position[0] = -extentX / 2 + extentX * float((i * 37) % 101) / 101.0f;
    s.position[2] = -extentZ / 2 + extentZ * float((i * 53) % 103) / 103.0f;
    s.type = uint8_t(i % 2);
    s.size = uint8_t(20 + i % 30);
    s.value1 = uint16_t(i);
    f.sprites.push_back(s);
  }
  for (uint32_t c = 0; c < cells; ++c) {
    std::array<uint8_t, 8> cell{};
    // Each cell starts where the one before it ended, so rounding loses no sprite: 10 sprites in
    // 16 cells give cell 0 none and cell 1 sprite 0.
    const uint32_t first = c * uint32_t(sprites) / cells, end = (c + 1) * uint32_t(sprites) / cells;
    const uint16_t count = uint16_t(end - first);
    for (int b = 0; b < 4; ++b) cell[size_t(b)] = uint8_t(first >> (8 * b));
    cell[4] = uint8_t(count);
    cell[5] = uint8_t(count >> 8);
    f.cells.push_back(cell);
  }
  f.budget = 1500;
  return f;
}

}  // namespace testsupport
