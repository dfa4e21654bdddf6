#pragma once

#include <atomic>
#include <cstdint>

#include "frame/math3d.h"
#include "frame/sort.h"

// The records of the loaded scenario. One scenario is loaded at a time, so
// they are process-wide globals: arrays with 32-bit counts, filled by the
// scenario file readers (scenario_files.h) while the race loader thread loads
// a race, and read by everything that draws, collides against, lights or
// scripts the world. The main thread touches none of them while a load runs.
//
// Grid: cells ("quads") of 1024 world units, `width` columns along x and
// `height` rows along z, centred on the world origin: a point (x, z) lies in
// column floor(x / 1024) + width / 2 and row floor(z / 1024) + height / 2.
//
// Indices stored in these records have been checked by the readers against
// the arrays they index (see scenario_files.h), so users may index without
// checks of their own.

namespace platform::gfx {
class VertexBuffer;
class IndexBuffer;
class Texture;
}  // namespace platform::gfx

constexpr int kTerrainSlotCount = 64;      // TerrainChunk slots of a .geo file
constexpr int kMaxScenarioTextures = 256;  // loaded scenario textures
constexpr int kMaxSurfaceMaterials = 12;   // SurfaceMaterial table
constexpr int kTextureMaterialMapSize = 256;
constexpr float kQuadCellSize = 1024.0f;
constexpr int kQadNameSize = 32;  // texture and object type names of the .qad

// ---- Identity ----------------------------------------------------------------

extern char ScenarioName[64];         // "nix" while none is loaded
extern int32_t ScenarioVariant;       // 1..3: the "V%i" folder
extern uint32_t ScenarioDataVersion;  // from the .geo header; selects .qad record formats
// One draw of the random generator per load (24 bits); picks the sky section.
extern uint32_t SkySectionPick;
// Set as the last step of a successful load, cleared by the unload. Written
// by the race loader thread.
extern std::atomic<bool> ScenarioLoaded;

// ---- Start view -----------------------------------------------------------------

// Pose of the scenario's start camera: position and the 3x3 orientation in
// the order of the view record's matrix.
struct StartCameraPoseRecord {
  float position[3];
  float rotation[9];
};
extern StartCameraPoseRecord StartCameraPose;

// ---- Shadow map ("Extra\ShdwMap.smp") ----------------------------------------

// The 68-byte header of the precomputed shadow map. For a world point p,
// (u, v, d) = p x matrix (row-major, row vectors: u uses the first column).
struct ShadowMapHeader {
  int32_t width;  // texels
  int32_t height;
  float uOffset, uScale;
  float vOffset, vScale;
  float depthOffset, depthScale;
  float matrix[9];
};
static_assert(sizeof(ShadowMapHeader) == 68);

// Header and width x height depths row by row; `depth` is null (and the
// header zero) when the scenario has no usable map. A loaded map is at least
// 2 x 2 texels.
struct ShadowMapRecord {
  ShadowMapHeader header;
  float* depth;
};
extern ShadowMapRecord ShadowMap;

// ---- Terrain geometry (.geo) ----------------------------------------------------

// 40 bytes, as the level renderer's vertex declaration reads them: the
// position (y is the height); the normal packed as a colour word (x, y, z in
// red, green and blue, 0x80 for 0); the coordinates of the layers and of the
// detail layer; the layer weights (one byte each: the second layer, the
// third, two unused); the baked light (red, green and blue with 0x80 for no
// change, alpha the sun the vertex sees).
struct TerrainVertex {
  float x, y, z;
  uint32_t normal;
  float uv0[2];
  float uv1[2];
  uint32_t weights;
  uint32_t light;
};
static_assert(sizeof(TerrainVertex) == 40);

// One of the 64 vertex slots. An empty slot has count 0, no buffer and no
// data. `vertices` is the processor-side copy that collision and face
// normals read; `buffer` is the Direct3D copy (CreateTerrainBuffers).
struct TerrainChunk {
  int32_t vertexCount;
  platform::gfx::VertexBuffer* buffer;
  TerrainVertex* vertices;
};
extern TerrainChunk TerrainChunks[kTerrainSlotCount];

// Three 16-bit indices per triangle, local to the slot of the cell that
// draws the triangle; `TerrainIndexBuffer` is the Direct3D copy.
extern uint16_t* TerrainIndices;
extern int32_t TerrainIndexCount;
extern platform::gfx::IndexBuffer* TerrainIndexBuffer;

// Lowest and highest vertex height; the highest is kept within
// TerrainMinY + 2500 .. TerrainMinY + 4000.
extern float TerrainMinY;
extern float TerrainMaxY;

// One unit normal per terrain triangle (filled after the load); the count is
// the .qad's triangle count, never more than the .geo's triangles.
extern Vec3* FaceNormals;
extern int32_t FaceNormalCount;

// ---- Terrain grid (.qad) --------------------------------------------------------

struct Quad {
  uint16_t value0, value1;  // stored as read
  int32_t firstTriangle;    // base of the collision grid's cell-local triangle numbers
  int32_t value8;           // stored as read
  int32_t firstQuadChunk;
  int32_t quadChunkCount;
  float sphere[4];  // bounding sphere: centre x, y, z, radius
  uint16_t firstPlacedObject, placedObjectCount;
  uint16_t firstTrackObject, trackObjectCount;  // 0 until the track loader sets them
  int32_t dynHead, dynTail, dynCount;           // dynamic-placement list: -1, -1, 0 at load
  uint16_t firstLightObject, lightObjectCount;
  uint16_t terrainChunk;  // TerrainChunk slot of the cell (0..63)
};

// The largest grid (width x height cells) and the most draw groups a
// scenario may have: the level renderer packs a cell index into 16 bits and
// a draw-group index into 18.
constexpr int kMaxGridCells = 65535;
constexpr int kMaxQuadChunks = 1 << 18;

struct QuadGridRecord {
  int32_t width;      // cells along x
  int32_t height;     // cells along z
  int32_t cellCount;  // at least width x height
  Quad* cells;        // row-major: row x width + column
};
extern QuadGridRecord QuadGrid;

// A run of terrain triangles drawn with one material.
struct QuadChunk {
  int32_t firstTriangle;
  int32_t triangleCount;
  uint16_t texChunk;      // TexChunk index
  uint16_t terrainChunk;  // the owning Quad's slot (0 for a group no cell draws)
};
extern QuadChunk* QuadChunks;
extern int32_t QuadChunkCount;

// The level renderer's per-view list of the QuadChunks to draw (room for one
// entry per QuadChunk): key the group index, value (visible-cell slot << 18)
// | group index.
extern SortPair* SortList;

// A terrain material set (60 bytes, as stored in the file).
struct TexChunk {
  uint16_t textures[4];  // texture-name indices (< the .qad's texture count); loaded-texture indices after
                         // the load
  uint16_t values[3];    // read by the level renderer
  uint16_t shading;      // material kind = shading >> 4 (20: water)
  int16_t texAnim;       // TexAnim record 0..15 (0: none)
  uint16_t reserved;
  float pixelParams[8];  // two vectors of four
  uint32_t keys[2];      // parameter keys of the terrain drawing
};
static_assert(sizeof(TexChunk) == 60);
extern TexChunk* TexChunks;
extern int32_t TexChunkCount;

// The scenario's textures ("Textures\<name>.PTX") in load order, with the
// info word of each PTX file. A texture index of the records is an index
// into this table; a name whose texture did not load maps to 0.
extern platform::gfx::Texture* ScenarioTextures[kMaxScenarioTextures];
extern uint32_t ScenarioTextureInfo[kMaxScenarioTextures];
extern int32_t ScenarioTextureCount;
// What the names of the loaded textures say about their surfaces, one byte
// per loaded texture.
enum : uint8_t {
  kSurfaceVegetation = 1,
  kSurfaceKerb = 2,
  kSurfaceGuardRail = 4,
  kSurfaceBrakingField = 8,
};
extern uint8_t TextureSurfaceFlags[kMaxScenarioTextures];

// The .qad's texture names (32 bytes each, zero-terminated): the first
// `TextureLoadCount` are the scenario's textures, the rest are only carried.
// Freed by the loader once the textures are loaded.
extern char (*TextureNames)[kQadNameSize];
extern int32_t TextureNameCount;
extern int32_t TextureLoadCount;

// Surface material (156 bytes as stored in the file).
struct SurfaceMaterial {
  char name[64];
  int16_t grip;  // hundredths
  int16_t value66, value68, value70;
  int16_t surfaceClass;  // read by the car code
  uint16_t flagBits;     // bit 0 read by the car code
  uint8_t value76;
  uint8_t more77[63];
  uint16_t noCollision;  // non-zero: the collision grid skips the material
  uint16_t value142;
  uint16_t noShadow;  // non-zero: terrain of this material is not drawn into the shadow atlas
  uint8_t more146[10];
};
static_assert(sizeof(SurfaceMaterial) == 156);
extern SurfaceMaterial SurfaceMaterials[kMaxSurfaceMaterials];
extern int32_t SurfaceMaterialCount;
// Material index (0 .. SurfaceMaterialCount - 1) of every texture index.
extern int16_t TextureMaterialMap[kTextureMaterialMapSize];

// The level collision grid's raw block (offset table of 4W x 4H cells and
// triangle lists). The block is followed by two zero bytes (at an even
// offset) that are not counted in the size.
extern uint8_t* SceneryGridData;
extern int32_t SceneryGridDataSize;

// Per placed object: the merged road-side geometry (none for other objects:
// no texture, first triangle -1 and count 0).
struct ObjPosBB {
  platform::gfx::Texture* texture;  // reference-counted
  int32_t firstTriangle;
  int32_t triangleCount;
  int32_t firstVertex;
  int32_t vertexCount;
};
extern ObjPosBB* ObjPosBBs;

// ---- Objects (.qad) ---------------------------------------------------------------

struct ObjectType {
  char name[32];      // set when the model loads
  int16_t modelSlot;  // -1: nothing loaded
  int16_t kind;       // 3 road-side, 11, 16 tree, 17 tree impostor, else model
  int16_t KickClass;  // -1 not kickable, -2 never activated
  int16_t parameter;
  char soundName1[16];
  char soundName2[16];
  int16_t sampleSlot1, sampleSlot2;  // -1
  float size;
  float viewDistance;
  float secondDistance;
};
extern ObjectType* ObjectTypes;
extern int32_t ObjectTypeCount;
// Object type `type`, null for a number the table does not hold.
inline const ObjectType* ObjectTypeAt(int32_t type) {
  return ObjectTypes && type >= 0 && type < ObjectTypeCount ? &ObjectTypes[type] : nullptr;
}
// The .qad names of the object types (32 bytes each, zero-terminated);
// freed by the loader after the collision list.
extern char (*ObjectTypeNames)[kQadNameSize];

struct PlacedObject {
  int16_t objectType;   // ObjectType index
  int16_t shadow;       // 1 in the scenario's static shadow
  int16_t movedObject;  // MovedObject index, -1 unless named
  int16_t inUse;        // 0; set while a prop stands in for it
  Vec3 position;
  Quat orientation;
  float scale;          // positive
  float lastTouchTime;  // -1: never
  Vec3 boxMin, boxMax;  // world box in body units
};
extern PlacedObject* PlacedObjects;
extern int32_t PlacedObjectCount;

// Light objects ("LedObjects"), stored cell by cell.
struct LightObject {
  int32_t kind;  // 7, 8, 9 glow lights, 10 lamp, 32 smoke emitter
  float params[3];
  uint32_t colour;  // 0xAARRGGBB, alpha never 0
  uint16_t value;
  int16_t runtimeIndex;  // -1
  float transform[16];   // translation in the fourth row
  Vec3 position;         // copy of the translation
};
extern LightObject* LightObjects;
extern int32_t LightObjectCount;

// An ambient sound point of the scenario: a looping sound, or a single
// sound repeated at random intervals, heard within its range.
enum : uint16_t {
  kAmbientRepeated = 1,    // single shots repeated at random intervals (else a loop)
  kAmbientRandomPitch = 2  // each shot at a slightly random pitch
};
struct AmbientSoundPoint {
  Vec3 position;
  char soundName[32];             // empty: no sound
  int16_t volume;                 // percent
  int16_t pitch;                  // percent
  int16_t range;                  // size of the sound's area, world units
  int16_t sampleSlot, voiceSlot;  // -1
  uint16_t flags;                 // kAmbient...
  int16_t repeatMin, repeatMax;   // pause between the shots, tenths of a second
  float repeatTimer;              // seconds to the next shot
};
extern AmbientSoundPoint* AmbientSoundPoints;
extern int32_t AmbientSoundPointCount;

// Model slots of the object types named "Startz", "Bam_bauwagen" and
// "Richtungspf", -1 when the scenario has none.
enum { kSpecialStartz, kSpecialBauwagen, kSpecialRichtungspfeil, kSpecialModelCount };
extern int16_t SpecialModelSlots[kSpecialModelCount];
// The object type named "Richtungspf", the direction-arrow sign that the
// race line links to its points; -1 when the scenario has none.
extern int32_t DirectionArrowType;

// Every placed object whose type is a road-side object (kind 3), merged
// into one buffer pair: 48-byte vertices (position x scale, placement
// position, normal, texture coordinates, colour) and 16-bit indices. The
// ObjPosBB of a merged placement names its ranges.
struct RoadSideVertex {
  float local[3];
  float origin[3];
  float normal[3];
  float uv[2];
  uint32_t colour;
};
static_assert(sizeof(RoadSideVertex) == 48);
struct RoadSideObjectBuffersRecord {
  platform::gfx::VertexBuffer* vertices;
  platform::gfx::IndexBuffer* indices;
  int32_t vertexCount;
  int32_t triangleCount;
};
extern RoadSideObjectBuffersRecord RoadSideObjectBuffers;
