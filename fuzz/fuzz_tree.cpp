// Feeds arbitrary bytes to the tree-model loader as "Objects\T.tree" (twice,
// so that the merge has two trees): whatever loads must keep every level
// inside its arrays and every index inside its level, the merge must keep
// every range and index inside the shared buffers, and every load must give
// back what it took.
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/models/tree_table.h"
#include "render/textures.h"
#include "vegetation_fuzz.h"
#include "world/tree_models.h"

using vegetation_fuzz::Check;

namespace {

// Copies the first count elements out of a buffer through a read-only lock. A count of zero or
// less gives an empty vector, and a null buffer or failed lock leaves count zeroed elements, so
// callers can still subscript up to count.
template <class T, class Buffer>
std::vector<T> Read(Buffer* b, int32_t count) {
  std::vector<T> out(static_cast<size_t>(count > 0 ? count : 0));
  void* p = nullptr;
  if (!out.empty() && b && SUCCEEDED(b->Lock(0, 0, &p, gfx::D3DLOCK_READONLY))) {
    std::memcpy(out.data(), p, out.size() * sizeof(T));
    b->Unlock();
  }
  return out;
}

// Takes 64-bit values so the sum of two 32-bit fields cannot wrap: 2147483647 + 1 compares as
// 2147483648. An empty range starting exactly at size passes.
bool Within(int64_t first, int64_t count, int64_t size) {
  return first >= 0 && count >= 0 && first + count <= size;
}

// Card levels are held to the first CardVertexCount vertices, while mesh levels may use the whole
// vertex range.
void CheckTree(const TreeModel& t) {
  const auto indices = Read<uint16_t>(t.Indices, t.IndexCount);
  Check(t.CardVertexCount >= 0 && t.CardVertexCount <= t.VertexCount && t.Radius >= 0.0f);
  for (const TreeMeshLevel& m : t.MeshLevels) {
    Check(Within(m.FirstVertex, m.VertexCount, t.VertexCount));
    // Comes before the loop, which subscripts the copied indices from FirstIndex on. The product
    // is widened first, since TriangleCount * 3 could overflow 32 bits.
    Check(Within(m.FirstIndex, int64_t(m.TriangleCount) * 3, t.IndexCount));
    for (int64_t i = m.FirstIndex; i < m.FirstIndex + int64_t(m.TriangleCount) * 3; ++i)
      Check(indices[size_t(i)] >= m.FirstVertex && indices[size_t(i)] < m.FirstVertex + m.VertexCount);
  }
  for (const TreeCardLevel& c : t.CardLevels) {
    Check(Within(c.FirstVertex, c.VertexCount, t.CardVertexCount));
    // Each group takes 12 indices: FirstIndex 24 with 2 groups covers 24 to 47, so IndexCount must
    // be at least 48.
    Check(Within(c.FirstIndex, int64_t(c.GroupCount) * 12, t.IndexCount));
    for (int64_t i = c.FirstIndex; i < c.FirstIndex + int64_t(c.GroupCount) * 12; ++i)
      Check(indices[size_t(i)] >= c.FirstVertex && indices[size_t(i)] < c.FirstVertex + c.VertexCount);
  }
}

// Indices are compared with the merged vertex totals, not with the range of the tree they belong
// to.
void CheckMerge() {
  const VegetationBuffersRecord& v = VegetationBuffers;
  Check(v.MeshVertexCount <= kMaxVegetationVertices && v.CardVertexCount <= kMaxVegetationVertices);
  const auto mesh = Read<uint16_t>(v.MeshIndices, v.MeshIndexCount);
  const auto cards = Read<uint16_t>(v.CardIndices, v.CardIndexCount);
  for (uint16_t i : mesh) Check(i < v.MeshVertexCount);
  for (uint16_t i : cards) Check(i < v.CardVertexCount);
  for (const TreeDrawRecord& r : TreeDrawRecords) {
    for (int l = 0; l < kTreeLevels; ++l) {
      // A level without triangles is skipped, so its other fields may hold anything.
      if (r.Mesh[l].TriangleCount > 0) {
        Check(Within(r.Mesh[l].FirstVertex, r.Mesh[l].VertexCount, v.MeshVertexCount));
        Check(Within(r.Mesh[l].FirstIndex, int64_t(r.Mesh[l].TriangleCount) * 3, v.MeshIndexCount));
      }
      if (r.Cards[l].TriangleCount > 0) {
        Check(Within(r.Cards[l].FirstVertex, r.Cards[l].VertexCount, v.CardVertexCount));
        Check(Within(r.Cards[l].FirstIndex, int64_t(r.Cards[l].TriangleCount) * 3, v.CardIndexCount));
      }
    }
    for (int16_t slot : r.Textures) Check(slot >= -1 && slot < VegetationTextureCount);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vegetation_fuzz::Enter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!vegetation_fuzz::Write("Objects/T.tree", data, size)) return 0;
  // Taken before either load, so the comparison at the end covers textures from both models and
  // the merge.
  const int before = LiveTextureCount.load();
  const int a = LoadTreeModel("T.tree", "Objects", nullptr);
  const int b = LoadTreeModel("T.tree", "Objects", nullptr);
  // Both loads read the same bytes, so they must succeed or fail together.
  Check((a < 0) == (b < 0));
  if (a >= 0) {
    CheckTree(*TreeModelTable[a]);
    BuildVegetationBuffers();
    CheckMerge();
  }
  FreeTreeModel(a);
  FreeTreeModel(b);
  FreeVegetationTextures();
  Check(TreeModelCount == 0 && LiveTextureCount.load() == before);
  return 0;
}
