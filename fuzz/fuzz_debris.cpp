// Feeds arbitrary bytes to the explosion debris model "stdstuff\truemmer.mox"
// (its material file and texture are there) on the null device: a model that
// loads has its pieces, vertices and triangles inside its own counts, and its
// piece matrices can be made at any age.
#include <cstdint>

#include "fuzz_support.h"
#include "render/models/debris_model.h"
#include "writers/mtl_writer.h"
#include "writers/ptx_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  testsupport::MtlFile mtl;
  testsupport::MtlMaterial m;
  m.id = 7;
  m.tex1Name = "truemmer.tga";
  mtl.materials = {m};
  fuzz_support::WriteTreeFile("stdstuff/truemmer.MTL", testsupport::BuildMtl(mtl));
  fuzz_support::WriteTreeFile("stdstuff/Textures/truemmer.PTX", testsupport::BuildPtx(testsupport::MakeArgbPtx(4, 4, 1, [](uint32_t, uint32_t, uint32_t) {
                                 return 0xFF808080u;
                               })));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("stdstuff/truemmer.mox", data, size)) return 0;
  const int slot = LoadDebrisModel();
  if (slot < 0) return 0;
  const DebrisModel* model = ModelDebrisTable[slot];
  if (!model || model->PieceCount < 1 || model->PieceCount > kDebrisMaxPieces || model->VertexCount < 0 ||
      model->TriangleCount < 0)
    __builtin_trap();
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float rows[kDebrisMaxPieces * 12];
  for (float age : {0.0f, 0.5f, 3.0f})
    if (DebrisPieceMatrices(*model, kIdentity, 1, 2, 3, 1.0f, age, rows) != 3 * model->PieceCount) __builtin_trap();
  FreeDebrisModel(slot);
  return 0;
}
