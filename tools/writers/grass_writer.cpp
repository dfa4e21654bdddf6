/*
 * Writes grass files and makes a regular sample to fill them with. BuildGrass puts the header,
 * names, types, cells and instances in sequence without checking that they agree. MakeGrassFile
 * keeps them consistent and places its instances with GrassCellX and GrassCellZ.
 */
#include "writers/grass_writer.h"

#include "writers/byte_writer.h"

namespace testsupport {

std::string BuildGrass(const GrassFile& f) {
  ByteWriter w;
  w.U32(f.version);
  w.U32(f.textureCountOverride.value_or(uint32_t(f.textureNames.size())));
  w.U32(f.typeCountOverride.value_or(uint32_t(f.types.size())));
  w.U32(f.width).U32(f.height);
  w.U32(f.cellCountOverride.value_or(uint32_t(f.cells.size())));
  w.U32(f.instanceCountOverride.value_or(uint32_t(f.instances.size())));
  w.I32(f.budget);
  for (const std::string& name : f.textureNames) w.FixedString(name, 32);
  for (const GrassTypeRecord& t : f.types) {
    w.F32(t.u0).F32(t.v0).F32(t.u1).F32(t.v1).F32(t.width).F32(t.height);
    w.U32(0).U32(0);
  }
  for (const GrassCellRecord& c : f.cells) w.I32(c.first).I32(c.count);
  for (const GrassInstanceRecord& s : f.instances) {
    w.F32(s.position[0]).F32(s.position[1]).F32(s.position[2]);
    w.U8(s.type).U8(s.size).U16(s.lit).U16(s.ambient);
  }
  return w.str();
}

// The halving is in whole numbers, so an odd grid is not centred on 0: width 5 runs from -512 to
// 768, width 4 from -512 to 512.
float GrassCellX(uint32_t width, uint32_t column) {
  return (float(column) - float(width / 2)) * 256.0f;
}

float GrassCellZ(uint32_t height, uint32_t row) {
  return (float(row) - float(height / 2)) * 256.0f;
}

GrassFile MakeGrassFile(uint32_t width, uint32_t height, int textures, int perCell) {
  GrassFile f;
  for (int i = 0; i < textures; ++i) f.textureNames.push_back("Gras" + std::to_string(i + 1) + ".tga");
  f.types.push_back(GrassTypeRecord{0.0f, 0.0f, 0.5f, 1.0f, 24.0f, 32.0f});
  f.types.push_back(GrassTypeRecord{0.5f, 0.0f, 1.0f, 1.0f, 16.0f, 20.0f});
  f.width = width;
  f.height = height;
  uint32_t n = 0;
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      // The instance count so far is this cell's first index, so its instances must be pushed
      // right after it. With 4 per cell the third cell starts at 8.
      f.cells.push_back(GrassCellRecord{int32_t(f.instances.size()), perCell});
      for (int k = 0; k < perCell; ++k, ++n) {
        GrassInstanceRecord s;
        // Offsets stay within 16 to 239 of the 256-unit cell. As n runs on across cells, their
        // patterns differ: n = 5 lands at 57 in x and 53 in z.
        s.position[0] = GrassCellX(width, column) + 16.0f + float((n * 53) % 224);
        s.position[2] = GrassCellZ(height, row) + 16.0f + float((n * 97) % 224);
        s.type = uint8_t(n % 2);
        s.size = uint8_t(n % 16);
        // Green, lighter when lit; one in five in the shadow of something.
        s.lit = uint16_t(6 << 10 | 22 << 5 | 5 | (n % 5 == 0 ? 0x8000 : 0));
        // The different step mixes the shadow bits: n = 5 has only the lit one, n = 7 only the
        // ambient one.
        s.ambient = uint16_t(3 << 10 | 10 << 5 | 3 | (n % 7 == 0 ? 0x8000 : 0));
        f.instances.push_back(s);
      }
    }
  }
  f.budget = 1500;
  return f;
}

}  // namespace testsupport
