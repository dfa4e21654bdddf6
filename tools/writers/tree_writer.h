#pragma once

// Writers of the vegetation files: tree models ".tree" (a trunk mesh and
// camera-facing leaf cards in three detail levels) and impostor trees
// ".trx" (a mesh and leaf cards in groups with materials, drawn instanced;
// their material file ".MTL" is written with mtl_writer.h). Every count can
// be overridden and every file cut, so broken files are made on purpose.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/mtl_writer.h"

namespace testsupport {

// ---- .tree -----------------------------------------------------------------------

struct TreeVertexW {
  float pos[3] = {};
  float normal[3] = {0, 1, 0};
  float uv[2] = {};
};

// One per card corner: the card's centre and its tint.
struct TreeCardW {
  float centre[3] = {};
  uint32_t tint = 0xFFFFFFFF;
};

struct TreeMeshLevelW {
  int32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, triangleCount = 0;
};
struct TreeCardLevelW {
  int32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, groupCount = 0, unused = 0;
};

struct TreeFile {
  uint32_t magic = 0x54524545;  // "EERT"
  std::string trunkTexture, leafTexture;
  // The first `cardVertexCount` vertices are the card corners (offsets from
  // their card's centre, x across, y up); the trunk's follow.
  std::vector<TreeVertexW> vertices;
  int32_t cardVertexCount = 0;
  std::vector<TreeCardW> cards;  // one per card corner
  std::vector<uint16_t> indices;
  TreeMeshLevelW mesh[3];
  TreeCardLevelW cardLevels[3];
  std::optional<int32_t> vertexCountOverride, cardCountOverride, indexCountOverride;
  std::optional<size_t> cutAt;  // the file ends after this many bytes
};
std::string BuildTree(const TreeFile& file);

// A tree standing on its origin: an eight-sided trunk of `height` (a
// four-sided one at level 1, none at level 2) and a crown of `cards`
// crossed leaf cards of half-size `cardSize` around the top (all of them at
// level 0, half at level 1, a quarter at level 2). Each card is a group of
// twelve indices: its two triangles seen from both sides.
TreeFile MakeTree(float height, float crownRadius, int cards, float cardSize, const std::string& trunkTexture,
                  const std::string& leafTexture);

// ---- .trx ------------------------------------------------------------------------

struct TrxVertexW {
  float pos[3] = {};
  float normal[3] = {0, 1, 0};
  float uv0[2] = {};
  float uv1[2] = {};
};

// A card corner: its offset from the card's place (x across, y up), the
// light direction (the loader replaces it), a spare float, texture
// coordinates, the card's place and its tint.
struct TrxCardW {
  float corner[2] = {};
  float direction[3] = {};
  float spare = 0;
  float uv[2] = {};
  float place[3] = {};
  uint32_t tint = 0xFFFFFFFF;
};

struct TrxGroupW {
  int32_t material = 0, unused = 0, firstVertex = 0, vertexCount = 0, firstIndex = 0, triangleCount = 0;
};
struct TrxLevelW {
  uint16_t firstGroup = 0, groupCount = 0, firstLevel = 0, endLevel = 0;
};

// Card groups count their first index within the card triangles (the
// loader moves them behind the mesh's).
struct TrxFile {
  uint32_t magic = 0x54525821;  // "!XRT"
  uint32_t version = 0x00010001;
  std::vector<TrxVertexW> vertices;
  std::vector<uint16_t> meshIndices;  // three per triangle
  std::vector<TrxGroupW> meshGroups;
  std::vector<TrxLevelW> meshLevels;
  std::vector<TrxCardW> cards;
  std::vector<uint16_t> cardIndices;  // three per triangle
  std::vector<TrxGroupW> cardGroups;
  std::vector<TrxLevelW> cardLevels;
  std::vector<int32_t> materials;  // the material numbers
  float centre[3] = {};
  float radius = 0;
  // Replace the counts of the header (in its order: vertices, mesh
  // triangles, mesh groups, mesh levels, cards, card triangles, card groups,
  // card levels, materials).
  std::optional<uint32_t> countOverride[9];
  std::optional<size_t> cutAt;
};
std::string BuildTrx(const TrxFile& file);

// An impostor tree on its origin: a four-sided trunk of `height` (material
// 0, levels 0 and 1) and `cards` leaf cards of half-size `cardSize` around
// the crown (material 1: all of them at level 0, half at level 1, a quarter
// at level 2). The radius is that of the tree's reach.
TrxFile MakeImpostorTree(float height, float crownRadius, int cards, float cardSize);
// Its material file: material 0 opaque with `trunkTexture`, material 1
// alpha-tested with `leafTexture`.
MtlFile MakeImpostorMtl(const std::string& trunkTexture, const std::string& leafTexture);

}  // namespace testsupport
