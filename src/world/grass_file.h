#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// The scenario's grass: small camera-facing textured quads standing on the
// ground, kept in a grid of 256-unit cells. One file per density,
// "<name>.ro<n>" with n = min(GrassDetail, 4) (GrassDetail 0 loads none);
// the grass pass of the HUD draws them through the two vertex buffers of
// state/grass_buffers.h that this load makes.
//
// File (little-endian):
//   header, 32 bytes: u32 version 0x10002, texture count 1..16, type count
//     1..16, grid width W and height H in cells, cell count (at least
//     W x H), instance count (not 0), s32 quad budget per frame
//   texture names, 32 bytes each ("Extra\<name>", loaded as PTX)
//   types, 32 bytes each: f32 U0, V0, U1, V1 (the texture rectangle), width
//     and height of the quad in world units, 8 spare bytes
//   cells, 8 bytes each, row by row: s32 first instance, s32 instance count
//     (a cell's instances are consecutive)
//   instances, 18 bytes each: f32 x, y, z (the quad's foot), u8 type, u8 size
//     index (its low 4 bits), u16 lit colour, u16 ambient colour (blue in
//     bits 0-4, green 5-9, red 10-14, a shadow bit in bit 15)
// Cell (column, row) covers x from (column - W/2) x 256 and z from
// (row - H/2) x 256, 256 units further each (W/2 rounded down).
//
// A file whose cells reach past its instances, or whose instances name a type
// past the 16 the grass pass has registers for, is refused with a line in
// the debug log; types from the file's count up to 15 are drawn as quads of
// no size.

constexpr uint32_t kGrassVersion = 0x10002;
constexpr int kGrassMaxTextures = 16;
constexpr int kGrassMaxTypes = 16;
constexpr int32_t kGrassMaxBudget = 32768;
constexpr float kGrassCellSize = 256.0f;
constexpr uint32_t kGrassInstanceRecordSize = 18;

struct GrassCell {
  int32_t First;
  int32_t Count;
};

struct GrassInstance {
  float Pos[3];
  uint8_t Type;
  uint8_t SizeIndex;
  uint8_t WindIndex;  // 0..15, from the position
  uint8_t Zero;
  uint16_t LitColour;
  uint16_t AmbientColour;
};
static_assert(sizeof(GrassInstance) == 20);

struct GrassType {
  float U0, V0, U1, V1;
  float Width, Height;
};

struct GrassRecord {
  int32_t GridWidth = 0, GridHeight = 0;
  int32_t CellCount = 0;
  GrassCell* Cells = nullptr;
  int32_t InstanceCount = 0;
  GrassInstance* Instances = nullptr;
  int32_t TypeCount = 0;
  GrassType Types[kGrassMaxTypes] = {};
  int32_t TextureCount = 0;
  platform::gfx::Texture* Textures[kGrassMaxTextures] = {};
};
extern GrassRecord Grass;

// The per-frame quad budget: 0 or less becomes 32768; rounded up to a
// multiple of 1024 and held to 32768, then doubled with a grass detail above
// 4.
int32_t NormaliseGrassBudget(int32_t budget, int32_t grassDetail);
// The wind index of an instance at (x, z): floor(16 x frac((x + z) / 200 pi)).
uint8_t GrassWindIndex(float x, float z);

// Reads the grass of the loaded scenario (ScenarioName, ScenarioVariant) for
// `grassDetail` (1..5), loads its textures and makes the two vertex buffers.
// Any failure drops the grass (with a line in the debug log); false then,
// and when the file is missing.
bool LoadScenarioGrass(int32_t grassDetail);
// The same from `path`, textures from `textureFolder`.
bool LoadGrassFile(const char* path, const char* textureFolder, int32_t grassDetail);
// Frees cells and instances, releases the textures and both vertex buffers.
void FreeGrass();
