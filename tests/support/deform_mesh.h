#pragma once

// A car-like mesh in memory for the dent code: a flat grid of vertices in
// the x-z plane (one node, one draw group) registered in a model slot, with
// its undeformed copy and a paint channel held by the fixture.

#include <cstring>
#include <memory>
#include <vector>

#include "render/models/mox_model.h"

namespace testsupport {

struct DeformMesh {
  int32_t slot = -1;
  int32_t oldCount = 0;
  MoxModel* model = nullptr;
  std::vector<MoxVertex> vertices;
  std::vector<float> paint;

  // side x side vertices (side x rows with `rows`), `spacing` apart,
  // centred on the origin, normals up.
  DeformMesh(int32_t modelSlot, int side, float spacing, int markers = 0, int rows = 0) : slot(modelSlot) {
    const int depth = rows > 0 ? rows : side;
    model = new MoxModel;
    const int count = side * depth;
    model->VertexCount = count;
    model->GroupCount = 1;
    model->Groups = std::make_unique<MoxGroup[]>(1);
    model->Groups[0] = MoxGroup{0, 0, 0, count - 1, 0, 0};
    model->NodeCount = 1;
    model->Nodes = std::make_unique<MoxNode[]>(1);
    MoxNode& n = model->Nodes[0];
    std::memset(&n, 0, sizeof n);
    for (int i = 0; i < 4; ++i) n.Local[i * 5] = n.World[i * 5] = 1.0f;
    n.FirstMarker = markers > 0 ? 0 : -1;
    n.Parent = n.FirstChild = n.NextSibling = -1;
    n.FirstGroup = 0;
    n.GroupCount = 1;
    n.Floats[3] = spacing * float(side);
    model->VertexCopy = std::make_unique<MoxVertexCopy[]>(size_t(count));
    vertices.resize(size_t(count));
    paint.assign(size_t(count), 0.0f);
    for (int z = 0; z < depth; ++z)
      for (int x = 0; x < side; ++x) {
        MoxVertex& v = vertices[size_t(z * side + x)];
        v = MoxVertex{};
        v.Position[0] = (float(x) - float(side - 1) * 0.5f) * spacing;
        v.Position[2] = (float(z) - float(depth - 1) * 0.5f) * spacing;
        v.Normal[1] = 1.0f;
        std::memcpy(model->VertexCopy[size_t(z * side + x)].Position, v.Position, 12);
        std::memcpy(model->VertexCopy[size_t(z * side + x)].Normal, v.Normal, 12);
      }
    if (markers > 0) {
      model->MarkerCount = markers;
      model->Markers = std::make_unique<MoxMarker[]>(size_t(markers));
      for (int k = 0; k < markers; ++k) {
        MoxMarker& m = model->Markers[size_t(k)];
        std::memset(&m, 0, sizeof m);
        m.NextMarker = int16_t(k + 1 < markers ? k + 1 : -1);
      }
    }
    ModelTable[slot] = model;
    oldCount = ModelCount;
    if (ModelCount <= slot) ModelCount = slot + 1;
  }
  ~DeformMesh() {
    ModelTable[slot] = nullptr;
    ModelCount = oldCount;
    delete model;
  }
  DeformMesh(const DeformMesh&) = delete;
  DeformMesh& operator=(const DeformMesh&) = delete;

  // Splits the mesh into two nodes: the body (vertices 0..4) and one part
  // (vertices 5..8, a child of the body) of the given part kind and flags,
  // whose own box spans `extent` world units along each axis.
  void AddPart(int16_t kind, uint32_t flags, float extent) {
    model->GroupCount = 2;
    model->Groups = std::make_unique<MoxGroup[]>(2);
    model->Groups[0] = MoxGroup{0, 0, 0, 4, 0, 0};
    model->Groups[1] = MoxGroup{0, 0, 5, 8, 0, 0};
    auto nodes = std::make_unique<MoxNode[]>(2);
    nodes[0] = nodes[1] = model->Nodes[0];
    nodes[0].FirstChild = 1;
    nodes[1].FirstGroup = 1;
    nodes[1].Parent = 0;
    nodes[1].Words[3] = kind;
    nodes[1].Flags = flags;
    for (int k = 0; k < 3; ++k) {
      nodes[1].BoxMin[k] = -0.5f * extent;
      nodes[1].BoxMax[k] = 0.5f * extent;
    }
    model->Nodes = std::move(nodes);
    model->NodeCount = 2;
  }

  // Vertices whose position differs from the undeformed copy.
  int MovedCount() const {
    int moved = 0;
    for (int i = 0; i < model->VertexCount; ++i)
      if (std::memcmp(vertices[size_t(i)].Position, model->VertexCopy[size_t(i)].Position, 12) != 0) ++moved;
    return moved;
  }
};

}  // namespace testsupport
