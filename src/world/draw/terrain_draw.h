#pragma once

#include <cstdint>

// The terrain of one pass of the level renderer: the draw groups of SortList
// (level_draw.h) in order, each a run of triangles of one terrain vertex
// slot drawn with one material (TexChunk). The device state last set is
// kept in TerrainDrawState; a group that needs no change extends the open
// batch when its triangles follow on, so runs of groups become one indexed
// draw.

namespace platform::gfx {
class BaseTexture;
}

constexpr int kTerrainKindCount = 21;  // material kinds 0..20; 20 is water
constexpr int kTerrainWaterKind = 20;
constexpr int kTerrainStages = 7;

// What a material kind binds: its pixel-shader row, the texture stages
// (bit n: stage n; below water only 0, 2 and 4 are ever bound), which
// parameter keys upload its pixel parameters, and its blend state.
enum TerrainStateMode : int8_t { kTerrainOpaque, kTerrainAlphaTest, kTerrainBlend };
struct TerrainKindRecord {
  int8_t pixelShader;
  uint8_t stageMask;
  int8_t keys;  // 0 none, 1 key 1, 2 keys 1 and 2
  TerrainStateMode mode;
};
extern const TerrainKindRecord TerrainKinds[kTerrainKindCount];

// The device state the terrain last set in this pass (-1 or null: none).
struct TerrainDrawStateRecord {
  int32_t Slot = -1;
  float OffsetX = 0, OffsetZ = 0;
  bool OffsetSet = false;
  int32_t Anisotropy = -1;
  int32_t Kind = -1;
  int32_t Mode = -1;
  int32_t VertexShader = -1;
  int32_t PixelShader = -1;  // row * 2 + pair member
  const platform::gfx::BaseTexture* Texture[kTerrainStages] = {};
  bool TextureSet[kTerrainStages] = {};
  int32_t AddressV[kTerrainStages] = {-1, -1, -1, -1, -1, -1, -1};
  int32_t TexAnim = -1;
  uint32_t Key1 = 0, Key2 = 0;
  bool KeysSet = false;
  int32_t BatchFirst = -1, BatchEnd = -1;  // open batch of triangles
};
extern TerrainDrawStateRecord TerrainDrawState;

// The material kind of a shading word: its value shifted right by 4 as a
// signed 16-bit number.
inline int32_t TerrainKindOf(uint16_t shading) {
  return int32_t(int16_t(shading)) >> 4;
}

// Draws the first `count` groups of SortList for pass 0 (every kind but
// water) or pass 1 (water), with the set-up and the clean-up of the pass.
void DrawTerrain(int pass, int32_t count);
