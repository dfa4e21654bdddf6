/*
 * Builds model files in memory and turns them into bytes. The Append functions add the vertices
 * and triangles of one shape to a MoxFile and end with CloseGroup, which records the added range
 * as one group and returns its index. AddTriangle settles the winding, so the shapes need not
 * order their corners with care. The Make functions assemble whole models with a node over their
 * groups, and BuildMox writes header and records in a fixed order, with version-dependent layouts
 * and header counts that can be overridden.
 */
#include "writers/mox_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "writers/byte_writer.h"

namespace testsupport {

namespace {

constexpr uint32_t kMagic = 0x4D4F5821;  // "!XOM"

void Floats(ByteWriter& w, const float* v, int n) {
  for (int i = 0; i < n; ++i) w.F32(v[i]);
}

// Appends the triangle with the winding that faces `outward` (clockwise as
// seen from outside with the y-up, z-forward frame of Direct3D).
void AddTriangle(MoxFile& f, uint32_t a, uint32_t b, uint32_t c, const float* outward) {
  const float* pa = f.vertices[a].position;
  const float* pb = f.vertices[b].position;
  const float* pc = f.vertices[c].position;
  float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
  float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] >= 0.0f)
    f.indices.insert(f.indices.end(), {a, b, c});
  else
    f.indices.insert(f.indices.end(), {a, c, b});
}

uint32_t AddVertex(MoxFile& f, float x, float y, float z, const float* n, float u, float v) {
  MoxVertexRecord r;
  r.position[0] = x;
  r.position[1] = y;
  r.position[2] = z;
  for (int i = 0; i < 3; ++i) r.normal[i] = n[i];
  // Both texture coordinate sets get the same values.
  r.uv0[0] = r.uv1[0] = u;
  r.uv0[1] = r.uv1[1] = v;
  f.vertices.push_back(r);
  return uint32_t(f.vertices.size() - 1);
}

// Claims whatever was appended since the two starting sizes, so a shape must take those before its
// first vertex and add at least one. lastVertex is inclusive: two boxes in an empty file give
// triangles 0 to 11 with vertices 0 to 23, then 12 to 23 with 24 to 47. The indices themselves
// stay absolute in the file.
int CloseGroup(MoxFile& f, size_t firstVertex, size_t firstIndex, uint32_t material) {
  MoxGroupRecord g;
  g.material = material;
  g.firstTriangle = uint32_t(firstIndex / 3);
  g.triangleCount = uint32_t((f.indices.size() - firstIndex) / 3);
  g.firstVertex = uint32_t(firstVertex);
  g.lastVertex = uint32_t(f.vertices.size() - 1);
  f.groups.push_back(g);
  return int(f.groups.size() - 1);
}

}  // namespace

std::string BuildMox(const MoxFile& f) {
  // The upper half of the version word chooses the layout. A value of 1 there is the old form,
  // treated as 0x100, with 16-bit indices and neither node nor marker records. The upper half is
  // read as signed, so 0x8000 and above count as older than 0x200.
  const bool oldForm = (f.versionWord >> 16) == 1;
  const int32_t version = oldForm ? 0x100 : int16_t(uint16_t(f.versionWord >> 16));
  const bool index32 = !oldForm && (f.versionWord & kMoxIndex32);
  // The optional counts replace the number in the header, while the records still come from the
  // vectors, so a file can be made whose header disagrees with its contents. The node count does
  // more: 0, or a value negative as a signed number, also leaves out the node records.
  const uint32_t nodeCount = f.nodeCount ? *f.nodeCount : uint32_t(f.nodes.size());
  const bool nodeRecords = !oldForm && int32_t(nodeCount) >= 1;
  const bool markerRecords = !oldForm && version >= 0x202;

  ByteWriter w;
  w.U32(f.magic ? *f.magic : kMagic);
  w.U32(f.versionWord);
  w.U32(f.vertexCount ? *f.vertexCount : uint32_t(f.vertices.size()));
  w.U32(f.triangleCount ? *f.triangleCount : uint32_t(f.indices.size() / 3));
  w.U32(f.groupCount ? *f.groupCount : uint32_t(f.groups.size()));
  w.U32(f.materialCount ? *f.materialCount : uint32_t(f.materialIds.size()));
  w.U32(nodeCount);
  w.U32(f.markerCount ? *f.markerCount : uint32_t(f.markers.size()));

  for (const MoxVertexRecord& v : f.vertices) {
    Floats(w, v.position, 3);
    Floats(w, v.normal, 3);
    Floats(w, v.uv0, 2);
    Floats(w, v.uv1, 2);
  }
  // Without the 32-bit flag an index keeps only its low 16 bits: 70000 would be written as 4464.
  // Models with more than 65536 vertices need the flag.
  for (uint32_t i : f.indices) index32 ? w.U32(i) : w.U16(uint16_t(i));
  for (const MoxGroupRecord& g : f.groups) {
    const uint32_t words[6] = {g.material,      g.spare,       g.firstTriangle,
                               g.triangleCount, g.firstVertex, g.lastVertex};
    // The same six words take half the space before version 0x200.
    for (uint32_t word : words) version >= 0x200 ? w.U32(word) : w.U16(uint16_t(word));
  }
  for (int32_t id : f.materialIds) {
    w.I32(id);
    // Only the id of a material means something here; the rest of its record is one repeated
    // filler byte.
    for (int i = 0; i < 332; ++i) w.U8(f.materialFiller);
  }
  if (nodeRecords) {
    for (const MoxNodeRecord& n : f.nodes) {
      w.FixedString(n.name, 24);
      w.Zeros(40);
      Floats(w, n.local, 16);
      // The links are signed; the cast keeps their bits, so -1 is written as 0xFFFF.
      for (int16_t v : {n.parent, n.firstChild, n.spareLink, n.nextSibling, n.firstGroup, n.groupCount})
        w.U16(uint16_t(v));
      Floats(w, n.floats, 4);
      for (int16_t v : n.words) w.U16(uint16_t(v));
      Floats(w, n.swing, 6);
      w.U32(n.flags);
      w.Zeros(4);
    }
  }
  if (markerRecords) {
    for (const MoxMarkerRecord& m : f.markers) {
      w.U32(m.kind);
      w.F32(m.size);
      w.F32(m.phase);
      w.F32(m.duty);
      w.U32(m.colour);
      w.U16(uint16_t(m.enable));
      w.U16(uint16_t(m.owner));
      Floats(w, m.matrix, 16);
    }
  }
  return w.str();
}

// A path that can't be opened leaves the stream failed, the write then does nothing and the result
// is false. Existing files are overwritten.
bool WriteMox(const std::string& path, const MoxFile& file) {
  std::ofstream out(path, std::ios::binary);
  std::string bytes = BuildMox(file);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

// `c` is the centre and `h` the half sizes along the axes. Each face has four vertices of its own,
// because a shared corner could not hold three flat normals: 24 vertices and 12 triangles in all.
int AppendBox(MoxFile& f, const float c[3], const float h[3], uint32_t material) {
  const size_t firstVertex = f.vertices.size(), firstIndex = f.indices.size();
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      float n[3] = {0, 0, 0};
      n[axis] = sign;
      // Two axes across the face.
      int a = (axis + 1) % 3, b = (axis + 2) % 3;
      uint32_t corner[4];
      // The corners run around the face, so 0-1-2 and 0-2-3 share a diagonal and cover it without
      // overlap. Texture v runs against the second axis: corner 0 gets (0, 1), corner 2 gets (1,
      // 0).
      const float su[4] = {-1, -1, 1, 1}, sv[4] = {-1, 1, 1, -1};
      for (int k = 0; k < 4; ++k) {
        float p[3];
        p[axis] = c[axis] + sign * h[axis];
        p[a] = c[a] + su[k] * h[a];
        p[b] = c[b] + sv[k] * h[b];
        corner[k] = AddVertex(f, p[0], p[1], p[2], n, (su[k] + 1) * 0.5f, (1 - sv[k]) * 0.5f);
      }
      AddTriangle(f, corner[0], corner[1], corner[2], n);
      AddTriangle(f, corner[0], corner[2], corner[3], n);
    }
  }
  return CloseGroup(f, firstVertex, firstIndex, material);
}

// Like AppendBox, but with each face cut into a grid whose cells are no larger than `spacing`.
int AppendGridBox(MoxFile& f, const float c[3], const float h[3], float spacing, uint32_t material) {
  const size_t firstVertex = f.vertices.size(), firstIndex = f.indices.size();
  int cells[3];
  for (int k = 0; k < 3; ++k)
    cells[k] = spacing > 0.0f ? std::max(1, int(std::ceil(2.0f * h[k] / spacing))) : 1;
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      float n[3] = {0, 0, 0};
      n[axis] = sign;
      const int a = (axis + 1) % 3, b = (axis + 2) % 3;
      const int na = cells[a], nb = cells[b];
      const uint32_t first = uint32_t(f.vertices.size());
      for (int j = 0; j <= nb; ++j)
        for (int i = 0; i <= na; ++i) {
          const float u = float(i) / float(na), v = float(j) / float(nb);
          float p[3];
          p[axis] = c[axis] + sign * h[axis];
          p[a] = c[a] + (2.0f * u - 1.0f) * h[a];
          p[b] = c[b] + (2.0f * v - 1.0f) * h[b];
          AddVertex(f, p[0], p[1], p[2], n, u, 1.0f - v);
        }
      // Vertices were added row by row, na + 1 to a row: with na = 4, at(2, 1) is first + 7.
      auto at = [&](int i, int j) { return first + uint32_t(j * (na + 1) + i); };
      for (int j = 0; j < nb; ++j)
        for (int i = 0; i < na; ++i) {
          AddTriangle(f, at(i, j), at(i + 1, j), at(i + 1, j + 1), n);
          AddTriangle(f, at(i, j), at(i + 1, j + 1), at(i, j + 1), n);
        }
    }
  }
  return CloseGroup(f, firstVertex, firstIndex, material);
}

// A closed cylinder around the x axis. x0 should be the smaller end, as its cap is given the
// normal -x. Each segment adds 10 vertices and 4 triangles, so 12 segments make 120 and 48.
int AppendCylinder(MoxFile& f, float x0, float x1, float radius, int segments, uint32_t material) {
  const size_t firstVertex = f.vertices.size(), firstIndex = f.indices.size();
  const float twoPi = 6.2831853f;
  for (int i = 0; i < segments; ++i) {
    float a0 = twoPi * float(i) / float(segments), a1 = twoPi * float(i + 1) / float(segments);
    // Wall normals point straight out at each edge, the same for both segments that meet there, so
    // the wall shades as round although the vertices are not shared.
    float n0[3] = {0, std::cos(a0), std::sin(a0)}, n1[3] = {0, std::cos(a1), std::sin(a1)};
    float u0 = float(i) / float(segments), u1 = float(i + 1) / float(segments);
    uint32_t p = AddVertex(f, x0, radius * n0[1], radius * n0[2], n0, u0, 0);
    uint32_t q = AddVertex(f, x0, radius * n1[1], radius * n1[2], n1, u1, 0);
    uint32_t r = AddVertex(f, x1, radius * n1[1], radius * n1[2], n1, u1, 1);
    uint32_t s = AddVertex(f, x1, radius * n0[1], radius * n0[2], n0, u0, 1);
    // The winding is tested against the direction through the middle of the segment, the true
    // normal of the flat piece.
    float mid[3] = {0, std::cos((a0 + a1) * 0.5f), std::sin((a0 + a1) * 0.5f)};
    AddTriangle(f, p, q, r, mid);
    AddTriangle(f, p, r, s, mid);
    for (float x : {x0, x1}) {
      // The exact comparison works because x is a copy of x0 or x1. Caps need their own vertices,
      // as their normals lie along the axis.
      float n[3] = {x == x0 ? -1.0f : 1.0f, 0, 0};
      uint32_t centre = AddVertex(f, x, 0, 0, n, 0.5f, 0.5f);
      uint32_t e0 =
          AddVertex(f, x, radius * n0[1], radius * n0[2], n, 0.5f + 0.5f * n0[1], 0.5f + 0.5f * n0[2]);
      uint32_t e1 =
          AddVertex(f, x, radius * n1[1], radius * n1[2], n, 0.5f + 0.5f * n1[1], 0.5f + 0.5f * n1[2]);
      AddTriangle(f, centre, e0, e1, n);
    }
  }
  return CloseGroup(f, firstVertex, firstIndex, material);
}

// A pipe around the x axis, open through the middle, with x0 as the smaller end and inner below
// outer. Each segment adds 16 vertices and 8 triangles: two walls and two ring pieces.
int AppendTube(MoxFile& f, float x0, float x1, float inner, float outer, int segments, uint32_t material) {
  const size_t firstVertex = f.vertices.size(), firstIndex = f.indices.size();
  const float twoPi = 6.2831853f;
  for (int i = 0; i < segments; ++i) {
    float a0 = twoPi * float(i) / float(segments), a1 = twoPi * float(i + 1) / float(segments);
    float d0[3] = {0, std::cos(a0), std::sin(a0)}, d1[3] = {0, std::cos(a1), std::sin(a1)};
    float mid[3] = {0, std::cos((a0 + a1) * 0.5f), std::sin((a0 + a1) * 0.5f)};
    float u0 = float(i) / float(segments), u1 = float(i + 1) / float(segments);
    // Walls: outer facing out, inner facing the axle.
    for (float r : {outer, inner}) {
      // The sign turns both the normals and the winding of the inner wall towards the axis, so it
      // is visible from inside the hole.
      float s = r == outer ? 1.0f : -1.0f;
      float n0[3] = {0, s * d0[1], s * d0[2]}, n1[3] = {0, s * d1[1], s * d1[2]};
      float facing[3] = {0, s * mid[1], s * mid[2]};
      uint32_t p = AddVertex(f, x0, r * d0[1], r * d0[2], n0, u0, 0);
      uint32_t q = AddVertex(f, x0, r * d1[1], r * d1[2], n1, u1, 0);
      uint32_t t = AddVertex(f, x1, r * d1[1], r * d1[2], n1, u1, 1);
      uint32_t w = AddVertex(f, x1, r * d0[1], r * d0[2], n0, u0, 1);
      AddTriangle(f, p, q, t, facing);
      AddTriangle(f, p, t, w, facing);
    }
    // Side walls between the two radii.
    for (float x : {x0, x1}) {
      float n[3] = {x == x0 ? -1.0f : 1.0f, 0, 0};
      // Scales the inner edge in the texture so that rings map like the cylinder's caps: radii 30
      // and 40 give 0.375 against 0.5 at the rim.
      float k = inner / outer * 0.5f;
      uint32_t p = AddVertex(f, x, inner * d0[1], inner * d0[2], n, 0.5f + k * d0[1], 0.5f + k * d0[2]);
      uint32_t q = AddVertex(f, x, inner * d1[1], inner * d1[2], n, 0.5f + k * d1[1], 0.5f + k * d1[2]);
      uint32_t t = AddVertex(f, x, outer * d1[1], outer * d1[2], n, 0.5f + 0.5f * d1[1], 0.5f + 0.5f * d1[2]);
      uint32_t w = AddVertex(f, x, outer * d0[1], outer * d0[2], n, 0.5f + 0.5f * d0[1], 0.5f + 0.5f * d0[2]);
      AddTriangle(f, p, q, t, n);
      AddTriangle(f, p, t, w, n);
    }
  }
  return CloseGroup(f, firstVertex, firstIndex, material);
}

MoxNodeRecord MakeNode(const std::string& name, int16_t firstGroup, int16_t groupCount, const float t[3]) {
  MoxNodeRecord n;
  n.name = name;
  n.firstGroup = firstGroup;
  n.groupCount = groupCount;
  if (t) {
    // Elements 12 to 14 hold the translation in Direct3D's row-vector layout. A null `t` leaves
    // the matrix as the record's defaults have it.
    n.local[12] = t[0];
    n.local[13] = t[1];
    n.local[14] = t[2];
  }
  // Sets the second value of each of the three pairs to a full turn in radians; the first values
  // keep their defaults.
  for (int i = 0; i < 3; ++i) n.swing[2 * i + 1] = 6.2831855f;
  return n;
}

MoxFile MakeBoxMox(float hx, float hy, float hz, int32_t materialId) {
  MoxFile f;
  const float centre[3] = {0, 0, 0}, half[3] = {hx, hy, hz};
  AppendBox(f, centre, half, 0);
  f.materialIds.push_back(materialId);
  f.nodes.push_back(MakeNode("Root", 0, 1));
  return f;
}

// Each entry holds a centre and then three half sizes. Box i becomes group i, and the single node
// spans them all. The node's group count is 16-bit signed, and with 16-bit indices the limit comes
// sooner: 2730 boxes already use 65520 vertices.
MoxFile MakeBoxesMox(const std::vector<std::array<float, 6>>& boxes, int32_t materialId) {
  MoxFile f;
  for (const auto& b : boxes) AppendBox(f, b.data(), b.data() + 3, 0);
  f.materialIds.push_back(materialId);
  f.nodes.push_back(MakeNode("Root", 0, int16_t(boxes.size())));
  return f;
}

}  // namespace testsupport
