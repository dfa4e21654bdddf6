#pragma once

// Writer of MOX model files: the 32-byte header ("!XOM", version word,
// vertex, triangle, group, material, node and marker counts), 40-byte
// vertices, 16- or 32-bit triangle indices, draw groups (24 bytes from
// version 0x200 on, else 12), 336-byte materials (the id and filler), 196-byte
// nodes and 88-byte markers. Every header field can be overridden and every
// record field set, so damaged files are made on purpose; cut the result with
// std::string::substr for truncated files.
//
// Which blocks are written follows the version word as the reader reads it:
// the old form (high 16 bits 1) has no node or marker records; otherwise
// nodes are written when the node count is at least 1 and markers from
// version 0x202 on.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct MoxVertexRecord {
  float position[3] = {0, 0, 0};
  float normal[3] = {0, 1, 0};
  float uv0[2] = {0, 0};
  float uv1[2] = {0, 0};
};

struct MoxGroupRecord {
  uint32_t material = 0;
  uint32_t spare = 0;
  uint32_t firstTriangle = 0;
  uint32_t triangleCount = 0;
  uint32_t firstVertex = 0;
  uint32_t lastVertex = 0;
};

struct MoxNodeRecord {
  std::string name;  // written into 24 bytes (cut, and without terminator when 24 or longer)
  float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int16_t parent = -1;
  int16_t firstChild = -1;
  int16_t spareLink = -1;
  int16_t nextSibling = -1;
  int16_t firstGroup = -1;
  int16_t groupCount = 0;
  float floats[4] = {0, 0, 0, 0};
  int16_t words[4] = {0, 0, 0, 0};  // [3] is the control kind
  float swing[6] = {0, 0, 0, 0, 0, 0};
  uint32_t flags = 0;
};

struct MoxMarkerRecord {
  uint32_t kind = 7;
  float size = 1.0f;
  float phase = 0.0f;
  float duty = 0.5f;
  uint32_t colour = 0xFFFFFFFF;
  int16_t enable = 1;
  int16_t owner = 0;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

constexpr uint32_t kMoxVersion202 = 0x02020000;  // version 0x202, 16-bit indices
constexpr uint32_t kMoxIndex32 = 1;              // bit 0 of the version word

struct MoxFile {
  uint32_t versionWord = kMoxVersion202;
  std::vector<MoxVertexRecord> vertices;
  std::vector<uint32_t> indices;  // three per triangle
  std::vector<MoxGroupRecord> groups;
  std::vector<int32_t> materialIds;
  std::vector<MoxNodeRecord> nodes;
  std::vector<MoxMarkerRecord> markers;
  uint8_t materialFiller = 0;  // the 332 unread bytes of each material record
  // Written instead of the real values.
  std::optional<uint32_t> magic, vertexCount, triangleCount, groupCount, materialCount, nodeCount,
      markerCount;
};

std::string BuildMox(const MoxFile& file);
bool WriteMox(const std::string& path, const MoxFile& file);

// ---- Shapes for fixtures and demo data -------------------------------------------------

// Appends an axis-aligned box (24 vertices with face normals and 0..1
// texture coordinates, 12 triangles) as one draw group of `material` and
// returns the group's index. Indices are numbered over the whole file.
int AppendBox(MoxFile& file, const float centre[3], const float half[3], uint32_t material);

// The same box with every face cut into a grid of cells at most `spacing`
// on a side (a mesh fine enough to dent), as one draw group.
int AppendGridBox(MoxFile& file, const float centre[3], const float half[3], float spacing,
                  uint32_t material);

// Appends a cylinder around the x axis (the wheel axle) from x0 to x1 with
// `segments` sides and caps as one draw group.
int AppendCylinder(MoxFile& file, float x0, float x1, float radius, int segments, uint32_t material);

// Appends a tyre-like tube around the x axis: outer and inner walls and two
// ring-shaped side walls, as one draw group (no vertex on the axle).
int AppendTube(MoxFile& file, float x0, float x1, float inner, float outer, int segments, uint32_t material);

// A node owning `groupCount` groups from `firstGroup`, at `translation`.
MoxNodeRecord MakeNode(const std::string& name, int16_t firstGroup, int16_t groupCount,
                       const float translation[3] = nullptr);

// One box of the given half extents centred on the origin: one material
// (id `materialId`), one group, one node "Root".
MoxFile MakeBoxMox(float hx, float hy, float hz, int32_t materialId = 1);

// Boxes (centre x, y, z and half extents x, y, z each) in one node "Root",
// all of one material (id `materialId`).
MoxFile MakeBoxesMox(const std::vector<std::array<float, 6>>& boxes, int32_t materialId = 1);

}  // namespace testsupport
