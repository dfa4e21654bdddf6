#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// Road-side sprites: the many small billboards (grass tufts and the like)
// of a scenario, from "<name>.ro<n>" (n = min(GrassDetail, 4)). The sprite
// drawing of the HUD (DrawRadar) draws those of the cells around the camera
// through the two vertex buffers RadarVertexBuffers (state/radar.h) that this
// load creates.
//
// File (little-endian): a 32-byte header (u32 version 0x10002, texture count
// 1..16, sprite type count 1..16, two values for the drawing, cell record
// count, sprite count, s32 sprite budget), the texture names (32 bytes each,
// "Extra\<name>.PTX" of the scenario folder), the sprite types (32 bytes
// each), the cell records (8 bytes each) and the sprites (18 bytes each:
// position, type byte, size byte, two u16 values).

constexpr uint32_t kRoadSideVersion = 0x10002;
constexpr int kRoadSideMaxTextures = 16;
constexpr int kRoadSideMaxTypes = 16;
constexpr int32_t kRoadSideMaxBudget = 32768;
constexpr uint32_t kRoadSideSpriteRecordSize = 18;

struct RoadSideSpriteHeader {
  uint32_t version;
  uint32_t textureCount;
  uint32_t typeCount;
  uint32_t value12;  // kept for the drawing
  uint32_t value16;  // kept for the drawing
  uint32_t cellCount;
  uint32_t spriteCount;
  int32_t budget;  // sprites the vertex buffers hold per frame (normalised)
};

// A sprite type and a cell record, as stored in the file (their meaning
// belongs to the sprite drawing).
struct RoadSideSpriteType {
  uint8_t bytes[32];
};
struct RoadSideSpriteCell {
  uint8_t bytes[8];
};

struct RoadSideSprite {
  float position[3];
  uint8_t type;   // below the header's type count
  uint8_t size;   // the top bit is the drawing's mark
  uint8_t phase;  // 0..15, from the position
  uint8_t zero;
  uint16_t value1, value2;
};
static_assert(sizeof(RoadSideSprite) == 20);

struct RoadSideSpritesRecord {
  RoadSideSpriteHeader header;
  platform::gfx::Texture* textures[kRoadSideMaxTextures];
  RoadSideSpriteType types[kRoadSideMaxTypes];
  RoadSideSpriteCell* cells;
  RoadSideSprite* sprites;
};
extern RoadSideSpritesRecord RoadSideSprites;

// The budget of the vertex buffers: a value of 0 or less becomes 32768; the
// value is rounded up to a multiple of 1024 and held to 32768, then doubled
// with a grass detail above 4.
int32_t NormaliseRoadSideBudget(int32_t budget, int32_t grassDetail);
// The drawing phase of a sprite at (x, z): floor(16 x frac((x + z) / 200 pi)).
uint8_t RoadSideSpritePhase(float x, float z);

// Reads the sprites of the loaded scenario (ScenarioName, ScenarioVariant)
// for `grassDetail` (1..5), loads their textures and creates the two vertex
// buffers. Any failure drops the sprites (with a line in the debug log);
// false then, and when the file is missing.
bool LoadRoadSideSprites(int32_t grassDetail);
// Reads the sprites from `path` (textures from `textureFolder`).
bool LoadRoadSideSpriteFile(const char* path, const char* textureFolder, int32_t grassDetail);
// Frees the cells and sprites, releases the textures and both vertex
// buffers and sets every header value to 0.
void FreeRoadSideSprites();
