#pragma once

// Writers of a scenario's terrain pair: the geometry file ".geo" and the
// grid and object file ".qad". Every header field can be set or overridden,
// so broken files are made on purpose; the Build functions lay the sections
// out exactly as the game reads them.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// ---- .geo --------------------------------------------------------------------

// The fields after the position are read by the level renderer only (see
// TerrainVertex).
struct GeoVertex {
  float x = 0, y = 0, z = 0;
  uint32_t normal = 0xFF80FF80;  // straight up
  float uv0[2] = {}, uv1[2] = {};
  uint32_t weights = 0;         // layer weights (bytes: second layer, third layer)
  uint32_t light = 0xFF808080;  // baked light 1, in the sun
};

struct GeoFile {
  uint32_t magic = 0x47454F4D;  // "MOEG"
  uint32_t dataVersion = 0x10003;
  uint32_t format = 2;      // 1 adds 32 bytes per vertex after the vertices
  uint32_t slotCount = 64;  // the header word; 64 count words follow whatever it says
  uint32_t reserved[3] = {};
  std::array<std::vector<GeoVertex>, 64> slots;
  std::map<int, uint32_t> vertexCountOverride;  // count word of a slot instead of its size
  std::optional<uint32_t> indexCountOverride;
  std::vector<uint16_t> indices;
  uint8_t format1Fill = 0xA5;  // bytes of the block that format 1 skips
};

std::string BuildGeo(const GeoFile& file);

// ---- .qad --------------------------------------------------------------------

struct QadObjectType {
  std::string name;
  uint16_t kind = 0;
  uint16_t kickClassPlusOne = 0;  // record formats 1 and up
  uint16_t parameter = 0;         // record format 0x10000 and up
  std::string sound1, sound2;     // record format 0x10000 and up
};

struct QadCell {
  uint16_t value0 = 0, value1 = 0;
  uint32_t firstTriangle = 0;
  uint32_t value8 = 0;
  uint32_t firstQuadChunk = 0, quadChunkCount = 0;
  float sphere[4] = {};
  uint16_t firstPlaced = 0, placedCount = 0;
  uint16_t firstLight = 0, lightCount = 0;
  uint16_t terrainChunk = 0;
  uint16_t reserved = 0;
};

struct QadQuadChunk {
  uint32_t firstTriangle = 0, triangleCount = 0;
  uint16_t texChunk = 0;
  uint16_t reserved = 0;
};

// Written as 60 bytes from data version 0x10003, else as 56 bytes without
// texAnim and reserved.
struct QadTexChunk {
  uint16_t textures[4] = {};
  uint16_t values[3] = {};
  uint16_t shading = 0;
  int16_t texAnim = 0;
  uint16_t reserved = 0;
  float pixelParams[8] = {};
  uint32_t keys[2] = {};
};

// 56 bytes: the ten settings mode .. rows and the four last settings.
struct QadTexAnim {
  int32_t settings[10] = {2, 0, 0, 5000, 0, 8, 0, 100, 4, 4};
  int32_t tail[4] = {1, 1, 0, 0};
};

// Written as 112 bytes from data version 0x10002 (orientation as a
// quaternion), else as 100 bytes (orientation as `yaw`).
struct QadPlacedObject {
  uint16_t type = 0;
  float position[3] = {};
  float orientation[4] = {0, 0, 0, 1};
  float yaw = 0;
  float scale = 1;
  uint16_t shadow = 0;
};

struct QadNamedObject {
  uint16_t placed = 0;
  std::string name;                        // appended to the name block
  std::optional<uint32_t> offsetOverride;  // written instead of the name's offset
};

// Format 1 and up: 88 bytes. Format 0: 16 bytes (the translation of
// `transform` and the colour's low 24 bits).
struct QadLight {
  uint32_t kind = 10;
  float params[3] = {};
  uint32_t colour = 0xFFFFFFFF;
  uint16_t value = 0;
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct QadMaterial {
  std::string name;
  int16_t fields[6] = {};  // grip, 66, 68, 70, surface class, flag bits
  uint8_t value76 = 0;
  uint16_t noCollision = 0;
  uint16_t noShadow = 0;  // terrain of the material casts no shadow
};

struct QadSoundPoint {
  float position[3] = {};
  std::string name;
  uint16_t volume = 100, pitch = 0, range = 0, flags = 0, repeatMin = 0, repeatMax = 0;
};

// Header words written instead of the sizes of the sections.
struct QadCountOverrides {
  std::optional<uint32_t> width, height, cellCount, quadChunkCount, textureField, typeCount, triangleCount,
      texChunkCount, placedCount, materialCount, gridSize, lightField, soundCount, namedBlockSize, namedCount;
};

struct QadFile {
  bool tag = true;                 // "DAUQ" and the version first
  uint32_t version = 0x10000;      // 0x10000 and up: the extension with the named objects
  uint32_t dataVersion = 0x10003;  // the .geo's: selects material, animation and placement formats
  uint32_t kept[2] = {};
  uint32_t width = 1, height = 1;
  std::vector<std::string> textureNames;
  std::optional<uint16_t> loadedTextureCount;  // default: all names
  std::vector<QadObjectType> types;
  uint32_t typeFormat = 0x10000;
  uint32_t triangleCount = 0;
  std::vector<QadCell> cells;
  std::vector<uint8_t> grid;  // SceneryGridData (BuildSceneryGrid)
  std::vector<QadQuadChunk> quadChunks;
  std::vector<QadTexChunk> texChunks;
  std::array<QadTexAnim, 16> texAnims;
  std::vector<QadPlacedObject> placed;
  std::vector<QadNamedObject> named;
  std::optional<std::string> nameBlockOverride;  // raw name block instead of the names
  std::vector<QadLight> lights;
  uint8_t lightFormat = 1;
  std::vector<QadMaterial> materials;
  std::array<int16_t, 256> materialMap{};  // written when there are materials
  std::vector<QadSoundPoint> sounds;
  QadCountOverrides counts;
};

// Byte offsets of the sections in a built file (for damaging one field).
struct QadLayout {
  size_t header = 0, extension = 0, textureNames = 0, typeNames = 0, types = 0, cells = 0, grid = 0,
         quadChunks = 0, texChunks = 0, texAnims = 0, placed = 0, namedBlock = 0, namedEntries = 0,
         lights = 0, materials = 0, materialMap = 0, sounds = 0, end = 0;
};

std::string BuildQad(const QadFile& file, QadLayout* layout = nullptr);

// A group of the collision grid: triangles of one cell, numbered from the
// cell's first triangle.
struct GridGroup {
  uint16_t quad = 0;
  std::vector<uint16_t> triangles;
};
// The collision grid block of a width x height cell grid: 4 width x 4 height
// lists (index column + row x 4 width), each a sequence of groups.
std::vector<uint8_t> BuildSceneryGrid(uint32_t width, uint32_t height,
                                      const std::vector<std::vector<GridGroup>>& lists);

}  // namespace testsupport
