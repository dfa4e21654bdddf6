#pragma once

#include <cstdint>

#include "render/models/mox_model.h"

// Vegetation: tree models (".tree": a trunk mesh and camera-facing leaf
// cards) and impostor trees (".trx", drawn instanced), each in a table of 64
// slots with a used count. Object types of kind 16 and 17 name them by slot.
// The scenario loader fills the tables (world/tree_models.h) and merges the
// tree models into the shared vegetation buffers below; the level renderer
// draws from them; the model loader shares textures with the tree materials
// and the warm-up touches the vegetation's textures and buffers.
constexpr int kTreeModelTableSize = 64;
constexpr int kTreeImpostorTableSize = 64;
constexpr int kTreeLevels = 3;  // detail levels 0 (near) .. 2 (far)
constexpr int kVegetationTextureSlots = 64;
constexpr int32_t kMaxVegetationVertices = 65536;  // per shared buffer: 16-bit indices

class CollBase;

// ---- Tree models (".tree") ------------------------------------------------------

// A ".tree" vertex (32 bytes, vertex declaration 15): position, normal,
// texture coordinates. The first card-vertex-count vertices of a file are
// the corners of its leaf cards, each an offset from its card's centre
// (x across, y up).
struct TreeVertex {
  float Position[3];
  float Normal[3];
  float Uv[2];
};
static_assert(sizeof(TreeVertex) == 32);

// One per card corner: the card's centre in tree space and a colour word
// (A8R8G8B8) that tints the card.
struct TreeCardRecord {
  float Centre[3];
  uint32_t Tint;
};
static_assert(sizeof(TreeCardRecord) == 16);

// A corner of the shared card buffer (48 bytes, vertex declaration 16).
struct TreeCardVertex {
  TreeVertex Corner;
  TreeCardRecord Card;
};
static_assert(sizeof(TreeCardVertex) == 48);

// A level's trunk mesh: vertices and triangles (three indices each).
struct TreeMeshLevel {
  int32_t FirstVertex;
  int32_t VertexCount;
  int32_t FirstIndex;
  int32_t TriangleCount;
};
// A level's leaf cards: card vertices and index groups of 12 indices (four
// triangles: a card seen from both sides).
struct TreeCardLevel {
  int32_t FirstVertex;
  int32_t VertexCount;
  int32_t FirstIndex;
  int32_t GroupCount;
  int32_t Unused;
};

struct TreeModel {
  // The file's geometry (managed buffers) until BuildVegetationBuffers has
  // merged it; null afterwards. Every index of a level lies inside that
  // level's vertex range (the loader refuses files where one does not).
  gfx::VertexBuffer* Vertices = nullptr;  // VertexCount TreeVertex
  gfx::VertexBuffer* Cards = nullptr;     // CardVertexCount TreeCardRecord
  gfx::IndexBuffer* Indices = nullptr;    // IndexCount, INDEX16
  int32_t VertexCount = 0;
  int32_t CardVertexCount = 0;
  int32_t IndexCount = 0;
  TreeMeshLevel MeshLevels[kTreeLevels] = {};
  TreeCardLevel CardLevels[kTreeLevels] = {};
  MoxMaterial Materials[2] = {};  // 0 the trunk, 1 the leaves: number, texture name, texture, folder
  float Radius = 0;               // R, the tree's size
  float Radius10 = 0;             // R x 10: detail level 1 beyond it
  float Radius20 = 0;             // R x 20: detail level 2 beyond it
  // The tree's collision shape chain (the collision list binds it); it
  // outlives the merge, since the scenery collision reads it all race long.
  CollBase* Collision = nullptr;
};
inline int32_t Level0Triangles(const TreeModel& t) {
  return t.MeshLevels[0].TriangleCount;
}

// Where a tree type's levels lie in the shared buffers, built by
// BuildVegetationBuffers (one per tree model slot). Triangle counts of the
// cards count every triangle of the level's index groups.
struct TreeDrawRange {
  int32_t FirstVertex;
  int32_t VertexCount;
  int32_t FirstIndex;
  int32_t TriangleCount;
};
struct TreeDrawRecord {
  TreeDrawRange Mesh[kTreeLevels];
  TreeDrawRange Cards[kTreeLevels];
  int16_t Textures[2];  // VegetationTextures slots of the trunk and the leaves, -1 none
  float Radius10;
  float Radius20;
  float Radius;  // the culling radius
};

// The shared vegetation buffers and their textures.
struct VegetationBuffersRecord {
  gfx::VertexBuffer* MeshVertices = nullptr;  // TreeVertex
  gfx::VertexBuffer* CardVertices = nullptr;  // TreeCardVertex
  gfx::IndexBuffer* MeshIndices = nullptr;
  gfx::IndexBuffer* CardIndices = nullptr;
  int32_t MeshVertexCount = 0;
  int32_t CardVertexCount = 0;
  int32_t MeshIndexCount = 0;
  int32_t CardIndexCount = 0;
};

// ---- Impostor trees (".trx") -------------------------------------------------------

// A mesh vertex (40 bytes, vertex declaration 17): position, normal, two
// texture coordinates.
struct TrxVertex {
  float Position[3];
  float Normal[3];
  float Uv0[2];
  float Uv1[2];
};
static_assert(sizeof(TrxVertex) == 40);

// A corner of a leaf card (48 bytes, vertex declaration 19, as the card
// programs read it): the corner's offset from the card position across and
// up, the card's lighting direction (replaced at load by the unit vector
// from the middle of the crown, its vertical part a quarter), a spare
// float, texture coordinates, the card position in impostor space and a
// colour word.
struct TrxCard {
  float Corner[2];
  float Direction[3];
  float Spare;
  float Uv[2];
  float Position[3];
  uint32_t Tint;
};
static_assert(sizeof(TrxCard) == 48);

// A run of triangles drawn with one material: the material's index in the
// impostor's materials, lowest vertex, vertex count, first index (into the
// common index list: mesh triangles first, then the cards') and triangles.
struct TrxGroup {
  int32_t Material;
  int32_t Unused;
  int32_t FirstVertex;
  int32_t VertexCount;
  int32_t FirstIndex;
  int32_t TriangleCount;
};
static_assert(sizeof(TrxGroup) == 24);

// The groups of the levels FirstLevel .. EndLevel - 1.
struct TrxLevel {
  uint16_t FirstGroup;
  uint16_t GroupCount;
  uint16_t FirstLevel;
  uint16_t EndLevel;
};
static_assert(sizeof(TrxLevel) == 8);

// The groups of one part of an impostor (its mesh, its leaf cards) and the
// level records that name them.
struct TrxPart {
  TrxGroup* Groups = nullptr;
  int32_t GroupCount = 0;
  TrxLevel* Levels = nullptr;
  int32_t LevelCount = 0;
  int32_t Choice[kTreeLevels] = {-1, -1, -1};  // per detail level its level record, -1 none
};

// What the loader guarantees (so drawing indexes without checks): every
// group's material is below MaterialCount, its vertices lie within the part's
// vertices and its indices within the index list; every level record's
// groups lie within its part's groups; the level choices are -1 or a level
// record of their part.
struct TreeImpostor {
  gfx::VertexBuffer* Vertices = nullptr;  // VertexCount TrxVertex
  gfx::VertexBuffer* Cards = nullptr;     // CardCount TrxCard
  gfx::IndexBuffer* Indices = nullptr;    // mesh triangles, then card triangles; INDEX16
  int32_t VertexCount = 0;
  int32_t CardCount = 0;
  int32_t IndexCount = 0;
  MoxMaterial* Materials = nullptr;  // MaterialCount records
  int32_t MaterialCount = 0;
  TrxPart MeshPart;
  TrxPart CardPart;
  // Per detail level the row drawn for it: -1 when the level has no groups,
  // else the level itself, or the earlier level with the same choices.
  int32_t Rows[kTreeLevels] = {-1, -1, -1};
  float Centre[3] = {};  // local centre
  float Radius = 0;
  // 1 after loading; the object-type loading fits the impostor to its tree.
  float Size = 1;
  CollBase* Collision = nullptr;
};
// An impostor level row's group range of a part: first group and count (0
// when the row has none of that part).
inline void TrxRowGroups(const TrxPart& part, int row, int32_t* first, int32_t* count) {
  *first = *count = 0;
  if (row < 0 || row >= kTreeLevels || part.Choice[row] < 0) return;
  const TrxLevel& level = part.Levels[part.Choice[row]];
  *first = level.FirstGroup;
  *count = level.GroupCount;
}

// ---- The tables ---------------------------------------------------------------------

extern TreeModel* TreeModelTable[kTreeModelTableSize];
extern int32_t TreeModelCount;
extern TreeImpostor* TreeImpostorTable[kTreeImpostorTableSize];
extern int32_t TreeImpostorCount;
extern TreeDrawRecord TreeDrawRecords[kTreeModelTableSize];
extern VegetationBuffersRecord VegetationBuffers;
// The distinct textures of the merged trees (one reference each).
extern gfx::Texture* VegetationTextures[kVegetationTextureSlots];
extern int32_t VegetationTextureCount;
