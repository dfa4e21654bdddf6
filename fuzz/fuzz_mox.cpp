// Feeds arbitrary bytes to the model loader as "m.mox" (beside a material
// file and a texture that stay the same): whatever loads must hold the
// promises of the model record (every group, triangle, node and marker index
// inside its array), and every load must give back what it took.
#include <cstdint>

#include "fuzz_support.h"
#include "render/models/model_registry.h"
#include "render/models/mox_loader.h"
#include "render/models/mox_model.h"
#include "render/textures.h"
#include "writers/mtl_writer.h"
#include "writers/ptx_writer.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Link(int32_t i, int32_t count) {
  return i == -1 || (i >= 0 && i < count);
}

void CheckModel(const MoxModel& m) {
  for (int32_t g = 0; g < m.GroupCount; ++g) {
    const MoxGroup& group = m.Groups[g];
    Check(group.Material >= 0 && group.Material < m.MaterialCount);
    Check(group.FirstTriangle >= 0 && group.TriangleCount >= 0 &&
          int64_t(group.FirstTriangle) + group.TriangleCount <= m.TriangleCount);
    Check(group.FirstVertex >= 0 && group.FirstVertex <= group.LastVertex &&
          group.LastVertex < m.VertexCount);
  }
  for (int32_t n = 0; n < m.NodeCount; ++n) {
    const MoxNode& node = m.Nodes[n];
    Check(Link(node.Parent, m.NodeCount) && Link(node.FirstChild, m.NodeCount) &&
          Link(node.NextSibling, m.NodeCount) && Link(node.FirstMarker, m.MarkerCount));
    if (node.GroupCount > 0)
      Check(node.FirstGroup >= 0 && int32_t(node.FirstGroup) + node.GroupCount <= m.GroupCount);
  }
  for (int32_t k = 0; k < m.MarkerCount; ++k) Check(Link(m.Markers[k].NextMarker, m.MarkerCount));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  testsupport::MtlFile mtl;
  for (int32_t id = 0; id < 4; ++id) {
    testsupport::MtlMaterial m;
    m.id = id;
    m.matClass = std::array<int, 4>{0, id & 1, id >> 1, 0};
    m.tex1Name = "t.tga";
    mtl.materials.push_back(m);
  }
  fuzz_support::WriteTreeFile("m.MTL", testsupport::BuildMtl(mtl));
  fuzz_support::WriteTreeFile("Tex/t.PTX",
                              testsupport::BuildPtx(testsupport::MakeArgbPtx(
                                  4, 4, 1, [](uint32_t, uint32_t, uint32_t) { return 0xFF808080u; })));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("m.mox", data, size)) return 0;
  const int before = LiveTextureCount.load();
  const int slot = LoadMox("m.mox", "Tex", size % 2 == 1, nullptr, nullptr);
  if (slot >= 0) {
    CheckModel(*ModelTable[slot]);
    FreeModel(slot, true);
  }
  Check(ModelCount == 0 && LiveTextureCount.load() == before);
  ResetModelLoadSettings();
  return 0;
}
