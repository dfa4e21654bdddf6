// Feeds arbitrary bytes to the impostor-tree loader as "Objects\W.trx" (with
// a material file that stays the same): whatever loads must keep every
// group, level record, level choice, row and index inside its arrays, and
// every load must give back what it took.
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/models/tree_table.h"
#include "render/textures.h"
#include "vegetation_fuzz.h"
#include "world/tree_models.h"

using vegetation_fuzz::Check;

namespace {

// The 64-bit parameters keep the sum from overflowing when 32-bit fields come in. An empty range
// may start right at the end: first 6, count 0 passes for size 6, while first 5, count 2 gives 7
// and traps.
bool Within(int64_t first, int64_t count, int64_t size) {
  return first >= 0 && count >= 0 && first + count <= size;
}

void CheckGroups(const TrxGroup* groups, int32_t count, int32_t vertices, int32_t materials,
                 int32_t indices) {
  for (int32_t g = 0; g < count; ++g) {
    const TrxGroup& r = groups[g];
    Check(r.Material >= 0 && r.Material < materials);
    Check(Within(r.FirstVertex, r.VertexCount, vertices));
    Check(Within(r.FirstIndex, int64_t(r.TriangleCount) * 3, indices));
  }
}

void CheckImpostor(const TreeImpostor& t) {
  // Each part is held to its own vertex count, while materials and indices are shared by both.
  for (const TrxPart* part : {&t.MeshPart, &t.CardPart}) {
    CheckGroups(part->Groups, part->GroupCount, part == &t.MeshPart ? t.VertexCount : t.CardCount,
                t.MaterialCount, t.IndexCount);
    for (int32_t i = 0; i < part->LevelCount; ++i)
      Check(int32_t(part->Levels[i].FirstGroup) + part->Levels[i].GroupCount <= part->GroupCount);
    // A choice of -1 names no level record, so it must not be used as an index into Levels.
    for (int l = 0; l < kTreeLevels; ++l) Check(part->Choice[l] >= -1 && part->Choice[l] < part->LevelCount);
  }
  // A row number can't exceed its own level: level 0 may hold -1 or 0, level 2 anything from -1 to
  // 2.
  for (int l = 0; l < kTreeLevels; ++l) Check(t.Rows[l] >= -1 && t.Rows[l] <= l);
  std::vector<uint16_t> indices(static_cast<size_t>(t.IndexCount));
  void* locked = nullptr;
  // With no indices there is nothing to lock, and CheckGroups has by then forced each
  // TriangleCount to 0, so the loop below reads nothing from the empty copy.
  if (!indices.empty() && SUCCEEDED(t.Indices->Lock(0, 0, &locked, gfx::D3DLOCK_READONLY))) {
    std::memcpy(indices.data(), locked, indices.size() * 2);
    t.Indices->Unlock();
  }
  // Every index a group draws lies in its part's vertices.
  for (int part = 0; part < 2; ++part) {
    const TrxPart& p = part ? t.CardPart : t.MeshPart;
    const TrxGroup* groups = p.Groups;
    const int32_t count = p.GroupCount, vertices = part ? t.CardCount : t.VertexCount;
    // Indices count from the start of the part's vertices, not from the group's FirstVertex, hence
    // the comparison with the whole part.
    for (int32_t g = 0; g < count; ++g)
      for (int64_t i = groups[g].FirstIndex; i < groups[g].FirstIndex + int64_t(groups[g].TriangleCount) * 3;
           ++i)
        Check(indices[size_t(i)] < vertices);
  }
  Check(t.Size == 1.0f && t.Radius >= 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vegetation_fuzz::Enter();
  const char mtl[] =
      "# 0\r\nMatClass 0 1 0 0\r\nTex1Name Stamm.tga\r\n# 1\r\nMatClass 0 1 4 0\r\nTex1Name Nadeln.tga\r\n";
  vegetation_fuzz::Write("Objects/W.MTL", mtl, sizeof mtl - 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!vegetation_fuzz::Write("Objects/W.trx", data, size)) return 0;
  // Taken before the load, so textures left behind by a failed load show up in the last check too.
  const int before = LiveTextureCount.load();
  const int slot = LoadTreeImpostor("W.trx", "Objects", nullptr);
  if (slot >= 0) CheckImpostor(*TreeImpostorTable[slot]);
  FreeTreeImpostor(slot);
  Check(TreeImpostorCount == 0 && LiveTextureCount.load() == before);
  return 0;
}
